/*
 * Creates and frees YUV pictures, converts DIBs into their planes, and runs a small memory pool. A
 * 4:2:0 picture is one heap block holding its planes, while a 4:4:4 picture has four separate
 * blocks from PoolAlloc, so each kind needs its own free function. PoolAlloc needs a successful
 * PoolInit first and turns to the heap when no gap is large enough; PoolRelease tells the two
 * apart by address. The pool is one shared object without a lock of its own.
 */
#include "shared/YuvPicture.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "shared/DibImage.h"
#include "shared/MediaStream.h"

namespace {

constexpr size_t kSpareBytes = 512;
constexpr size_t kPlaneTail = 64;

} // namespace

DecodedFrame FrameOf(const MediaSample& s)
{
    // The frame borrows the sample's planes, so it must not be used after the sample is freed.
    return {s.y, s.u, s.v, s.width, s.height, s.yStride, s.uStride, s.vStride};
}

YuvPicture* NewYuvPicture(int width, int height, bool withAlpha, bool fill)
{
    if (width < 0 || height < 0) return nullptr;
    const size_t luma = static_cast<size_t>(width) * height;
    const int chromaWidth = (width + 1) / 2;
    const size_t chroma = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
    const size_t alpha = withAlpha ? luma : 0;
    auto picture = std::unique_ptr<YuvPicture>(new (std::nothrow) YuvPicture{});
    if (!picture) return nullptr;
    // Zeroed by the trailing parentheses, so without fill the planes and any alpha start at 0. A
    // 5x3 picture with alpha takes 15 + 2 * 6 + 15 bytes plus the spare ones, with V at 15, U at
    // 21 and alpha at 27.
    BYTE* block = new (std::nothrow) BYTE[luma + 2 * chroma + alpha + kSpareBytes]();
    if (!block) return nullptr;
    picture->format = YUV_FORMAT_420;
    picture->y = block;
    picture->v = block + luma;
    picture->u = block + luma + chroma;
    picture->a = withAlpha ? block + luma + 2 * chroma : nullptr;
    picture->width = width;
    picture->height = height;
    picture->yStride = width;
    picture->uStride = chromaWidth;
    picture->vStride = chromaWidth;
    if (fill) {
        std::memset(picture->y, 16, luma);
        // One call fills both chroma planes, which works because U directly follows V.
        std::memset(picture->v, 128, 2 * chroma);
        if (picture->a) std::memset(picture->a, 255, alpha);
    }
    return picture.release();
}

void FreeYuvPicture(YuvPicture* picture)
{
    if (!picture) return;
    delete[] picture->y; // the start of the one block
    delete picture;
}

YuvPicture* NewYuv444Picture(const YuvPicture& source, bool copy)
{
    // The four planes share the luma stride, so one offset addresses the same pixel in each of
    // them.
    const int stride = source.yStride;
    const size_t planeBytes = static_cast<size_t>(source.height) * stride;
    auto picture = std::unique_ptr<YuvPicture>(new (std::nothrow) YuvPicture{});
    if (!picture) return nullptr;
    BYTE** planes[4] = {&picture->y, &picture->u, &picture->v, &picture->a};
    for (BYTE** plane : planes) {
        *plane = PoolAlloc(planeBytes + kPlaneTail);
        if (!*plane) {
            // The record began zeroed, so planes not yet allocated are null and are skipped when
            // the others are released.
            FreeYuv444Picture(picture.release());
            return nullptr;
        }
        std::memset(*plane + planeBytes, 0, kPlaneTail);
    }
    picture->format = YUV_FORMAT_444;
    picture->width = source.width;
    picture->height = source.height;
    picture->yStride = picture->uStride = picture->vStride = stride;
    // Alpha becomes opaque with or without copy; the source's alpha plane is not read.
    std::memset(picture->a, 255, planeBytes);
    if (!copy) {
        std::memset(picture->y, 16, planeBytes);
        std::memset(picture->u, 128, planeBytes);
        std::memset(picture->v, 128, planeBytes);
        return picture.release();
    }
    // A single copy is enough because the source and the new luma plane have the same stride.
    std::memcpy(picture->y, source.y, planeBytes);
    for (int r = 0; r < source.height; ++r) {
        // Chroma is repeated, not interpolated: a source row serves two output rows and a sample
        // two columns. Pixel x = 5 in row 3 takes column 2 of chroma row 1.
        const BYTE* u = source.u + static_cast<size_t>(r / 2) * source.uStride;
        const BYTE* v = source.v + static_cast<size_t>(r / 2) * source.vStride;
        BYTE* uOut = picture->u + static_cast<size_t>(r) * stride;
        BYTE* vOut = picture->v + static_cast<size_t>(r) * stride;
        for (int x = 0; x < source.width; ++x) {
            uOut[x] = u[x / 2];
            vOut[x] = v[x / 2];
        }
    }
    return picture.release();
}

void FreeYuv444Picture(YuvPicture* picture)
{
    if (!picture) return;
    for (BYTE* plane : {picture->y, picture->u, picture->v, picture->a}) {
        if (plane) PoolRelease(plane);
    }
    delete picture;
}

namespace {

bool DibToPlanes(const DibImage& dib, const Yuv420Planes& planes, int width, int height)
{
    // A smaller DIB is accepted and converted at its own size without scaling; a larger one would
    // run past the planes.
    if (dib.IsEmpty() || dib.GetWidth() > width || dib.GetHeight() > height) return false;
    switch (dib.GetBitCount()) {
    case 24: Rgb24ToYuv420(planes, dib.GetWidth(), dib.GetHeight(), dib.GetBits()); return true;
    case 32: Rgb32ToYuv420(planes, dib.GetWidth(), dib.GetHeight(), dib.GetBits()); return true;
    default: return false;
    }
}

} // namespace

// The picture is const, but its pixels are written through the plane pointers.
bool DibToYuvPicture(const DibImage& dib, const YuvPicture& picture)
{
    return DibToPlanes(dib, PlanesOf(picture), picture.width, picture.height);
}

bool DibToFrame(const DibImage& dib, const DecodedFrame& frame)
{
    return DibToPlanes(dib, frame.Planes(), frame.width, frame.height);
}

namespace {

// Blocks of the pool by offset: a 32-bit length at the offset, the block's
// bytes behind it. The first entry is the empty block at the start.
struct Pool {
    std::unique_ptr<BYTE[]> memory;
    size_t size = 0; // bytes including the 4 of the first length word
    std::map<size_t, std::uint32_t> blocks;

    // Offset just behind a block. The empty first entry ends at 4, and a block of 10 bytes at
    // offset 4 ends at 18.
    size_t EndOf(const std::pair<const size_t, std::uint32_t>& block) const { return block.first + 4 + block.second; }
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

} // namespace

bool PoolInit(size_t bytes)
{
    Pool& pool = ThePool();
    // A second call fails and leaves the running pool as it is.
    if (pool.memory) return false;
    pool.memory.reset(new (std::nothrow) BYTE[bytes + 4]());
    if (!pool.memory) return false;
    pool.size = bytes + 4;
    pool.blocks.clear();
    // This entry gives the search in PoolAlloc a lower bound even when nothing is allocated, and
    // PoolRelease refuses to erase it.
    pool.blocks.emplace(0, 0);
    return true;
}

BYTE* PoolAlloc(size_t bytes)
{
    Pool& pool = ThePool();
    if (!pool.memory) return nullptr;
    if (bytes <= UINT32_MAX) {
        // Gaps from the end of the pool downwards: after the highest block
        // first, then between each block and the next one above it.
        size_t gapEnd = pool.size;
        for (auto it = pool.blocks.rbegin(); it != pool.blocks.rend(); ++it) {
            const size_t gapStart = pool.EndOf(*it);
            // The order of the tests matters, since the unsigned difference would wrap. The gap
            // must exceed the request by more than 8 bytes, 4 of them for the length word. After
            // PoolInit(100) the free gap is 100 bytes: a request for 91 fits, one for 92 goes to
            // the heap.
            if (gapEnd > gapStart && gapEnd - gapStart > bytes + 8) {
                const auto length = static_cast<std::uint32_t>(bytes);
                std::memcpy(pool.memory.get() + gapStart, &length, 4);
                pool.blocks.emplace(gapStart, length);
                return pool.memory.get() + gapStart + 4;
            }
            // The next gap down ends where this block's length word begins.
            gapEnd = it->first;
        }
    }
    return new (std::nothrow) BYTE[bytes];
}

void PoolRelease(BYTE* block)
{
    if (!block) return;
    Pool& pool = ThePool();
    BYTE* base = pool.memory.get();
    if (base && block >= base + 4 && block < base + pool.size) {
        // The map key is the offset of the length word, 4 bytes before the address handed out. An
        // address inside the pool that matches no block is ignored, since it must not reach
        // delete[].
        const auto it = pool.blocks.find(static_cast<size_t>(block - base) - 4);
        if (it != pool.blocks.end() && it->first != 0) pool.blocks.erase(it);
        return;
    }
    delete[] block;
}

void PoolDone()
{
    Pool& pool = ThePool();
    pool.blocks.clear();
    // Pool blocks must be released before this. Afterwards the address test in PoolRelease no
    // longer recognises them and they would reach delete[]; blocks that came from the heap are
    // unaffected.
    pool.memory.reset();
    pool.size = 0;
}
