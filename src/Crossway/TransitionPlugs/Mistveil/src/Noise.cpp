// Edges broken up by the module's tables: the ragged wipe "Stream", the
// random blocks "Pixel", the dissolving wipe "Pixel Line" and the wavy
// cross-fade "Plasma".
#include "AlphaRender.h"

#include <array>
#include <vector>

namespace mistveil {
namespace {

bool Horizontal(int direction)
{
    return direction == 0 || direction == 2;
}

int NoiseAt(std::int64_t index)
{
    return Tables().noise[static_cast<size_t>(index % kNoiseTableSize)];
}

// The ragged edge of the "Stream" members: one offset per picture column
// (vertical movement) or row (horizontal movement), smoothed once when made
// and once more when read.
class EdgeOffsets {
public:
    EdgeOffsets(const Call& c, int jitter)
    {
        const int count = Horizontal(c.direction) ? c.H : c.W;
        // One slot past the last offset stays 0 for the smoothing on read.
        m_offsets.assign(static_cast<size_t>(count) + 1, 0);
        if (jitter > 0) {
            for (int i = 0; i < count; ++i) m_offsets[i] = NoiseAt(i) % jitter - jitter / 2;
        }
        for (int i = 1; i < count - 1; ++i)
            m_offsets[i] = (m_offsets[i - 1] + 2 * m_offsets[i] + m_offsets[i + 1]) >> 2;
    }

    int At(int i) const
    {
        if (i < 2) return m_offsets[i];
        return (m_offsets[i - 1] + 2 * m_offsets[i] + m_offsets[i + 1]) >> 2;
    }

private:
    std::vector<int> m_offsets;
};

int StreamJitter(const Call& c)
{
    return Trunc(c.th * kBandFactor / 2);
}

// The boundary of the "Stream" members; extra is the soft band width of
// "Smooth Stream" (0 for the others).
int StreamBoundary(const Call& c, int J, int extra)
{
    const int L = Horizontal(c.direction) ? c.tw : c.th;
    const double fraction = (c.direction == 0 || c.direction == 1) ? c.p : c.q;
    return Trunc((L + J + extra) * fraction - J / 2 - extra);
}

// "Stream" and "Fade Stream": `shown` where the plain member shows `to`.
void RenderStream(const Call& c, int shown)
{
    const int J = StreamJitter(c);
    const EdgeOffsets offsets(c, J);
    const int d = StreamBoundary(c, J, 0);
    const int half = J / 2;
    if (Horizontal(c.direction)) {
        const bool enters = c.direction == 0;
        RenderPixels(c, c.tw, c.th, [&](int u, int, int, int y) {
            const bool before = u < d + offsets.At(y);
            return before == enters ? shown : kShowFrom;
        });
        return;
    }
    const bool down = c.direction == 1;
    Render(
        c, c.tw, c.th,
        [&](int v, int) {
            if (d - half < v && v < d + half) return kPerPixel;
            // With a band of no rows the boundary row goes to the side the
            // pixel rule gives it (t = d is not before d + 0).
            const bool below = v >= d + half;
            return below != down ? shown : kShowFrom;
        },
        [&](int, int v, int x, int) {
            const bool before = v < d + offsets.At(x);
            return before == down ? shown : kShowFrom;
        });
}

// The 16 x 16 blocks of the "Pixel" members that are turned over at this
// position, in turning order. The order depends only on the picture size,
// so the blocks of one position are also turned over at every later one.
class BlockOrder {
public:
    BlockOrder(int width, int height) : m_across((width + 15) / 16), m_count(m_across * ((height + 15) / 16)) {}

    int Count() const { return m_count; }

    // Calls visit(block) for the first `turned` blocks of the order: step k
    // takes place (NoiseTable[k] mod (N - k)) of the blocks not yet taken,
    // in ascending order.
    template <class Visit>
    void ForTurned(int turned, Visit visit) const
    {
        // A Fenwick tree over the blocks still in the list finds the block
        // at a place in O(log N).
        std::vector<int> tree(static_cast<size_t>(m_count) + 1, 0);
        for (int i = 1; i <= m_count; ++i) {
            tree[i] += 1;
            const int parent = i + (i & -i);
            if (parent <= m_count) tree[parent] += tree[i];
        }
        int top = 1;
        while (top * 2 <= m_count) top *= 2;
        for (int k = 0; k < turned; ++k) {
            int place = NoiseAt(k) % (m_count - k);
            int index = 0;
            for (int stepSize = top; stepSize > 0; stepSize /= 2) {
                const int next = index + stepSize;
                if (next <= m_count && tree[next] <= place) {
                    index = next;
                    place -= tree[next];
                }
            }
            // index is the count of slots before the block; the block is index.
            for (int i = index + 1; i <= m_count; i += i & -i) tree[i] -= 1;
            visit(index);
        }
    }

    int Across() const { return m_across; }

private:
    int m_across;
    int m_count;
};

// Writes `choice` over the turned-over blocks of this position.
void TurnBlocks(const Call& c, int choice)
{
    const BlockOrder order(c.W, c.H);
    const int turned = Trunc(c.Scaled(order.Count()));
    order.ForTurned(turned, [&](int block) {
        const int left = (block % order.Across()) * 16;
        const int top = (block / order.Across()) * 16;
        const int right = std::min(left + 16, c.W);
        const int bottom = std::min(top + 16, c.H);
        for (int y = top; y < bottom; ++y)
            WriteRun(choice, PixelRow(c.from, y) + left, PixelRow(c.to, y) + left, OutRow(c.out, y) + left,
                     right - left);
    });
}

void CopyFromRows(const Call& c)
{
    Render(
        c, c.W, c.H, [](int, int) { return kShowFrom; }, [](int, int, int, int) { return kShowFrom; });
}

} // namespace

int Stream(const Call& c)
{
    RenderStream(c, kShowTo);
    return 1;
}

int FadeStream(const Call& c)
{
    RenderStream(c, ToWeight(c.PosWeight()));
    return 1;
}

int SmoothStream(const Call& c)
{
    const int J = StreamJitter(c);
    const int B = J;
    const bool forward = c.direction == 0 || c.direction == 1;
    const bool horizontal = Horizontal(c.direction);
    // Where each column's (or row's) soft band starts, worked out once a
    // frame instead of once a pixel.
    const EdgeOffsets offsets(c, J);
    const int e = StreamBoundary(c, J, B);
    std::vector<int> bandStart(static_cast<size_t>(horizontal ? c.H : c.W));
    for (size_t i = 0; i < bandStart.size(); ++i) bandStart[i] = e + offsets.At(static_cast<int>(i));
    // Writes the choices of count pixels at distances t(i) along the
    // movement from band starts start(i), in a vectorised loop.
    const auto fill = [&](Choice* choices, int count, auto t, auto start) {
        RunVectorised([&]() __attribute__((always_inline)) {
            // Locals, which the loop's stores cannot alias.
            Choice* const out = choices;
            const int band = B;
            const int before = forward ? kShowTo : kShowFrom;
            const int after = forward ? kShowFrom : kShowTo;
            // 255 - w forward, w backward.
            const int offset = forward ? 255 : 0;
            const int sign = forward ? -1 : 1;
            for (int i = 0; i < count; ++i) {
                const int d = t(i) - start(i);
                const int w = offset + sign * BandWeight(d, band);
                const int beyond = d <= band ? w : after;
                out[i] = static_cast<Choice>(d < 0 ? before : beyond);
            }
        });
    };
    const int tw = c.tw;
    const int width = c.W;
    if (horizontal) {
        // One band start for the row: the tile row's columns decide.
        RenderRows(c, c.th, [&](int, int y, Choice* choices) {
            const int start = bandStart[static_cast<size_t>(y)];
            fill(choices, tw, [](int u) { return u; }, [start](int) { return start; });
            for (int x = tw; x < width; ++x) choices[x] = choices[x - tw];
        });
    } else {
        const int* const starts = bandStart.data();
        RenderRows(c, c.th, [&](int v, int, Choice* choices) {
            fill(choices, width, [v](int) { return v; }, [starts](int x) { return starts[x]; });
        });
    }
    return 1;
}

int PixelBlocks(const Call& c)
{
    CopyFromRows(c);
    TurnBlocks(c, kShowTo);
    return 1;
}

int FadePixel(const Call& c)
{
    CopyFromRows(c);
    TurnBlocks(c, ToWeight(c.PosWeight()));
    return 1;
}

int SmoothPixel(const Call& c)
{
    const int B = Trunc(c.H * kBandFactor);
    const int e = Trunc(c.Scaled(c.H + B) - B);
    Render(
        c, c.W, c.H,
        [&](int, int y) {
            if (y <= e) return kShowTo;
            if (y >= e + B) return kShowFrom;
            return FromWeight(BandScaled(y - e, B));
        },
        [](int, int, int, int) { return kShowFrom; });
    TurnBlocks(c, kShowTo);
    return 1;
}

namespace {

// The choices of "Pixel Line" at distance t along its direction: for the
// pixels whose noise bit is set and for the others.
struct PixelLinePair {
    int odd;
    int even;
};

PixelLinePair PixelLineAt(int t, int direction, int l, int F, const BandScale& scale)
{
    if (direction <= 1) {
        if (t < l) return {kShowTo, kShowTo};
        if (t < l + F) return {kShowTo, ToWeight(scale(l + F - t))};
        if (t < l + 2 * F) return {kShowTo, kShowFrom};
        if (t < l + 3 * F) return {ToWeight(scale(l + 3 * F - t)), kShowFrom};
        return {kShowFrom, kShowFrom};
    }
    if (t > l + 3 * F) return {kShowTo, kShowTo};
    if (t > l + 2 * F) return {kShowTo, ToWeight(scale(t - l - 2 * F))};
    if (t > l + F) return {kShowTo, kShowFrom};
    if (t > l) return {ToWeight(scale(t - l)), kShowFrom};
    return {kShowFrom, kShowFrom};
}

} // namespace

int PixelLine(const Call& c)
{
    const int F = Trunc(c.th * kBandFactor);
    const int direction = (c.direction >= 0 && c.direction <= 3) ? c.direction : 3;
    const bool horizontal = Horizontal(direction);
    const int L = horizontal ? c.tw : c.th;
    const int l = direction <= 1 ? Trunc(c.Scaled(L + 3 * F) - 3 * F) : Trunc((L + 3 * F) * c.q - 3 * F);
    // A pixel's pair depends on its tile column or row alone: worked out
    // once per frame for each.
    const BandScale scale(F);
    std::vector<PixelLinePair> pairs(static_cast<size_t>(L));
    for (int t = 0; t < L; ++t) pairs[t] = PixelLineAt(t, direction, l, F, scale);
    // Each noise entry's low bit, which picks the pair's member.
    std::array<std::uint8_t, kNoiseTableSize> odd;
    for (int i = 0; i < kNoiseTableSize; ++i) odd[i] = static_cast<std::uint8_t>(Tables().noise[i] & 1);
    const int tw = c.tw;
    RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
        RunVectorised([&]() __attribute__((always_inline)) {
            // Locals, which the loop's stores cannot alias.
            Choice* const out = choices;
            const std::uint8_t* const bits = odd.data();
            const PixelLinePair* const byColumn = pairs.data();
            const PixelLinePair row = pairs[horizontal ? 0 : v];
            const int columns = tw;
            const int tileRow = v;
            const bool alongColumns = horizontal;
            for (int u = 0; u < columns; ++u) {
                const PixelLinePair pair = alongColumns ? byColumn[u] : row;
                out[u] = static_cast<Choice>(bits[(u * tileRow) & (kNoiseTableSize - 1)] != 0 ? pair.odd : pair.even);
            }
        });
    });
    return 1;
}

int Plasma(const Call& c)
{
    const AlphaTables& tables = Tables();
    const int m = Trunc(c.Scaled(512));
    const bool horizontal = Horizontal(c.direction);
    // The weight of each ramp index, worked out once per frame.
    std::array<Choice, 256> weights;
    for (int x = 0; x < 256; ++x) weights[x] = static_cast<Choice>(ClampWeight(m - tables.ramp[x]));
    const int tw = c.tw;
    const int period = std::min(tw, 256);
    RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
        // A pixel's pattern value depends on its row and on u mod 256 only:
        // the row's first 256 columns are worked out and then repeated.
        const int row = v & 255;
        if (horizontal) {
            const int shift = tables.sine[row];
            const int lift = tables.cosine[row];
            for (int k = 0; k < period; ++k) choices[k] = weights[(tables.sine[(k + shift) & 255] + lift) & 255];
        } else {
            for (int k = 0; k < period; ++k)
                choices[k] = weights[(tables.sine[(row + tables.cosine[k]) & 255] + tables.sine[k]) & 255];
        }
        for (int u = period; u < tw; ++u) choices[u] = choices[u - period];
    });
    return 1;
}

} // namespace mistveil
