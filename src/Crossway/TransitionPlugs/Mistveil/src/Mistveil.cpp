// Registration glue, the transition table, the load-time tables and the
// checks and blend every member shares.
#include "AlphaRender.h"

#include <cmath>
#include <string_view>

namespace mistveil {
namespace {

AlphaTables BuildAlphaTables()
{
    AlphaTables t{};
    std::uint32_t state = 1;
    for (auto& value : t.noise) {
        // Unsigned arithmetic lets the state wrap at 32 bits. Bits 16 to 30 become the entry, 0 to
        // 32767: the fixed seed makes the first state 2745024 and the first entry 41, the same on
        // each load.
        state = state * 214013u + 2531011u;
        value = static_cast<std::int32_t>((state >> 16) & 32767);
    }
    for (int i = 0; i < 256; ++i) {
        const double angle = i * 6.2831852 / 256;
        t.sine[i] = static_cast<int>(std::sin(angle) * 128 + 128) & 255;
        // The scaled wave can reach 256, which the mask wraps: cosine[0] is 256 & 255 = 0, while
        // cosine[1] is 255.
        t.cosine[i] = static_cast<int>(std::cos(angle) * 128 + 128) & 255;
    }
    // Three periods of a trapezoid: a gradient over 13 key values in 16.16
    // fixed point, stepping to the nearer key where the step straddles it.
    int key[13];
    for (int k = 0; k < 13; ++k) key[k] = (k % 4 <= 1) ? 255 : 0;
    // Twelve intervals over 255 steps, truncated to 3084. The largest position is 254 * 3084 =
    // 783336, so i never passes 11.
    const int step = (12 << 16) / 255;
    int last = 0;
    for (int l = 0; l < 255; ++l) {
        const int a = l * step;
        const int i = a >> 16;
        const int A = key[i];
        const int B = key[i < 12 ? i + 1 : 12];
        // f is the distance past key i and g the distance left to the next. Within half a step of
        // a key, that key is taken unblended: l = 43 gives f = 1540, less than 3084 - 1540, so the
        // entry is key 2, which is 0. At l = 42, g = 1544 just misses and the blend gives 255 *
        // 1544 >> 16 = 6.
        const int f = a & 65535;
        const int g = 65536 - f;
        int entry;
        if (g < step - g)
            entry = B;
        else if (f < step - f)
            entry = A;
        else
            entry = (A * g + B * f) >> 16;
        t.ramp[l] = static_cast<BYTE>(entry);
        last = B;
    }
    // The truncated step stops short of key 12, so blending leaves 242 here; the key's own 255
    // replaces it. The loop does not reach entry 255.
    t.ramp[254] = static_cast<BYTE>(last);
    t.ramp[255] = 0;
    return t;
}

// Constant once the static objects are initialised, so renderers can read it without a lock.
// Static initialisers in other source files must not read it, as their order against this one is
// not fixed.
const AlphaTables g_tables = BuildAlphaTables();

constexpr TransitionInfo Entry(std::u16string_view name, int id, int rotate, int tile, TransitionFunc function)
{
    TransitionInfo info{};
    // Stops one unit short of the array; as info starts zeroed, even a name that is cut stays
    // terminated.
    for (size_t i = 0; i < name.size() && i + 1 < kTransitionNameLength; ++i) info.name[i] = name[i];
    info.id = id;
    info.rotate = rotate;
    info.tile = tile;
    info.function = function;
    return info;
}

// Lookup goes by id, so row order matters only to enumeration. Too few rows for kTransitionCount
// would still compile and leave zeroed entries at the end, each with id 0 and no function.
const std::array<TransitionInfo, kTransitionCount> g_table = {
    Entry(u"Fade", 0, 0, 0, RunMember<Fade>),
    Entry(u"Down", 1, 1, 1, RunMember<Down>),
    Entry(u"Fade Down", 2, 1, 1, RunMember<FadeDown>),
    Entry(u"Smooth Down", 3, 1, 1, RunMember<SmoothDown>),
    Entry(u"In", 4, 1, 1, RunMember<In>),
    Entry(u"Fade In", 5, 1, 1, RunMember<FadeIn>),
    Entry(u"Smooth In", 6, 1, 1, RunMember<SmoothIn>),
    Entry(u"Out", 7, 1, 1, RunMember<Out>),
    Entry(u"Fade Out", 8, 1, 1, RunMember<FadeOut>),
    Entry(u"Smooth Out", 9, 1, 1, RunMember<SmoothOut>),
    Entry(u"Rect In", 10, 0, 1, RunMember<RectIn>),
    Entry(u"Fade Rect In", 11, 0, 1, RunMember<FadeRectIn>),
    Entry(u"Smooth Rect In", 12, 0, 1, RunMember<SmoothRectIn>),
    Entry(u"Rect Out", 13, 0, 1, RunMember<RectOut>),
    Entry(u"Fade Rect Out", 14, 0, 1, RunMember<FadeRectOut>),
    Entry(u"Smooth Rect Out", 15, 0, 1, RunMember<SmoothRectOut>),
    Entry(u"Diagonal", 16, 1, 1, RunMember<Diagonal>),
    Entry(u"Fade Diagonal", 17, 1, 1, RunMember<FadeDiagonal>),
    Entry(u"Smooth Diagonal", 18, 1, 1, RunMember<SmoothDiagonal>),
    Entry(u"Diagonal In", 19, 1, 1, RunMember<DiagonalIn>),
    Entry(u"Fade Diagonal In", 20, 1, 1, RunMember<FadeDiagonalIn>),
    Entry(u"Smooth Diagonal In", 21, 1, 1, RunMember<SmoothDiagonalIn>),
    Entry(u"Diagonal Out", 22, 1, 1, RunMember<DiagonalOut>),
    Entry(u"Fade Diagonal Out", 23, 1, 1, RunMember<FadeDiagonalOut>),
    Entry(u"Smooth Diagonal Out", 24, 1, 1, RunMember<SmoothDiagonalOut>),
    Entry(u"Diamond In", 25, 0, 1, RunMember<DiamondIn>),
    Entry(u"Fade Diamond In", 26, 0, 1, RunMember<FadeDiamondIn>),
    Entry(u"Smooth Diamond In", 27, 0, 1, RunMember<SmoothDiamondIn>),
    Entry(u"Diamond Out", 28, 0, 1, RunMember<DiamondOut>),
    Entry(u"Fade Diamond Out", 29, 0, 1, RunMember<FadeDiamondOut>),
    Entry(u"Smooth Diamond Out", 30, 0, 1, RunMember<SmoothDiamondOut>),
    Entry(u"Circle", 31, 1, 1, RunMember<Circle>),
    Entry(u"Fade Circle", 32, 1, 1, RunMember<FadeCircle>),
    Entry(u"Smooth Circle", 33, 1, 1, RunMember<SmoothCircle>),
    Entry(u"Circle In", 34, 0, 1, RunMember<CircleIn>),
    Entry(u"Fade Circle In", 35, 0, 1, RunMember<FadeCircleIn>),
    Entry(u"Smooth Circle In", 36, 0, 1, RunMember<SmoothCircleIn>),
    Entry(u"Circle Out", 37, 0, 1, RunMember<CircleOut>),
    Entry(u"Fade Circle Out", 38, 0, 1, RunMember<FadeCircleOut>),
    Entry(u"Smooth Circle Out", 39, 0, 1, RunMember<SmoothCircleOut>),
    Entry(u"Cross In", 40, 0, 1, RunMember<CrossIn>),
    Entry(u"Fade Cross In", 41, 0, 1, RunMember<FadeCrossIn>),
    Entry(u"Smooth Cross In", 42, 0, 1, RunMember<SmoothCrossIn>),
    Entry(u"Cross Out", 43, 0, 1, RunMember<CrossOut>),
    Entry(u"Fade Cross Out", 44, 0, 1, RunMember<FadeCrossOut>),
    Entry(u"Smooth Cross Out", 45, 0, 1, RunMember<SmoothCrossOut>),
    Entry(u"Rotate", 46, 1, 1, RunMember<Rotate>),
    Entry(u"Fade Rotate", 47, 1, 1, RunMember<FadeRotate>),
    Entry(u"Smooth Rotate", 48, 1, 1, RunMember<SmoothRotate>),
    Entry(u"Stream", 49, 1, 1, RunMember<Stream>),
    Entry(u"Fade Stream", 50, 1, 1, RunMember<FadeStream>),
    Entry(u"Smooth Stream", 51, 1, 1, RunMember<SmoothStream>),
    Entry(u"Pixel", 52, 0, 0, RunMember<PixelBlocks>),
    Entry(u"Fade Pixel", 53, 0, 0, RunMember<FadePixel>),
    Entry(u"Smooth Pixel", 54, 0, 0, RunMember<SmoothPixel>),
    Entry(u"Interlace", 55, 1, 1, RunMember<Interlace>),
    Entry(u"Fade Interlace", 56, 1, 1, RunMember<FadeInterlace>),
    Entry(u"Smooth Interlace", 57, 1, 1, RunMember<SmoothInterlace>),
    Entry(u"Pixel Line", 58, 1, 1, RunMember<PixelLine>),
    Entry(u"Plasma", 59, 1, 1, RunMember<Plasma>),
};

const TransitionModule g_module = [] {
    TransitionModule module{};
    const std::u16string_view name = u"Alpha";
    // Nothing limits this copy, so the name must be shorter than the array, whose zeroed rest
    // terminates it.
    for (size_t i = 0; i < name.size(); ++i) module.name[i] = name[i];
    module.enumTransitions = &EnumTransitions;
    module.findTransitionFunc = &FindTransitionFunc;
    return module;
}();

bool SameSize(const TransitionFrame& a, const TransitionFrame& b)
{
    return a.width == b.width && a.height == b.height;
}

} // namespace

const AlphaTables& Tables()
{
    return g_tables;
}

const TransitionModule& Module()
{
    return g_module;
}

const std::array<TransitionInfo, kTransitionCount>& TransitionTable()
{
    return g_table;
}

// Visits the entries in table order until proc returns false. The pointers passed refer to the
// static table itself, not to temporaries.
void EnumTransitions(TransitionEnumProc proc, void* user)
{
    if (!proc) return;
    for (const TransitionInfo& info : g_table) {
        if (!proc(&info, user)) return;
    }
}

// Searches by id rather than indexing, so an unknown or negative id yields null instead of reading
// outside the table.
TransitionFunc FindTransitionFunc(int id)
{
    for (const TransitionInfo& info : g_table) {
        if (info.id == id) return info.function;
    }
    return nullptr;
}

std::optional<Call> MakeCall(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    // A zero total would divide by zero below, and a pos beyond total would wrap the unsigned
    // total - pos. pos == total is accepted and gives p = 1, q = 0.
    if (!frames || !param || total == 0 || pos > total) return std::nullopt;
    TransitionFrame& out = frames->out;
    if (!IsUsableTransitionFrame(frames->from) || !IsUsableTransitionFrame(frames->to) ||
        !IsUsableTransitionFrame(out) || !SameSize(out, frames->from) || !SameSize(out, frames->to))
        return std::nullopt;
    // Zero, one and negative counts all mean a single tile; the Call still carries the unadjusted
    // param->tiles.
    const int n = param->tiles >= 2 ? param->tiles : 1;
    // The values are positional, so their order must match Call's fields. Tile sizes round down
    // but stay at least 1: a width of 3 in 8 tiles gives 1, not 0, which keeps divisions by tw, as
    // in Slope, defined. Position 25 of 100 gives p = 0.25 and q = 0.75.
    return Call{frames->from,
                frames->to,
                out,
                out.width,
                out.height,
                param->direction,
                param->tiles,
                std::max(1, out.width / n),
                std::max(1, out.height / n),
                pos,
                total,
                static_cast<double>(pos) / total,
                static_cast<double>(total - pos) / total};
}

} // namespace mistveil
