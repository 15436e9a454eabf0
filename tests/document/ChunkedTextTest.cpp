#include "BufferTesting.h"

#include "document/CSuperBuffer32.h"
#include "document/ChunkedText.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// The bytes of s from pos on, at most n of them, read in place: the random edits compare
// megabytes at every step, and copies of them are most of the test's time under the sanitizers.
QByteArray bytesOf(const std::string& s, size_t pos = 0, size_t n = std::string::npos)
{
    return QByteArray::fromRawData(s.data() + pos, int(std::min(n, s.size() - pos)));
}

// Random bytes with line breaks of every kind, some long lines and some short ones.
std::string randomText(std::mt19937& rng, int64_t n)
{
    static const char alphabet[] = "abcdefghij \t\r\n\n";
    std::string text(size_t(n), 'x');
    for (char& c : text)
        c = alphabet[rng() % (sizeof alphabet - 1)];
    return text;
}

// Sizes from a keystroke to a few chunks.
int64_t randomSize(std::mt19937& rng)
{
    switch (rng() % 10) {
    case 0:
        return int64_t(rng() % (3 * ChunkedText::MaxChunk));
    case 1:
    case 2:
        return int64_t(rng() % 20000);
    default:
        return 1 + int64_t(rng() % 12);
    }
}

// Every way of reading a text agrees with the model: its blocks tile it, and windows and
// ranges across block edges read the same bytes.
template <class Reader>
void expectReads(Reader& reader, const std::string& model, std::mt19937& rng)
{
    const int64_t length = int64_t(model.size());
    int64_t pos = 0;
    int blocks = 0;
    while (pos < length) {
        int64_t start = -1;
        int64_t end = -1;
        const char* block = reader.BlockAt(pos, start, end);
        ASSERT_EQ(start, pos);
        ASSERT_GT(end, start);
        ASSERT_LE(end, length);
        ASSERT_EQ(std::memcmp(block, model.data() + start, size_t(end - start)), 0) << "block at " << start;
        // The windows at the edge of every block.
        for (int64_t at : {start - 8, end - 8, end - 1}) {
            char expected[16] = {};
            for (int64_t k = 0; k < 16; ++k)
                expected[k] = at + k >= 0 && at + k < length ? model[size_t(at + k)] : 0;
            ASSERT_EQ(std::memcmp(reader.Window16(at), expected, 16), 0) << "window at " << at;
        }
        pos = end;
        ++blocks;
    }
    ASSERT_LE(blocks, 4 * length / ChunkedText::MaxChunk + 8);
    for (int i = 0; i < 20 && length > 0; ++i) {
        const int64_t at = int64_t(rng() % size_t(length));
        ASSERT_EQ(reader.CharAt(at), model[size_t(at)]) << "byte " << at;
    }
    ASSERT_EQ(reader.CharAt(length), 0);
    ASSERT_EQ(reader.CharAt(-1), 0);
}

struct HeldSnapshot
{
    std::unique_ptr<Snapshot> snapshot;
    std::string text;
};

void expectSnapshotReads(HeldSnapshot& held, std::mt19937& rng)
{
    Snapshot& s = *held.snapshot;
    const int64_t length = int64_t(held.text.size());
    ASSERT_EQ(s.Length(), length);
    expectReads(s, held.text, rng);
    for (int i = 0; i < 5 && length > 0; ++i) {
        const int64_t start = int64_t(rng() % size_t(length));
        const int64_t end = std::min(length, start + 1 + int64_t(rng() % size_t(2 * ChunkedText::MaxChunk)));
        ASSERT_EQ(QByteArray::fromRawData(s.RangePointer(start, end), int(end - start)), bytesOf(held.text, size_t(start), size_t(end - start)))
            << "range " << start << ".." << end;
    }
}

} // namespace

// Random edits of every size, some straight into the room after the text as a load makes them,
// with snapshots taken and held across them: the buffer reads like a plain string with the same
// edits, its line index like the string's, and every held snapshot still reads what the text
// held when it was taken.
TEST(ChunkedText, RandomEditsWithHeldSnapshotsReadLikeAPlainString)
{
    std::mt19937 rng(7);
    TestHost host;
    CSuperBuffer32 buffer(&host);
    std::string model;
    std::vector<HeldSnapshot> held;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int kind = int(rng() % 10);
        if (kind == 0) {
            // A load's parts: written into the room, then appended where they lie.
            const int64_t total = 1 + randomSize(rng);
            const std::string more = randomText(rng, total);
            char* room = buffer.AppendRoom(total);
            ASSERT_NE(room, nullptr);
            std::memcpy(room, more.data(), more.size());
            for (int64_t done = 0; done < total;) {
                const int64_t part = std::min<int64_t>(total - done, 1 + int64_t(rng() % 100000));
                ModificationRecord r = makeRecord(buffer, buffer.Length(), 0, QByteArray());
                r.inserted = part;
                r.lfAfterCr = more[size_t(done)] == '\n' && buffer.CharAt(buffer.Length() - 1) == '\r';
                r.text = room + done;
                buffer.ApplyModification(r);
                done += part;
                if (rng() % 3 == 0)
                    held.push_back({buffer.TakeSnapshot(), model + more.substr(0, size_t(done))});
            }
            model += more;
        } else {
            const int64_t pos = model.empty() ? 0 : int64_t(rng() % (model.size() + 1));
            const int64_t del = kind < 4 ? std::min<int64_t>(randomSize(rng), int64_t(model.size()) - pos) : 0;
            const std::string text = kind < 6 || kind > 7 ? randomText(rng, randomSize(rng)) : std::string();
            if (text.empty() && del == 0)
                continue;
            replaceText(buffer, pos, del, bytesOf(text));
            model.replace(size_t(pos), size_t(del), text);
        }
        // Keep the text between a few hundred kilobytes and a few megabytes.
        if (model.size() > size_t(6) << 20) {
            replaceText(buffer, 0, 3 << 20, QByteArray());
            model.erase(0, size_t(3) << 20);
        }
        ASSERT_EQ(buffer.Length(), int64_t(model.size()));
        ASSERT_EQ(textOf(buffer), bytesOf(model));
        expectReads(buffer, model, rng);
        if (step % 20 == 0)
            expectLinesMatch(buffer, model, 7);
        ASSERT_FALSE(HasFatalFailure());
        if (rng() % 4 == 0)
            held.push_back({buffer.TakeSnapshot(), model});
        if (held.size() > 6)
            held.erase(held.begin() + int64_t(rng() % held.size()));
        for (HeldSnapshot& h : held)
            expectSnapshotReads(h, rng);
        ASSERT_FALSE(HasFatalFailure());
    }
    expectLinesMatch(buffer, model);
    EXPECT_EQ(host.perLine.Lines(), buffer.Lines());
}

// However the text was edited, the chunks stay few: neighbours together fill more than half a
// chunk, so a huge text of tiny edits is not a list of tiny chunks to walk.
TEST(ChunkedText, ChunksStayFewAfterManyScatteredEdits)
{
    std::mt19937 rng(11);
    ChunkedText text;
    std::string model = randomText(rng, 5 * ChunkedText::MaxChunk + 123);
    text.Insert(0, model.data(), int64_t(model.size()));
    for (int step = 0; step < 3000; ++step) {
        const int64_t pos = int64_t(rng() % (model.size() + 1));
        if (step % 3 != 0 && model.size() > 1000) {
            // Mostly deletions, shrinking the text a little everywhere.
            const int64_t del = std::min<int64_t>(1 + int64_t(rng() % 4000), int64_t(model.size()) - pos);
            text.Delete(pos, del);
            model.erase(size_t(pos), size_t(del));
        } else {
            const std::string ins = randomText(rng, 1 + int64_t(rng() % 3000));
            text.Insert(pos, ins.data(), int64_t(ins.size()));
            model.insert(size_t(pos), ins);
        }
        ASSERT_EQ(text.Length(), int64_t(model.size()));
        ASSERT_LT(text.Chunks(), 4 * text.Length() / ChunkedText::MaxChunk + 2) << "step " << step;
    }
    std::string read(model.size(), '\0');
    text.Copy(&read[0], 0, int64_t(read.size()));
    EXPECT_EQ(read, model);
    EXPECT_TRUE(text.Equal(model.data(), 0, int64_t(model.size())));
}
