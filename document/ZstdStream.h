#pragma once
#include <QByteArray>

#include <atomic>
#include <memory>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

// Streaming zstd compression (level 1) or decompression over byte arrays, fed in chunks of
// the library's recommended sizes. Output accumulates over the calls; each call returns all
// of it so far.
//
// One thread uses a stream at a time; only the error code is shared, so that another thread
// can stop the work by storing a non-zero code (checked before every chunk and library call).
class ZstdStream
{
public:
    enum Mode { Compress = 0, Decompress = 1 };

    explicit ZstdStream(Mode mode);
    ~ZstdStream();
    ZstdStream(const ZstdStream&) = delete;
    ZstdStream& operator=(const ZstdStream&) = delete;

    // Compression mode, while no error is stored.
    void compress(const QByteArray& bytes);
    // Ends the frame (compression mode, without error) and returns the output.
    QByteArray finish();
    // The bytes compressed as one frame in one call (no stream, no copies of the output), with
    // capacity for spare more bytes after it. Reuses a compression context per thread, so it
    // costs the same whether a thread compresses one array or thousands. Throws std::bad_alloc
    // when the library cannot get memory.
    static QByteArray compressWhole(const QByteArray& bytes, int spare = 0);
    // Decompression mode: feeds bytes and returns the output so far.
    QByteArray decompress(const QByteArray& bytes);

    // 0 = no error; otherwise a zstd error code, or whatever code setError stored.
    int error() const noexcept { return errorCode.load(std::memory_order_acquire); }
    void setError(int code) noexcept { errorCode.store(code, std::memory_order_release); }
    // The library's text for an error code.
    static const char* errorText(int code);
    // Decompression: whether the input so far ended exactly at the end of a frame; false for
    // a truncated frame, whose partial output must not be taken as the whole.
    bool isFrameComplete() const noexcept { return frameComplete; }

private:
    bool failed(size_t result) noexcept;

    struct ContextFree
    {
        void operator()(ZSTD_CCtx_s* context) const noexcept;
        void operator()(ZSTD_DCtx_s* context) const noexcept;
    };

    const Mode mode;
    std::atomic<int> errorCode{0};
    static constexpr int Level = 1;
    QByteArray output;
    size_t inputChunk = 0;
    size_t outputChunk = 0;
    std::unique_ptr<char[]> outputBuffer;
    std::unique_ptr<ZSTD_CCtx_s, ContextFree> compressor;
    std::unique_ptr<ZSTD_DCtx_s, ContextFree> decompressor;
    bool frameComplete = false;
};
