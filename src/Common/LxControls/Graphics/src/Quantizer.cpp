// Octree colour quantizer and Stucki error diffusion.
#include "LxControls/Quantizer.h"

#include <algorithm>

#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"
#include "vcl/System.h"

namespace lx {

namespace {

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
        if (pixel == m_previousPixel && m_previousLeaf) {
            m_previousLeaf->Accumulate(pixel);
            return;
        }
        m_previousPixel = pixel;
        OctreeNode* node = m_root.get();
        for (int level = 0; !node->leaf; ++level) {
            auto& child = node->children[ChildIndex(RedOf(pixel), GreenOf(pixel), BlueOf(pixel), level)];
            if (!child) child = NewNode(level + 1);
            node = child.get();
        }
        node->Accumulate(pixel);
        m_previousLeaf = node;
    }

    std::vector<DWORD> MakePalette(int count)
    {
        while (m_leafCount > count && MergeDeepest()) {}
        std::vector<DWORD> colours;
        Collect(*m_root, colours);
        return colours;
    }

    BYTE IndexOf(BYTE r, BYTE g, BYTE b, DWORD& colour) const
    {
        const OctreeNode* node = m_root.get();
        for (int level = 0; !node->leaf; ++level) {
            const OctreeNode* next = node->children[ChildIndex(r, g, b, level)].get();
            for (int i = 7; !next && i >= 0; --i) next = node->children[i].get();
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
        int level = m_maxBits - 1;
        while (level >= 0 && !m_reducible[level]) --level;
        if (level < 0) return false;
        OctreeNode* node = m_reducible[level];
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
        m_leafCount -= children - 1;
        m_previousLeaf = nullptr;
        return true;
    }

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
    OctreeNode* m_reducible[8] = {};
    std::unique_ptr<OctreeNode> m_root;
};

namespace {

// Serpentine error diffusion over three rows ahead with the Stucki weights
// (sum 42): current row +1: 8, +2: 4; next row -2..+2: 2 4 8 4 2; the row
// after: 1 2 4 2 1 (offsets in the scan direction).
class StuckiDitherer {
public:
    explicit StuckiDitherer(int width) : m_width(width)
    {
        for (auto& channel : m_rows)
            for (auto& row : channel) row.assign(static_cast<size_t>(width) + 4, 0);
    }
    int Column() const { return m_column; }
    bool InRow() const { return m_column >= 0 && m_column < m_width; }

    template <typename Lookup>
    BYTE DitherPixel(const BYTE (&value)[3], Lookup lookup)
    {
        int v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = std::clamp(value[c] + (m_rows[c][0][m_position] + kDivisor / 2) / kDivisor, 0, 255);
        DWORD colour = 0;
        BYTE index = lookup(static_cast<BYTE>(v[0]), static_cast<BYTE>(v[1]), static_cast<BYTE>(v[2]), colour);
        const int palette[3] = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
        m_column += m_direction;
        for (int c = 0; c < 3; ++c) Spread(c, v[c] - palette[c]);
        m_position += m_direction;
        return index;
    }

    void NewRow()
    {
        for (auto& channel : m_rows) {
            std::fill(channel[0].begin(), channel[0].end(), 0);
            std::rotate(channel, channel + 1, channel + 3);
        }
        m_direction = -m_direction;
        m_column = m_direction > 0 ? 0 : m_width - 1;
        m_position = m_direction > 0 ? 2 : m_width + 1;
    }

private:
    static constexpr int kDivisor = 42;

    void Spread(int channel, int error)
    {
        if (error == 0) return;
        static constexpr int kWeights[3][5] = {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}};
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 5; ++k)
                m_rows[channel][row][static_cast<size_t>(m_position + (k - 2) * m_direction)] += kWeights[row][k] *
                                                                                                 error;
    }

    int m_width;
    int m_direction = 1;
    int m_column = 0;
    int m_position = 2;
    std::vector<int> m_rows[3][3]; // channel, then current / next / after next
};

void Check(GpStatus status)
{
    if (status != Ok)
        throw vcl::Exception(u"GDI+ status " + base::Utf8ToUtf16(std::to_string(static_cast<int>(status))));
}

} // namespace

TOctreeQuantizer::TOctreeQuantizer(int maxColors, int maxColorBits) : m_maxColors(maxColors)
{
    if (maxColors >= 256) throw vcl::Exception(u"The number of colors should be less than 256");
    if (maxColorBits < 1 || maxColorBits > 8) throw vcl::Exception(u"This should be between 1 and 8");
    m_octree = std::make_unique<TOctree>(maxColorBits);
}

TOctreeQuantizer::~TOctreeQuantizer() = default;

BYTE TOctreeQuantizer::Match(BYTE red, BYTE green, BYTE blue, DWORD& colour) const
{
    return m_octree->IndexOf(red, green, blue, colour);
}

TIndexedPicture TOctreeQuantizer::QuantizePixels(const DWORD* pixels, int width, int height, int stride)
{
    auto row = [&](int y) {
        return reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(pixels) +
                                              static_cast<ptrdiff_t>(y) * stride);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) m_octree->AddPixel(row(y)[x]);

    TIndexedPicture result;
    result.Width = width;
    result.Height = height;
    result.Indexes.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<DWORD> colours = m_octree->MakePalette(std::max(0, m_maxColors - 1));
    std::copy(colours.begin(), colours.end(), result.Palette.begin());
    if (m_maxColors >= 0) result.Palette[static_cast<size_t>(m_maxColors)] = 0xFF000000;

    StuckiDitherer ditherer(width);
    auto lookup = [this](BYTE r, BYTE g, BYTE b, DWORD& colour) { return Match(r, g, b, colour); };
    for (int y = 0; y < height; ++y) {
        for (; ditherer.InRow();) {
            int x = ditherer.Column();
            DWORD p = row(y)[x];
            const BYTE value[3] = {RedOf(p), GreenOf(p), BlueOf(p)};
            result.Indexes[static_cast<size_t>(y) * width + x] = ditherer.DitherPixel(value, lookup);
        }
        ditherer.NewRow();
    }
    return result;
}

TIndexedPicture TOctreeQuantizer::Quantize(GpImage* image)
{
    UINT width = 0, height = 0;
    Check(GdipGetImageWidth(image, &width));
    Check(GdipGetImageHeight(image, &height));
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height, 0);
    GpBitmap* copy = nullptr;
    Check(GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), static_cast<INT>(width * 4),
                                    PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels.data()), &copy));
    std::unique_ptr<GpImage, GpStatus (*)(GpImage*)> owned(reinterpret_cast<GpImage*>(copy), GdipDisposeImage);
    GpGraphics* graphics = nullptr;
    Check(GdipGetImageGraphicsContext(owned.get(), &graphics));
    std::unique_ptr<GpGraphics, GpStatus (*)(GpGraphics*)> drawing(graphics, GdipDeleteGraphics);
    Check(GdipDrawImageRectI(graphics, image, 0, 0, static_cast<INT>(width), static_cast<INT>(height)));
    drawing.reset();
    return QuantizePixels(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                          static_cast<int>(width * 4));
}

} // namespace lx
