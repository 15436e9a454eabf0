#pragma once
// Helpers for the text-buffer tests: a host standing in for the document, edits built the way the
// document builds its modification records, a plain model of line starts, and chunked loading as
// the file reader does it.

#include "document/BufferHost.h"
#include "document/CSuperBuffer64.h"
#include "document/CSuperBufferBase.h"
#include "document/LineBreakScanner.h"
#include "document/LineChangeStates.h"
#include "document/LinePartition.h"
#include "document/PerLineData.h"

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class TestHost : public BufferHost
{
public:
    TestHost() { perLine.SetLines(1); }
    PerLineData* PerLine() override { return &perLine; }
    LineChangeStates* LineStates() override { return &states; }
    bool IsCollectingUndo() const override { return collecting; }
    bool IsSaving() const override { return saving; }

    PerLineData perLine;
    LineChangeStates states;
    bool collecting = false;
    bool saving = false;
};

inline ModificationRecord makeRecord(const CSuperBufferBase& buffer, int64_t pos, int64_t del, const QByteArray& text)
{
    ModificationRecord r;
    r.position = pos;
    r.inserted = text.size();
    r.deleted = del;
    r.firstLine = buffer.LineFromPosition(pos);
    r.lastLine = del > 0 ? buffer.LineFromPosition(pos + del) : r.firstLine;
    r.lfAfterCr = !text.isEmpty() && text[0] == '\n' && buffer.CharAt(pos - 1) == '\r' && buffer.CharAt(pos) != '\n';
    r.text = text.constData();
    return r;
}

inline void replaceText(CSuperBufferBase& buffer, int64_t pos, int64_t del, const QByteArray& text)
{
    ModificationRecord r = makeRecord(buffer, pos, del, text);
    buffer.ApplyModification(r);
}

inline QByteArray textOf(const CSuperBufferBase& buffer)
{
    QByteArray bytes(int(buffer.Length()), '\0');
    buffer.GetRange(bytes.data(), 0, buffer.Length());
    return bytes;
}

inline std::vector<int64_t> modelLineStarts(const std::string& text)
{
    // Raw pointers keep this quick on megabytes of text in the unoptimised sanitizer build.
    std::unique_ptr<int64_t[]> found(new int64_t[text.size() + 1]);
    int64_t* out = found.get();
    *out++ = 0;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\n') {
            *out++ = p + 1 - begin;
        } else if (*p == '\r') {
            if (p + 1 < end && p[1] == '\n')
                ++p;  // a CR LF pair is one break
            *out++ = p + 1 - begin;
        }
    }
    return std::vector<int64_t>(found.get(), out);
}

inline int64_t modelLineEnd(const std::string& text, const std::vector<int64_t>& starts, size_t line)
{
    if (line + 1 >= starts.size())
        return int64_t(text.size());
    const int64_t next = starts[line + 1];
    if (text[size_t(next - 1)] == '\n')
        return next >= 2 && text[size_t(next - 2)] == '\r' ? next - 2 : next - 1;
    return next - 1;
}

// Compares every line start and end, and the line of every stride-th position, with the model.
inline void expectLinesMatch(const CSuperBufferBase& buffer, const std::string& text, int64_t stride = 1)
{
    const std::vector<int64_t> starts = modelLineStarts(text);
    ASSERT_EQ(buffer.Lines(), int64_t(starts.size()));
    for (size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(buffer.LineStart(int64_t(line)), starts[line]) << "line " << line;
        ASSERT_EQ(buffer.LineEnd(int64_t(line)), modelLineEnd(text, starts, line)) << "line " << line;
    }
    size_t line = 0;
    for (int64_t pos = 0; pos <= int64_t(text.size()); pos += stride) {
        while (line + 1 < starts.size() && starts[line + 1] <= pos)
            ++line;
        ASSERT_EQ(buffer.LineFromPosition(pos), int64_t(line)) << "position " << pos;
    }
}

// Loads bytes into the store chunk by chunk with the line starts found beforehand, as the file
// reader and the document do; offset is the chunk's place in the file. sampled: the line starts
// carry the sample a sparse index takes instead of every line, as the reader's pool makes them.
inline void appendPreScanned(CSuperBufferBase& buffer, const char* bytes, int64_t len, int64_t fileOffset,
                             bool sampled = false)
{
    LineStartsInPieces starts(0, true, sampled ? LinePartition::BlockSize : 0);
    starts.Add(bytes, len);
    PreScannedChunk chunk;
    chunk.fileOffset = fileOffset;
    chunk.firstByte = bytes[0];
    chunk.lastByte = bytes[len - 1];
    chunk.lineStarts = starts.Finish();
    buffer.SetPreScannedChunk(chunk);
    ModificationRecord r;
    r.position = buffer.Length();
    r.inserted = len;
    r.firstLine = buffer.Lines() - 1;
    r.lastLine = r.firstLine;
    r.text = bytes;
    buffer.ApplyModification(r);
    buffer.ClearPreScannedChunk();
}

inline void loadFileInChunks(CSuperBuffer64& buffer, const QString& path, int64_t chunkSize)
{
    buffer.SetFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (int64_t offset = 0;; offset += chunkSize) {
        const QByteArray bytes = file.read(chunkSize);
        if (bytes.isEmpty())
            break;
        appendPreScanned(buffer, bytes.constData(), bytes.size(), offset);
    }
}
