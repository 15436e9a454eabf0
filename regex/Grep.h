#pragma once
// One search or replace request as the search pane fills it in, and the cache of what is
// compiled from it for each text codec searched: find in files over mixed encodings searches
// every file in its own codec, so each codec gets its own literal pattern, regex and
// replacement template. Scanner threads share one request; the caches fill lazily under the
// request's spin lock.

#include "base/SpinLock.h"
#include "regex/AsisPattern.h"
#include "regex/OnigCompile.h"
#include "regex/ReplacementTemplate.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class QTextCodec;
struct CallbackEncoding;
struct OnigRegion64;

class Grep
{
public:
    enum Option : uint32_t {
        Regex = 1u << 0,
        CaseSensitive = 1u << 1,
        WholeWord = 1u << 2,
        Incremental = 1u << 3, // started while typing
        InSelection = 1u << 4,
        Wrap = 1u << 5,
    };
    enum State : uint8_t {
        InFiles = 1u << 1, // the request searches files
        Wrapped = 1u << 2, // a wrapping search ran off one end and restarted at the other
    };

    Grep() = default;
    virtual ~Grep();
    Grep(const Grep&) = delete;
    Grep& operator=(const Grep&) = delete;

    // The request, filled in by the search pane on the GUI thread before a search starts and
    // read-only while scanner threads run.
    uint32_t options = 0;
    uint8_t action = 1;  // the search pane's command index 0..5
    QString text;
    QString replacement;
    QString paths;       // folders and files to search (find in files only)
    QString baseFolder;  // folder of relative paths
    uint8_t state = 0;
    std::atomic<int32_t> count{0}; // matches counted by the last run

    bool isRegex() const { return options & Regex; }
    bool isCaseSensitive() const { return options & CaseSensitive; }
    bool isWholeWord() const { return options & WholeWord; }

    // Back to an empty request: options 0, action 1, texts and error emptied, caches and
    // templates dropped, Wrapped cleared, count 0. InFiles keeps its value. No search may run.
    void reset();

    // The plain search text in the codec; null when the codec cannot encode it.
    AsisPatternHandle asisPattern(QTextCodec* codec);

    // The search text compiled for text in the codec (regular-expression or literal syntax,
    // case and whole-word options from the request) with `encoding`, or, when that is null,
    // the encoding the codec's bytes are read with. Null when the codec cannot encode the text
    // or the compile failed; the failure's message is then errorText() until the next call.
    // A codec that failed once gives null again without a message.
    OnigRegexHandle regex(QTextCodec* codec, const CallbackEncoding* encoding = nullptr);

    // Whether a search in this codec needs the regex rather than the literal kernels.
    bool needsRegex(QTextCodec* codec);

    // The replacement as typed, in the codec without a byte-order mark.
    QByteArray replacementBytes(QTextCodec* codec);

    // The replacement prepared for the codec, group names resolved against `regex`. Owned by
    // the request; valid until reset() or destruction.
    const ReplacementTemplate* replacementTemplate(QTextCodec* codec, const PatternProgram* regex);

    // The replacement for one match whose groups are in `region`.
    static QByteArray expandReplacement(const ReplacementTemplate* replacementTemplate,
                                        const PatternProgram* regex, const OnigRegion64* region,
                                        ReplacementGetText getText, void* userData);

    // The message of the compile that failed in the last regex() call, else empty.
    std::string errorText() const;

private:
    mutable SpinLock lock; // guards the caches below and lastError
    QHash<QTextCodec*, QByteArray> replacementBytesCache;
    std::unordered_map<QTextCodec*, std::unique_ptr<ReplacementTemplate>> templateCache;
    std::string lastError;
    QHash<QTextCodec*, AsisPatternHandle> literalCache;
    QHash<QTextCodec*, OnigRegexHandle> regexCache;
};
