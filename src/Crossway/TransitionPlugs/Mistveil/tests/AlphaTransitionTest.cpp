// The "Alpha" transitions against pixels worked out by hand from their
// rules, swept over directions, tiles, positions, odd sizes and strides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Mistveil.h"
#include "base/WString.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace {

using mistveil::TransitionTable;
using Pixel = std::uint32_t;

// What an `out` pixel shows: a copy of `from`, a copy of `to`, or a blend
// with this weight of `to` (alpha 255).
constexpr int kFrom = -1;
// Both markers lie just outside the weight range 0 to 255, so one int carries all three kinds. A
// copy and a full blend stay apart: kTo keeps the alpha of `to`, while weight 255 has the same
// colours with alpha 255.
constexpr int kTo = 256;

// Storage of one frame with its own stride; padding bytes hold a sentinel.
class Picture {
public:
    // The whole buffer starts with this byte, pixels included. A pixel that no call wrote
    // therefore reads 0xCDCDCDCD, which Decode answers with -2.
    static constexpr BYTE kSentinel = 0xCD;

    // A row takes width * 4 + paddingBytes bytes in memory, whichever way up the picture is. Width
    // 37 with 12 padding bytes gives rows of 160 bytes.
    Picture(int width, int height, int paddingBytes, bool bottomUp)
        : m_rowBytes(width * 4 + paddingBytes), m_bytes(static_cast<size_t>(m_rowBytes) * height, kSentinel)
    {
        m_frame.width = width;
        m_frame.height = height;
        // A bottom-up picture has a negative stride, and its pointer starts at the last row in
        // memory. With 29 rows of 152 bytes, row 0 sits at offset 28 * 152 = 4256 and row 28 at
        // offset 0, so pixels + y * stride stays inside the buffer.
        m_frame.stride = bottomUp ? -m_rowBytes : m_rowBytes;
        m_frame.pixels = bottomUp ? m_bytes.data() + static_cast<size_t>(m_rowBytes) * (height - 1) : m_bytes.data();
    }

    // The frame holds a raw pointer into this picture's bytes, so the Picture has to outlive the
    // calls made with it.
    TransitionFrame& Frame() { return m_frame; }

    // Row y is found with signed arithmetic, because the stride may be negative. The coordinates
    // are not checked, so callers keep them inside the picture. memcpy reads the four bytes
    // without asking anything of their alignment.
    Pixel At(int x, int y) const
    {
        Pixel value;
        std::memcpy(&value, m_frame.pixels + static_cast<std::ptrdiff_t>(y) * m_frame.stride + x * 4, 4);
        return value;
    }

    void Set(int x, int y, Pixel value)
    {
        std::memcpy(m_frame.pixels + static_cast<std::ptrdiff_t>(y) * m_frame.stride + x * 4, &value, 4);
    }

    // Sets the visible pixels only. The padding keeps its sentinel, so PaddingIntact still works
    // after a fill.
    void Fill(const std::function<Pixel(int, int)>& colour)
    {
        for (int y = 0; y < m_frame.height; ++y)
            for (int x = 0; x < m_frame.width; ++x) Set(x, y, colour(x, y));
    }

    // Looks at the bytes from the end of the visible row up to m_rowBytes, which is positive even
    // when the stride is negative. A picture without padding has nothing to look at and answers
    // true.
    bool PaddingIntact() const
    {
        for (int y = 0; y < m_frame.height; ++y) {
            const BYTE* row = m_frame.pixels + static_cast<std::ptrdiff_t>(y) * m_frame.stride;
            for (int i = m_frame.width * 4; i < m_rowBytes; ++i)
                if (row[i] != kSentinel) return false;
        }
        return true;
    }

private:
    // Has to stay declared before m_bytes: members are initialised in declaration order, and the
    // size of m_bytes is computed from this value.
    int m_rowBytes;
    // Not resized after construction, so the pointer in m_frame stays valid.
    std::vector<BYTE> m_bytes;
    TransitionFrame m_frame{};
};

// With black below white, a blend of weight w gives (w * 255 + (255 - w) * 0) / 255 = w in each
// colour channel, so the weight can be read straight from the output. Both alphas differ from 255
// and from each other, which tells the two copies from a blend.
constexpr Pixel kSolidFrom = 0x10000000; // black, alpha 0x10
constexpr Pixel kSolidTo = 0x20FFFFFF;   // white, alpha 0x20

// Decodes a pixel of a run over the solid pictures; -2 when it is none of
// the three kinds.
int Decode(Pixel p)
{
    // The copies are recognised by their full value, alpha included. White with alpha 255 is thus
    // not kTo but a blend of weight 255.
    if (p == kSolidFrom) return kFrom;
    if (p == kSolidTo) return kTo;
    const Pixel b = p & 255;
    // A blend must be opaque and grey. 0xFF808080 gives 128, while 0xFF808180 fails because its
    // channels differ and falls through to -2.
    if ((p >> 24) == 255u && ((p >> 16) & 255u) == b && ((p >> 8) & 255u) == b) return static_cast<int>(b);
    return -2;
}

// One call of a transition function. The first three values go into its TransitionParam, and pos
// out of total is how far the transition has run.
struct Step {
    int id;
    int direction;
    // Values of 0 and below are allowed and count as one tile, which the whole pictures below
    // check.
    int tiles;
    unsigned pos;
    unsigned total;
};

// The choice at every pixel, from a run over solid pictures.
class ChoiceMap {
public:
    // Runs the transition once and stores the decoded output. The three pictures share one size
    // and stride because "Fade" refuses to copy whole frames between different strides, and its
    // ends could not be mapped otherwise.
    ChoiceMap(int width, int height, const Step& run) : m_width(width), m_height(height)
    {
        Picture from(width, height, 0, false), to(width, height, 0, false), out(width, height, 0, false);
        from.Fill([](int, int) { return kSolidFrom; });
        to.Fill([](int, int) { return kSolidTo; });
        TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
        const TransitionParam param{run.id, run.direction, run.tiles};
        // The id indexes the table directly, so it must be from 0 to kTransitionCount - 1.
        m_result = TransitionTable()[run.id].function(&set, &param, run.pos, run.total);
        // Decodes even when the call answered 0. An output left unwritten then becomes -2
        // throughout, so callers look at Result() before they trust the choices.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) m_choices.push_back(Decode(out.At(x, y)));
    }

    int Result() const { return m_result; }
    // Row by row, in the order the constructor pushed the choices. The cast keeps the product out
    // of int arithmetic.
    int At(int x, int y) const { return m_choices[static_cast<size_t>(y) * m_width + x]; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    int m_result = 0;
    std::vector<int> m_choices;
};

// Weight 0 has the colours of `from` but alpha 255, so it is not the same pixel as a copy. The
// sweep accepts either at pos 0, since blending members may begin with weight 0 where plain ones
// copy.
bool ShowsFromColours(int choice)
{
    return choice == kFrom || choice == 0;
}
// The counterpart for the end of a run: a copy of `to` or a blend with all weight on it.
bool ShowsToColours(int choice)
{
    return choice == kTo || choice == 255;
}

// Turns a choice read from the solid pictures into the pixel that the same choice must give for
// other colours. BlendArgb takes the weight of its first pixel, so `to` has to come before `from`.
Pixel Expected(int choice, Pixel from, Pixel to)
{
    if (choice == kFrom) return from;
    if (choice == kTo) return to;
    return mistveil::BlendArgb(choice, to, from);
}

// ---------------------------------------------------------------------------
// Registration and tables

struct Listed {
    // Compared as text with the registered name, so spelling, case and spaces count.
    const char16_t* name;
    // 1 when the member honours a direction. The sweep reads the same flag from the real table and
    // then runs directions 0 to 3 instead of 0 alone.
    int rotate;
    // 1 when the member honours a tile count. The sweep then runs 3 tiles as well as 1.
    int tile;
};

// The transition table, index = id.
const Listed kListed[mistveil::kTransitionCount] = {
    {u"Fade", 0, 0},
    {u"Down", 1, 1},
    {u"Fade Down", 1, 1},
    {u"Smooth Down", 1, 1},
    {u"In", 1, 1},
    {u"Fade In", 1, 1},
    {u"Smooth In", 1, 1},
    {u"Out", 1, 1},
    {u"Fade Out", 1, 1},
    {u"Smooth Out", 1, 1},
    {u"Rect In", 0, 1},
    {u"Fade Rect In", 0, 1},
    {u"Smooth Rect In", 0, 1},
    {u"Rect Out", 0, 1},
    {u"Fade Rect Out", 0, 1},
    {u"Smooth Rect Out", 0, 1},
    {u"Diagonal", 1, 1},
    {u"Fade Diagonal", 1, 1},
    {u"Smooth Diagonal", 1, 1},
    {u"Diagonal In", 1, 1},
    {u"Fade Diagonal In", 1, 1},
    {u"Smooth Diagonal In", 1, 1},
    {u"Diagonal Out", 1, 1},
    {u"Fade Diagonal Out", 1, 1},
    {u"Smooth Diagonal Out", 1, 1},
    {u"Diamond In", 0, 1},
    {u"Fade Diamond In", 0, 1},
    {u"Smooth Diamond In", 0, 1},
    {u"Diamond Out", 0, 1},
    {u"Fade Diamond Out", 0, 1},
    {u"Smooth Diamond Out", 0, 1},
    {u"Circle", 1, 1},
    {u"Fade Circle", 1, 1},
    {u"Smooth Circle", 1, 1},
    {u"Circle In", 0, 1},
    {u"Fade Circle In", 0, 1},
    {u"Smooth Circle In", 0, 1},
    {u"Circle Out", 0, 1},
    {u"Fade Circle Out", 0, 1},
    {u"Smooth Circle Out", 0, 1},
    {u"Cross In", 0, 1},
    {u"Fade Cross In", 0, 1},
    {u"Smooth Cross In", 0, 1},
    {u"Cross Out", 0, 1},
    {u"Fade Cross Out", 0, 1},
    {u"Smooth Cross Out", 0, 1},
    {u"Rotate", 1, 1},
    {u"Fade Rotate", 1, 1},
    {u"Smooth Rotate", 1, 1},
    {u"Stream", 1, 1},
    {u"Fade Stream", 1, 1},
    {u"Smooth Stream", 1, 1},
    {u"Pixel", 0, 0},
    {u"Fade Pixel", 0, 0},
    {u"Smooth Pixel", 0, 0},
    {u"Interlace", 1, 1},
    {u"Fade Interlace", 1, 1},
    {u"Smooth Interlace", 1, 1},
    {u"Pixel Line", 1, 1},
    {u"Plasma", 1, 1},
};

// Reaches the transitions through the built shared library and its exported symbol, as a host
// would. The other tests call TransitionTable() directly and would not notice a broken export.
class PluginModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the body can use
        // m_register without testing it for null.
        ASSERT_TRUE(m_module.Load(testsupport::ProgramFolder() + "/TransitionPlugs/Mistveil.so"))
            << com::Module::LastError();
        m_register = reinterpret_cast<RegisterTransitionFunc>(m_module.Symbol("RegisterTransition"));
        ASSERT_NE(m_register, nullptr);
    }

    // A fixture member rather than a local of SetUp, so that the module object lives as long as
    // the test calls functions from the library.
    com::Module m_module;
    RegisterTransitionFunc m_register = nullptr;
};

TEST_F(PluginModule, RegistersAlphaAndListsTheTableInOrder)
{
    TransitionModule module;
    // Starting from junk instead of zeros means that the name and the callbacks used below must
    // have been set by the successful registration.
    std::memset(&module, 0x5A, sizeof module);
    const TransitionModule untouched = module;
    EXPECT_EQ(m_register(nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(&module, &untouched, sizeof module), 0);

    ASSERT_EQ(m_register(&module, nullptr), 1);
    EXPECT_EQ(base::View(module.name), u"Alpha");

    std::vector<TransitionInfo> listed;
    // The vector travels through the user pointer because a lambda with captures could not become
    // a plain function pointer. Answering 1 asks for the next entry.
    module.enumTransitions(
        [](const TransitionInfo* info, void* user) {
            static_cast<std::vector<TransitionInfo>*>(user)->push_back(*info);
            return 1;
        },
        &listed);
    // Fatal, because the loop below indexes all 60 entries.
    ASSERT_EQ(listed.size(), 60u);
    for (int id = 0; id < 60; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(listed[id].id, id);
        EXPECT_EQ(base::View(listed[id].name), kListed[id].name);
        EXPECT_EQ(listed[id].rotate, kListed[id].rotate);
        EXPECT_EQ(listed[id].tile, kListed[id].tile);
        // Looking a function up by id has to give the same pointer as the listing, so a host may
        // use either way.
        EXPECT_EQ(module.findTransitionFunc(id), listed[id].function);
    }
    // 60 is the first id past the end. 300 cut down to eight bits would be 44, a valid id, so the
    // lookup has to compare the full number.
    EXPECT_EQ(module.findTransitionFunc(60), nullptr);
    EXPECT_EQ(module.findTransitionFunc(-1), nullptr);
    EXPECT_EQ(module.findTransitionFunc(300), nullptr);
    EXPECT_EQ(module.findTransitionFunc(59), listed[59].function);

    // Stops after the first call that answers 0; nothing without a procedure.
    std::vector<int> ids;
    module.enumTransitions(
        [](const TransitionInfo* info, void* user) {
            auto* seen = static_cast<std::vector<int>*>(user);
            seen->push_back(info->id);
            // The vector holds 1, 2 and then 3 entries when this is evaluated, so the third call
            // answers 0 and id 3 must not arrive.
            return seen->size() < 3 ? 1 : 0;
        },
        &ids);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
    // The count stays at 3 from the listing before, which shows that a null procedure adds
    // nothing.
    module.enumTransitions(nullptr, &ids);
    EXPECT_EQ(ids.size(), 3u);
}

TEST(AlphaTables, HoldTheirKnownValues)
{
    const mistveil::AlphaTables& t = mistveil::Tables();
    // The order of these numbers decides which blocks and columns change first. The hand-worked
    // "Pixel", "Stream" and "Pixel Line" cases depend on it, so a changed entry here explains
    // failures there.
    const int noise[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.noise[i], noise[i]) << i;
    // The sine runs once around in 256 steps, centred on 128: the peak is a quarter of the way at
    // 64 and the low point three quarters of the way at 192.
    EXPECT_EQ(t.sine[0], 128);
    EXPECT_EQ(t.sine[64], 255);
    EXPECT_EQ(t.sine[192], 0);
    EXPECT_EQ(t.cosine[0], 0);
    EXPECT_EQ(t.cosine[1], 255);
    EXPECT_EQ(t.ramp[0], 255);
    EXPECT_EQ(t.ramp[22], 246);
    EXPECT_EQ(t.ramp[43], 0);
    EXPECT_EQ(t.ramp[253], 230);
    EXPECT_EQ(t.ramp[254], 255);
    EXPECT_EQ(t.ramp[255], 0);
    // Three periods of 85: 22 entries 255, a fall 246 .. 6 by 12, 22 entries
    // 0, a rise 14 .. 242 by 12.
    for (int period = 0; period < 3; ++period) {
        const int base = period * 85;
        // Stops before the last three entries, which are checked one by one above. Entry 253 still
        // fits the formula, 14 + 12 * 18 = 230, but entry 254 would be 242 and is 255, and entry
        // 255 lies beyond the third period.
        for (int i = 0; i < 85 && base + i < 253; ++i) {
            int expected;
            if (i < 22)
                expected = 255;
            else if (i < 43)
                expected = 246 - 12 * (i - 22);
            else if (i < 65)
                expected = 0;
            else
                expected = 14 + 12 * (i - 65);
            EXPECT_EQ(t.ramp[base + i], expected) << base + i;
        }
    }
}

TEST(AlphaBlend, WeighsTheTwoPixelsAndMakesThemOpaque)
{
    EXPECT_EQ(mistveil::BlendArgb(255, 0x10203040, 0x20A0B0C0), 0xFF203040u);
    EXPECT_EQ(mistveil::BlendArgb(0, 0x10203040, 0x20A0B0C0), 0xFFA0B0C0u);
    // Weight 128 of white over black gives 128 * 255 / 255 = 128, which is 0x80. Both inputs have
    // alpha 0 or any other value without effect on the opaque result.
    EXPECT_EQ(mistveil::BlendArgb(128, 0x00FFFFFF, 0x00000000), 0xFF808080u);
    // Every weight and channel pair against the plain formula.
    for (int w = 0; w <= 255; ++w) {
        for (Pixel x = 0; x <= 255; ++x) {
            for (Pixel y = 0; y <= 255; ++y) {
                // Red and green run through all pairs of x and y in both orders, and blue gets a
                // third mixture. Unequal channels let a swap or a carry from one channel into the
                // next show up.
                const Pixel a = x << 16 | y << 8 | (255 - x);
                const Pixel b = y << 16 | x << 8 | (x ^ y);
                const Pixel blended = mistveil::BlendArgb(w, a, b);
                for (int shift = 0; shift <= 16; shift += 8) {
                    // The division cuts off and does not round. Weight 100 with channels 50 and
                    // 200 gives (5000 + 31000) / 255 = 141.18, so 141 is expected.
                    const Pixel expected = (w * (a >> shift & 255) + (255 - w) * (b >> shift & 255)) / 255;
                    ASSERT_EQ(blended >> shift & 255, expected) << w << " " << x << " " << y;
                }
                // Both inputs have alpha 0 here, so the 255 can only come from the blend itself.
                // The checks are fatal because the loops make 256 * 256 * 256 rounds and one
                // failure says enough.
                ASSERT_EQ(blended >> 24, 255u);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pixels worked out by hand on one 64 x 48 tile (k = 0.75) at half time
// unless a case says otherwise.

struct HandPixel {
    // The transition call to make; the size, place and expected choice follow.
    Step run;
    int width;
    int height;
    int x;
    int y;
    // kFrom, kTo or an exact weight. There is no tolerance, so rounding inside a member counts.
    int expected;
};

// pos 1 of total 2. With the defaults a case needs to name only what differs from direction 0 and
// one tile.
constexpr Step Half(int id, int direction = 0, int tiles = 1)
{
    return Step{id, direction, tiles, 1, 2};
}

// Most cases come in pairs on both sides of an edge, so an edge moved by one pixel fails. "Fade"
// members do not agree on the weight at half time: ids 2 and 5 give 128, ids 14 and 17 give 127.
// Smooth In and Out rectangles, diamonds and crosses complement each other, as 149 + 106 = 255 at
// (15, 20). For "Pixel" the 64 x 48 picture has 4 x 3 blocks of 16 pixels, so (20, 20) is block 1
// * 4 + 1 = 5, the first one turned over.
const HandPixel kHandPixels[] = {
    {Half(0), 64, 48, 5, 5, 128},
    // Down: columns for direction 0; own bands of 48 div 9 = 5 rows for
    // tiles 3 and direction 1 (h = 2).
    {Half(1), 64, 48, 31, 0, kTo},
    {Half(1), 64, 48, 32, 0, kFrom},
    {Half(1, 1, 3), 64, 48, 0, 6, kTo},
    {Half(1, 1, 3), 64, 48, 0, 7, kFrom},
    {Half(2), 64, 48, 31, 0, 128},
    {Half(2), 64, 48, 32, 0, kFrom},
    // Smooth Down: B = 25, o = 19.
    {Half(3), 64, 48, 18, 0, kTo},
    {Half(3), 64, 48, 19, 0, 255},
    {Half(3), 64, 48, 30, 0, 143},
    {Half(3), 64, 48, 44, 0, 0},
    {Half(3), 64, 48, 45, 0, kFrom},
    // In / Out: h = 16; Smooth: B = 25, r = 3.
    {Half(4), 64, 48, 16, 0, kTo},
    {Half(4), 64, 48, 17, 0, kFrom},
    {Half(4), 64, 48, 47, 0, kFrom},
    {Half(4), 64, 48, 48, 0, kTo},
    {Half(5), 64, 48, 16, 0, 128},
    {Half(5), 64, 48, 17, 0, kFrom},
    {Half(6), 64, 48, 3, 0, kTo},
    {Half(6), 64, 48, 4, 0, 245},
    {Half(6), 64, 48, 28, 0, kFrom},
    {Half(6), 64, 48, 60, 0, 244},
    {Half(6), 64, 48, 61, 0, kTo},
    {Half(7), 64, 48, 15, 0, kFrom},
    {Half(7), 64, 48, 16, 0, kTo},
    {Half(7), 64, 48, 48, 0, kTo},
    {Half(7), 64, 48, 49, 0, kFrom},
    {Half(8), 64, 48, 16, 0, 128},
    {Half(9), 64, 48, 2, 0, kFrom},
    {Half(9), 64, 48, 3, 0, 0},
    {Half(9), 64, 48, 10, 0, 71},
    {Half(9), 64, 48, 29, 0, kTo},
    {Half(9), 64, 48, 50, 0, 113},
    {Half(9), 64, 48, 61, 0, 0},
    // Rectangles: plain (16, 12, 48, 36); Smooth: a = 12, b = 9, O = (22, 16,
    // 66, 49), I = (34, 25, 54, 40) in the enlarged box.
    {Half(10), 64, 48, 16, 12, kFrom},
    {Half(10), 64, 48, 15, 12, kTo},
    {Half(10), 64, 48, 47, 35, kFrom},
    {Half(10), 64, 48, 48, 35, kTo},
    {Half(11), 64, 48, 15, 12, 128},
    {Half(12), 64, 48, 30, 20, kFrom},
    {Half(12), 64, 48, 5, 20, kTo},
    {Half(12), 64, 48, 15, 20, 149},
    {Half(13), 64, 48, 16, 12, kTo},
    {Half(13), 64, 48, 15, 12, kFrom},
    {Half(14), 64, 48, 16, 12, 127},
    {Half(14), 64, 48, 15, 12, kFrom},
    {Half(15), 64, 48, 30, 20, kTo},
    {Half(15), 64, 48, 5, 20, kFrom},
    {Half(15), 64, 48, 15, 20, 106},
    {Half(15), 64, 48, 30, 10, 85},
    // Diagonals.
    {Half(16), 64, 48, 0, 47, kTo},
    {Half(16), 64, 48, 4, 45, kTo},
    {Half(16), 64, 48, 4, 46, kFrom},
    {Half(16, 1), 64, 48, 4, 3, kTo},
    {Half(16, 1), 64, 48, 4, 4, kFrom},
    {Half(17), 64, 48, 4, 45, 127},
    {Half(17), 64, 48, 4, 46, kFrom},
    {Half(18), 64, 48, 0, 37, kTo},
    {Half(18), 64, 48, 0, 38, 255},
    {Half(18), 64, 48, 0, 47, 135},
    {Half(18), 64, 48, 4, 47, 94},
    {Half(19), 64, 48, 0, 24, kTo},
    {Half(19), 64, 48, 0, 25, kFrom},
    {Half(19), 64, 48, 63, 25, kTo},
    {Half(19), 64, 48, 63, 24, kFrom},
    {Half(19, 1), 64, 48, 0, 24, kTo},
    {Half(19, 1), 64, 48, 0, 23, kFrom},
    {Half(19, 1), 64, 48, 63, 23, kTo},
    {Half(20), 64, 48, 0, 24, 127},
    {Half(20), 64, 48, 0, 25, kFrom},
    {Half(21), 64, 48, 0, 14, kTo},
    {Half(21), 64, 48, 0, 15, 242},
    {Half(21), 64, 48, 0, 33, kFrom},
    {Half(21), 64, 48, 63, 40, kTo},
    {Half(21), 64, 48, 63, 30, 192},
    {Half(22), 64, 48, 0, 23, kFrom},
    {Half(22), 64, 48, 0, 24, kTo},
    {Half(22), 64, 48, 63, 25, kFrom},
    {Half(22), 64, 48, 63, 24, kTo},
    {Half(23), 64, 48, 0, 24, 127},
    {Half(23), 64, 48, 0, 23, kFrom},
    {Half(24), 64, 48, 0, 14, kFrom},
    {Half(24), 64, 48, 0, 15, 13},
    {Half(24), 64, 48, 0, 33, kTo},
    {Half(24), 64, 48, 63, 30, 63},
    // Diamonds: o = 24 (plain), o = 14 and B = 19 (Smooth).
    {Half(25), 64, 48, 32, 24, kFrom},
    {Half(25), 64, 48, 0, 24, kTo},
    {Half(25), 64, 48, 8, 24, kFrom},
    {Half(25), 64, 48, 8, 30, kTo},
    {Half(25), 64, 48, 8, 29, kFrom},
    {Half(26), 64, 48, 8, 30, 127},
    {Half(26), 64, 48, 8, 29, kFrom},
    {Half(27), 64, 48, 32, 24, kFrom},
    {Half(27), 64, 48, 0, 20, 175},
    {Half(27), 64, 48, 0, 10, kTo},
    {Half(28), 64, 48, 8, 30, kTo},
    {Half(28), 64, 48, 8, 31, kFrom},
    {Half(28), 64, 48, 0, 24, kTo},
    {Half(29), 64, 48, 8, 30, 127},
    {Half(29), 64, 48, 8, 31, kFrom},
    {Half(30), 64, 48, 32, 24, kTo},
    {Half(30), 64, 48, 0, 20, 80},
    {Half(30), 64, 48, 0, 10, kFrom},
    // Circles: R = 80, Rc = 40, B = 19.
    {Half(31), 64, 48, 24, 32, kTo},
    {Half(31), 64, 48, 24, 33, kFrom},
    {Half(31, 2), 64, 48, 40, 16, kTo},
    {Half(31, 2), 64, 48, 40, 15, kFrom},
    {Half(32), 64, 48, 24, 32, 127},
    {Half(33), 64, 48, 0, 0, kTo},
    {Half(33), 64, 48, 0, 30, kTo},
    {Half(33), 64, 48, 0, 31, 241},
    {Half(33), 64, 48, 0, 47, 26},
    {Half(33), 64, 48, 35, 35, kFrom},
    {Half(34), 64, 48, 32, 43, kFrom},
    {Half(34), 64, 48, 32, 44, kTo},
    {Half(35), 64, 48, 32, 44, 127},
    {Half(35), 64, 48, 32, 43, kFrom},
    {Half(36), 64, 48, 32, 24, kFrom},
    {Half(36), 64, 48, 32, 34, 0},
    {Half(36), 64, 48, 32, 44, 135},
    {Half(36), 64, 48, 0, 0, kTo},
    {Half(37), 64, 48, 32, 45, kTo},
    {Half(37), 64, 48, 32, 46, kFrom},
    {Half(38), 64, 48, 32, 45, 127},
    {Half(38), 64, 48, 32, 46, kFrom},
    {Half(39), 64, 48, 32, 34, kTo},
    {Half(39), 64, 48, 32, 35, 241},
    {Half(39), 64, 48, 32, 44, 120},
    {Half(39), 64, 48, 0, 0, kFrom},
    // Crosses: h = 16, k = 12; Smooth: B = 9, s = 11, r = 7.
    {Half(40), 64, 48, 16, 12, kTo},
    {Half(40), 64, 48, 17, 12, kFrom},
    {Half(40), 64, 48, 16, 13, kFrom},
    {Half(41), 64, 48, 16, 12, 127},
    {Half(41), 64, 48, 17, 12, kFrom},
    {Half(42), 64, 48, 11, 7, kTo},
    {Half(42), 64, 48, 20, 0, kFrom},
    {Half(42), 64, 48, 0, 16, kFrom},
    {Half(42), 64, 48, 12, 0, 227},
    {Half(42), 64, 48, 0, 10, 170},
    {Half(42), 64, 48, 15, 12, 114},
    {Half(43), 64, 48, 0, 13, kTo},
    {Half(43), 64, 48, 17, 12, kTo},
    {Half(43), 64, 48, 16, 12, kFrom},
    {Half(44), 64, 48, 0, 13, 127},
    {Half(44), 64, 48, 17, 12, 127},
    {Half(44), 64, 48, 16, 12, kFrom},
    {Half(45), 64, 48, 11, 7, kFrom},
    {Half(45), 64, 48, 20, 0, kTo},
    {Half(45), 64, 48, 12, 0, 28},
    {Half(45), 64, 48, 0, 10, 85},
    {Half(45), 64, 48, 15, 12, 141},
    // Rotation: s = sin(pi/4).
    {Half(46), 64, 48, 10, 10, kTo},
    {Half(46), 64, 48, 10, 15, kTo},
    {Half(46), 64, 48, 10, 16, kFrom},
    {Half(47), 64, 48, 10, 15, 127},
    {Half(47), 64, 48, 10, 16, kFrom},
    {Half(48), 64, 48, 10, 0, kTo},
    {Half(48), 64, 48, 0, 10, kFrom},
    {Half(48), 64, 48, 10, 10, 128},
    // Stream, direction 1: J = 9, d = 24, band rows 21 to 27; column offsets
    // 1, 3, 2, 1 from NoiseTable mod 9 - 4 smoothed twice.
    {Half(49, 1), 64, 48, 0, 24, kTo},
    {Half(49, 1), 64, 48, 0, 25, kFrom},
    {Half(49, 1), 64, 48, 1, 26, kTo},
    {Half(49, 1), 64, 48, 1, 27, kFrom},
    {Half(49, 1), 64, 48, 2, 25, kTo},
    {Half(49, 1), 64, 48, 2, 26, kFrom},
    {Half(49, 1), 64, 48, 3, 24, kTo},
    {Half(49, 1), 64, 48, 3, 25, kFrom},
    {Half(49, 1), 64, 48, 40, 20, kTo},
    {Half(49, 1), 64, 48, 40, 28, kFrom},
    {Half(50, 1), 64, 48, 0, 24, 127},
    {Half(50, 1), 64, 48, 0, 25, kFrom},
    {Half(50, 1), 64, 48, 40, 20, 127},
    // Smooth Stream, direction 1: e = 20, column 0 offset 1.
    {Half(51, 1), 64, 48, 0, 20, kTo},
    {Half(51, 1), 64, 48, 0, 21, 255},
    {Half(51, 1), 64, 48, 0, 25, 142},
    {Half(51, 1), 64, 48, 0, 30, 0},
    {Half(51, 1), 64, 48, 0, 31, kFrom},
    // A tile under 5 rows has no jitter: a straight wipe at d = 32.
    {Half(49, 0), 64, 4, 31, 2, kTo},
    {Half(49, 0), 64, 4, 32, 2, kFrom},
    // Pixel: 12 blocks, 6 turned over: 5, 10, 4, 6, 1, 3.
    {Half(52), 64, 48, 20, 20, kTo},
    {Half(52), 64, 48, 0, 0, kFrom},
    {Half(52), 64, 48, 40, 40, kTo},
    {Half(52), 64, 48, 50, 40, kFrom},
    {Half(52), 64, 48, 50, 5, kTo},
    {Half(52), 64, 48, 50, 20, kFrom},
    {Half(53), 64, 48, 20, 20, 127},
    {Half(53), 64, 48, 0, 0, kFrom},
    // Smooth Pixel: B = 19, e = 14.
    {Half(54), 64, 48, 0, 0, kTo},
    {Half(54), 64, 48, 50, 20, 175},
    {Half(54), 64, 48, 50, 40, kFrom},
    {Half(54), 64, 48, 50, 14, kTo},
    {Half(54), 64, 48, 8, 32, 14},
    // Interlace: h = 32 across, 24 down; Smooth: B = 25, g = 19.
    {Half(55), 64, 48, 32, 0, kTo},
    {Half(55), 64, 48, 33, 0, kFrom},
    {Half(55), 64, 48, 31, 8, kFrom},
    {Half(55), 64, 48, 32, 8, kTo},
    {Half(55, 1), 64, 48, 0, 24, kTo},
    {Half(55, 1), 64, 48, 0, 25, kFrom},
    {Half(55, 1), 64, 48, 8, 23, kFrom},
    {Half(55, 1), 64, 48, 8, 24, kTo},
    {Half(56), 64, 48, 32, 0, 127},
    {Half(56), 64, 48, 33, 0, kFrom},
    {Half(56), 64, 48, 32, 8, 127},
    {Half(57), 64, 48, 19, 0, kTo},
    {Half(57), 64, 48, 20, 0, 245},
    {Half(57), 64, 48, 44, 0, 0},
    {Half(57), 64, 48, 45, 0, kFrom},
    {Half(57), 64, 48, 19, 8, kFrom},
    {Half(57), 64, 48, 20, 8, 0},
    {Half(57), 64, 48, 44, 8, 245},
    {Half(57), 64, 48, 45, 8, kTo},
    // Pixel Line: F = 19, l = 3; row 0 is all odd (NoiseTable[0] = 41).
    {Half(58), 64, 48, 2, 5, kTo},
    {Half(58), 64, 48, 10, 0, kTo},
    {Half(58), 64, 48, 30, 0, kTo},
    {Half(58), 64, 48, 45, 0, 201},
    {Half(58), 64, 48, 50, 0, 134},
    {Half(58), 64, 48, 60, 0, kFrom},
    {Half(58), 64, 48, 3, 1, 255},
    {Half(58), 64, 48, 4, 1, kTo},
    {Half(58), 64, 48, 5, 1, 228},
    // Plasma at a quarter: m = 128.
    {Step{59, 0, 1, 1, 4}, 64, 48, 0, 0, 128},
    {Step{59, 0, 1, 1, 4}, 64, 48, 1, 0, 86},
};

TEST(AlphaTransitions, HandWorkedPixels)
{
    // Each case runs its own transition over the whole picture and looks at one pixel. A refused
    // call ends the test, while a wrong pixel lets the remaining cases go on.
    for (const HandPixel& c : kHandPixels) {
        const ChoiceMap map(c.width, c.height, c.run);
        SCOPED_TRACE(testing::Message() << "id " << c.run.id << " dir " << c.run.direction << " tiles " << c.run.tiles
                                        << " pos " << c.run.pos << "/" << c.run.total << " at (" << c.x << ", " << c.y
                                        << ")");
        ASSERT_EQ(map.Result(), 1);
        EXPECT_EQ(map.At(c.x, c.y), c.expected);
    }
}

// ---------------------------------------------------------------------------
// The sweep: every transition, direction (when it honours one), tile count
// (when it honours one) and position on an odd-sized picture.

struct Tile {
    // Position inside the tile, counted from its top left corner.
    int u;
    int v;
    // Tile size as the whole-number quotient of picture size and tile count. Pixels left over at
    // the right and bottom start another, cut-off tile.
    int tw;
    int th;
    int direction;
};

// The quotient is narrowed to float and widened again, and the callers compare with == on it.
// Another precision would change which pixels lie exactly on a diagonal. For a 12 x 9 tile the
// result is 0.75 exactly; for 37 x 29 it is rounded.
double Slope(const Tile& t)
{
    return static_cast<float>(static_cast<double>(t.th) / t.tw);
}

// The pixels that already show `to` at pos 0, by the members' own rules.
bool ToAtStart(int id, const Tile& t)
{
    // Directions 0 and 2 move along the columns, 1 and 3 along the rows. `along` and L are the
    // position and the tile length on that axis.
    const bool horizontal = t.direction == 0 || t.direction == 2;
    const int along = horizontal ? t.u : t.v;
    const int L = horizontal ? t.tw : t.th;
    // Distances from the tile's centre, with the halves cut off: 37 x 29 has its centre at (18,
    // 14). The 64-bit type carries over into the squares below.
    const std::int64_t cu = t.u - t.tw / 2;
    const std::int64_t cv = t.v - t.th / 2;
    switch (id) {
    case 4: // In: the band edge itself
        return along == 0;
    case 7: { // Out: the middle line(s)
        const int h = static_cast<int>(L / 2.0);
        return h <= along && along <= L - h;
    }
    case 16: return t.direction == 0 && t.u == 0 && t.v == 0;
    case 19: return horizontal && t.u == 0 && t.v == 0;
    case 22: { // on the centre line of the band
        const double k = Slope(t);
        // On a 12 x 9 tile, directions 0 and 2 give (4, 6) and (8, 3), and directions 1 and 3 give
        // (0, 0), (4, 3) and (8, 6).
        return horizontal ? t.v == -k * t.u + t.th : t.v == k * t.u;
    }
    case 25:
    case 40: return t.u == 0 && t.v == 0;
    case 28: {
        const double k = Slope(t);
        // Both diagonals must pass through the pixel, so it is the tile's centre and exists only
        // for even sizes, such as (32, 24) in 64 x 48. Neither sweep tile, 37 x 29 or 12 x 9, has
        // one.
        return t.v == -k * t.u + t.th && t.v == k * t.u;
    }
    case 31: return t.direction == 0 && t.u == 0 && t.v == 0;
    case 34: {
        // The radius is cut to a whole number, so the outermost corner pixels already lie on or
        // beyond it. For 37 x 29, 18 * 18 + 14 * 14 = 520 gives r = 22, and (18, 13) from the
        // centre passes with 493 >= 484, but (18, 12) fails with 468.
        const std::int64_t r = static_cast<int>(
            std::sqrt(static_cast<float>((t.tw / 2) * (t.tw / 2) + (t.th / 2) * (t.th / 2))));
        return cu * cu + cv * cv >= r * r;
    }
    // The centre pixel and its four direct neighbours.
    case 37: return cu * cu + cv * cv <= 1;
    case 46: return (t.direction == 0 || t.direction == 1) && t.v == 0;
    // The stripes are 8 pixels wide and only the even ones begin at this edge. For direction 0
    // that is column 0 in rows 0 to 7, 16 to 23 and so on.
    case 55: return along == 0 && ((horizontal ? t.v : t.u) / 8) % 2 == 0;
    // The remaining members, among them the "Fade" and "Smooth" ones, have to start with nothing
    // but the colours of `from`.
    default: return false;
    }
}

// The pixels that still show `from` at pos = total.
bool FromAtEnd(int id, const Tile& t)
{
    // Only a tile's first pixel (0, 0) can be left over at the end, and only for these ids.
    switch (id) {
    case 16:
    case 17: return t.direction == 2 && t.u == 0 && t.v == 0;
    case 31:
    case 32: {
        const std::int64_t diagonal2 = std::int64_t{t.tw} * t.tw + std::int64_t{t.th} * t.th;
        // Whether the corner is left depends on the radius being cut to a whole number. For 37 x
        // 29 the square is 2210 and r = 47, so 2209 < 2210 leaves the pixel. For 12 x 9 it is 225
        // and r = 15 exactly, so nothing is left.
        const std::int64_t r = static_cast<int>(std::sqrt(static_cast<float>(diagonal2)));
        return t.direction == 2 && t.u == 0 && t.v == 0 && r * r < diagonal2;
    }
    case 43:
    case 44: return t.u == 0 && t.v == 0;
    default: return false;
    }
}

// Members whose tiles repeat the same picture (the others use their own
// bands, the picture's columns or no tiles at all).
bool RepeatsPerTile(int id)
{
    // Ids 1 and 2 are the ones with their own bands, and 49 to 51 follow the picture's columns.
    // Ids 0 and 52 to 54 drop out through their tile flag.
    return TransitionTable()[id].tile && id != 1 && id != 2 && (id < 49 || id > 51);
}

// Padding and row order for each of the three frames, so that no stride can stand in for another.
struct Layout {
    const char* name;
    int fromPadding;
    bool fromBottomUp;
    int toPadding;
    bool toBottomUp;
    int outPadding;
    bool outBottomUp;
};

// At 37 pixels a row the strides of from, to and out are 160, -152 and 156 in the first layout,
// and 148, 168 and -152 in the second. A member that steps one frame with another's stride picks
// wrong pixels.
const Layout kLayouts[] = {
    {"padded rows, bottom-up source", 12, false, 4, true, 8, false},
    {"bottom-up output", 0, false, 20, false, 4, true},
};

// The colour depends on the position, so a pixel fetched from the wrong place nearly always shows.
// Alpha 0x80 differs from ToPattern's 0x40 and from the 255 of a blend. The product is unsigned
// and wraps by definition.
Pixel FromPattern(int x, int y)
{
    return 0x80000000u | static_cast<Pixel>((x * 7 + y * 131) * 2654435761u >> 8 & 0xFFFFFF);
}
// Other factors than in FromPattern keep the two pictures apart, and the added 17 gives (0, 0) a
// colour where FromPattern has black.
Pixel ToPattern(int x, int y)
{
    return 0x40000000u | static_cast<Pixel>((x * 113 + y * 5 + 17) * 2246822519u >> 8 & 0xFFFFFF);
}

TEST(AlphaTransitions, SweepOfEveryMember)
{
    // Neither side divides by 3: tiles of 12 x 9 leave one column and two rows over, so the sweep
    // also covers cut-off tiles.
    constexpr int kWidth = 37;
    constexpr int kHeight = 29;
    // Divides by 2 and 3, so the positions are exactly 0, 4, 6 and 12.
    constexpr unsigned kTotal = 12;
    for (int id = 0; id < mistveil::kTransitionCount; ++id) {
        const TransitionInfo& info = TransitionTable()[id];
        const std::vector<int> directions = info.rotate ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0};
        const std::vector<int> tileCounts = info.tile ? std::vector<int>{1, 3} : std::vector<int>{1};
        for (int direction : directions) {
            for (int tiles : tileCounts) {
                for (unsigned pos : {0u, kTotal / 3, kTotal / 2, kTotal}) {
                    const Step run{id, direction, tiles, pos, kTotal};
                    SCOPED_TRACE(testing::Message()
                                 << "id " << id << " dir " << direction << " tiles " << tiles << " pos " << pos);
                    const ChoiceMap map(kWidth, kHeight, run);
                    ASSERT_EQ(map.Result(), 1);
                    const int tw = kWidth / tiles;
                    const int th = kHeight / tiles;
                    for (int y = 0; y < kHeight; ++y) {
                        for (int x = 0; x < kWidth; ++x) {
                            const int choice = map.At(x, y);
                            // Also proves that the pixel was written, since an untouched one
                            // decodes to -2.
                            ASSERT_NE(choice, -2) << "(" << x << ", " << y << ")";
                            const Tile tile{x % tw, y % th, tw, th, direction};
                            const std::string where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                            if (pos == 0) {
                                // Compares colours and not exact choices, because a blend of
                                // weight 0 counts as `from` here.
                                ASSERT_EQ(ShowsToColours(choice), ToAtStart(id, tile)) << where;
                                // Needed beside the check above: a weight such as 40 shows neither
                                // picture's colours and would pass as "not `to`".
                                ASSERT_TRUE(ShowsFromColours(choice) || ToAtStart(id, tile)) << where;
                            }
                            if (pos == kTotal) {
                                // The same two checks with the pictures exchanged, for the
                                // finished transition.
                                ASSERT_EQ(ShowsFromColours(choice), FromAtEnd(id, tile)) << where;
                                ASSERT_TRUE(ShowsToColours(choice) || FromAtEnd(id, tile)) << where;
                            }
                            if (tiles > 1 && RepeatsPerTile(id)) {
                                // Compares with the same place in the first tile, cut-off tiles
                                // included.
                                ASSERT_EQ(choice, map.At(x % tw, y % th)) << where;
                            }
                        }
                    }
                    // The same run over patterned pictures with their own
                    // strides picks each pixel at its own place in each frame.
                    for (const Layout& layout : kLayouts) {
                        SCOPED_TRACE(layout.name);
                        Picture from(kWidth, kHeight, layout.fromPadding, layout.fromBottomUp);
                        Picture to(kWidth, kHeight, layout.toPadding, layout.toBottomUp);
                        Picture out(kWidth, kHeight, layout.outPadding, layout.outBottomUp);
                        // The patterns replace the solid colours, while id, direction, tiles and
                        // position stay those of the map above.
                        from.Fill(FromPattern);
                        to.Fill(ToPattern);
                        TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
                        const TransitionParam param{id, direction, tiles};
                        // "Fade" copies whole frames only between equal strides.
                        const bool refused = id == 0 && (pos == 0 || pos == kTotal);
                        // Even the refusal is checked: with these unequal strides "Fade" has to
                        // answer 0 at both ends and 1 in between.
                        ASSERT_EQ(info.function(&set, &param, pos, kTotal), refused ? 0 : 1);
                        // A refused call leaves no picture to compare.
                        if (refused) continue;
                        for (int y = 0; y < kHeight; ++y) {
                            for (int x = 0; x < kWidth; ++x) {
                                // The map says which kind of pixel belongs here, and Expected
                                // builds it from the two patterns at the same coordinates. A
                                // member whose choice depended on colours or strides would fail.
                                ASSERT_EQ(out.At(x, y), Expected(map.At(x, y), FromPattern(x, y), ToPattern(x, y)))
                                    << "(" << x << ", " << y << ")";
                            }
                        }
                        // Rows may be written only up to the visible width, also when the stride
                        // is larger or negative.
                        EXPECT_TRUE(out.PaddingIntact());
                    }
                }
            }
        }
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Whole pictures the members' descriptions give exactly.

struct WholePicture {
    // Shown with a failure, so it names the rule that the picture follows.
    const char* what;
    Step run;
    int width;
    int height;
    // Called for each pixel with picture coordinates; answers a choice like those of ChoiceMap.
    std::function<int(int x, int y)> expected;
};

// The limits come from simple sums. "Rect Out" at half time spans 720 / 4 = 180 to 540 and 576 / 4
// = 144 to 432. A 40 x 30 tile has a diagonal of 50, so the circle has radius 25 at half time. 720
// x 576 has 45 * 36 = 1620 blocks, so pos 1 of 1620 turns over one; block 41 starts at column 41 *
// 16 = 656. Width 700 rounds up to 44 blocks a row and 40 rows to 3, hence the total of 44 * 3.
const WholePicture kWholePictures[] = {
    {"Rect Out at half time, 720 x 576", Half(13), 720, 576,
     [](int x, int y) { return 180 <= x && x < 540 && 144 <= y && y < 432 ? kTo : kFrom; }},
    {"Circle at the end, 720 x 576, direction 1", Step{31, 1, 1, 12, 12}, 720, 576, [](int, int) { return kTo; }},
    {"Circle at the end, 720 x 576, direction 2 (the far corner lies at R)", Step{31, 2, 1, 12, 12}, 720, 576,
     [](int x, int y) { return x == 0 && y == 0 ? kFrom : kTo; }},
    {"Down, tiles 3, direction 1: 9 bands of 64 rows", Half(1, 1, 3), 8, 576,
     [](int, int y) { return y % 64 < 32 ? kTo : kFrom; }},
    {"Down, tiles 2, direction 1: 2 bands of 288 rows", Half(1, 1, 2), 8, 576,
     [](int, int y) { return y % 288 < 144 ? kTo : kFrom; }},
    {"Down, tiles 2, direction 2: from in the left half of each band", Half(1, 2, 2), 64, 8,
     [](int x, int) { return x % 32 < 16 ? kFrom : kTo; }},
    {"Diagonal with direction 7 splits along v = u", Half(16, 7), 40, 30,
     [](int x, int y) { return y <= x ? kTo : kFrom; }},
    {"Pixel, 720 x 576: block 41 turns over first", Step{52, 0, 1, 1, 1620}, 720, 576,
     [](int x, int y) { return 656 <= x && x < 672 && y < 16 ? kTo : kFrom; }},
    {"Pixel, width 700: 44 blocks a row, block 41 first", Step{52, 0, 1, 1, 44 * 3}, 700, 40,
     [](int x, int y) { return 656 <= x && x < 672 && y < 16 ? kTo : kFrom; }},
    {"Plasma at pos 0: colours of from, alpha 255", Step{59, 1, 2, 0, 10}, 40, 30, [](int, int) { return 0; }},
    {"Plasma at the end: colours of to, alpha 255", Step{59, 0, 1, 10, 10}, 40, 30, [](int, int) { return 255; }},
    {"Fade Pixel at pos 0 copies from", Step{53, 0, 1, 0, 10}, 40, 30, [](int, int) { return kFrom; }},
    {"Smooth Rotate at pos 0: top row blended with all weight on from", Step{48, 1, 1, 0, 10}, 40, 30,
     [](int, int y) { return y == 0 ? 0 : kFrom; }},
    {"A tile count of 0 is one tile", Step{31, 0, 0, 1, 2}, 40, 30,
     [](int x, int y) { return x * x + y * y > 25 * 25 ? kFrom : kTo; }},
    {"A negative tile count is one tile", Step{31, 0, -4, 1, 2}, 40, 30,
     [](int x, int y) { return x * x + y * y > 25 * 25 ? kFrom : kTo; }},
    {"More tiles than pixels: tiles of one pixel", Step{13, 0, 50, 1, 2}, 40, 30, [](int, int) { return kFrom; }},
};

TEST(AlphaTransitions, WholePicturesOfTheDescriptions)
{
    for (const WholePicture& c : kWholePictures) {
        SCOPED_TRACE(c.what);
        const ChoiceMap map(c.width, c.height, c.run);
        ASSERT_EQ(map.Result(), 1);
        // Counts each mismatch but describes only the first three, since a wrong rule on 720 x 576
        // could otherwise print hundreds of thousands of lines. The check after the loops reports
        // the full count.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (map.At(x, y) != c.expected(x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "(" << x << ", " << y << ") shows " << map.At(x, y) << ", expected "
                                  << c.expected(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

// The blocks of one position of the "Pixel" members, by block number.
std::set<int> TurnedBlocks(int width, int height, unsigned pos, unsigned total)
{
    // Id 52 copies whole pixels without blending, so comparing with kTo is enough to find the
    // turned blocks.
    const ChoiceMap map(width, height, Step{52, 0, 1, pos, total});
    std::set<int> blocks;
    // Rounded up, because a partial block at the right edge has its own number. Blocks are counted
    // row by row.
    const int across = (width + 15) / 16;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (map.At(x, y) == kTo) blocks.insert((y / 16) * across + x / 16);
    return blocks;
}

TEST(AlphaTransitions, PixelBlocksAccumulateOnAnySize)
{
    // 720 x 576 has 1620 blocks, 810 at half time; 1920 x 1080 has 8160,
    // more than the noise table's 2048 entries.
    struct Size {
        int width;
        int height;
        size_t blocks;
    };
    for (const Size& s : {Size{720, 576, 1620}, Size{1920, 1080, 8160}}) {
        SCOPED_TRACE(s.width);
        // 1620 and 8160 both divide by 3 and by 2, so the expected counts are exact: 540 and 810,
        // 2720 and 4080.
        const std::set<int> third = TurnedBlocks(s.width, s.height, 1, 3);
        const std::set<int> half = TurnedBlocks(s.width, s.height, 1, 2);
        const std::set<int> all = TurnedBlocks(s.width, s.height, 2, 2);
        EXPECT_EQ(third.size(), s.blocks / 3);
        EXPECT_EQ(half.size(), s.blocks / 2);
        EXPECT_EQ(all.size(), s.blocks);
        // A block that has turned over must stay so as the position grows. std::includes needs
        // sorted ranges, which std::set provides.
        EXPECT_TRUE(std::includes(half.begin(), half.end(), third.begin(), third.end()));
    }
}

TEST(AlphaTransitions, FadeCopiesItsEndsExactlyAndMixesBetween)
{
    // In spite of its name, `narrow` has the longer rows: 9 * 4 + 4 = 40 bytes against 36 in the
    // others.
    Picture from(9, 7, 0, false), to(9, 7, 0, false), out(9, 7, 0, false), narrow(9, 7, 4, false);
    // The factors keep each channel within 255 for 9 x 7 pixels, x * 20 reaching 160 and y * 30
    // reaching 180, so nothing spills into a neighbouring channel.
    from.Fill([](int x, int y) { return 0x11000000u | (x * 20u) << 16 | y * 30u; });
    to.Fill([](int x, int y) { return 0x7F000000u | (y * 25u) << 8 | (255 - x * 20u); });
    const TransitionParam param{0, 0, 1};
    TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
    const TransitionFunc fade = TransitionTable()[0].function;

    // At the ends the pixels must match with their alpha, 0x11 or 0x7F here. A blend with full
    // weight would set alpha 255 and fail.
    ASSERT_EQ(fade(&set, &param, 0, 40), 1);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(out.At(x, y), from.At(x, y));
    ASSERT_EQ(fade(&set, &param, 40, 40), 1);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(out.At(x, y), to.At(x, y));
    ASSERT_EQ(fade(&set, &param, 20, 40), 1);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            const Pixel o = out.At(x, y);
            EXPECT_EQ(o >> 24, 255u);
            for (int shift = 0; shift <= 16; shift += 8) {
                const int mean = ((from.At(x, y) >> shift & 255) + (to.At(x, y) >> shift & 255)) / 2;
                // One step of tolerance covers the rounding of the half weight. Blue at (0, 0)
                // mixes 0 and 255: the mean is cut to 127, while weight 128 gives 128.
                EXPECT_NEAR(static_cast<int>(o >> shift & 255), mean, 1);
            }
        }
    }

    // An output of another stride: refused, nothing written.
    narrow.Fill([](int, int) { return 0x12345678u; });
    // Position 0 is one of the two ends at which whole frames are copied, and those need equal
    // strides.
    TransitionFrameSet other{from.Frame(), to.Frame(), narrow.Frame()};
    EXPECT_EQ(fade(&other, &param, 0, 40), 0);
    EXPECT_EQ(narrow.At(4, 4), 0x12345678u);
}

TEST(AlphaTransitions, RefuseCallsOutsideTheContractWithoutWriting)
{
    Picture from(16, 8, 0, false), to(16, 8, 0, false), out(16, 8, 0, false), small(15, 8, 0, false);
    // A known colour in the output makes a write before the refusal visible.
    out.Fill([](int, int) { return 0xDEADBEEFu; });
    const TransitionParam param{3, 1, 1};
    const TransitionFunc smoothDown = TransitionTable()[3].function;
    TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
    // A total of 0 has to be refused, and so does a position beyond the total, 5 of 4.
    EXPECT_EQ(smoothDown(&set, &param, 0, 0), 0);
    EXPECT_EQ(smoothDown(&set, &param, 5, 4), 0);
    // `from` is 15 pixels wide and the other two are 16, so the sizes disagree.
    TransitionFrameSet mismatched{small.Frame(), to.Frame(), out.Frame()};
    EXPECT_EQ(smoothDown(&mismatched, &param, 1, 2), 0);
    TransitionFrameSet shortRows{from.Frame(), to.Frame(), out.Frame()};
    // 60 bytes cannot hold a row of 16 pixels, which needs 64.
    shortRows.to.stride = 16 * 4 - 4;
    EXPECT_EQ(smoothDown(&shortRows, &param, 1, 2), 0);
    // The first and the last pixel stand for the whole output after all four refusals.
    EXPECT_EQ(out.At(0, 0), 0xDEADBEEFu);
    EXPECT_EQ(out.At(15, 7), 0xDEADBEEFu);
}

TEST(AlphaTransitions, NoiseMembersHandleLongEdgesAndFlatTiles)
{
    // Edges of 2048 or more columns or rows, tiles under 5 rows (no jitter)
    // and a direction code outside 0 to 3.
    const Step runs[] = {{49, 1, 1, 1, 3}, {50, 3, 1, 2, 3}, {51, 1, 1, 1, 2}, {58, 7, 1, 1, 2}};
    for (const Step& run : runs) {
        // 2100 passes 2048 once along each axis. 4096 is exactly twice 2048, and its 3 rows also
        // make a tile too flat for jitter.
        for (const auto& [width, height] : {std::pair{2100, 6}, std::pair{6, 2100}, std::pair{4096, 3}}) {
            // Adding direction 0 runs each member along the other axis too, so a long edge is met
            // both along and across the movement.
            for (int direction : {run.direction, 0}) {
                Step r = run;
                r.direction = direction;
                SCOPED_TRACE(testing::Message()
                             << "id " << r.id << " dir " << direction << " " << width << "x" << height);
                // No picture is worked out for these sizes. The test asks only that the call is
                // accepted and that each pixel is written as a copy or a proper blend.
                const ChoiceMap map(width, height, r);
                ASSERT_EQ(map.Result(), 1);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) ASSERT_NE(map.At(x, y), -2);
            }
        }
    }
}

} // namespace
