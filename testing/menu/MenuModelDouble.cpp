/*
 * Implements the menu interfaces with plain objects whose answers come from fields that a test
 * fills in. The manager hands out pages, and a page hands out its layout, attachments and
 * highlight elements; objects passed out through Hand carry a reference that the caller releases.
 * The layout's lists are separate from the page's frames and buttons lists, which hold the
 * highlights with their links. Target follows such a link by its index in those two lists. Values
 * set through the interfaces are kept in fields, where a test can read them.
 */
#include "testing/MenuModelDouble.h"

#include "base/Bstr.h"

namespace testsupport {

namespace {

// Pictures are scaled up with their outermost half pixel blended with what
// lies below; 16 pixels keep that rim thin.
constexpr int kPhaseSide = 16;

// Passes out one counted reference. A null object still clears *out before E_FAIL is returned, so
// the caller is not left with an old pointer.
template <typename T>
HRESULT Hand(T* object, T** out)
{
    if (!out) return E_POINTER;
    *out = object;
    if (object) object->AddRef();
    return object ? S_OK : E_FAIL;
}

// Serves the layout's frame, button and free lists. An element has several interfaces, so the cast
// names the one through which it becomes an IUnknown. An empty entry comes back as null with
// E_FAIL.
HRESULT HandItem(const MenuLayoutDouble::Group& group, INT i, IUnknown** element)
{
    if (i < 0 || i >= static_cast<INT>(group.size())) return E_INVALIDARG;
    return Hand<IUnknown>(static_cast<ILayerloomItem*>(group[static_cast<size_t>(i)].Get()), element);
}

} // namespace

// ---------------------------------------------------------------- element

ElementDouble::ElementDouble(int x, int y, int w, int h) : m_rect{x, y, w, h}, m_level(1)
{
    GpBitmap* bitmap = nullptr;
    // Paints the middle half in each direction white: for 100 by 40, columns 25 to 74 and rows 10
    // to 29. If the bitmap cannot be made, m_highlight stays null and the element shows no
    // picture.
    if (GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, &bitmap) == Ok) {
        for (int py = h / 4; py < h * 3 / 4; ++py)
            for (int px = w / 4; px < w * 3 / 4; ++px) GdipBitmapSetPixel(bitmap, px, py, 0xFFFFFFFF);
        m_highlight = std::make_unique<ElementBitmap>(bitmap);
    }
}

// Makes an element with one plain colour for each menu state. The bitmaps are 16 by 16 whatever
// the rectangle, while GetOutputSize reports the rectangle, so whoever draws them has to scale.
ElementDouble::ElementDouble(FlatRect rect, INT level, ARGB enter, ARGB play, ARGB exit)
    : m_rect(rect), m_level(level), m_phased(true)
{
    const ARGB colours[3] = {enter, play, exit};
    for (int s = 0; s < 3; ++s) {
        m_phasePixels[s].assign(kPhaseSide * kPhaseSide, colours[s]);
        // GDI+ uses this pixel memory in place and does not copy it, so the vector must outlive
        // the bitmap and must not be reallocated. The stride is 16 pixels of 4 bytes, or 64.
        GdipCreateBitmapFromScan0(kPhaseSide, kPhaseSide, kPhaseSide * 4, PixelFormat32bppARGB,
                                  reinterpret_cast<BYTE*>(m_phasePixels[s].data()), &m_phaseBitmaps[s].nativeImage);
    }
}

ElementDouble::~ElementDouble()
{
    // The images are disposed in the body because the pixel vectors under the phase bitmaps are
    // destroyed after it.
    if (m_highlight && m_highlight->NativeImage()) GdipDisposeImage(m_highlight->NativeImage());
    for (auto& bitmap : m_phaseBitmaps)
        if (bitmap.nativeImage) GdipDisposeImage(bitmap.NativeImage());
}

// The result travels as a void pointer, so each branch must cast to the very interface asked for;
// with several bases their addresses can differ. An unknown id gives null.
void* ElementDouble::FindInterface(REFIID iid)
{
    if (iid == IID_IMenuHighlight) return static_cast<IMenuHighlight*>(this);
    if (iid == IID_ILayerloomItem) return static_cast<ILayerloomItem*>(this);
    if (iid == IID_IMenuVisionElement) return static_cast<IMenuVisionElement*>(this);
    return nullptr;
}

HRESULT ElementDouble::GetHighlightFile(BSTR* file)
{
    if (!file) return E_POINTER;
    *file = nullptr;
    return S_OK;
}

HRESULT ElementDouble::SetHighlightState(INT state)
{
    highlightState = state;
    return S_OK;
}

// Phased elements pick the bitmap by state, which relies on the states numbering 0 to 2 in the
// order enter, play, exit. Others show their highlight while highlightState is 1 and noPicture is
// not set. The result can be null with S_OK. The bitmap still belongs to the element, and the
// caller gets no reference to it.
HRESULT ElementDouble::GetOutputImageEx(MenuStateType state, INT, ElementBitmap** bitmap)
{
    if (!bitmap) return E_POINTER;
    if (m_phased)
        *bitmap = state >= MST_ENTER && state <= MST_EXIT ? &m_phaseBitmaps[state] : nullptr;
    else
        *bitmap = noPicture || highlightState != 1 ? nullptr : m_highlight.get();
    return S_OK;
}

HRESULT ElementDouble::GetOutputLevel(INT* level)
{
    *level = m_level;
    return S_OK;
}

// State and frame index are ignored here and in GetOutputPos, so an element keeps its size and
// place through all states.
HRESULT ElementDouble::GetOutputSize(MenuStateType, INT, INT* width, INT* height)
{
    *width = m_rect.w;
    *height = m_rect.h;
    return S_OK;
}

HRESULT ElementDouble::GetOutputPos(MenuStateType, INT, INT* x, INT* y)
{
    *x = m_rect.x;
    *y = m_rect.y;
    return S_OK;
}

HRESULT ElementDouble::SetFrameRate(DOUBLE rate)
{
    frameRate = rate;
    return S_OK;
}

HRESULT ElementDouble::GetStartShowFrameIndex(MenuStateType, INT* start)
{
    *start = 0;
    return S_OK;
}

HRESULT ElementDouble::SetComposerMode(LONG mode)
{
    composerMode = mode;
    return S_OK;
}

HRESULT ElementDouble::GetKind(INT* kind)
{
    *kind = MENU_ELEMENT_PICTURE;
    return S_OK;
}

HRESULT ElementDouble::GetVisible(INT* visible)
{
    *visible = 1;
    return S_OK;
}

HRESULT ElementDouble::GetGrouped(INT* grouped)
{
    *grouped = 0;
    return S_OK;
}

HRESULT ElementDouble::GetAngle(DOUBLE* angle)
{
    *angle = 0.0;
    return S_OK;
}

// ---------------------------------------------------------------- layout

HRESULT MenuLayoutDouble::GetFrameGroupCount(INT* count)
{
    *count = static_cast<INT>(frameGroups.size());
    return S_OK;
}

HRESULT MenuLayoutDouble::GetFrameGroupSize(INT g, INT* size)
{
    if (g < 0 || g >= static_cast<INT>(frameGroups.size())) return E_INVALIDARG;
    *size = static_cast<INT>(frameGroups[static_cast<size_t>(g)].size());
    return S_OK;
}

HRESULT MenuLayoutDouble::GetFrameGroupElement(INT g, INT i, IUnknown** element)
{
    if (g < 0 || g >= static_cast<INT>(frameGroups.size())) return E_INVALIDARG;
    return HandItem(frameGroups[static_cast<size_t>(g)], i, element);
}

HRESULT MenuLayoutDouble::GetButtonGroupCount(INT* count)
{
    *count = static_cast<INT>(buttonGroups.size());
    return S_OK;
}

HRESULT MenuLayoutDouble::GetButtonGroup(INT g, INT* action, INT* size)
{
    if (g < 0 || g >= static_cast<INT>(buttonGroups.size())) return E_INVALIDARG;
    *action = 6 + g; // previous and next page
    *size = static_cast<INT>(buttonGroups[static_cast<size_t>(g)].size());
    return S_OK;
}

HRESULT MenuLayoutDouble::GetButtonGroupElement(INT g, INT i, IUnknown** element)
{
    if (g < 0 || g >= static_cast<INT>(buttonGroups.size())) return E_INVALIDARG;
    return HandItem(buttonGroups[static_cast<size_t>(g)], i, element);
}

HRESULT MenuLayoutDouble::GetFreeElementCount(INT* count)
{
    *count = static_cast<INT>(free.size());
    return S_OK;
}

HRESULT MenuLayoutDouble::GetFreeElement(INT i, IUnknown** element)
{
    return HandItem(free, i, element);
}

// ---------------------------------------------------------------- audio

void* MenuAudioDouble::FindInterface(REFIID iid)
{
    if (iid == IID_IMenuAttachElement) return static_cast<IMenuAttachElement*>(this);
    if (iid == IID_IMenuAudio) return static_cast<IMenuAudio*>(this);
    return nullptr;
}

HRESULT MenuAudioDouble::GetAttachType(INT* type)
{
    *type = MENU_ATTACH_AUDIO;
    return S_OK;
}

HRESULT MenuAudioDouble::GetEnabled(INT* value)
{
    *value = enabled;
    return S_OK;
}

HRESULT MenuAudioDouble::SetEnabled(INT value)
{
    enabled = value;
    return S_OK;
}

// Makes a new string on each call, which the caller has to free.
HRESULT MenuAudioDouble::GetFile(BSTR* path)
{
    *path = base::AllocBstr(file);
    return S_OK;
}

HRESULT MenuAudioDouble::GetRange(LONGLONG* s, LONGLONG* e, INT* r)
{
    *s = start;
    *e = end;
    *r = repeat;
    return S_OK;
}

HRESULT MenuAudioDouble::GetFades(LONGLONG* in, LONGLONG* out)
{
    *in = fadeIn;
    *out = fadeOut;
    return S_OK;
}

HRESULT MenuAudioDouble::GetVolume(INT* percent)
{
    *percent = volume;
    return S_OK;
}

HRESULT AttachListDouble::GetCount(INT* count)
{
    *count = static_cast<INT>(items.size());
    return S_OK;
}

HRESULT AttachListDouble::GetItem(INT i, IUnknown** item)
{
    if (i < 0 || i >= static_cast<INT>(items.size())) return E_INVALIDARG;
    return Hand<IUnknown>(static_cast<IMenuAttachElement*>(items[static_cast<size_t>(i)].Get()), item);
}

// ---------------------------------------------------------------- page

MenuPageDouble::MenuPageDouble(int type, int index, LONGLONG enter, LONGLONG play, LONGLONG exit)
    : durations{enter, play, exit}, m_type(type), m_index(index)
{
}

// Builds a page with one colour per element and state. The shade is added to the base as a whole
// number: 0xFF200000 with shade 0x40 becomes 0xFF200040. A channel sum above 0xFF would carry into
// the next channel.
com::ComPtr<MenuPageDouble> MenuPageDouble::Standard(int width, int height, const ARGB shade[3])
{
    auto page = com::MakeObject<MenuPageDouble>(MENU_PAGE_MAIN, 0, 1000, 1000, 1000);
    page->colors[0] = page->colors[1] = 0;
    // Assigned even though empty, because GetTransition answers S_OK for a string that is set and
    // E_NOTIMPL for one that is not.
    page->transition = std::u16string();
    page->layout = com::MakeObject<MenuLayoutDouble>();
    page->attachments = com::MakeObject<AttachListDouble>();
    auto element = [&](FlatRect rect, INT level, ARGB base) {
        return com::MakeObject<ElementDouble>(rect, level, base + shade[0], base + shade[1], base + shade[2]);
    };
    // On an 800 by 480 canvas the frames cover x 100 to 300 and 400 to 600 at y 60 to 180, the
    // buttons the same columns at y 300 to 420, and the text x 200 to 400 at y 120 to 150. Levels
    // 0, 10, 20 and 30 stack background, frames, buttons and text.
    const int w = width, h = height;
    // Background over the whole canvas, below everything (added last: the
    // composer orders by level, not by the order of the lists).
    // Frames: two stacks of one; buttons: one group of two; text: free.
    page->layout->frameGroups.push_back({element({w / 8, h / 8, w / 4, h / 4}, 10, 0xFF200000)});
    page->layout->frameGroups.push_back({element({w / 2, h / 8, w / 4, h / 4}, 10, 0xFF002000)});
    page->layout->buttonGroups.push_back({element({w / 8, h * 5 / 8, w / 4, h / 4}, 20, 0xFF000020),
                                          element({w / 2, h * 5 / 8, w / 4, h / 4}, 20, 0xFF202000)});
    // The text lies over the first frame's right half and the gap beside it.
    page->layout->free.push_back(element({w / 4, h / 4, w / 4, h / 16}, 30, 0xFF002020));
    page->layout->free.push_back(element({0, 0, w, h}, 0, 0xFF101010));
    return page;
}

void* MenuPageDouble::FindInterface(REFIID iid)
{
    return iid == IID_IMenuPage ? static_cast<IMenuPage*>(this) : nullptr;
}

// Adds to the highlight list, not to the layout. The order of calls sets the index that
// GetFrameHighlight and GetFrameTarget take. The returned pointer carries no reference of its own
// and is good while the page holds the element.
ElementDouble* MenuPageDouble::AddFrame(int x, int y, int w, int h, LinkDouble link)
{
    frames.push_back(com::MakeObject<ElementDouble>(x, y, w, h));
    frames.back()->link = link;
    return frames.back().Get();
}

ElementDouble* MenuPageDouble::AddButton(int x, int y, int w, int h, LinkDouble link, int action)
{
    buttons.push_back(com::MakeObject<ElementDouble>(x, y, w, h));
    buttons.back()->link = link;
    buttons.back()->action = action;
    return buttons.back().Get();
}

HRESULT MenuPageDouble::GetPageType(INT* type)
{
    *type = m_type;
    return S_OK;
}

// durations is indexed by the state itself, in the order enter, play, exit that the constructor
// takes.
HRESULT MenuPageDouble::GetStateDuration(MenuStateType state, LONGLONG* ms)
{
    if (state < MST_ENTER || state > MST_EXIT) return E_INVALIDARG;
    *ms = durations[state];
    return S_OK;
}

// The id is a new string for the caller to free. The third output is left untouched.
HRESULT MenuPageDouble::GetTransition(BSTR* id, INT* count, INT*)
{
    if (!transition) return E_NOTIMPL;
    *id = base::AllocBstr(*transition);
    *count = 0;
    return S_OK;
}

HRESULT MenuPageDouble::GetHighlightColors(ARGB* selected, ARGB* activated)
{
    *selected = colors[0];
    *activated = colors[1];
    return S_OK;
}

// A page without a layout answers E_NOTIMPL and leaves *out unwritten; GetAttachList does the same
// for attachments.
HRESULT MenuPageDouble::GetLayout(IMenuLayout** out)
{
    if (!layout) return E_NOTIMPL;
    return Hand<IMenuLayout>(layout.Get(), out);
}

HRESULT MenuPageDouble::GetAttachList(IMenuAttachList** list)
{
    if (!attachments) return E_NOTIMPL;
    return Hand<IMenuAttachList>(attachments.Get(), list);
}

HRESULT MenuPageDouble::GetPageRange(INT* a, INT* b, INT* c, INT* d)
{
    *a = range[0];
    *b = range[1];
    *c = range[2];
    *d = range[3];
    return S_OK;
}

HRESULT MenuPageDouble::GetPageNumber(INT* index)
{
    *index = m_index;
    return S_OK;
}

HRESULT MenuPageDouble::GetFrameHighlightCount(INT* count)
{
    *count = static_cast<INT>(frames.size());
    return S_OK;
}

HRESULT MenuPageDouble::GetFrameHighlight(INT index, IUnknown** element)
{
    if (index < 0 || index >= static_cast<INT>(frames.size())) return E_INVALIDARG;
    return Hand<IUnknown>(static_cast<IMenuHighlight*>(frames[static_cast<size_t>(index)].Get()), element);
}

HRESULT MenuPageDouble::GetButtonHighlightCount(INT* count)
{
    *count = static_cast<INT>(buttons.size());
    return S_OK;
}

// Either output may be null, so a caller can ask for the action alone.
HRESULT MenuPageDouble::GetButtonHighlight(INT index, IUnknown** element, INT* action)
{
    if (index < 0 || index >= static_cast<INT>(buttons.size())) return E_INVALIDARG;
    ElementDouble* button = buttons[static_cast<size_t>(index)].Get();
    if (action) *action = button->action;
    if (element) return Hand<IUnknown>(static_cast<IMenuHighlight*>(button), element);
    return S_OK;
}

// playbacks rises here and falls in EndPlayback, so paired calls bring it back to its starting
// value.
HRESULT MenuPageDouble::BeginPlayback()
{
    ++playbacks;
    return S_OK;
}

HRESULT MenuPageDouble::EndPlayback()
{
    --playbacks;
    return S_OK;
}

// ---------------------------------------------------------------- manager

void* MenuMgrDouble::FindInterface(REFIID iid)
{
    return iid == IID_IMenuMgr ? static_cast<IMenuMgr*>(this) : nullptr;
}

// A missing main page is no error: the call succeeds with *exists 0 and *page null.
HRESULT MenuMgrDouble::GetMainPage(INT* exists, IMenuPage** page)
{
    *exists = mainPage ? 1 : 0;
    *page = nullptr;
    if (mainPage) Hand<IMenuPage>(mainPage.Get(), page);
    return S_OK;
}

HRESULT MenuMgrDouble::GetTitlePageCount(INT* count)
{
    *count = static_cast<INT>(titlePages.size());
    return S_OK;
}

HRESULT MenuMgrDouble::GetTitlePage(INT index, IMenuPage** page)
{
    if (index < 0 || index >= static_cast<INT>(titlePages.size())) return E_INVALIDARG;
    return Hand<IMenuPage>(titlePages[static_cast<size_t>(index)].Get(), page);
}

// A title outside the list counts as having 0 pages, not as an error. GetChapterPage depends on
// this: a count of 0 makes it reject any index before it looks up the title.
HRESULT MenuMgrDouble::GetChapterPageCount(INT title, INT* count)
{
    *count = title >= 0 && title < static_cast<INT>(chapterPages.size())
                 ? static_cast<INT>(chapterPages[static_cast<size_t>(title)].size())
                 : 0;
    return S_OK;
}

HRESULT MenuMgrDouble::GetChapterPage(INT title, INT index, IMenuPage** page)
{
    INT count = 0;
    GetChapterPageCount(title, &count);
    if (index < 0 || index >= count) return E_INVALIDARG;
    return Hand<IMenuPage>(chapterPages[static_cast<size_t>(title)][static_cast<size_t>(index)].Get(), page);
}

// GetFrameTarget and GetButtonTarget differ just in the list chosen here. The page must be a
// MenuPageDouble, since the cast is not checked.
HRESULT MenuMgrDouble::Target(IMenuPage* page, INT index, bool button, IMenuPage** targetPage, IMediaSrc** targetSource,
                              INT* chapter)
{
    auto* p = static_cast<MenuPageDouble*>(page);
    auto& list = button ? p->buttons : p->frames;
    if (index < 0 || index >= static_cast<INT>(list.size())) return E_INVALIDARG;
    const LinkDouble& link = list[static_cast<size_t>(index)]->link;
    *targetPage = nullptr;
    *targetSource = nullptr;
    // Both outputs were cleared first, so a link with just a page leaves the source null, and a
    // link with neither still succeeds.
    if (link.page) Hand<IMenuPage>(link.page, targetPage);
    if (link.source) Hand<IMediaSrc>(link.source, targetSource);
    *chapter = link.chapter;
    return S_OK;
}

HRESULT MenuMgrDouble::GetFrameTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                                      INT* chapter)
{
    return Target(page, index, false, targetPage, targetSource, chapter);
}

HRESULT MenuMgrDouble::GetButtonTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                                       INT* chapter)
{
    return Target(page, index, true, targetPage, targetSource, chapter);
}

} // namespace testsupport
