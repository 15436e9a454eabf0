/*
 * Turns a request's search text and replacement into per-codec forms on first use and hands out
 * the cached form afterwards. Lookup, building and insertion happen under one lock, so threads
 * asking for the same codec share one result. Nothing but reset() drops a cached form, so the
 * request's fields must be final before the first lookup.
 */
#include "regex/Grep.h"

#include "regex/CodecText.h"
#include "regex/RegexSyntax.h"

#include <QTextCodec>

#include <mutex>

Grep::~Grep() = default;

void Grep::reset()
{
    std::lock_guard<SpinLock> guard(lock);
    options = 0;
    action = 1;
    text.clear();
    replacement.clear();
    paths.clear();
    baseFolder.clear();
    lastError.clear();
    literalCache.clear();
    regexCache.clear();
    // Clears one bit and leaves the others, so a request that searches files still does after the
    // reset.
    state &= uint8_t(~Wrapped);
    count = 0;
    templateCache.clear();
    replacementBytesCache.clear();
}

AsisPatternHandle Grep::asisPattern(QTextCodec* codec)
{
    std::lock_guard<SpinLock> guard(lock);
    const auto known = literalCache.constFind(codec);
    if (known != literalCache.constEnd())
        return known.value();
    AsisPatternHandle pattern;
    if (codec != nullptr && codec->canEncode(text))
        pattern = AsisPattern::create(codec, encodeWithoutBom(codec, text), isCaseSensitive());
    // A null pattern is cached too, so a codec that cannot encode the text is tested once.
    literalCache.insert(codec, pattern);
    return pattern;
}

OnigRegexHandle Grep::regex(QTextCodec* codec, const CallbackEncoding* encoding)
{
    std::lock_guard<SpinLock> guard(lock);
    // Cleared before the lookup: a cache hit, even of a null handle, leaves the message empty.
    lastError.clear();
    const auto known = regexCache.constFind(codec);
    if (known != regexCache.constEnd())
        return known.value();
    OnigRegexHandle handle;
    if (codec != nullptr && codec->canEncode(text)) {
        if (encoding == nullptr)
            encoding = callbackEncodingForCodec(codec);
        const QByteArray bytes = encodeWithoutBom(codec, text);
        RegexOptions compileOptions = RegexOption::CaptureGroup | RegexOption::NewlineCrLf;
        if (!isCaseSensitive())
            compileOptions |= RegexOption::IgnoreCase;
        if (isWholeWord())
            compileOptions |= RegexOption::WholeWord;
        const auto* begin = reinterpret_cast<const uint8_t*>(bytes.constData());
        handle = makeOnigRegex(begin, begin + bytes.size(), compileOptions, encoding,
                               isRegex() ? &regexSyntax : &literalSyntax, lastError);
    }
    regexCache.insert(codec, handle);
    return handle;
}

bool Grep::needsRegex(QTextCodec* codec)
{
    // With only CaseSensitive set, options is 2 and the mask is 5, so the test falls through to
    // the literal pattern.
    if (options & (Regex | WholeWord))
        return true;
    // No lock is held here because asisPattern takes it itself. A text the codec cannot encode
    // gives null and so answers true.
    const AsisPatternHandle pattern = asisPattern(codec);
    return pattern == nullptr || !pattern->usable();
}

QByteArray Grep::replacementBytes(QTextCodec* codec)
{
    std::lock_guard<SpinLock> guard(lock);
    const auto known = replacementBytesCache.constFind(codec);
    if (known != replacementBytesCache.constEnd())
        return known.value();
    const QByteArray bytes = encodeWithoutBom(codec, replacement);
    replacementBytesCache.insert(codec, bytes);
    return bytes;
}

// The `regex` of the first call for a codec settles the group names; later calls return that same
// template and do not look at the argument.
const ReplacementTemplate* Grep::replacementTemplate(QTextCodec* codec, const PatternProgram* regex)
{
    std::lock_guard<SpinLock> guard(lock);
    auto known = templateCache.find(codec);
    if (known != templateCache.end())
        return known->second.get();
    std::unique_ptr<ReplacementTemplate> built =
        ReplacementTemplate::build(codec, replacement, isRegex(), regex);
    // Taken before the move, which leaves `built` null. The template stays at its heap address
    // when the map rehashes, so the pointer remains good.
    const ReplacementTemplate* result = built.get();
    templateCache.emplace(codec, std::move(built));
    return result;
}

QByteArray Grep::expandReplacement(const ReplacementTemplate* replacementTemplate,
                                   const PatternProgram* regex, const OnigRegion64* region,
                                   ReplacementGetText getText, void* userData)
{
    if (replacementTemplate == nullptr)
        return QByteArray();
    return replacementTemplate->expand(regex, region, getText, userData);
}

std::string Grep::errorText() const
{
    std::lock_guard<SpinLock> guard(lock);
    return lastError;
}
