/*
 * Compresses or decompresses a byte stream with zstd, in the one direction chosen at construction.
 * Input is fed in chunks of the library's suggested size, and results pass through a reused buffer
 * onto the end of output. A compressed frame is complete only after finish, while decompress
 * returns output on every call. Library errors go through failed into the stored error, which
 * stops the loops. compressWhole stands apart, with its own context and exceptions instead of a
 * stored error.
 */
#include "document/ZstdStream.h"

#include <algorithm>
#include <new>
#include <zstd.h>
#include <zstd_errors.h>

// ZSTD_CStream and ZSTD_CCtx are the same type, so this also frees the context made in
// compressWhole.
void ZstdStream::ContextFree::operator()(ZSTD_CCtx_s* context) const noexcept
{
    ZSTD_freeCStream(context);
}

void ZstdStream::ContextFree::operator()(ZSTD_DCtx_s* context) const noexcept
{
    ZSTD_freeDStream(context);
}

ZstdStream::ZstdStream(Mode mode) : mode(mode)
{
    if (mode == Decompress) {
        inputChunk = ZSTD_DStreamInSize();
        outputChunk = ZSTD_DStreamOutSize();
        decompressor.reset(ZSTD_createDStream());
        // A missing context is stored as an error, not thrown; the working loops test it before
        // they touch the context.
        if (!decompressor)
            setError(ZSTD_error_memory_allocation);
        else
            failed(ZSTD_initDStream(decompressor.get()));
    } else {
        inputChunk = ZSTD_CStreamInSize();
        outputChunk = ZSTD_CStreamOutSize();
        compressor.reset(ZSTD_createCStream());
        if (!compressor)
            setError(ZSTD_error_memory_allocation);
        else
            failed(ZSTD_initCStream(compressor.get(), Level));
    }
    outputBuffer.reset(new char[outputChunk]);
}

ZstdStream::~ZstdStream() = default;

const char* ZstdStream::errorText(int code)
{
    return ZSTD_getErrorString(ZSTD_ErrorCode(code));
}

// The library returns sizes and errors in the same size_t, so a result has to pass this test
// before it is used as a size.
bool ZstdStream::failed(size_t result) noexcept
{
    if (!ZSTD_isError(result))
        return false;
    setError(int(ZSTD_getErrorCode(result)));
    return true;
}

void ZstdStream::compress(const QByteArray& bytes)
{
    if (mode != Compress)
        return;
    const size_t size = size_t(bytes.size());
    for (size_t offset = 0; offset < size && !error(); offset += inputChunk) {
        ZSTD_inBuffer in{bytes.constData() + offset, std::min(inputChunk, size - offset), 0};
        // A call can stop with input left because the output buffer is full, so it repeats until
        // the chunk is consumed. Consumed bytes may still sit inside the library until finish.
        while (in.pos < in.size && !error()) {
            ZSTD_outBuffer out{outputBuffer.get(), outputChunk, 0};
            if (failed(ZSTD_compressStream(compressor.get(), &out, &in)))
                return;
            output.append(outputBuffer.get(), int(out.pos));
        }
    }
}

QByteArray ZstdStream::finish()
{
    if (mode == Compress && !error()) {
        // Repeated while the library still holds data: a frame cut short would not decode.
        for (;;) {
            ZSTD_outBuffer out{outputBuffer.get(), outputChunk, 0};
            const size_t left = ZSTD_endStream(compressor.get(), &out);
            if (failed(left))
                break;
            output.append(outputBuffer.get(), int(out.pos));
            if (left == 0)
                break;
        }
    }
    output.squeeze();
    return output;
}

QByteArray ZstdStream::compressWhole(const QByteArray& bytes, int spare)
{
    // A context holds a few hundred KiB of tables: made once per thread, not once per array.
    static thread_local std::unique_ptr<ZSTD_CCtx_s, ContextFree> context(ZSTD_createCCtx());
    if (!context)
        throw std::bad_alloc();
    const size_t bound = ZSTD_compressBound(size_t(bytes.size()));
    QByteArray output;
    // Reserving before the resize makes the array keep its capacity when it is cut to the written
    // size below, so spare more bytes can be appended without a new allocation.
    output.reserve(int(bound) + std::max(spare, 0));
    output.resize(int(bound));
    const size_t written = ZSTD_compressCCtx(context.get(), output.data(), bound, bytes.constData(),
                                             size_t(bytes.size()), Level);
    // bound is the library's worst case for this input size, so lack of output room cannot be the
    // cause here.
    if (ZSTD_isError(written))
        throw std::bad_alloc();
    output.resize(int(written));
    return output;
}

QByteArray ZstdStream::decompress(const QByteArray& bytes)
{
    if (mode == Decompress) {
        const size_t size = size_t(bytes.size());
        for (size_t offset = 0; offset < size && !error(); offset += inputChunk) {
            ZSTD_inBuffer in{bytes.constData() + offset, std::min(inputChunk, size - offset), 0};
            while (!error()) {
                ZSTD_outBuffer out{outputBuffer.get(), outputChunk, 0};
                const size_t hint = ZSTD_decompressStream(decompressor.get(), &out, &in);
                if (failed(hint))
                    break;
                output.append(outputBuffer.get(), int(out.pos));
                // Zero means a frame has been decoded to its end and all its bytes handed over;
                // other values hint at how much input to supply next.
                frameComplete = hint == 0;
                // Done with this chunk once its input is used up and the output buffer was
                // not filled (a full buffer means the library may hold more).
                if (in.pos == in.size && out.pos < out.size)
                    break;
            }
        }
    }
    // output is not cleared here, so a later call returns the earlier bytes again, followed by the
    // new ones.
    output.squeeze();
    return output;
}
