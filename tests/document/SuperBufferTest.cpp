/*
 * Checks the text and line index of the two buffer kinds against plain strings and line starts
 * computed from them. Small tables fix the CR and LF rules, clamping of queries, change states and
 * markers; random edits then compare everything after each step. The larger tests cover the index
 * after it turns sparse, loads scanned on a pool, bytes written straight into the buffer's room,
 * and insertions whose line starts were found beforehand. Edits go through replaceText or a
 * ModificationRecord passed to ApplyModification.
 */
#include "BufferTesting.h"

#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"
#include "document/LinePartition.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <QThreadPool>
#include <random>

namespace {

using BufferFactory = std::function<std::unique_ptr<CSuperBufferBase>(BufferHost*)>;

// Pairs a buffer implementation with the name shown in failure traces. The factory takes the host,
// which may be null, and the caller owns the result.
struct BufferKind
{
    const char* name;
    BufferFactory make;
};

const BufferKind kinds[] = {
    {"memory", [](BufferHost* h) { return std::unique_ptr<CSuperBufferBase>(new CSuperBuffer32(h)); }},
    {"large-file store", [](BufferHost* h) { return std::unique_ptr<CSuperBufferBase>(new CSuperBuffer64(h)); }},
};

// Replaces del bytes at pos with text; an empty text makes it a plain deletion and del = 0 a plain
// insertion.
struct Edit
{
    int64_t pos;
    int64_t del;
    const char* text;
};

// The edits are applied in order to the initial text. The number of lines is the number of breaks
// plus one, where CR LF is one break and a lone CR or LF is one as well.
struct LineCase
{
    const char* name;
    const char* initial;
    std::vector<Edit> edits;
    const char* expected;
    int64_t lines;
};

} // namespace

// The CR and LF rules of line maintenance: pairs formed and split by insertions and deletions.
TEST(SuperBuffer, KeepsLineBreaksRightAroundCrLfEdits)
{
    // In "replacing across lines", the twelve bytes from 2 end just before the CR at 14. What
    // remains is "on", the new "X\r" and "\rfour": two lone CRs, hence three lines.
    const LineCase cases[] = {
        {"LF inserted inside a CR LF pair", "a\r\nb", {{2, 0, "\n"}}, "a\r\n\nb", 3},
        {"text ending in CR before an LF adds no line for that CR", "a\nb", {{1, 0, "x\r"}}, "ax\r\nb", 2},
        {"deleting the LF of a pair leaves a lone CR", "a\r\nb", {{2, 1, ""}}, "a\rb", 2},
        {"deleting between a lone CR and an LF joins them", "a\rxy\nb", {{2, 2, ""}}, "a\r\nb", 2},
        {"text inserted inside a pair splits it", "a\r\nb", {{2, 0, "x"}}, "a\rx\nb", 3},
        {"CR inserted inside a pair", "a\r\nb", {{2, 0, "\r"}}, "a\r\r\nb", 3},
        {"LF after a lone CR completes a pair", "a\rb", {{2, 0, "\n"}}, "a\r\nb", 2},
        {"LF text after a lone CR", "a\rb", {{2, 0, "\nx\ny"}}, "a\r\nx\nyb", 3},
        {"text ends with a line break", "abc", {{3, 0, "\r\n"}}, "abc\r\n", 2},
        {"replacing across lines", "one\ntwo\r\nthree\rfour", {{2, 12, "X\r"}}, "onX\r\rfour", 3},
        {"replace a pair's LF by text", "a\r\nb", {{2, 1, "zz"}}, "a\rzzb", 2},
        {"delete everything", "a\r\n\r\nb\n", {{0, 7, ""}}, "", 1},
        {"long text without breaks after a CR", "a\r\nb", {{2, 0, "0123456789"}}, "a\r0123456789\nb", 3},
    };
    for (const BufferKind& kind : kinds) {
        for (const LineCase& c : cases) {
            TestHost host;
            auto buffer = kind.make(&host);
            replaceText(*buffer, 0, 0, c.initial);
            for (const Edit& e : c.edits)
                replaceText(*buffer, e.pos, e.del, e.text);
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            EXPECT_EQ(textOf(*buffer), QByteArray(c.expected));
            EXPECT_EQ(buffer->Lines(), c.lines);
            expectLinesMatch(*buffer, c.expected);
            // The host's change states and per-line data must gain and lose entries together with
            // the index, or they would describe the wrong lines.
            EXPECT_EQ(host.states.Count(), buffer->Lines());
            EXPECT_EQ(host.perLine.Lines(), buffer->Lines());
        }
    }
}

TEST(SuperBuffer, LineQueriesClampAndStripBreaks)
{
    for (const BufferKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto buffer = kind.make(nullptr);
        replaceText(*buffer, 0, 0, "ab\r\ncd\ref\n");
        EXPECT_EQ(buffer->Lines(), 4);
        EXPECT_EQ(buffer->LineFromPosition(-5), 0);
        EXPECT_EQ(buffer->LineFromPosition(100), 3);
        EXPECT_EQ(buffer->LineStart(-1), 0);
        // A line number past the last gives the text's length, whereas a position past the end
        // gives the last line.
        EXPECT_EQ(buffer->LineStart(4), buffer->Length());
        EXPECT_EQ(buffer->LineEnd(3), buffer->Length());
        EXPECT_EQ(buffer->LineEnd(7), buffer->Length());
        EXPECT_EQ(buffer->GetLine(0, false), QByteArray("ab"));
        EXPECT_EQ(buffer->GetLine(0, true), QByteArray("ab\r\n"));
        EXPECT_EQ(buffer->GetLine(1, false), QByteArray("cd"));
        EXPECT_EQ(buffer->GetLine(2, true), QByteArray("ef\n"));
        EXPECT_EQ(buffer->GetLine(3, true), QByteArray());
        char out[4] = {};
        EXPECT_EQ(buffer->GetRange(out, buffer->Length(), 4), 0);
        EXPECT_EQ(buffer->GetRange(out, -1, 4), 0);
        // Only bytes 8 and 9 remain, so the request for four is shortened and the result tells how
        // many were copied.
        EXPECT_EQ(buffer->GetRange(out, 8, 4), 2);
        EXPECT_EQ(buffer->CharAt(-1), 0);
        EXPECT_EQ(buffer->CharAt(buffer->Length()), 0);
        EXPECT_TRUE(buffer->EqualRange("cd", 4, 6));
        EXPECT_FALSE(buffer->EqualRange("cx", 4, 6));
    }
}

TEST(SuperBuffer, NewAndChangedLinesGetTheirChangeStates)
{
    for (const BufferKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TestHost host;
        auto buffer = kind.make(&host);
        EXPECT_EQ(host.states.ValueAt(0), 5);
        replaceText(*buffer, 0, 0, "one\ntwo\nthree");
        // Loaded without undo collection: unchanged since save, to be analysed.
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(host.states.ValueAt(line), 5);
        // The arguments are first line, bits to set, bits to clear and number of lines. Clearing
        // NeedsAnalysis turns 5 into 1, so a later change of state stands out.
        host.states.SetStates(0, 0, LineChangeStates::NeedsAnalysis, 3);
        // From here on the same kind of edit marks lines as changed: they get 6 where the load
        // gave 5.
        host.collecting = true;
        replaceText(*buffer, 5, 0, "x");
        EXPECT_EQ(host.states.ValueAt(1), 6);
        EXPECT_EQ(host.states.ValueAt(0), 1);
        replaceText(*buffer, 0, 0, "new\n");
        EXPECT_EQ(host.states.ValueAt(0), 6);
        // The old first line was only pushed down by text inserted at its start, yet it counts as
        // changed too.
        EXPECT_EQ(host.states.ValueAt(1), 6);
        host.states.SetStates(0, 1, 0, host.states.Count());
        EXPECT_EQ(host.states.ValueAt(2), 7);
    }
}

TEST(SuperBuffer, MarkersFollowTheirLines)
{
    TestHost host;
    CSuperBuffer32 buffer(&host);
    replaceText(buffer, 0, 0, "l0\nl1\nl2\nl3\n");
    // The handle names the marker itself, so it can be asked for its line after edits have moved
    // it.
    const int handle = host.perLine.AddMark(2, 1);
    // A line break at the very start of line 2 moves its marker down with the text.
    replaceText(buffer, buffer.LineStart(2), 0, "\n");
    EXPECT_EQ(host.perLine.LineFromHandle(handle), 3);
    // Joining line 3 to line 2 gives line 2 the marker.
    replaceText(buffer, buffer.LineEnd(2), 1, "");
    EXPECT_EQ(host.perLine.LineFromHandle(handle), 2);
    EXPECT_EQ(host.perLine.Lines(), buffer.Lines());
}

TEST(SuperBuffer, UntrackedLinesChangeOnlyBytesAndLength)
{
    TestHost host;
    CSuperBuffer32 buffer(&host);
    // Has to come before the text: the two breaks inserted next would otherwise make three lines.
    buffer.SetTrackLines(false);
    replaceText(buffer, 0, 0, "a\nb\nc");
    EXPECT_EQ(buffer.Length(), 5);
    EXPECT_EQ(buffer.Lines(), 1);
    EXPECT_EQ(host.states.Count(), 1);
}

// Random inserts and deletes, with CR and LF at their edges, against a plain string.
TEST(SuperBuffer, RandomEditsKeepTextAndLinesLikeAPlainString)
{
    for (const BufferKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::mt19937 rng(20240611);
        TestHost host;
        auto buffer = kind.make(&host);
        std::string model;
        const char* pieces[] = {"\r", "\n", "\r\n", "a", "bc", "\n\r", "xyz\r", "\nq", "0123456789012345678901234567890123456789012345678901234567890123456789"};
        for (int step = 0; step < 1000; ++step) {
            // The remainder by size plus one lets an edit land at the very end, and nothing keeps
            // it from landing between a CR and its LF.
            const int64_t pos = model.empty() ? 0 : int64_t(rng() % (model.size() + 1));
            int64_t del = 0;
            if (!model.empty() && rng() % 3 == 0)
                del = std::min<int64_t>(int64_t(rng() % 8), int64_t(model.size()) - pos);
            std::string text;
            const int parts = rng() % 4;
            for (int i = 0; i < parts; ++i)
                text += pieces[rng() % 9];
            if (rng() % 50 == 0)
                text += std::string(3000, 'w');  // large enough to become a gap piece
            if (text.empty() && del == 0)
                continue;
            replaceText(*buffer, pos, del, QByteArray(text.data(), int(text.size())));
            model.replace(size_t(pos), size_t(del), text);
            ASSERT_EQ(textOf(*buffer), QByteArray(model.data(), int(model.size()))) << "step " << step;
            expectLinesMatch(*buffer, model, step % 10 == 0 ? 1 : 11);
            // Failures inside expectLinesMatch end only that helper; this stops the loop and
            // prints the edit that caused them.
            ASSERT_FALSE(HasFatalFailure()) << "step " << step << ": at " << pos << " deleted " << del
                                            << " inserted " << ::testing::PrintToString(text);
            ASSERT_EQ(host.states.Count(), buffer->Lines());
            ASSERT_EQ(host.perLine.Lines(), buffer->Lines());
            // Each step compares the whole text, so its size is held down. The cut is an edit too,
            // and the next comparison covers it.
            if (model.size() > 20000) {
                replaceText(*buffer, 0, 15000, "");
                model.erase(0, 15000);
            }
        }
    }
}

namespace {

// Brings the model's line starts up to date after [pos, pos + del) became ins bytes: only starts
// after breaks at pos - 1 ... pos + del can change; later ones move by ins - del.
void updateStarts(std::vector<int64_t>& starts, const std::string& text, int64_t pos, int64_t del, int64_t ins)
{
    // The first start, 0, belongs to no break and is never dropped. Example: "x" inserted at 2
    // into "a\r\nb" with starts 0 and 3 drops the 3; the scan of "a\rx\nb" from 1 to 3 then finds
    // 2 and 4.
    auto first = std::lower_bound(starts.begin(), starts.end(), std::max<int64_t>(pos, 1));
    auto last = std::upper_bound(first, starts.end(), pos + del + 1);
    for (auto it = last; it != starts.end(); ++it)
        *it += ins - del;
    std::vector<int64_t> found;
    const int64_t size = int64_t(text.size());
    // Breaks from pos - 1 to pos + ins give starts from pos to pos + ins + 1, the dropped range
    // with ins in place of del, so none is lost or found twice. The byte before pos is included
    // because a CR there may have gained or lost its LF.
    for (int64_t b = std::max<int64_t>(pos - 1, 0); b <= pos + ins && b < size; ++b) {
        // In a CR LF pair the LF is the one that counts, so the line starts after both bytes. A CR
        // at the end of the text counts by itself.
        if (text[size_t(b)] == '\n' || (text[size_t(b)] == '\r' && !(b + 1 < size && text[size_t(b + 1)] == '\n')))
            found.push_back(b + 1);
    }
    const size_t at = size_t(first - starts.begin());
    starts.erase(first, last);
    starts.insert(starts.begin() + int64_t(at), found.begin(), found.end());
}

} // namespace

// Over a million lines the index turns sparse; edits and queries stay exact.
TEST(SuperBuffer, SparseIndexAnswersLikeTheDenseOne)
{
    std::mt19937 rng(77);
    std::string model;
    model.reserve(5000000);
    // These breaks give 1023999 lines, one below the switch. The last piece ends in LF, so the LF
    // appended afterwards is a break of its own and brings the count to 1024000.
    for (int i = 0; i < 1023998; ++i)
        model += (i % 5 == 0) ? "\r\n" : (i % 2 ? "abcdef\n" : "\n");
    CSuperBuffer32 buffer;
    replaceText(buffer, 0, 0, QByteArray(model.data(), int(model.size())));
    EXPECT_EQ(buffer.Lines(), 1023999);
    EXPECT_FALSE(buffer.LineIndex().IsSparse());
    replaceText(buffer, int64_t(model.size()), 0, "\n");
    model += "\n";
    EXPECT_TRUE(buffer.LineIndex().IsSparse());
    EXPECT_EQ(buffer.Lines(), 1024000);
    EXPECT_LT(buffer.LineIndex().Entries(), 1024000 / 4);
    // Scanned in full only here and at the end of the test; in between, updateStarts keeps it
    // current, as a scan of millions of bytes at each step would be slow.
    std::vector<int64_t> starts = modelLineStarts(model);
    auto check = [&](int64_t line) {
        ASSERT_EQ(buffer.LineStart(line), starts[size_t(line)]) << "line " << line;
        ASSERT_EQ(buffer.LineFromPosition(starts[size_t(line)]), line);
        ASSERT_EQ(buffer.LineEnd(line), modelLineEnd(model, starts, size_t(line)));
    };
    for (int i = 0; i < 200; ++i)
        check(int64_t(rng() % starts.size()));
    const char* pieces[] = {"\r", "\n", "\r\n", "ab", "\nx\ny\n"};
    for (int step = 0; step < 80; ++step) {
        const int64_t pos = int64_t(rng() % (model.size() + 1));
        const int64_t del = rng() % 2 ? std::min<int64_t>(int64_t(rng() % 20), int64_t(model.size()) - pos) : 0;
        std::string text = pieces[rng() % 5];
        // Every twentieth step adds 200 breaks at once, which puts many new lines at one place in
        // the sparse index.
        if (step % 20 == 0)
            text = std::string(200, '\n');
        replaceText(buffer, pos, del, QByteArray(text.data(), int(text.size())));
        model.replace(size_t(pos), size_t(del), text);
        updateStarts(starts, model, pos, del, int64_t(text.size()));
        ASSERT_EQ(buffer.Lines(), int64_t(starts.size())) << "step " << step;
        const int64_t near = buffer.LineFromPosition(pos);
        for (int64_t line = std::max<int64_t>(0, near - 3); line < std::min<int64_t>(int64_t(starts.size()), near + 4); ++line)
            check(line);
        for (int i = 0; i < 3; ++i)
            check(int64_t(rng() % starts.size()));
    }
    // Verifies the model itself: had updateStarts drifted, the comparisons above would prove
    // nothing.
    ASSERT_EQ(starts, modelLineStarts(model));
}

// A load large enough to be scanned on a pool builds the same index as one scanned alone, for
// the in-memory buffer, with CR LF pairs on every possible chunk edge.
TEST(SuperBuffer, LoadScannedOnAPoolIndexesLikeOneScannedAlone)
{
    // Offers the buffer a pool to scan on. The host owns the pool and is declared before its
    // buffer, so it outlives it.
    class PoolHost : public TestHost
    {
    public:
        QThreadPool* ScanPool() override { return &pool; }
        QThreadPool pool;
    };
    std::string text;
    const int64_t size = CSuperBufferBase::ParallelScanBytes + 3 * LineBreakScanner::DefaultChunkBytes + 17;
    text.reserve(size_t(size));
    std::mt19937 rng(5);
    while (int64_t(text.size()) < size) {
        text.append(size_t(rng() % 30), 'x');
        text += rng() % 3 == 0 ? "\r\n" : rng() % 2 ? "\n" : "\r";
    }
    // The loop can overshoot by a few bytes. The cut may split a final CR LF, which is harmless
    // because the expected starts are computed afterwards.
    text.resize(size_t(size));
    // Pairs across the chunk edges the parallel scan uses.
    for (int64_t edge = LineBreakScanner::DefaultChunkBytes; edge < size; edge += LineBreakScanner::DefaultChunkBytes) {
        // A chunk scanned by itself would see a lone CR at its end and a lone LF at the start of
        // the next, and count two breaks for one.
        text[size_t(edge - 1)] = '\r';
        text[size_t(edge)] = '\n';
    }
    const QByteArray bytes(text.data(), int(text.size()));
    PoolHost pooled;
    pooled.pool.setMaxThreadCount(3);
    TestHost alone;
    CSuperBuffer32 a(&pooled);
    CSuperBuffer32 b(&alone);
    // The large text goes in behind a CR, so how its first byte counts depends on what the buffer
    // already holds.
    replaceText(a, 0, 0, QByteArray("head\r"));
    replaceText(b, 0, 0, QByteArray("head\r"));
    replaceText(a, 5, 0, bytes);
    replaceText(b, 5, 0, bytes);
    ASSERT_EQ(a.Lines(), b.Lines());
    EXPECT_EQ(pooled.perLine.Lines(), alone.perLine.Lines());
    const std::vector<int64_t> starts = modelLineStarts("head\r" + text);
    ASSERT_EQ(a.Lines(), int64_t(starts.size()));
    for (int i = 0; i < 2000; ++i) {
        // The first thousand lines are random and the rest are the last thousand lines of the
        // text, where an error in any earlier chunk's line count would have added up.
        const int64_t line = i < 1000 ? int64_t(rng() % starts.size()) : int64_t(starts.size()) - 1 - (i - 1000);
        ASSERT_EQ(a.LineStart(line), starts[size_t(line)]) << "line " << line;
        ASSERT_EQ(a.LineFromPosition(starts[size_t(line)]), line);
    }
}

// Bytes read straight into the room after the text are appended where they lie; a snapshot
// taken in between keeps the old text and the append still gets the new bytes.
TEST(SuperBuffer, AppendRoomTakesBytesWrittenInPlace)
{
    for (const bool snapshotBetween : {false, true}) {
        TestHost host;
        CSuperBuffer32 buffer(&host);
        replaceText(buffer, 0, 0, "head\r");
        const std::string more = "\nline one\r\nline two\rend";
        // Writing here does not lengthen the text; the bytes become part of it when the record
        // below is applied.
        char* room = buffer.AppendRoom(int64_t(more.size()));
        ASSERT_NE(room, nullptr);
        std::memcpy(room, more.data(), more.size());
        std::unique_ptr<Snapshot> snapshot = snapshotBetween ? buffer.TakeSnapshot() : nullptr;
        // The record is made without text, so the number of bytes, the CR LF flag and the pointer
        // are filled in by hand. The pointer is the room itself, also when a snapshot was taken
        // after it was written.
        ModificationRecord r = makeRecord(buffer, buffer.Length(), 0, QByteArray());
        r.inserted = int64_t(more.size());
        r.lfAfterCr = true;  // the new LF completes the CR before it
        r.text = room;
        buffer.ApplyModification(r);
        EXPECT_EQ(textOf(buffer).toStdString(), "head\r" + more);
        expectLinesMatch(buffer, "head\r" + more);
        if (snapshot) {
            EXPECT_EQ(std::string(snapshot->RangePointer(0, 5), 5), "head\r");
        }
    }
    CSuperBuffer32 buffer;
    EXPECT_EQ(buffer.AppendRoom(CSuperBuffer32::MaxLength + 1), nullptr);
}

// Long runs of lines of one length inserted into a sparse index (passed over a block at a time)
// answer like the text: every line start of the insertion, and the lines around it.
TEST(SuperBuffer, RunsOfEqualLinesInsertedIntoASparseIndexAnswerLikeTheText)
{
    std::string text;
    // In each 300000 lines the first 200000 have four bytes, giving long equal runs; the others
    // mix lengths of three and nine.
    for (int i = 0; i < 1100000; ++i)
        text += i % 300000 < 200000 ? "abc\n" : (i % 7 ? "a\r\n" : "abcdefgh\n");
    CSuperBuffer32 buffer;
    replaceText(buffer, 0, 0, QByteArray(text.data(), int(text.size())));
    ASSERT_TRUE(buffer.LineIndex().IsSparse());
    // A second load in the middle of a line, into the sparse index.
    std::string more;
    for (int i = 0; i < 50000; ++i)
        more += i < 30000 ? "0123456789\n" : "xy\n";
    const int64_t at = int64_t(text.size() / 2) + 1;
    replaceText(buffer, at, 0, QByteArray(more.data(), int(more.size())));
    text.insert(size_t(at), more);
    const std::vector<int64_t> starts = modelLineStarts(text);
    ASSERT_EQ(buffer.Lines(), int64_t(starts.size()));
    const int64_t firstNew = buffer.LineFromPosition(at);
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
        // The first thousand probes go from five lines before the insertion in steps of 51, up to
        // 50944 lines after firstNew, and so pass through all 50000 inserted lines and out behind
        // them. The others are random.
        const int64_t line = i < 1000 ? firstNew - 5 + i * 51 % 60000 : int64_t(rng() % starts.size());
        ASSERT_EQ(buffer.LineStart(line), starts[size_t(line)]) << "line " << line;
        // Odd i asks for the byte after the line's start, which has to give the same line.
        ASSERT_EQ(buffer.LineFromPosition(starts[size_t(line)] + (i % 2)), line) << "line " << line;
    }
}

// An insertion whose line starts its reader already found, part by part and piece by piece (as
// a load reads a file on a pool): the index, per-line data and states equal a scanned insertion,
// also where the text starts with the LF of a CR before it, ends with a CR before an LF, and a
// CR LF pair is split by a part's or a piece's edge.
TEST(SuperBuffer, InsertionWithFoundLineStartsIndexesLikeAScannedOne)
{
    // The buffer first holds before and after joined, then inserted goes between them. Where
    // before ends in CR and after begins with LF, the insertion splits an existing pair.
    struct Case
    {
        const char* name;
        std::string before;
        std::string inserted;
        std::string after;
    };
    std::string mixed;
    std::mt19937 rng(41);
    while (mixed.size() < 5000) {
        mixed.append(size_t(rng() % 12), 'x');
        mixed += rng() % 3 == 0 ? "\r\n" : rng() % 2 ? "\n" : "\r";
    }
    // In the last case "a\r\nb" has two lines; with the CR inserted, the first CR stands alone and
    // the new one pairs with the LF, which makes three.
    const Case cases[] = {
        {"into an empty text", "", mixed, ""},
        {"LF completing the CR before", "head\r", "\n" + mixed, "tail"},
        {"CR before the LF after", "head\n", mixed + "\r", "\ntail"},
        {"between a CR and its LF", "head\r", mixed, "\ntail"},
        {"one CR between CR and LF", "a\r", "\r", "\nb"},
    };
    for (const Case& c : cases) {
        // The random generator runs on, so each round cuts the same text into different parts and
        // pieces.
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            TestHost scannedHost;
            TestHost foundHost;
            CSuperBuffer32 scanned(&scannedHost);
            CSuperBuffer32 found(&foundHost);
            for (CSuperBuffer32* b : {&scanned, &found})
                replaceText(*b, 0, 0, QByteArray::fromStdString(c.before + c.after));
            const int64_t p = int64_t(c.before.size());
            const std::string& text = c.inserted;
            replaceText(scanned, p, 0, QByteArray::fromStdString(text));

            // Parts of random lengths, each read in pieces of random lengths.
            PreScannedChunk chunk;
            for (size_t at = 0; at < text.size();) {
                const size_t part = std::min(text.size() - at, size_t(1 + rng() % 900));
                // Each part is given its position in the whole text, p + at, not in the inserted
                // bytes.
                LineStartsInPieces starts(p + int64_t(at));
                for (size_t piece = 0; piece < part;) {
                    const size_t n = std::min(part - piece, size_t(1 + rng() % 70));
                    starts.Add(text.data() + at + piece, int64_t(n));
                    piece += n;
                }
                at += part;
                // Tells whether an LF follows the part, so that a CR at its end is not taken for a
                // lone one. This needs at to be advanced already. The last part passes false even
                // if the text after the insertion begins with LF; that pair is left to
                // ApplyModification.
                chunk.textStreams.push_back(starts.Finish(at < text.size() && text[at] == '\n'));
            }
            ModificationRecord r = makeRecord(found, p, 0, QByteArray::fromStdString(text));
            const QByteArray bytes = QByteArray::fromStdString(text);
            // Points the record at bytes, which lives past the ApplyModification call, unlike the
            // temporary passed above.
            r.text = bytes.constData();
            // The found starts belong to this one insertion: they are set before it is applied and
            // cleared right after.
            found.SetPreScannedChunk(std::move(chunk));
            found.ApplyModification(r);
            found.ClearPreScannedChunk();

            const std::string all = c.before + text + c.after;
            EXPECT_EQ(textOf(found).toStdString(), all);
            expectLinesMatch(found, all);
            ASSERT_EQ(found.Lines(), scanned.Lines());
            EXPECT_EQ(foundHost.perLine.Lines(), scannedHost.perLine.Lines());
            EXPECT_EQ(foundHost.states.Count(), scannedHost.states.Count());
        }
    }
}

// Chunks appended with their line starts found beforehand and handed over uncompressed index
// like compressed ones, CR LF pairs split by the chunk edges included.
TEST(SuperBuffer, UncompressedFoundChunksIndexLikeCompressedOnes)
{
    std::string text;
    std::mt19937 rng(43);
    while (text.size() < 6000) {
        text.append(size_t(rng() % 9), 'x');
        text += rng() % 3 == 0 ? "\r\n" : rng() % 2 ? "\n" : "\r";
    }
    for (size_t edge = 500; edge < text.size(); edge += 500) {
        // Puts a CR LF pair across every 500-byte edge, the size of the chunks appended below.
        text[edge - 1] = '\r';
        text[edge] = '\n';
    }
    TestHost host;
    CSuperBuffer32 buffer(&host);
    for (size_t at = 0; at < text.size(); at += 500) {
        const int64_t n = int64_t(std::min<size_t>(500, text.size() - at));
        // No position is passed here, although the buffer already holds the earlier chunks.
        LineStartsInPieces starts;
        starts.Add(text.data() + at, n);
        PreScannedChunk chunk;
        // Finish is not told what follows the chunk; its first and last bytes go along instead,
        // which show a CR at one chunk's end and an LF at the start of the next.
        chunk.firstByte = text[at];
        chunk.lastByte = text[at + size_t(n) - 1];
        chunk.lineStarts = starts.Finish();
        chunk.compressed = false;
        buffer.SetPreScannedChunk(std::move(chunk));
        ModificationRecord r = makeRecord(buffer, buffer.Length(), 0, QByteArray());
        r.inserted = n;
        r.text = text.data() + at;
        buffer.ApplyModification(r);
        buffer.ClearPreScannedChunk();
    }
    EXPECT_EQ(textOf(buffer).toStdString(), text);
    expectLinesMatch(buffer, text);
    EXPECT_EQ(host.perLine.Lines(), buffer.Lines());
}
