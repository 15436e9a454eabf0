#pragma once
// The content of one completion popup: the entries a completion analyzer or the snippet list
// offers for the word typed before a position. Whoever holds the last reference owns the list;
// the popup's model keeps the list it shows.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct CompletionItem
{
    static constexpr uint32_t SnippetFlag = 0x80000000u;

    // flags = kind (low 4 bits) | group (8 bits from bit 4) | score (19 bits from bit 12).
    CompletionItem(QString text, QByteArray snippetTemplate, uint32_t kind, uint32_t group, uint32_t score)
        : text(std::move(text))
        , snippetTemplate(std::move(snippetTemplate))
        , flags((kind & 0xFu) | ((group << 4) & 0xFFFu) | ((score << 12) & 0x7FFFFFFFu))
    {
    }

    bool isSnippet() const { return flags & SnippetFlag; }
    // For a snippet, the index of its language in the main language's list.
    uint32_t kind() const { return flags & 0xFu; }
    uint32_t group() const { return (flags >> 4) & 0xFFu; }
    uint32_t score() const { return (flags >> 12) & 0x7FFFFu; }

    // What the list shows and, for a word, what is inserted.
    QString text;
    // Secondary text; a snippet's name.
    QByteArray detail;
    // A snippet's UTF-8 template, expanded on acceptance; empty for a word.
    QByteArray snippetTemplate;
    uint32_t flags;
};

struct CompletionList
{
    // The caret position the list was made for.
    int64_t position = -1;
    // Bytes of the typed word before position: an accepted entry begins at position - prefixLength.
    int32_t prefixLength = 0;
    // The typed word, UTF-8.
    QByteArray prefix;
    // In the producer's order.
    std::vector<CompletionItem> items;
};
