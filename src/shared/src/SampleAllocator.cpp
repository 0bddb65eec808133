/*
 * Allocates audio and video sample records together with their data buffers, and the plain format
 * records that describe a stream. Allocation does not throw: when a later step fails, the earlier
 * one is undone and the caller gets null. An audio sample owns the buffer in data and a video
 * sample owns one block that starts at y, so a sample must go back through the free method of its
 * own kind. The singleton serves as an access point, and the methods here keep no state between
 * calls.
 */
#include "shared/SampleAllocator.h"

#include <cstring>
#include <new>

namespace {

constexpr int kSilentBlockCapacity = 32768;
// Zeroed tail behind the chroma planes, so that code reading a little past the last plane stays
// inside the block.
constexpr size_t kSpareBytes = 512;

MediaSample* NewRecord(std::int32_t kind)
{
    // Value-initialised, because the callers set just the fields of their own kind and the rest
    // must not be left indeterminate.
    auto* sample = new (std::nothrow) MediaSample{};
    if (!sample) return nullptr;
    sample->kind = kind;
    sample->timestamp = -1;
    sample->timestamp2 = -1;
    return sample;
}

} // namespace

SampleAllocator& SampleAllocator::Instance()
{
    // Never freed: samples may still be given back while statics go away.
    static auto* instance = new SampleAllocator;
    return *instance;
}

MediaSample* SampleAllocator::NewAudioSample(int rate, int channels, int bits, int capacity)
{
    if (capacity < 0) return nullptr;
    MediaSample* sample = NewRecord(MEDIA_SAMPLE_AUDIO);
    if (!sample) return nullptr;
    // Capacity counts bytes while the array counts 16-bit units, so an odd value is rounded up: 5
    // bytes take 3 units. The record still reports 5.
    sample->data = new (std::nothrow) std::int16_t[(static_cast<size_t>(capacity) + 1) / 2];
    if (!sample->data) {
        delete sample;
        return nullptr;
    }
    sample->rate = rate;
    sample->channels = channels;
    sample->bits = bits;
    sample->capacity = capacity;
    sample->length = 0;
    return sample;
}

MediaSample* SampleAllocator::NewSilentBlock(int bits, int channels, int rate, std::int32_t duration)
{
    MediaSample* sample = NewAudioSample(rate, channels, bits, kSilentBlockCapacity);
    if (sample) sample->duration = duration;
    return sample;
}

void SampleAllocator::FreeAudioSample(MediaSample* sample)
{
    if (!sample) return;
    delete[] sample->data;
    delete sample;
}

MediaSample* SampleAllocator::NewVideoSample(int width, int height, std::int32_t duration)
{
    if (width < 0 || height < 0) return nullptr;
    // Widened before multiplying, so large pictures do not overflow int. The chroma planes round
    // up: 5x3 gives 15 luma bytes and 3x2 = 6 bytes for each chroma plane.
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaWidth = (static_cast<size_t>(width) + 1) / 2;
    const size_t chromaBytes = chromaWidth * ((static_cast<size_t>(height) + 1) / 2);
    MediaSample* sample = NewRecord(MEDIA_SAMPLE_VIDEO);
    if (!sample) return nullptr;
    BYTE* block = new (std::nothrow) BYTE[lumaBytes + 2 * chromaBytes + kSpareBytes];
    if (!block) {
        delete sample;
        return nullptr;
    }
    // Luma 16 with chroma 128 is black in video-range YUV, so a new sample shows black until it is
    // filled.
    std::memset(block, 16, lumaBytes);
    std::memset(block + lumaBytes, 128, 2 * chromaBytes);
    std::memset(block + lumaBytes + 2 * chromaBytes, 0, kSpareBytes);
    sample->rate = 1;
    sample->channels = 2;
    sample->y = block;
    // V lies before U. For 5x3, V starts at offset 15, U at 21 and the spare bytes at 27.
    sample->v = block + lumaBytes;
    sample->u = block + lumaBytes + chromaBytes;
    sample->width = width;
    sample->height = height;
    sample->yStride = width;
    sample->uStride = static_cast<std::int32_t>(chromaWidth);
    sample->vStride = static_cast<std::int32_t>(chromaWidth);
    sample->duration = duration;
    return sample;
}

void SampleAllocator::FreeVideoSample(MediaSample* sample)
{
    if (!sample) return;
    delete[] sample->y; // the start of the one plane block
    delete sample;
}

AudioFormat* SampleAllocator::NewAudioFormat(int rate, int channels, int bits, double duration, std::int32_t extra)
{
    auto* format = new (std::nothrow) AudioFormat{};
    if (!format) return nullptr;
    format->sampleRate = rate;
    format->channels = channels;
    format->bitsPerSample = bits;
    format->bytesPerSecond = rate * channels * 2;
    format->duration = duration;
    format->reserved[0] = extra;
    return format;
}

VideoFormat* SampleAllocator::NewVideoFormat(int width, int height, double frameRate, int bitCount, int frameCount,
                                             std::int32_t extra1, std::int32_t extra2, std::int32_t extra3,
                                             std::int32_t extra4)
{
    auto* format = new (std::nothrow) VideoFormat{};
    if (!format) return nullptr;
    format->width = width;
    format->height = height;
    format->frameRate = frameRate;
    format->frameCount = frameCount;
    format->reserved[0] = extra1;
    format->reserved[1] = extra2;
    format->reserved[2] = extra3;
    format->bitCount = bitCount;
    format->reserved2 = extra4;
    return format;
}

void SampleAllocator::FreeAudioFormat(AudioFormat* format)
{
    // A null format is accepted, since delete ignores null.
    delete format;
}
void SampleAllocator::FreeVideoFormat(VideoFormat* format)
{
    delete format;
}
