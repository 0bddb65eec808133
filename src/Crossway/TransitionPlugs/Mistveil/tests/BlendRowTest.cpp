// The two builds of the row blend give the pixels of BlendArgb, for every
// weight, any run length and alignment, and in place; those of the row mix
// give the pixels of Mix for every choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "AlphaRender.h"

namespace {

using mistveil::Pixel;
using mistveil::UnalignedPixel;

using BlendRowFunction = void (*)(int, const UnalignedPixel*, const UnalignedPixel*, UnalignedPixel*, int);

struct Build {
    const char* name;
    BlendRowFunction function;
    bool runs;
};

// Runs from 0 to 70 pixels (the vector width, its remainders and several
// steps) starting 0 to 3 bytes off a word boundary.
void ExpectBlendArgbPixels(const Build& build)
{
    std::mt19937 random(11);
    std::vector<std::uint8_t> fromBytes(300 * 4 + 3), toBytes(300 * 4 + 3), outBytes(300 * 4 + 3);
    for (auto* bytes : {&fromBytes, &toBytes})
        for (std::uint8_t& b : *bytes) b = static_cast<std::uint8_t>(random());
    for (int w = 0; w <= 255; ++w)
        for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 70}) {
            const int offset = (w + count) % 4;
            auto* from = reinterpret_cast<const UnalignedPixel*>(fromBytes.data() + offset);
            auto* to = reinterpret_cast<const UnalignedPixel*>(toBytes.data() + (3 - offset));
            auto* out = reinterpret_cast<UnalignedPixel*>(outBytes.data() + offset);
            const Pixel sentinel = 0x5A5A5A5Au;
            out[count] = sentinel;
            build.function(w, to, from, out, count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(out[i], mistveil::BlendArgb(w, to[i], from[i])) << build.name << " w " << w << " at " << i;
            ASSERT_EQ(out[count], sentinel) << build.name << " wrote past the run";
        }
}

void ExpectInPlace(const Build& build)
{
    std::vector<Pixel> from(61), to(61);
    for (size_t i = 0; i < from.size(); ++i) {
        from[i] = static_cast<Pixel>(i * 2654435761u);
        to[i] = static_cast<Pixel>(i * 40503u + 17);
    }
    std::vector<Pixel> expected(from.size());
    for (size_t i = 0; i < from.size(); ++i) expected[i] = mistveil::BlendArgb(77, to[i], from[i]);
    std::vector<Pixel> onFrom = from, onTo = to;
    build.function(77, to.data(), onFrom.data(), onFrom.data(), static_cast<int>(from.size()));
    build.function(77, onTo.data(), from.data(), onTo.data(), static_cast<int>(from.size()));
    EXPECT_EQ(onFrom, expected) << build.name;
    EXPECT_EQ(onTo, expected) << build.name;
}

TEST(BlendRow, BothBuildsGiveTheScalarPixels)
{
    const Build builds[] = {
        {"baseline", mistveil::BlendRowBaseline, true},
        {"AVX2", mistveil::BlendRowAvx2, mistveil::HasAvx2()},
        {"chosen", mistveil::BlendRow, true},
    };
    for (const Build& build : builds) {
        if (!build.runs) continue; // no AVX2 on this processor: the baseline is what runs here
        ExpectBlendArgbPixels(build);
        ExpectInPlace(build);
    }
}

using MixRowFunction = void (*)(const mistveil::Choice*, const UnalignedPixel*, const UnalignedPixel*, UnalignedPixel*,
                                int);

struct MixBuild {
    const char* name;
    MixRowFunction function;
    bool runs;
};

// Every choice (both copies, every weight) at every lane of a vector and in
// runs of any length and alignment, on pixels whose alpha is not 255 so that
// a copy and a blend of weight 0 or 255 differ; then in place.
void ExpectMixPixels(const MixBuild& build)
{
    std::mt19937 random(5);
    const int count = 258 + 33;
    std::vector<std::uint8_t> fromBytes(count * 4 + 3), toBytes(count * 4 + 3), outBytes(count * 4 + 3);
    for (auto* bytes : {&fromBytes, &toBytes})
        for (std::uint8_t& b : *bytes) b = static_cast<std::uint8_t>(random());
    std::vector<mistveil::Choice> choices(count);
    for (int i = 0; i < count; ++i) choices[i] = static_cast<mistveil::Choice>((i * 37) % 258 - 1);
    for (int length : {0, 1, 7, 8, 9, 17, 70, count})
        for (int offset = 0; offset < 4; ++offset) {
            auto* from = reinterpret_cast<const UnalignedPixel*>(fromBytes.data() + offset);
            auto* to = reinterpret_cast<const UnalignedPixel*>(toBytes.data() + (3 - offset));
            auto* out = reinterpret_cast<UnalignedPixel*>(outBytes.data() + offset);
            const Pixel sentinel = 0x5A5A5A5Au;
            if (length < count) out[length] = sentinel;
            build.function(choices.data(), to, from, out, length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(out[i], mistveil::Mix(choices[i], from[i], to[i]))
                    << build.name << " choice " << choices[i] << " at " << i;
            if (length < count) {
                ASSERT_EQ(out[length], sentinel) << build.name << " wrote past the run";
            }
        }
    std::vector<Pixel> from(61), to(61);
    std::vector<mistveil::Choice> some(61);
    for (size_t i = 0; i < from.size(); ++i) {
        from[i] = static_cast<Pixel>(i * 2654435761u);
        to[i] = static_cast<Pixel>(i * 40503u + 17);
        some[i] = static_cast<mistveil::Choice>(i % 3 == 0 ? mistveil::kShowFrom : i % 3 == 1 ? mistveil::kShowTo : i);
    }
    std::vector<Pixel> expected(from.size());
    for (size_t i = 0; i < from.size(); ++i) expected[i] = mistveil::Mix(some[i], from[i], to[i]);
    std::vector<Pixel> onFrom = from, onTo = to;
    build.function(some.data(), to.data(), onFrom.data(), onFrom.data(), static_cast<int>(from.size()));
    build.function(some.data(), onTo.data(), from.data(), onTo.data(), static_cast<int>(from.size()));
    EXPECT_EQ(onFrom, expected) << build.name;
    EXPECT_EQ(onTo, expected) << build.name;
}

TEST(MixRow, BothBuildsGiveThePixelsOfMix)
{
    const MixBuild builds[] = {
        {"baseline", mistveil::MixRowBaseline, true},
        {"AVX2", mistveil::MixRowAvx2, mistveil::HasAvx2()},
        {"chosen", mistveil::MixRow, true},
    };
    for (const MixBuild& build : builds) {
        if (!build.runs) continue; // no AVX2 on this processor: the baseline is what runs here
        ExpectMixPixels(build);
    }
}

} // namespace
