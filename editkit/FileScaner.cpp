#include "editkit/FileScaner.h"

#include "base/AsciiPrefix.h"
#include "document/LiteralSearch.h"
#include "document/Snapshot.h"
#include "editkit/Encodings.h"
#include "editkit/GrepLinePrinter.h"
#include "editkit/GrepQueue.h"
#include "editkit/ScanText.h"
#include "editkit/SearchPane.h"
#include "platform/SafeFileWriter.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CodecText.h"
#include "regex/Grep.h"
#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternSearch.h"
#include "regex/RequiredLiteral.h"

#include <QFile>
#include <QHash>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

// The output of a file is handed to the run in pieces of about this size.
constexpr int PieceBytes = 1024000;
constexpr int BinarySampleBytes = 4096;
constexpr int DetectionSampleBytes = 8192;

// Shorter required literals hit too often to pay for the line look-ups around them.
constexpr size_t MinimumPrefilterBytes = 3;

// The line (line feeds only: the patterns filtered cannot consume one) around the next
// occurrence of a literal: [start, end), end at the line feed or the text's end.
struct LineWithLiteral
{
    int64_t start = 0;
    int64_t end = 0;

    bool find(ScanText& text, const AsisPattern& literal, int64_t from, int64_t size)
    {
        const int64_t hit = LiteralSearch::findLiteralInBlocks(text, literal, from, size);
        if (hit < 0)
            return false;
        start = text.lineStartBefore(hit);
        end = text.lineFeedFrom(hit + literal.length());
        return true;
    }
};

bool sameStamp(const ReadOnlyFile::Stamp& a, const ReadOnlyFile::Stamp& b)
{
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed && a.device == b.device
        && a.inode == b.inode;
}

// Lets a file change only while the run goes on, and has it counted and listed the moment it
// changed: a stopped run waits for the changes under way, not for the disk after them.
class RunGate final : public CommitGate
{
public:
    RunGate(GrepQueue& queue, std::function<void()> record) : m_queue(queue), m_record(std::move(record)) {}

    bool mayChange() override { return m_queue.beginChange(); }
    void changed(bool replaced) override
    {
        if (replaced)
            m_record();
        m_queue.endChange();
    }

private:
    GrepQueue& m_queue;
    std::function<void()> m_record;
};

// The line under a file's path that says how many matches a replace all replaced in it.
QByteArray replacedNote(int64_t replacements)
{
    const QString note = replacements == 1 ? QObject::tr("1 replaced") : QObject::tr("%1 replaced").arg(replacements);
    return "  [" + note.toUtf8() + "]\r\n";
}

// Counts a change and publishes the entry's text with it, finished, while the change is still
// under way (beginChange), so that a stopped run's trailer, which waits only for that, lists
// and counts it.
void publishChange(GrepQueue& queue, GrepEntry& entry, QByteArray& output, int64_t replacements)
{
    queue.fileChanged();
    output += replacedNote(replacements);
    queue.publish(&entry, std::exchange(output, QByteArray()), true);
}

// A replaced file whose new text is complete beside it. Putting it in place checks that the
// file is still the one read, and the run's gate has the last word; nothing reaches the file
// unless every write succeeded. It publishes the entry's text, finished, either way.
class ReplacedFile final : public GrepCommit
{
public:
    ReplacedFile(GrepQueue& queue, GrepEntry& entry, const QString& path, const ReadOnlyFile::Stamp& opened)
        : m_queue(queue), m_entry(entry), m_path(path), m_opened(opened)
    {
        if (!m_writer.open(path))
            m_error = m_writer.errorString();
    }

    bool write(const char* data, int64_t length)
    {
        if (m_error.isEmpty() && !m_writer.write(data, length))
            m_error = m_writer.errorString();
        return m_error.isEmpty();
    }
    bool failed() const { return !m_error.isEmpty(); }
    // Why the file cannot be replaced, when nothing else went wrong before.
    void fail(const QString& reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
    }
    // output: the entry's text so far.
    void complete(QByteArray output, int64_t replacements)
    {
        m_output = std::move(output);
        m_replacements = replacements;
    }

    void run() override
    {
        // A stopped run leaves the file as it was.
        if (m_queue.isStopping())
            fail(QObject::tr("search stopped"));
        if (!sameStamp(m_opened, ReadOnlyFile::stampOf(m_path)))
            fail(QObject::tr("the file changed while it was searched"));
        if (m_error.isEmpty()) {
            RunGate gate(m_queue, [this] { publishChange(m_queue, m_entry, m_output, m_replacements); });
            if (!m_writer.commit(&gate))
                m_error = m_writer.errorString();
        }
        if (m_error.isEmpty())
            return;
        m_writer.cancel();
        m_output += "  [" + QObject::tr("Not replaced: %1").arg(m_error).toUtf8() + "]\r\n";
        m_queue.publish(&m_entry, std::exchange(m_output, QByteArray()), true);
    }

private:
    GrepQueue& m_queue;
    GrepEntry& m_entry;
    const QString m_path;
    const ReadOnlyFile::Stamp m_opened;
    SafeFileWriter m_writer;
    QString m_error;
    QByteArray m_output;
    int64_t m_replacements = 0;
};

// Writes the replaced text of one file beside it, copying the text between the matches.
class ReplacementWriter
{
public:
    explicit ReplacementWriter(ScanText& text) : m_text(text) {}

    void open(GrepQueue& queue, GrepEntry& entry, const QString& path)
    {
        m_file = std::make_unique<ReplacedFile>(queue, entry, path, m_text.openedStamp());
        m_position = 0;
    }

    void replace(int64_t start, int64_t end, const QByteArray& replacement)
    {
        if (copyTo(start))
            m_file->write(replacement.constData(), replacement.size());
        m_position = end;
    }

    // The new text, complete unless the run stopped (its later matches were never replaced),
    // to be put in place. output: the entry's text so far.
    std::unique_ptr<ReplacedFile> finish(bool stopped, QByteArray output, int64_t replacements)
    {
        if (stopped)
            m_file->fail(QObject::tr("search stopped"));
        else
            copyTo(m_text.Length());
        if (m_text.readFailed())
            m_file->fail(QObject::tr("the file changed while it was searched"));
        m_file->complete(std::move(output), replacements);
        return std::move(m_file);
    }

private:
    bool copyTo(int64_t end)
    {
        while (!m_file->failed() && m_position < end) {
            int64_t blockStart;
            int64_t blockEnd;
            const char* block = m_text.BlockAt(m_position, blockStart, blockEnd);
            const int64_t stop = std::min(end, blockEnd);
            m_file->write(block + (m_position - blockStart), stop - m_position);
            m_position = stop;
        }
        return !m_file->failed();
    }

    ScanText& m_text;
    std::unique_ptr<ReplacedFile> m_file;
    int64_t m_position = 0;
};

struct GroupText
{
    ScanText* text;
    QTextCodec* codec;
    bool viaUtf8;
};

QByteArray groupText(int64_t begin, int64_t length, void* userData)
{
    const auto* source = static_cast<const GroupText*>(userData);
    const QByteArray bytes = source->text->bytes(begin, begin + length);
    return source->viaUtf8 ? source->codec->toUnicode(bytes).toUtf8() : bytes;
}

QByteArray toUtf8(QTextCodec* codec, const QByteArray& bytes)
{
    if (!codec || codec->mibEnum() == 106)
        return bytes;
    return codec->toUnicode(bytes).toUtf8();
}

// The codec of a file from its first bytes. Text that is well-formed UTF-8 (a character cut
// by the sample's end aside) needs no statistics: it is UTF-8, or plain ASCII taken as the
// detector takes it. Anything else goes to the detector.
QTextCodec* fileCodec(const QByteArray& sample, bool cut)
{
    if (QTextCodec::codecForUtfText(sample, nullptr) == nullptr) {
        if (utf8SampleLength(sample, cut) >= 0) {
            const bool ascii = asciiPrefixLength(sample.constData(), sample.size()) == sample.size();
            static QTextCodec* const asciiCodec = resolveCodecName("ASCII");
            return ascii ? asciiCodec : utf8Codec();
        }
    }
    return detectCodec(sample);
}

} // namespace

class FileScaner::Scan
{
public:
    Scan(GrepQueue* queue, Grep* request, OpenDocuments* documents, int leading, int trailing)
        : m_queue(queue), m_request(request), m_documents(documents), m_printer(leading, trailing)
    {
        m_subject.readByte = &ScanText::readByte;
        m_subject.userData = &m_text;
        m_subject.useRegion = true;
        m_subject.cancel = queue->stopFlag();
    }

    void scan(GrepEntry& entry)
    {
        if (!m_region)
            m_subject.region = m_region = threadOnigRegion();
        m_output.clear();
        m_published = false;
        scanEntry(entry);
        m_output += m_printer.output();
        m_printer.output().clear();
        m_text.close();
        m_queue->fileSearched(&entry);
        if (!m_published)
            m_queue->publish(&entry, std::move(m_output), true);
        m_output = QByteArray();
    }

private:
    bool open(const GrepEntry& entry)
    {
        if (m_queue->hasOpenPaths()) {
            const QString path = entry.path();
            if (m_queue->isOpen(path)) {
                SnapshotRef snapshot = m_documents ? m_documents->takeViewSnapshot(path) : nullptr;
                if (m_queue->isStopping())
                    return false;
                if (snapshot) {
                    m_text.openSnapshot(std::move(snapshot));
                    return true;
                }
            }
        }
        // A replacement checks at the end that the file is still the one read.
        const bool stamp = m_request->action == SearchPane::ReplaceAll;
        if (stamp && !reachableByText(entry))
            return false;
        // Through its folder while the folder is kept open: the name alone, not the whole path.
        const GrepFolder* folder = entry.folder;
        const int folderFd = folder->folderFd.load(std::memory_order_relaxed);
        if (folderFd >= 0)
            return m_text.openFile(entry.name, folderFd, stamp);
        m_path.assign(folder->nativePath.constData(), size_t(folder->nativePath.size()));
        m_path += entry.name;
        return m_text.openFile(m_path.c_str(), -1, stamp);
    }

    // The replaced text goes to the file through its path as text: a path that comes back
    // other from text (bytes that are no character of the system's encoding) would name another
    // file, so such a file is not read for a replacement.
    static bool reachableByText(const GrepEntry& entry)
    {
        const QByteArray& folder = entry.folder->nativePath;
        const int nameLength = int(std::strlen(entry.name));
        if (asciiPrefixLength(folder.constData(), folder.size()) == folder.size()
            && asciiPrefixLength(entry.name, nameLength) == nameLength)
            return true;
        const QByteArray native = entry.nativePath();
        return QFile::encodeName(QFile::decodeName(native)) == native;
    }

    void scanEntry(GrepEntry& entry)
    {
        if (!open(entry) || m_text.Length() == 0)
            return;
        const int64_t size = m_text.Length();
        // The first bytes as they were read, copied only when they lie in several blocks.
        const int64_t headSize = std::min<int64_t>(size, DetectionSampleBytes);
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = m_text.BlockAt(0, blockStart, blockEnd);
        const QByteArray head = blockStart == 0 && blockEnd >= headSize ? QByteArray::fromRawData(block, int(headSize))
                                                                        : m_text.bytes(0, headSize);
        if (isBinaryData(head.constData(), std::min(head.size(), BinarySampleBytes)))
            return;
        QTextCodec* codec;
        int64_t bom = 0;
        if (m_text.fromSnapshot()) {
            // Documents hold the text of most encodings as UTF-8.
            codec = m_text.snapshot()->Codec();
            if (!m_text.snapshot()->IsWide() && (!codec || needsUtf8Conversion(codec)))
                codec = utf8Codec();
        } else {
            codec = fileCodec(head, size > head.size());
            bom = bomLength(head, codec);
        }
        m_codec = codec;
        m_unitWidth = isUtf16Codec(codec) ? 2 : isUtf32Codec(codec) ? 4 : 1;
        m_bigEndian = m_unitWidth > 1 && codec->name().toUpper().endsWith("BE");
        m_printer.reset(&m_text, codec, m_unitWidth, m_bigEndian, bom);
        m_subject.reader.reset();
        if (formsFor(codec).needsRegex)
            searchRegex(entry, bom);
        else
            searchLiteral(entry, bom);
    }

    void searchLiteral(GrepEntry& entry, int64_t bom)
    {
        const AsisPatternHandle pattern = formsFor(m_codec).literal;
        if (!pattern || pattern->length() <= 0)
            return;
        const QByteArray replacement = m_request->action == SearchPane::ReplaceAll || m_request->action == SearchPane::PreviewAll
            ? m_request->replacementBytes(m_codec) : QByteArray();
        searchWith(entry, bom, [&](int64_t from, int64_t& start, int64_t& end, QByteArray& with) {
            start = LiteralSearch::findLiteralInBlocks(m_text, *pattern, from, m_text.Length());
            end = start + pattern->length();
            with = replacement;
            return start >= 0;
        });
    }

    void searchRegex(GrepEntry& entry, int64_t bom)
    {
        const OnigRegexHandle regex = formsFor(m_codec).regex;
        if (!regex)
            return;
        // PCRE2 over whole blocks where the pattern has an exact form; the callback matcher else.
        auto known = m_regexSearches.find(regex.get());
        if (known == m_regexSearches.end()) {
            RegexSearch prepared;
            BlockRegexSearchHandle search = BlockRegexSearch::forProgram(regex);
            prepared.blocks = search && search->hasPcre2() ? search : nullptr;
            const RequiredLiteral literal = requiredLiteral(*regex);
            if (literal.bytes.size() >= MinimumPrefilterBytes) {
                const QByteArray bytes = QByteArray::fromStdString(literal.bytes);
                AsisPatternHandle pattern = AsisPattern::create(utf8Codec(), bytes, !literal.ignoreCase);
                if (pattern && pattern->usable())
                    prepared.literal = std::move(pattern);
            }
            known = m_regexSearches.insert(regex.get(), prepared);
        }
        const BlockRegexSearchHandle blocks = known->blocks;
        // The literal every match holds, looked for first: the pattern then runs only on the
        // lines that hold it. Its bytes are the pattern's, so only texts in the pattern's own
        // single-byte-unit encoding qualify (the callback encoding says which).
        const AsisPatternHandle literal = m_unitWidth == 1 ? known->literal : nullptr;
        LineWithLiteral line;
        const bool replacing = m_request->action == SearchPane::ReplaceAll || m_request->action == SearchPane::PreviewAll;
        const ReplacementTemplate* replacementTemplate = replacing ? m_request->replacementTemplate(m_codec, regex.get()) : nullptr;
        GroupText groups{&m_text, m_codec, replacementTemplate && replacementTemplate->viaUtf8};
        const CallbackEncoding* encoding = callbackEncodingForCodec(m_codec);
        searchWith(entry, bom, [&](int64_t from, int64_t& start, int64_t& end, QByteArray& with) {
            const int64_t size = m_text.Length();
            auto search = [&](int64_t first, int64_t range) {
                return blocks ? blocks->search(m_subject, m_text, size, first, range, m_region)
                              : onigSearch(m_subject, regex, size, first, range, m_region);
            };
            if (literal) {
                // A match lies inside one line and holds the literal: the first match from
                // `from` on starts on the first line from there whose literal (at or after
                // `from`) starts a match of the pattern.
                start = -1;
                while (from < size && !m_queue->isStopping()) {
                    if (from >= line.end && !line.find(m_text, *literal, from, size))
                        break;
                    start = search(std::max(from, line.start), line.end);
                    if (start >= 0)
                        break;
                    from = line.end;
                }
            } else {
                start = search(from, size);
            }
            if (start < 0)
                return false;
            end = std::max(start, onigRegionEnd(m_region, 0));
            if (replacementTemplate)
                with = Grep::expandReplacement(replacementTemplate, regex.get(), m_region, &groupText, &groups);
            return true;
        }, encoding);
    }

    // What the request compiles to for a codec, asked of the request (under its lock) once per
    // codec and scanner rather than once per file.
    struct CodecForms
    {
        bool needsRegex = false;
        AsisPatternHandle literal;
        OnigRegexHandle regex;
    };
    const CodecForms& formsFor(QTextCodec* codec)
    {
        auto known = m_forms.find(codec);
        if (known == m_forms.end()) {
            CodecForms forms;
            forms.needsRegex = m_request->needsRegex(codec);
            if (forms.needsRegex)
                forms.regex = m_request->regex(codec);
            else
                forms.literal = m_request->asisPattern(codec);
            known = m_forms.insert(codec, forms);
        }
        return known.value();
    }

    // Runs next(from, start, end, replacement) over the text and hands every match to the
    // action's writer.
    template <class Next>
    void searchWith(GrepEntry& entry, int64_t bom, Next next, const CallbackEncoding* encoding = nullptr)
    {
        const int action = m_request->action;
        const int64_t size = m_text.Length();
        ReplacementWriter writer(m_text);
        bool any = false;
        int64_t replacements = 0;
        int64_t from = bom;
        QByteArray replacement;
        while (from < size && !m_queue->isStopping()) {
            int64_t start;
            int64_t end;
            if (!next(from, start, end, replacement))
                break;
            if (!any) {
                any = true;
                const QString path = entry.path();
                m_output += path.toUtf8() + "\r\n";
                if (action == SearchPane::ReplaceAll && m_text.fromSnapshot()) {
                    // The view replaces in its document; the file on disk is left alone.
                    if (m_queue->beginChange()) {
                        const int64_t replaced = m_documents->replaceAllInView(path);
                        if (replaced > 0)
                            publishChange(*m_queue, entry, m_output, replaced);
                        m_queue->endChange();
                    }
                    return;
                }
                if (action == SearchPane::ReplaceAll)
                    writer.open(*m_queue, entry, path);
            }
            if (action == SearchPane::ReplaceAll) {
                writer.replace(start, end, replacement);
                ++replacements;
            } else {
                const QByteArray shown = action == SearchPane::PreviewAll ? toUtf8(m_codec, replacement) : QByteArray();
                m_printer.addMatch(start, end, action == SearchPane::PreviewAll ? &shown : nullptr);
                if (m_printer.output().size() > PieceBytes) {
                    m_queue->publish(&entry, m_output + m_printer.output(), false);
                    m_output.clear();
                    m_printer.output().clear();
                }
            }
            from = end > start ? end : nextStart(start, encoding);
        }
        if (!any)
            return;
        if (action == SearchPane::ReplaceAll) {
            // The new text goes in place, and the entry's text out, on a committer when one is
            // free: the worker searches on while the disk makes the file durable.
            std::unique_ptr<GrepCommit> file = writer.finish(m_queue->isStopping(), std::exchange(m_output, QByteArray()), replacements);
            if (!m_queue->handOff(file))
                file->run();
            m_published = true;
        } else {
            m_printer.finish();
        }
    }

    // Where the search goes on after an empty match at pos: the next character, so the same
    // empty match is not found again.
    int64_t nextStart(int64_t pos, const CallbackEncoding* encoding)
    {
        if (m_unitWidth > 1 || !encoding)
            return pos + m_unitWidth;
        return std::max(pos + 1, onigCharHead(m_subject, encoding, pos + 1, true));
    }

    GrepQueue* m_queue;
    Grep* m_request;
    OpenDocuments* m_documents;
    ScanText m_text;
    GrepLinePrinter m_printer;
    MatchSubject m_subject;
    OnigRegion64* m_region = nullptr;
    struct RegexSearch
    {
        BlockRegexSearchHandle blocks;
        AsisPatternHandle literal;
    };
    QHash<const PatternProgram*, RegexSearch> m_regexSearches;
    QHash<QTextCodec*, CodecForms> m_forms;
    QByteArray m_output;
    // The entry's text went out finished with its replaced file: nothing more is published.
    bool m_published = false;
    std::string m_path; // the path of a file opened by its whole path, kept for its buffer
    QTextCodec* m_codec = nullptr;
    int m_unitWidth = 1;
    bool m_bigEndian = false;
};

FileScaner::FileScaner(GrepQueue* queue, Grep* request, OpenDocuments* documents, int leading, int trailing)
    : m_scan(std::make_unique<Scan>(queue, request, documents, std::clamp(leading, 0, int(GrepLinePrinter::MaxContext)),
                                    std::clamp(trailing, 0, int(GrepLinePrinter::MaxContext))))
{
}

FileScaner::~FileScaner() = default;

void FileScaner::scan(GrepEntry& entry)
{
    m_scan->scan(entry);
}
