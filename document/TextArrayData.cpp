/*
 * Keeps a text as a table of runs, where each run's 64-bit value packs a tag with either a file
 * offset or the address of a heap block. Reads go through BlockAt, which finds the run and hands
 * out a contiguous stretch of its bytes, helped by a per-thread cache of the last run and two file
 * windows. Edits change a piece's bytes first and then bring the run table and m_length into line.
 * The table stores plain numbers, so the code here owns the heap pieces and must free each one as
 * its run disappears.
 */
#include "document/TextArrayData.h"

#include "document/File.h"
#include "document/GapText.h"
#include "document/RunStyles.h"
#include "document/SplitVector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using ByteGap = SplitVector<char>;

// No tag is or-ed in, so a file piece has sixteen zero low bits: offset 5 becomes 0x50000.
uint64_t fileValue(int64_t offset)
{
    return uint64_t(offset) << 16;
}

int64_t fileOffset(uint64_t value)
{
    return int64_t(value >> 16);
}

template <typename T>
uint64_t addressValue(T* pointer, uint64_t tag)
{
    // User-space addresses fit in 48 bits on the platforms we build for.
    return (uint64_t(reinterpret_cast<uintptr_t>(pointer)) << 16) | tag;
}

char* smallBlock(uint64_t value)
{
    return reinterpret_cast<char*>(uintptr_t(value >> 16));
}

ByteGap* gapArray(uint64_t value)
{
    return reinterpret_cast<ByteGap*>(uintptr_t(value >> 16));
}

// Size 0 is raised to 1 because realloc may free the block and return null for it, which would
// look like a failure. When this throws, the old block is still valid and still belongs to its
// piece.
char* reallocOrThrow(char* block, int64_t size)
{
    char* grown = static_cast<char*>(std::realloc(block, size_t(std::max<int64_t>(size, 1))));
    if (!grown)
        throw std::bad_alloc();
    return grown;
}

// The one-byte block BlockAt hands out where there is no text to show, so its callers get a
// readable pointer in that case too.
const char zeroByte = 0;

} // namespace

TextArrayData::TextArrayData()
    : m_pieces(std::make_unique<Uint64RunStyles>(0)), m_caches(std::make_unique<ThreadLocal<Cache>>())
{
}

// Makes a deep copy of the heap pieces; file pieces are copied as values, since both bodies read
// the same file.
TextArrayData::TextArrayData(const TextArrayData& other)
    : QSharedData(), m_length(other.m_length), m_file(other.m_file),
      m_pieces(std::make_unique<Uint64RunStyles>(other.m_length)), m_caches(std::make_unique<ThreadLocal<Cache>>())
{
    const int64_t runs = other.Runs();
    std::unique_ptr<char[]> bytes;
    int64_t capacity = 0;
    for (int64_t run = 0; run < runs; ++run) {
        const int64_t start = other.RunStart(run);
        const int64_t n = other.RunLength(run);
        uint64_t value = other.RunValue(run);
        if (n <= 0)
            continue;
        if (TagOf(value) != FilePiece) {
            // The source pieces are shared with snapshots on other threads: only read them.
            if (n > capacity) {
                bytes.reset(new char[size_t(n)]);
                capacity = n;
            }
            // The scratch buffer is reused from run to run and grows when a longer piece comes.
            // MakePiece then chooses the kind of piece afresh from the length.
            CopyPieceBytes(value, 0, n, bytes.get());
            value = MakePiece(bytes.get(), n);
        }
        m_pieces->FillRange(start, value, n);
    }
}

TextArrayData::~TextArrayData()
{
    m_caches.reset();
    const int64_t runs = Runs();
    for (int64_t run = 0; run < runs; ++run)
        FreeValue(RunValue(run));
}

int64_t TextArrayData::Runs() const
{
    return m_pieces->Runs();
}

int64_t TextArrayData::RunStart(int64_t run) const
{
    return m_pieces->RunStart(int(run));
}

uint64_t TextArrayData::RunValue(int64_t run) const
{
    return m_pieces->ValueOfRun(int(run));
}

// Copies the bytes into a new heap piece and returns its value; the caller must store it in a run
// or free it. A small block does not record its size, so the run's length has to match it at every
// later use.
uint64_t TextArrayData::MakePiece(const char* bytes, int64_t len)
{
    if (len < GapPieceSize) {
        char* block = reallocOrThrow(nullptr, len);
        std::memcpy(block, bytes, size_t(len));
        return addressValue(block, SmallPiece);
    }
    auto* gap = new ByteGap;
    gap->InsertFromArray(0, bytes, int(len));
    return addressValue(gap, GapPiece);
}

// Each kind goes back to the allocator it came from: malloc blocks to free, gap arrays to delete.
// File pieces own nothing.
void TextArrayData::FreeValue(uint64_t value)
{
    switch (TagOf(value)) {
    case SmallPiece:
        std::free(smallBlock(value));
        break;
    case GapPiece:
        delete gapArray(value);
        break;
    default:
        break;
    }
}

void TextArrayData::FreePiece(int64_t run)
{
    FreeValue(RunValue(run));
}

// The position from counts from the start of the piece. A file piece copies nothing and leaves dst
// untouched.
void TextArrayData::CopyPieceBytes(uint64_t value, int64_t from, int64_t n, char* dst)
{
    if (TagOf(value) == SmallPiece)
        std::memcpy(dst, smallBlock(value) + from, size_t(n));
    else if (TagOf(value) == GapPiece)
        GapText::Of(*gapArray(value)).Copy(dst, from, n);
}

// ---- Reading ----

TextArrayData::Cache& TextArrayData::ThreadCache() const
{
    // File and size are recorded when a thread's cache is made, so a change of file has to drop
    // the caches.
    return *m_caches->local([this] {
        auto* cache = new Cache;
        cache->file = m_file;
        cache->fileSize = m_file ? m_file->Size() : 0;
        return cache;
    });
}

// The cached run is reused while the modification number is the one it was looked up under;
// otherwise its bounds and address may be stale.
const TextArrayData::Cache& TextArrayData::LookupRun(int64_t pos) const
{
    Cache& cache = ThreadCache();
    const int64_t modification = m_modification.load(std::memory_order_relaxed);
    if (cache.modification == modification && pos >= cache.runStart && pos < cache.runEnd)
        return cache;
    const int64_t run = m_pieces->RunFromPosition(pos);
    cache.modification = modification;
    cache.run = run;
    cache.value = RunValue(run);
    cache.runStart = RunStart(run);
    cache.runEnd = RunStart(run + 1);
    return cache;
}

// Window a is the most recently used, and a hit in b swaps the two, so reading alternately at two
// places does not reread the file. The result holds until this thread's next call, which may swap
// or refill the windows.
const TextArrayData::Window* TextArrayData::GetWindow(Cache& cache, int64_t offset) const
{
    if (offset >= cache.a.start && offset < cache.a.end)
        return &cache.a;
    if (offset >= cache.b.start && offset < cache.b.end) {
        std::swap(cache.a, cache.b);
        return &cache.a;
    }
    // Refill the least recently used window; the most recent one stays.
    if (cache.a.end > 0)
        std::swap(cache.a, cache.b);
    Window& w = cache.a;
    if (!w.buffer) {
        // Without memory the lookup fails quietly and BlockAt shows a zero byte instead of
        // throwing in a reader.
        w.buffer.reset(new (std::nothrow) char[size_t(WindowSize)]);
        if (!w.buffer)
            return nullptr;
    }
    // Rounds down to a multiple of WindowSize, which must be a power of two for this mask. The
    // window is marked empty until the read succeeds, so a failed fill cannot give a hit later.
    w.start = offset & ~(WindowSize - 1);
    w.end = w.start;
    if (!cache.file || offset >= cache.fileSize) {
        // A file piece beyond the file (or without one): its text is lost.
        if (cache.file)
            cache.file->MarkDamaged();
        return nullptr;
    }
    const int64_t n = std::min(cache.fileSize - w.start, WindowSize);
    // The end follows what Read returned, so after a short read the missing bytes are not taken
    // for text.
    w.end = w.start + cache.file->Read(w.start, w.buffer.get(), n);
    return offset < w.end ? &w : nullptr;
}

// Returns a pointer to the byte at start, not at pos: the wanted byte is block[pos - start], with
// pos inside [start, end). Positions outside the text and unreadable file bytes give a one-byte
// zero block, so loops over blocks still advance.
const char* TextArrayData::BlockAt(int64_t pos, int64_t& start, int64_t& end) const
{
    if (pos < 0 || pos >= m_length) {
        start = pos;
        end = pos + 1;
        return &zeroByte;
    }
    Cache& cache = const_cast<Cache&>(LookupRun(pos));
    const uint64_t value = cache.value;
    const int64_t runStart = cache.runStart;
    const int64_t runEnd = cache.runEnd;
    switch (TagOf(value)) {
    case SmallPiece:
        start = runStart;
        end = runEnd;
        return smallBlock(value);
    case GapPiece: {
        const char* block = GapText::Of(*gapArray(value)).Block(pos - runStart, start, end);
        start += runStart;
        end += runStart;
        return block;
    }
    case FilePiece: {
        const int64_t offset = fileOffset(value);
        const Window* w = GetWindow(cache, offset + (pos - runStart));
        if (w) {
            // The window is translated to text positions and clipped to the run. For a run at 100
            // showing file offset 5000 and a window [4096, 8192), start is 100, end is at most
            // 3292 and the pointer is 904 bytes into the buffer.
            start = std::max(runStart, runStart + (w->start - offset));
            end = std::min(runEnd, runStart + (w->end - offset));
            return w->buffer.get() + (offset + (start - runStart) - w->start);
        }
        break;
    }
    default:
        break;
    }
    start = pos;
    end = pos + 1;
    return &zeroByte;
}

char TextArrayData::CharAt(int64_t pos) const
{
    if (pos < 0 || pos >= m_length)
        return 0;
    int64_t start;
    int64_t end;
    const char* block = BlockAt(pos, start, end);
    return block[pos - start];
}

// Returns the number of bytes copied, cut off at the end of the text; the rest of dst is not
// cleared. Unreadable file bytes count and arrive as zeros.
int64_t TextArrayData::GetRange(char* dst, int64_t pos, int64_t len) const
{
    if (len <= 0 || pos < 0 || pos >= m_length)
        return 0;
    const int64_t n = std::min(len, m_length - pos);
    int64_t done = 0;
    while (done < n) {
        int64_t start;
        int64_t end;
        const char* block = BlockAt(pos + done, start, end);
        const int64_t take = std::min(end - (pos + done), n - done);
        std::memcpy(dst + done, block + (pos + done - start), size_t(take));
        done += take;
    }
    return n;
}

bool TextArrayData::EqualRange(const char* bytes, int64_t start, int64_t end) const
{
    // An empty range is equal even when its position lies outside the text, so this test comes
    // before the bounds check.
    if (end <= start)
        return true;
    if (start < 0 || end > m_length)
        return false;
    int64_t pos = start;
    while (pos < end) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = BlockAt(pos, blockStart, blockEnd);
        const int64_t take = std::min(blockEnd, end) - pos;
        if (std::memcmp(bytes + (pos - start), block + (pos - blockStart), size_t(take)) != 0)
            return false;
        pos += take;
    }
    return true;
}

// Gives sixteen readable bytes from pos: directly in the block when they fit, otherwise in
// scratch, padded with zeros past the end of the text. scratch must hold sixteen bytes.
const char* TextArrayData::Window16(int64_t pos, char* scratch) const
{
    int64_t start;
    int64_t end;
    const char* block = BlockAt(pos, start, end);
    if (pos + 16 <= end && pos < m_length)
        return block + (pos - start);
    std::memset(scratch, 0, 16);
    if (pos < 0 || pos >= m_length)
        return scratch;
    const int64_t inBlock = end - pos;
    // With 5 bytes left in the block, GetRange adds 11 from the next ones. This copy comes first
    // because GetRange's lookups may refill the window that block points into.
    std::memcpy(scratch, block + (pos - start), size_t(inBlock));
    GetRange(scratch + inBlock, end, 16 - inBlock);
    return scratch;
}

bool TextArrayData::IsDamaged() const
{
    return m_file && m_file->IsDamaged();
}

// ---- Changing ----

void TextArrayData::DropCaches()
{
    // This discards every thread's cache at once, so no thread may be reading meanwhile.
    m_caches = std::make_unique<ThreadLocal<Cache>>();
}

// File pieces keep their offsets and read from the new file from now on.
void TextArrayData::SetFile(std::shared_ptr<File> file)
{
    m_file = std::move(file);
    DropCaches();
    Modified();
}

bool TextArrayData::HasFilePieces() const
{
    const int64_t runs = Runs();
    for (int64_t run = 0; run < runs; ++run) {
        // An empty run shows no file text, whatever its tag.
        if (TagOf(RunValue(run)) == FilePiece && RunLength(run) > 0)
            return true;
    }
    return false;
}

// Sets each file piece's offset to its text position, so the file must hold those bytes at the
// same positions as the text. A piece at 300 with offset 200 gets offset 300.
void TextArrayData::RebaseFilePieces()
{
    const int64_t runs = Runs();
    for (int64_t run = 0; run < runs; ++run) {
        const uint64_t value = RunValue(run);
        const int64_t start = RunStart(run);
        if (TagOf(value) == FilePiece && RunLength(run) > 0 && fileOffset(value) != start)
            m_pieces->SetValueOfRun(int(run), fileValue(start));
    }
    DropCaches();
    Modified();
}

// Makes pos a run boundary without changing the text: the head keeps its piece and the tail gets
// its own. Nothing happens when pos already is a boundary.
void TextArrayData::SplitAt(int64_t pos)
{
    const int64_t run = m_pieces->RunFromPosition(pos);
    const int64_t s = RunStart(run);
    const int64_t e = RunStart(run + 1);
    if (pos <= s || pos >= e)
        return;
    const uint64_t value = RunValue(run);
    uint64_t tail = 0;
    switch (TagOf(value)) {
    case SmallPiece: {
        char* block = smallBlock(value);
        // The tail is copied out before the block is cut, since shrinking discards it.
        tail = MakePiece(block + (pos - s), e - pos);
        char* head = reallocOrThrow(block, pos - s);
        if (head != block)
            m_pieces->SetValueOfRun(int(run), addressValue(head, SmallPiece));
        break;
    }
    case GapPiece: {
        ByteGap* gap = gapArray(value);
        const char* bytes = gap->ContiguousData();
        tail = MakePiece(bytes + (pos - s), e - pos);
        gap->DeleteRange(int(pos - s), int(e - pos));
        break;
    }
    case FilePiece:
        // Splitting a run at 100 with file offset 5000 at position 130 gives the tail offset 5030.
        tail = fileValue(fileOffset(value) + (pos - s));
        break;
    default:
        return;
    }
    m_pieces->FillRange(pos, tail, e - pos);
}

// The bytes must not point into this text, because the piece may be reallocated before they are
// read.
void TextArrayData::Insert(int64_t pos, int64_t len, const char* bytes)
{
    if (len <= 0)
        return;
    int64_t run = m_pieces->RunFromPosition(pos);
    int64_t s = RunStart(run);
    int64_t spaceAt = pos;
    if (pos == s && run > 0 && TagOf(RunValue(run - 1)) != FilePiece) {
        // Typing after edited text extends that text's piece.
        --run;
        s = RunStart(run);
        // One position back lies inside the extended run, so the space lengthens that run and not
        // the one starting at pos.
        spaceAt = pos - 1;
    }
    const uint64_t value = RunValue(run);
    const int64_t offset = pos - s;
    switch (TagOf(value)) {
    case SmallPiece: {
        const int64_t n = RunLength(run);
        char* block = smallBlock(value);
        if (n + len < GapPieceSize) {
            block = reallocOrThrow(block, n + len);
            // Inserting 3 bytes at offset 4 of a 10-byte block moves the last 6 bytes from 4 to 7.
            std::memmove(block + offset + len, block + offset, size_t(n - offset));
            std::memcpy(block + offset, bytes, size_t(len));
            if (block != smallBlock(value))
                m_pieces->SetValueOfRun(int(run), addressValue(block, SmallPiece));
        } else {
            auto* gap = new ByteGap;
            gap->InsertFromArray(0, block, int(n));
            gap->InsertFromArray(int(offset), bytes, int(len));
            std::free(block);
            m_pieces->SetValueOfRun(int(run), addressValue(gap, GapPiece));
        }
        m_pieces->InsertSpace(spaceAt, len, 1);
        break;
    }
    case GapPiece:
        gapArray(value)->InsertFromArray(int(offset), bytes, int(len));
        m_pieces->InsertSpace(spaceAt, len, 1);
        break;
    default: {
        // File text cannot be edited in place, so the run is split and the new bytes get a heap
        // piece between the halves.
        SplitAt(pos);
        const uint64_t piece = MakePiece(bytes, len);
        m_pieces->InsertSpace(pos, len, 1);
        m_pieces->FillRange(pos, piece, len);
        break;
    }
    }
    m_length += len;
}

// Removes the part of [pos, pos + len) that lies in this run from its piece. The run keeps its old
// length in the table until Delete removes the range there.
void TextArrayData::TrimRun(int64_t run, int64_t pos, int64_t len)
{
    const int64_t s = RunStart(run);
    const int64_t e = RunStart(run + 1);
    const int64_t f = std::max(pos, s);
    const int64_t b = std::min(pos + len, e);
    if (b <= f)
        return;
    if (f == s && b == e) {
        FreePiece(run);
        return;
    }
    const uint64_t value = RunValue(run);
    switch (TagOf(value)) {
    case SmallPiece: {
        char* block = smallBlock(value);
        // Deleting [3, 7) from a 10-byte piece moves 3 bytes from 7 to 3 and leaves 6.
        std::memmove(block + (f - s), block + (b - s), size_t(e - b));
        char* shrunk = reallocOrThrow(block, (e - s) - (b - f));
        if (shrunk != block)
            m_pieces->SetValueOfRun(int(run), addressValue(shrunk, SmallPiece));
        break;
    }
    case GapPiece: {
        ByteGap* gap = gapArray(value);
        gap->DeleteRange(int(f - s), int(b - f));
        if (gap->Length() <= ShrinkSize) {
            const uint64_t small = MakePiece(gap->ContiguousData(), gap->Length());
            delete gap;
            m_pieces->SetValueOfRun(int(run), small);
        }
        break;
    }
    case FilePiece:
        // The part after the deletion keeps its own file offset.
        if (b < e)
            SplitAt(b);
        break;
    default:
        break;
    }
}

void TextArrayData::Delete(int64_t pos, int64_t len)
{
    if (len <= 0 || pos < 0 || pos >= m_length)
        return;
    len = std::min(len, m_length - pos);
    const int64_t end = pos + len;
    const int64_t r1 = m_pieces->RunFromPosition(pos);
    const int64_t r1Start = RunStart(r1);
    const int64_t r1End = RunStart(r1 + 1);
    // When the deletion ends exactly on a boundary, r2 may be the untouched run behind it; its
    // trim range is then empty and TrimRun returns.
    const int64_t r2 = end < r1End ? r1 : m_pieces->RunFromPosition(end);
    for (int64_t run = r1 + 1; run < r2; ++run)
        FreePiece(run);
    // If r2 differs from r1, the deletion reaches the end of r1, so this call does not split a
    // file run and r2 keeps its number.
    TrimRun(r1, pos, len);
    if (r2 != r1)
        TrimRun(r2, RunStart(r2), end - RunStart(r2));
    // The table changes after the pieces are freed and trimmed, because those steps use the old
    // run numbers and positions.
    m_pieces->DeleteRange(pos, len);
    m_length -= len;
    // A deletion that stops inside r1 brings no new neighbours together. Otherwise the run behind
    // it now meets what is left of r1, or the run before r1 when r1 vanished.
    if (end >= r1End) {
        if (r1Start != pos)
            MergeRuns(r1);
        else if (r1 > 0)
            MergeRuns(r1 - 1);
    }
}

// Joins run a with the next one so that edits do not leave ever more small pieces. Two gap arrays
// stay apart, as do heap and file text.
void TextArrayData::MergeRuns(int64_t a)
{
    const int64_t b = a + 1;
    if (a < 0 || b >= Runs())
        return;
    const uint64_t va = RunValue(a);
    const uint64_t vb = RunValue(b);
    const int64_t na = RunLength(a);
    const int64_t nb = RunLength(b);
    if (nb == 0 || na == 0)
        return;
    const Tag ta = TagOf(va);
    const Tag tb = TagOf(vb);
    if (ta == GapPiece && tb == SmallPiece) {
        ByteGap* gap = gapArray(va);
        gap->InsertFromArray(gap->Length(), smallBlock(vb), int(nb));
        std::free(smallBlock(vb));
        // Removing run b leaves its positions to run a, which now spans na + nb.
        m_pieces->RemoveRuns(int(b), 1);
    } else if (ta == SmallPiece && tb == SmallPiece) {
        char* block = reallocOrThrow(smallBlock(va), na + nb);
        std::memcpy(block + na, smallBlock(vb), size_t(nb));
        std::free(smallBlock(vb));
        m_pieces->RemoveRuns(int(b), 1);
        if (block != smallBlock(va))
            m_pieces->SetValueOfRun(int(a), addressValue(block, SmallPiece));
    } else if (ta == SmallPiece && tb == GapPiece) {
        // The gap array takes over; the small bytes go to its front.
        gapArray(vb)->InsertFromArray(0, smallBlock(va), int(na));
        std::free(smallBlock(va));
        m_pieces->RemoveRuns(int(b), 1);
        // Run a takes over the gap array, whose former run is gone, so it still has one owner.
        m_pieces->SetValueOfRun(int(a), vb);
    } else if (ta == FilePiece && tb == FilePiece && fileOffset(vb) == fileOffset(va) + na) {
        m_pieces->RemoveRuns(int(b), 1);
    }
}

void TextArrayData::AppendFileChunk(int64_t pos, int64_t len, int64_t offset, char lastByte)
{
    const int64_t fileBytes = len - 1;
    const int64_t before = m_pieces->RunFromPosition(pos - 1);
    const uint64_t value = RunValue(before);
    // The previous run is extended if it is file text that ends at pos and continues in the file
    // at offset.
    if (RunStart(before + 1) == pos && TagOf(value) == FilePiece
        && fileOffset(value) + RunLength(before) == offset) {
        m_pieces->InsertSpace(pos - 1, fileBytes, 1);
    } else {
        SplitAt(pos);
        m_pieces->InsertSpace(pos, fileBytes, 1);
        m_pieces->FillRange(pos, fileValue(offset), fileBytes);
    }
    // Insert counts its own byte, so just the file bytes are added here.
    m_length += fileBytes;
    // The last byte stays in memory: the next chunk's line bookkeeping reads it without the file.
    Insert(pos + fileBytes, 1, &lastByte);
}
