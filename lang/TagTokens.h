#pragma once
// Tags made of token runs (a begin token, keyword, open, self or close tokens, an end token),
// as the fold, outline and pair analyzers read them from their token layers: the class of the
// tag at a run, and the closing tag of an opening one. The analyzers differ only in what the
// flags say.

#include <QByteArray>

#include <cstdint>

namespace Lang {

enum class TagClass : uint8_t { Opening = 0, Closing = 1, SelfClosing = 2, Nameless = 3, Malformed = 4, Incomplete = 5 };

// The parts of a tag token; Other for a token that is no part of a tag.
enum class TagPart : uint8_t { Other = 0, Begin = 1, Middle = 2, End = 3, Keyword = 4, Open = 5, Self = 6, Close = 7 };

// How one analyzer's token layer reads as tag tokens.
class TagTokenReader
{
public:
    virtual ~TagTokenReader() = default;
    virtual int runCount() const = 0;
    virtual uint32_t languageOf(int run) const = 0;
    // Other for plain text and tokens of rules that are no tag rules.
    virtual TagPart partOf(int run) const = 0;
    virtual uint32_t ruleOf(int run) const = 0;
    // Whether the run lies before the analysed limit.
    virtual bool analysed(int run) const = 0;
    // Whether a tag rule has an "open" pattern (a tag without one of open, self or close is
    // then malformed).
    virtual bool ruleHasOpen(uint32_t rule) const = 0;
    // The text of a keyword token, folded when names compare case-insensitively.
    virtual QByteArray nameOf(int run) const = 0;
};

struct TagFlags
{
    // Middle tokens may stand inside a tag; a token of another tag rule then spoils the tag
    // only when neither token is a middle token.
    bool middleInside = false;
    // The closing-tag search fails at a tag of another class (nameless, malformed, incomplete)
    // instead of passing over it.
    bool otherClassFails = false;
};

struct TagInfo
{
    TagClass kind = TagClass::Incomplete;
    int first = -1;   // the begin token's run
    int last = -1;    // the end token's run
    int keyword = -1; // the first keyword token's run
};

// The tag holding run, a token of language k.
TagInfo classifyTag(const TagTokenReader& reader, int run, uint32_t k, const TagFlags& flags);

// The closing tag of the opening tag open: runs first..last of the closing tag, or kind
// Incomplete with -1 when there is none.
TagInfo findClosingTag(const TagTokenReader& reader, const TagInfo& open, uint32_t k, const TagFlags& flags);

} // namespace Lang
