// Octree colour quantizer and Stucki error diffusion.
#include "LxControls/Quantizer.h"

#include <algorithm>

#include <cstring>

#include "LxControls/GdiPlusObjects.h"
#include "vcl/System.h"

namespace lx {

namespace {

// Takes one bit of each channel, from the highest at level 0 to the lowest at level 7, and joins
// them as red 4, green 2, blue 1. For 200, 100, 50 the top bits are 1, 0, 0, giving child 4; the
// next bits 1, 1, 0 give child 6.
int ChildIndex(BYTE r, BYTE g, BYTE b, int level)
{
    int shift = 7 - level;
    return ((r >> shift) & 1) * 4 + ((g >> shift) & 1) * 2 + ((b >> shift) & 1);
}

BYTE RedOf(DWORD argb)
{
    return static_cast<BYTE>(argb >> 16);
}
BYTE GreenOf(DWORD argb)
{
    return static_cast<BYTE>(argb >> 8);
}
BYTE BlueOf(DWORD argb)
{
    return static_cast<BYTE>(argb);
}
DWORD Opaque(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<DWORD>(r) << 16) | (g << 8) | b;
}

} // namespace

// A node is either a leaf, which holds the sums of its pixels, or an inner node, which only leads
// to children until MergeDeepest turns it into a leaf. The sums are 64-bit so that large pictures
// do not overflow them.
struct OctreeNode {
    bool leaf = false;
    int count = 0;
    long long red = 0, green = 0, blue = 0;
    std::unique_ptr<OctreeNode> children[8];
    OctreeNode* nextReducible = nullptr;
    BYTE paletteIndex = 0;

    void Accumulate(DWORD pixel)
    {
        ++count;
        red += RedOf(pixel);
        green += GreenOf(pixel);
        blue += BlueOf(pixel);
    }
    DWORD Colour() const
    {
        // The colour is the mean of the pixels counted here, rounded down: reds 10 and 13 give 11.
        // A node without pixels yields opaque black, which also avoids a division by zero.
        return count == 0 ? 0xFF000000u
                          : Opaque(static_cast<int>(red / count), static_cast<int>(green / count),
                                   static_cast<int>(blue / count));
    }
};

class TOctree {
public:
    explicit TOctree(int maxBits) : m_maxBits(maxBits) { m_root = NewNode(0); }

    void AddPixel(DWORD pixel)
    {
        // A run of equal pixels skips the descent. The leaf pointer is tested too, since it is
        // null before the first pixel and after a merge.
        if (pixel == m_previousPixel && m_previousLeaf) {
            m_previousLeaf->Accumulate(pixel);
            return;
        }
        m_previousPixel = pixel;
        OctreeNode* node = m_root.get();
        for (int level = 0; !node->leaf; ++level) {
            auto& child = node->children[ChildIndex(RedOf(pixel), GreenOf(pixel), BlueOf(pixel), level)];
            // Nodes are made only along paths that some pixel takes, so an inner node below the
            // root has at least one child.
            if (!child) child = NewNode(level + 1);
            node = child.get();
        }
        node->Accumulate(pixel);
        m_previousLeaf = node;
    }

    // Merges leaves until at most count remain, then numbers them. A count of 0 still leaves one
    // leaf if pixels were added, because the root is the last node that can merge. It must run
    // before IndexOf, which returns the numbers set here.
    std::vector<DWORD> MakePalette(int count)
    {
        while (m_leafCount > count && MergeDeepest()) {}
        std::vector<DWORD> colours;
        Collect(*m_root, colours);
        return colours;
    }

    // Follows the bits of the colour down to a leaf and returns that leaf's mean colour and
    // palette index.
    BYTE IndexOf(BYTE r, BYTE g, BYTE b, DWORD& colour) const
    {
        const OctreeNode* node = m_root.get();
        for (int level = 0; !node->leaf; ++level) {
            const OctreeNode* next = node->children[ChildIndex(r, g, b, level)].get();
            // Dithering produces colours that were never counted, so the wanted child may not
            // exist. The highest-numbered existing child is taken instead; this is a quick
            // substitute, not a search for the nearest colour.
            for (int i = 7; !next && i >= 0; --i) next = node->children[i].get();
            // Only the root of a tree without pixels gets here; the answer is then black with
            // index 0.
            if (!next) {
                colour = node->Colour();
                return node->paletteIndex;
            }
            node = next;
        }
        colour = node->Colour();
        return node->paletteIndex;
    }

private:
    // Nodes at the depth limit are leaves and count towards the palette size. The others are
    // pushed on the front of the list for their level, from which MergeDeepest takes them.
    std::unique_ptr<OctreeNode> NewNode(int level)
    {
        auto node = std::make_unique<OctreeNode>();
        if (level == m_maxBits) {
            node->leaf = true;
            ++m_leafCount;
        } else {
            node->nextReducible = m_reducible[level];
            m_reducible[level] = node.get();
        }
        return node;
    }

    // Merges the head of the deepest non-empty reducible list into one leaf.
    bool MergeDeepest()
    {
        // Starting at the deepest level ensures that the children of the chosen node are all
        // leaves, so their sums are complete.
        int level = m_maxBits - 1;
        while (level >= 0 && !m_reducible[level]) --level;
        if (level < 0) return false;
        OctreeNode* node = m_reducible[level];
        // Taken off its list, because a merged node is a leaf and must not be merged a second
        // time.
        m_reducible[level] = node->nextReducible;
        node->red = node->green = node->blue = 0;
        int children = 0;
        for (auto& child : node->children)
            if (child) {
                node->red += child->red;
                node->green += child->green;
                node->blue += child->blue;
                node->count += child->count;
                child.reset();
                ++children;
            }
        node->leaf = true;
        // The children go and the node itself becomes a leaf: merging 8 children turns 260 leaves
        // into 253. Merging a single child changes nothing in the count, but the list gets
        // shorter, so the loop in MakePalette still ends.
        m_leafCount -= children - 1;
        // The remembered leaf may be one of the children just freed.
        m_previousLeaf = nullptr;
        return true;
    }

    // Visits the leaves in child order; the index a leaf gets is its position in the palette.
    void Collect(OctreeNode& node, std::vector<DWORD>& colours)
    {
        if (node.leaf) {
            node.paletteIndex = static_cast<BYTE>(colours.size());
            colours.push_back(node.Colour());
            return;
        }
        for (auto& child : node.children)
            if (child) Collect(*child, colours);
    }

    int m_maxBits;
    int m_leafCount = 0;
    DWORD m_previousPixel = 0;
    OctreeNode* m_previousLeaf = nullptr;
    // Heads of the linked lists of inner nodes, one per level. Eight are enough because inner
    // nodes lie at levels 0 to 7 at most. The pointers do not own: each node belongs to its
    // parent, and the root to the tree.
    OctreeNode* m_reducible[8] = {};
    std::unique_ptr<OctreeNode> m_root;
};

// ---- dither engines ----

BYTE TDitherEngine::DitherPixel(BYTE& red, BYTE& green, BYTE& blue)
{
    // Match overwrites the three channels with the palette colour, which is how the caller learns
    // the error made.
    const BYTE index = m_lookup->Match(red, green, blue);
    m_column += m_direction;
    return index;
}

void TDitherEngine::NewRow()
{
    // Rows run alternately left to right and right to left, so error does not drift to one side of
    // the picture.
    m_direction = -m_direction;
    m_column = m_direction > 0 ? 0 : m_width - 1;
}

T5by3Ditherer::T5by3Ditherer(TColorLookup* lookup, int width) : TDitherEngine(lookup, width)
{
    // Two spare cells at each end let errors spread two columns past the edge without a bounds
    // check. Column 0 is therefore cell 2.
    for (auto& channel : m_rows)
        for (auto& row : channel) row.assign(static_cast<size_t>(width) + 4, 0);
}

BYTE T5by3Ditherer::DitherPixel(BYTE& red, BYTE& green, BYTE& blue)
{
    BYTE* value[3] = {&red, &green, &blue};
    int v[3];
    for (int c = 0; c < 3; ++c) {
        const int error = m_rows[c][kCurrent][static_cast<size_t>(m_position)];
        // Errors are stored multiplied by their weights and divided only here, so small shares add
        // up instead of being rounded away. A stored 100 with divisor 42 gives (100 + 21) / 42 =
        // 2.
        v[c] = std::clamp(*value[c] + (error + m_divisor / 2) / m_divisor, 0, 255);
        *value[c] = static_cast<BYTE>(v[c]);
    }
    const BYTE index = TDitherEngine::DitherPixel(red, green, blue);
    // The base call has replaced the values with the palette colour, so the difference is the
    // error still to be spread. This must come before the position moves, as AddError counts from
    // the current pixel.
    for (int c = 0; c < 3; ++c) Spread(c, v[c] - *value[c]);
    m_position += Direction();
    return index;
}

void T5by3Ditherer::NewRow()
{
    for (auto& channel : m_rows) {
        // The finished row is cleared and rotated to the end. The next row becomes the current one
        // with the errors gathered for it, and the cleared row takes new ones.
        std::fill(channel[kCurrent].begin(), channel[kCurrent].end(), 0);
        std::rotate(channel, channel + 1, channel + 3);
    }
    TDitherEngine::NewRow();
    // Set after the base call because it depends on the new direction. With a width of 10, a row
    // going left starts at column 9, which is cell 11.
    m_position = Direction() > 0 ? 2 : Width() + 1;
}

void T5by3Ditherer::AddError(int channel, int row, int offset, int weighted)
{
    // The offset is mirrored with the direction, so a positive one points to pixels not yet
    // visited in this row.
    m_rows[channel][row][static_cast<size_t>(m_position + offset * Direction())] += weighted;
}

TStuckiDitherer::TStuckiDitherer(TColorLookup* lookup, int width) : T5by3Ditherer(lookup, width)
{
    // The sum of the Stucki weights: 12 in the current row, 20 in the next and 10 in the one
    // after.
    m_divisor = 42;
}

void TStuckiDitherer::Spread(int channel, int error)
{
    if (error == 0) return;
    // The middle column is the current pixel. An error of 10 adds 80 to the next pixel, which
    // reads it back as (80 + 21) / 42 = 2.
    static constexpr int kWeights[3][5] = {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}};
    for (int row = kCurrent; row <= kAfterNext; ++row)
        for (int k = 0; k < 5; ++k)
            if (kWeights[row][k]) AddError(channel, row, k - 2, kWeights[row][k] * error);
}

BYTE TOctreeColorLookup::Match(BYTE& red, BYTE& green, BYTE& blue)
{
    DWORD colour = 0;
    const BYTE index = m_quantizer->PaletteIndexOf(Opaque(red, green, blue), colour);
    red = RedOf(colour);
    green = GreenOf(colour);
    blue = BlueOf(colour);
    return index;
}

// ---- quantizers ----

namespace {

// Keeps a bitmap's bits locked while it lives.
class TLockedBits {
public:
    // Takes over a lock that has already been made; it only unlocks, so it must be constructed
    // after LockBits has filled the data.
    TLockedBits(TGPBitmap* bitmap, BitmapData& data) : m_bitmap(bitmap), m_data(data) {}
    ~TLockedBits() { GdipBitmapUnlockBits(m_bitmap->NativeBitmap(), &m_data); }
    TLockedBits(const TLockedBits&) = delete;
    TLockedBits& operator=(const TLockedBits&) = delete;

private:
    TGPBitmap* m_bitmap;
    BitmapData& m_data;
};

} // namespace

TQuantizer::~TQuantizer() = default;

void TQuantizer::CountPixels(const TPixelRows& pixels)
{
    for (int y = 0; y < pixels.Height; ++y) {
        const DWORD* row = pixels.Pixels(y);
        for (int x = 0; x < pixels.Width; ++x) CountPixel(row[x]);
    }
}

// Writes the palette index of each pixel and also overwrites the source pixel with the colour
// chosen. Rows must be taken in order, top to bottom, because each passes errors to the two below
// it.
void TQuantizer::MapPixels(const TPixelRows& pixels, const TPixelRows& indexes)
{
    TOctreeColorLookup lookup(this);
    TStuckiDitherer ditherer(&lookup, pixels.Width);
    for (int y = 0; y < pixels.Height; ++y) {
        DWORD* row = pixels.Pixels(y);
        BYTE* out = indexes.Row(y);
        for (; ditherer.InRow();) {
            // Read before DitherPixel, which moves the column on.
            const int x = ditherer.Column();
            BYTE red = RedOf(row[x]), green = GreenOf(row[x]), blue = BlueOf(row[x]);
            out[x] = ditherer.DitherPixel(red, green, blue);
            row[x] = Opaque(red, green, blue);
        }
        ditherer.NewRow();
    }
}

void TQuantizer::Run(const TPixelRows& pixels, DWORD* palette, UINT paletteCount, const TPixelRows& indexes)
{
    // Three steps in a fixed order: counting fills the colour statistics, the palette is built
    // from them, and mapping needs the finished palette.
    if (!m_singlePass) CountPixels(pixels);
    BuildPalette(palette, paletteCount);
    MapPixels(pixels, indexes);
}

TIndexedPicture TQuantizer::QuantizePixels(const DWORD* pixels, int width, int height, int stride)
{
    // Works on a packed copy because MapPixels overwrites its source; the caller's pixels stay as
    // they are. The stride is in bytes and signed, so rows may also be stored bottom-up.
    std::vector<DWORD> copy(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&copy[static_cast<size_t>(y) * width],
                    reinterpret_cast<const BYTE*>(pixels) + static_cast<ptrdiff_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    TIndexedPicture result;
    result.Width = width;
    result.Height = height;
    result.Indexes.assign(copy.size(), 0);
    Run(TPixelRows{reinterpret_cast<BYTE*>(copy.data()), width * 4, width, height}, result.Palette.data(),
        static_cast<UINT>(result.Palette.size()), TPixelRows{result.Indexes.data(), width, width, height});
    return result;
}

std::unique_ptr<TGPBitmap> TQuantizer::Quantize(TGPImage* image)
{
    const SIZE size = image->GetSize();
    std::unique_ptr<TGPBitmap> copy = TGPBitmap::CreateWithFormat(size.cx, size.cy, PixelFormat32bppARGB);
    // Drawing converts a source of another pixel format to 32 bits per pixel. The graphics object
    // is a temporary, gone before the copy is locked.
    TGPGraphics(copy.get()).DrawImageRectRectI(image, GpRect{0, 0, size.cx, size.cy}, 0, 0, size.cx, size.cy);
    std::unique_ptr<TGPBitmap> result = TGPBitmap::CreateWithFormat(size.cx, size.cy, PixelFormat8bppIndexed);

    INT paletteSize = 0;
    result->CheckStatus(GdipGetImagePaletteSize(result->Native(), &paletteSize));
    TGPColorPalette palette;
    palette.FromSize(paletteSize);
    // Reading the existing palette fills the header and all entries; Run then replaces only the
    // entries it needs.
    result->CheckStatus(GdipGetImagePalette(result->Native(), palette.Data(), paletteSize));

    BitmapData source{}, indexes{};
    copy->LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, source);
    TLockedBits sourceLock(copy.get(), source);
    {
        // The inner block unlocks the index bits before the palette is set on the same bitmap.
        result->LockBits(nullptr, ImageLockModeWrite, PixelFormat8bppIndexed, indexes);
        TLockedBits indexLock(result.get(), indexes);
        Run(TPixelRows{static_cast<BYTE*>(source.Scan0), source.Stride, size.cx, size.cy}, palette.Data()->Entries,
            palette.Count(), TPixelRows{static_cast<BYTE*>(indexes.Scan0), indexes.Stride, size.cx, size.cy});
    }
    result->CheckStatus(GdipSetImagePalette(result->Native(), palette.Data()));
    return result;
}

TOctreeQuantizer::TOctreeQuantizer(int maxColors, int maxColorBits) : TQuantizer(false), m_maxColors(maxColors)
{
    // At most 255, so that the index maxColors, which is set aside after the octree's colours,
    // still fits in a byte.
    if (maxColors >= 256) throw vcl::Exception(u"The number of colors should be less than 256");
    // The tree is as deep as this value, and a channel has only 8 bits to branch on.
    if (maxColorBits < 1 || maxColorBits > 8) throw vcl::Exception(u"This should be between 1 and 8");
    m_octree = std::make_unique<TOctree>(maxColorBits);
}

TOctreeQuantizer::~TOctreeQuantizer() = default;

void TOctreeQuantizer::CountPixel(DWORD pixel)
{
    m_octree->AddPixel(pixel);
}

BYTE TOctreeQuantizer::PaletteIndexOf(DWORD pixel, DWORD& colour) const
{
    if ((pixel >> 24) == 0) {
        colour = 0;
        return static_cast<BYTE>(m_maxColors);
    }
    return Match(RedOf(pixel), GreenOf(pixel), BlueOf(pixel), colour);
}

BYTE TOctreeQuantizer::Match(BYTE red, BYTE green, BYTE blue, DWORD& colour) const
{
    return m_octree->IndexOf(red, green, blue, colour);
}

void TOctreeQuantizer::BuildPalette(DWORD* entries, UINT count)
{
    // The octree gets one colour fewer than the maximum: with 255 it makes at most 254 entries, 0
    // to 253, and entry 255 is set to black below.
    const std::vector<DWORD> colours = m_octree->MakePalette(std::max(0, m_maxColors - 1));
    std::copy_n(colours.begin(), std::min<size_t>(colours.size(), count), entries);
    if (m_maxColors >= 0 && static_cast<UINT>(m_maxColors) < count) entries[m_maxColors] = 0xFF000000;
}

} // namespace lx
