// Completion that opens by itself while typing: the view waits 100 ms after the last character,
// asks the document's words and then the snippets at the caret, and closes the list when the
// caret moved meanwhile or nothing is offered.
#include "TextViewFixture.h"
#include "editor/EngineMessages.h"

#include "document/CompleteAnalyzerInterface.h"
#include "document/CompletionList.h"
#include "document/Document.h"
#include "document/LanguageInterface.h"
#include "support/FixedAnalyzer.h"
#include "view/EngineEditBase.h"

#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>

#include <cctype>

#include <gtest/gtest.h>

namespace {

// Offers its words, filtered by the letters typed before the position, and counts the requests.
class ScriptedWords : public FixedAnalyzer<CompleteAnalyzer>
{
public:
    explicit ScriptedWords(Document& document) : m_document(document) {}

    std::shared_ptr<CompletionList> completeAt(int64_t position) override
    {
        ++asked;
        askedAt = position;
        int64_t start = position;
        while (start > 0 && std::isalpha(static_cast<unsigned char>(m_document.CharAt(start - 1))))
            --start;
        const QByteArray typed = m_document.TextBytes(start, position - start);
        auto list = std::make_shared<CompletionList>();
        list->position = position;
        list->prefixLength = int32_t(typed.size());
        list->prefix = typed;
        for (const QByteArray& word : words)
            if (!typed.isEmpty() && word.startsWith(typed))
                list->items.emplace_back(QString::fromUtf8(word), QByteArray(), 0, 0, 100);
        if (list->items.empty())
            return nullptr;
        return list;
    }

    QList<QByteArray> words;
    int asked = 0;
    int64_t askedAt = -1;

private:
    Document& m_document;
};

// A language with a completion definition whose analyzer is ScriptedWords.
class WordsLanguage : public Language
{
public:
    struct Definition : CompletionDefinition
    {
        int wordRuleCount() const override { return 1; }
    };
    WordsLanguage() { complete = &definition; }
    std::unique_ptr<CompleteAnalyzer> createCompleteAnalyzer(Document& document, LanguageHost*) const override
    {
        auto index = std::make_unique<ScriptedWords>(document);
        index->words = {"alpha", "almond"};
        return index;
    }
    Definition definition;
};

struct Typing
{
    Typing()
    {
        setEditText(&view, "alpha\n");
        view.setSelection(6, 6);
        view.documentPointer()->SetLanguage(&language);
        words = static_cast<ScriptedWords*>(view.documentPointer()->completer.get());
        drainEvents(&view);
        view.clear();
    }
    bool popupShown() { return view.editor()->send(Message::isAutoCompleteVisible).toBool(); }
    // Keys go to the engine's widget, as typed.
    void type(const char* text) { QTest::keyClicks(view.editor(), QString::fromLatin1(text)); }

    WordsLanguage language;
    CountingTextEdit view;
    ScriptedWords* words = nullptr;
};

} // namespace

TEST(AutoComplete, TwoCharactersWithinTheWaitAskOnceAfterTheSecond)
{
    Typing typing;
    typing.type("a");
    typing.type("l");
    EXPECT_EQ(typing.words->asked, 0) << "nothing is asked before the wait ends";
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.popupShown(); }, 10000));
    EXPECT_EQ(typing.words->asked, 1);
    EXPECT_EQ(typing.words->askedAt, 8) << "asked at the caret after the second character";
    EXPECT_EQ(typing.view.counts[2100], 1);
    EXPECT_EQ(typing.view.counts.count(30092), 0u) << "words were found, snippets are not asked";
    EXPECT_EQ(typing.view.editor()->send(Message::completionText).toString(), QStringLiteral("alpha"))
        << "equal scores: the upper row";
}

TEST(AutoComplete, NothingOpensDuringAnInputMethodComposition)
{
    Typing typing;
    QInputMethodEvent composing(QStringLiteral("a"), {});
    QCoreApplication::sendEvent(typing.view.editor(), &composing);
    ASSERT_TRUE(typing.view.editor()->send(Message::isComposing).toBool());
    typing.view.scheduleAutoComplete();
    QTest::qWait(180);
    EXPECT_EQ(typing.words->asked, 0);
    EXPECT_FALSE(typing.popupShown());
    EXPECT_EQ(typing.view.counts.count(2577), 0u) << "not even the caret is read";
}

TEST(AutoComplete, AnOpenListClosesWhenNothingIsOfferedAnyMore)
{
    Typing typing;
    typing.type("al");
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.popupShown(); }));
    typing.view.clear();
    // The popup follows typing by itself; once the words run out the view's own step closes it.
    typing.words->words = {};
    typing.view.scheduleAutoComplete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.view.counts[2101] > 0; }));
    EXPECT_EQ(typing.view.counts[30092], 1) << "the snippets are asked when there are no words";
    EXPECT_EQ(typing.view.counts.count(2100), 0u);
    EXPECT_FALSE(typing.popupShown());
}

TEST(AutoComplete, ACaretMovedDuringTheWaitClosesTheListAndAsksNothing)
{
    Typing typing;
    typing.type("al");
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.popupShown(); }));
    const int asked = typing.words->asked;
    typing.view.scheduleAutoComplete();
    typing.view.setSelection(1, 1); // a click elsewhere
    QTest::qWait(180);
    EXPECT_FALSE(typing.popupShown());
    EXPECT_EQ(typing.words->asked, asked);
}

TEST(AutoComplete, ACharacterEndingTheWordClosesTheListAtOnce)
{
    Typing typing;
    typing.type("al");
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.popupShown(); }));
    // Typed on quickly: the list closes with the character, before any wait runs out.
    typing.type(")");
    // Return right after it cannot take an entry for a word no longer being typed.
    EXPECT_FALSE(typing.popupShown());
    EXPECT_EQ(typing.view.lineText(1), QStringLiteral("al)"));
}

TEST(AutoComplete, TheSnippetsAtTheCaretShowWhenTheLanguageOffersNoWords)
{
    Typing typing;
    typing.words->words = {};
    LanguageSnippet snippet;
    snippet.trigger = "almanac";
    snippet.snippetTemplate = "almanac($0)";
    snippet.name = "call";
    typing.language.snippets.snippets.push_back(snippet);
    typing.type("al");
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.popupShown(); }));
    EXPECT_EQ(typing.view.counts[20163], 1);
    EXPECT_EQ(typing.view.counts[30092], 1);
    EXPECT_EQ(typing.view.editor()->send(Message::completionText).toString(), QStringLiteral("almanac"));
}
