// The blend of a run of pixels by one weight, the inner loop of the fades,
// built twice: for AVX2, where the vectoriser handles eight pixels per step,
// and for the baseline x86-64. Both compute the same integers, so the
// machine changes the speed and never a pixel.
#include "AlphaRender.h"

namespace mistveil {
namespace {

[[gnu::always_inline]] inline void BlendRowBody(int w, const UnalignedPixel* to, const UnalignedPixel* from,
                                                UnalignedPixel* out, int count)
{
    for (int i = 0; i < count; ++i) out[i] = BlendArgb(w, to[i], from[i]);
}

// Every pixel is blended and the copies chosen after, with no branch, so
// that the vectoriser takes the loop whole. A stretch of copies alone (the
// hard-edged shapes, and the parts of a soft-edged row beside its edge)
// skips the blend: the row goes in stretches of kMixStretch pixels.
constexpr int kMixStretch = 64;

[[gnu::always_inline]] inline void MixStretch(const Choice* choices, const UnalignedPixel* to,
                                              const UnalignedPixel* from, UnalignedPixel* out, int count)
{
    // As 16-bit words the copies have a high byte (kShowFrom 0xFFFF, kShowTo
    // 0x0100) and the weights none; a minimum the vectoriser can take.
    unsigned lowestHigh = 0xFF00u;
    for (int i = 0; i < count; ++i)
        lowestHigh = std::min(lowestHigh, static_cast<unsigned>(static_cast<std::uint16_t>(choices[i]) & 0xFF00u));
    if (lowestHigh != 0) {
        for (int i = 0; i < count; ++i) out[i] = choices[i] < 0 ? from[i] : to[i];
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int choice = choices[i];
        const Pixel a = to[i];
        const Pixel b = from[i];
        const Pixel blended = BlendArgb(std::clamp(choice, 0, 255), a, b);
        out[i] = choice < 0 ? b : choice > 255 ? a : blended;
    }
}

[[gnu::always_inline]] inline void MixRowBody(const Choice* choices, const UnalignedPixel* to,
                                              const UnalignedPixel* from, UnalignedPixel* out, int count)
{
    int i = 0;
    for (; i + kMixStretch <= count; i += kMixStretch)
        MixStretch(choices + i, to + i, from + i, out + i, kMixStretch);
    MixStretch(choices + i, to + i, from + i, out + i, count - i);
}

using BlendRowFunction = void (*)(int, const UnalignedPixel*, const UnalignedPixel*, UnalignedPixel*, int);
using MixRowFunction = void (*)(const Choice*, const UnalignedPixel*, const UnalignedPixel*, UnalignedPixel*, int);

BlendRowFunction ChooseBlendRow()
{
    return HasAvx2() ? BlendRowAvx2 : BlendRowBaseline;
}

MixRowFunction ChooseMixRow()
{
    return HasAvx2() ? MixRowAvx2 : MixRowBaseline;
}

} // namespace

void BlendRowBaseline(int w, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out, int count)
{
    BlendRowBody(w, to, from, out, count);
}

[[gnu::target("avx2")]] void BlendRowAvx2(int w, const UnalignedPixel* to, const UnalignedPixel* from,
                                          UnalignedPixel* out, int count)
{
    BlendRowBody(w, to, from, out, count);
}

void BlendRow(int w, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out, int count)
{
    static const BlendRowFunction chosen = ChooseBlendRow();
    chosen(w, to, from, out, count);
}

void MixRowBaseline(const Choice* choices, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out,
                    int count)
{
    MixRowBody(choices, to, from, out, count);
}

[[gnu::target("avx2")]] void MixRowAvx2(const Choice* choices, const UnalignedPixel* to, const UnalignedPixel* from,
                                        UnalignedPixel* out, int count)
{
    MixRowBody(choices, to, from, out, count);
}

void MixRow(const Choice* choices, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out, int count)
{
    static const MixRowFunction chosen = ChooseMixRow();
    chosen(choices, to, from, out, count);
}

} // namespace mistveil
