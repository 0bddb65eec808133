/*
 * Builds and serves an in-memory menu page whose pictures are flat colours, so that a test can
 * work out the expected colour at a point by adding two numbers. A page holds a layout and an
 * attachment list; the layout's getters check the group index, then leave the element index to
 * Hand, which gives out an interface pointer. An element makes its pictures on construction and
 * lends pointers to them until it dies. A getter that refuses its index leaves the out parameters
 * untouched.
 */
#include "MenuModelDouble.h"

namespace {
// Pictures are scaled up with their outermost half pixel blended with what
// lies below; 16 pixels keep that rim thin.
constexpr int kSide = 16;
} // namespace

DoubleElement::DoubleElement(FlatRect rect, INT level, ARGB enter, ARGB play, ARGB exit) : m_rect(rect), m_level(level)
{
    // The array index is the phase, so this order must match the values of MST_ENTER to MST_EXIT,
    // which GetOutputImageEx uses as its index.
    const ARGB colours[3] = {enter, play, exit};
    for (int s = 0; s < 3; ++s) {
        m_pixels[s].assign(kSide * kSide, colours[s]);
        // GDI+ does not copy these pixels: the bitmap uses the vector's memory for as long as it
        // lives, so the vector must not be resized afterwards. The stride is 16 * 4 = 64 bytes.
        GdipCreateBitmapFromScan0(kSide, kSide, kSide * 4, PixelFormat32bppARGB,
                                  reinterpret_cast<BYTE*>(m_pixels[s].data()), &m_bitmaps[s].nativeImage);
    }
}

DoubleElement::~DoubleElement()
{
    // The bitmaps go first, while the pixel vectors they point into still exist; members are
    // destroyed only after this body.
    for (auto& bitmap : m_bitmaps)
        if (bitmap.nativeImage) GdipDisposeImage(bitmap.NativeImage());
}

void* DoubleElement::FindInterface(REFIID iid)
{
    if (iid == IID_ILayerloomItem) return static_cast<ILayerloomItem*>(this);
    if (iid == IID_IMenuVisionElement) return static_cast<IMenuVisionElement*>(this);
    return nullptr;
}

HRESULT DoubleElement::GetOutputImageEx(MenuStateType state, INT, ElementBitmap** bitmap)
{
    *bitmap = state >= MST_ENTER && state <= MST_EXIT ? &m_bitmaps[state] : nullptr;
    // A state outside the three phases is no error here: the caller gets S_OK and a null picture.
    return S_OK;
}

namespace {
HRESULT Hand(const DoubleLayout::Group& group, INT i, IUnknown** element)
{
    if (i < 0 || i >= INT(group.size())) return E_INVALIDARG;
    *element = static_cast<ILayerloomItem*>(group[i].CopyOut());
    return S_OK;
}
} // namespace

HRESULT DoubleLayout::GetFrameGroupSize(INT g, INT* size)
{
    if (g < 0 || g >= INT(frameGroups.size())) return E_INVALIDARG;
    *size = INT(frameGroups[g].size());
    return S_OK;
}

HRESULT DoubleLayout::GetFrameGroupElement(INT g, INT i, IUnknown** element)
{
    if (g < 0 || g >= INT(frameGroups.size())) return E_INVALIDARG;
    return Hand(frameGroups[g], i, element);
}

HRESULT DoubleLayout::GetButtonGroup(INT g, INT* action, INT* size)
{
    if (g < 0 || g >= INT(buttonGroups.size())) return E_INVALIDARG;
    *action = 6 + g;   // previous and next page
    *size = INT(buttonGroups[g].size());
    return S_OK;
}

HRESULT DoubleLayout::GetButtonGroupElement(INT g, INT i, IUnknown** element)
{
    if (g < 0 || g >= INT(buttonGroups.size())) return E_INVALIDARG;
    return Hand(buttonGroups[g], i, element);
}

HRESULT DoubleLayout::GetFreeElement(INT i, IUnknown** element)
{
    return Hand(free, i, element);
}

HRESULT DoubleAudio::GetFile(BSTR* path)
{
    *path = base::AllocBstr(file);
    return S_OK;
}

void* DoubleAudio::FindInterface(REFIID iid)
{
    if (iid == IID_IMenuAttachElement) return static_cast<IMenuAttachElement*>(this);
    if (iid == IID_IMenuAudio) return static_cast<IMenuAudio*>(this);
    return nullptr;
}

HRESULT DoubleAttachList::GetItem(INT i, IUnknown** item)
{
    if (i < 0 || i >= INT(items.size())) return E_INVALIDARG;
    *item = static_cast<IMenuAttachElement*>(items[i].CopyOut());
    return S_OK;
}

DoublePage::DoublePage()
    : layout(com::MakeObject<DoubleLayout>()), attachments(com::MakeObject<DoubleAttachList>())
{
}

void* DoublePage::FindInterface(REFIID iid)
{
    return iid == IID_IMenuPage ? static_cast<IMenuPage*>(this) : nullptr;
}

HRESULT DoublePage::GetStateDuration(MenuStateType state, LONGLONG* ms)
{
    if (state < MST_ENTER || state > MST_EXIT) return E_INVALIDARG;
    *ms = durations[state];
    return S_OK;
}

HRESULT DoublePage::GetTransition(BSTR* id, INT* count, INT*)
{
    *id = base::AllocBstr(transition);
    *count = 0;
    return S_OK;
}

com::ComPtr<DoublePage> DoublePage::Standard(int width, int height, ARGB shade[3])
{
    auto page = com::MakeObject<DoublePage>();
    auto element = [&](FlatRect rect, INT level, ARGB base) {
        // Plain integer addition of whole ARGB values: 0xFF200000 + 0x00400000 gives 0xFF600000. A
        // channel sum above 0xFF would carry into the next channel, so bases and shades have to
        // stay small.
        return com::MakeObject<DoubleElement>(rect, level, base + shade[0], base + shade[1], base + shade[2]);
    };
    // On a 160 x 120 canvas the first frame covers x 20 to 59 and y 15 to 44, the text x 40 to 79
    // and y 30 to 36 (120 / 16 rounds down to 7 rows).
    const int w = width, h = height;
    // Background over the whole canvas, below everything (added last: the
    // composer orders by level, not by the order of the lists).
    // Frames: two stacks of one; buttons: one group of two; text: free.
    page->layout->frameGroups.push_back({element({w / 8, h / 8, w / 4, h / 4}, 10, 0xFF200000)});
    page->layout->frameGroups.push_back({element({w / 2, h / 8, w / 4, h / 4}, 10, 0xFF002000)});
    page->layout->buttonGroups.push_back(
        {element({w / 8, h * 5 / 8, w / 4, h / 4}, 20, 0xFF000020),
         element({w / 2, h * 5 / 8, w / 4, h / 4}, 20, 0xFF202000)});
    // The text lies over the first frame's right half and the gap beside it.
    page->layout->free.push_back(element({w / 4, h / 4, w / 4, h / 16}, 30, 0xFF002020));
    // Coming last makes this free[1] and keeps the text at free[0], for code that looks elements
    // up by index.
    page->layout->free.push_back(element({0, 0, w, h}, 0, 0xFF101010));
    return page;
}
