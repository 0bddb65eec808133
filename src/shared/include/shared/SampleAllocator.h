// The one place where the engine makes and frees sample and format records,
// so that a record is always freed by the code that made it.
#pragma once

#include <cstdint>

#include "shared/MediaStream.h"

class SampleAllocator {
public:
    // The process-wide allocator, made on first use and never freed.
    static SampleAllocator& Instance();

    // Kind 3 with the three format words and a data buffer of `capacity`
    // bytes (not cleared), length 0, timestamps -1, duration 0.
    MediaSample* NewAudioSample(int rate, int channels, int bits, int capacity);
    // An audio sample of 32768 bytes capacity, length 0, with `duration`.
    MediaSample* NewSilentBlock(int bits, int channels, int rate, std::int32_t duration);
    void FreeAudioSample(MediaSample* sample);

    // Kind 2: Y (w x h), then V, then U (each ((w+1)/2) x ((h+1)/2)) in one
    // block with 512 spare bytes; video black; timestamps -1.
    MediaSample* NewVideoSample(int width, int height, std::int32_t duration);
    void FreeVideoSample(MediaSample* sample);

    AudioFormat* NewAudioFormat(int rate, int channels, int bits, double duration, std::int32_t extra);
    VideoFormat* NewVideoFormat(int width, int height, double frameRate, int bitCount, int frameCount,
                                std::int32_t extra1, std::int32_t extra2, std::int32_t extra3, std::int32_t extra4);
    void FreeAudioFormat(AudioFormat* format);
    void FreeVideoFormat(VideoFormat* format);

private:
    SampleAllocator() = default;
};
