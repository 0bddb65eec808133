// A program folder of the test's own: the composer and the editing platform
// beside it and a class registry naming the platform's audio stage. The
// engine itself comes from the build's program folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Reelforge.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A stereo 44100 Hz tone of `seconds` as a 16-bit WAV file in the scratch
    // folder, and its samples as FFmpeg decodes them.
    std::u16string MakeTone(const std::string& name, double seconds, std::vector<std::int16_t>* samples);

public:
    static std::string s_folder; // the test's program folder

protected:
    com::ComPtr<IReelforge> m_engine;
    testsupport::TempFolder m_scratch;
};

// Every sample of a stream through the one consumer loop.
struct PulledAudio {
    std::vector<std::int16_t> data;
    std::vector<std::int64_t> timestamps;
    std::vector<int> lengths; // bytes per block
};
PulledAudio PullAudio(IMediaStream* stream);

// Y, U and V of a flat colour after the engine's conversion.
struct Yuv {
    int y, u, v;
};
Yuv YuvOf(ARGB colour);
// The sample's Y, U and V at pixel (x, y) (chroma of its 2 x 2 block).
Yuv YuvAt(const MediaSample& sample, int x, int y);
// A 2 x 2 block of `from` and `to` mixed by the transition at pos / total,
// converted as the engine converts.
Yuv TransitionYuv(int id, ARGB from, ARGB to, unsigned pos, unsigned total);

inline bool operator==(const Yuv& a, const Yuv& b)
{
    return a.y == b.y && a.u == b.u && a.v == b.v;
}
inline void PrintTo(const Yuv& c, std::ostream* os)
{
    *os << "(" << c.y << "," << c.u << "," << c.v << ")";
}
