/*
 * Serves a hand-built menu model through the menu interfaces. A test fills a manager with pages,
 * and pages with frames and buttons; the getters then answer from those public lists, and
 * interface pointers go out through Hand with a reference added for the caller. Links are stored
 * on the elements but resolved by the manager, whose two target getters share one lookup. Out
 * pointers are checked for null only in some methods, so callers should pass valid ones unless a
 * method treats them as optional.
 */
#include "MenuModelDouble.h"

namespace testsupport {

namespace {

// Returns an object the COM way: the caller owns the added reference and must release it. A null
// object still clears the out pointer, but reports E_FAIL.
template <typename T>
HRESULT Hand(T* object, T** out)
{
    if (!out) return E_POINTER;
    *out = object;
    if (object) object->AddRef();
    return object ? S_OK : E_FAIL;
}

} // namespace

// ---------------------------------------------------------------- element

ElementDouble::ElementDouble(int x, int y, int w, int h) : m_x(x), m_y(y), m_w(w), m_h(h)
{
    GpBitmap* bitmap = nullptr;
    // If the bitmap cannot be created, m_picture stays null and the element simply has no picture
    // to give.
    if (GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, &bitmap) == Ok) {
        // Only the middle half in each direction is painted opaque white: a 40 x 20 element gets
        // columns 10 to 29 and rows 5 to 14. A side of 1 paints nothing, since 1 * 3 / 4 is 0.
        for (int py = h / 4; py < h * 3 / 4; ++py)
            for (int px = w / 4; px < w * 3 / 4; ++px) GdipBitmapSetPixel(bitmap, px, py, 0xFFFFFFFF);
        m_picture = std::make_unique<ElementBitmap>(bitmap);
    }
}

ElementDouble::~ElementDouble()
{
    // The GDI+ image is disposed here, while m_picture still exists; members are destroyed only
    // after this body has run.
    if (m_picture && m_picture->NativeImage()) GdipDisposeImage(m_picture->NativeImage());
}

void* ElementDouble::FindInterface(REFIID iid)
{
    // Each interface is a separate base with its own address, so the cast must match the requested
    // id; returning a plain this would hand out the wrong method table.
    if (iid == IID_IMenuHighlight) return static_cast<IMenuHighlight*>(this);
    if (iid == IID_ILayerloomItem) return static_cast<ILayerloomItem*>(this);
    return nullptr;
}

HRESULT ElementDouble::GetHighlightFile(BSTR* file)
{
    if (!file) return E_POINTER;
    *file = nullptr;
    // Success with a null name: the element has no highlight file, which is not an error.
    return S_OK;
}

HRESULT ElementDouble::SetHighlightState(INT state)
{
    highlightState = state;
    return S_OK;
}

// The picture comes out only after SetHighlightState(1); in other states, or with noPicture set,
// the call succeeds with a null bitmap. The pointer is borrowed: the element keeps ownership, so
// it must not be used after the element is gone.
HRESULT ElementDouble::GetOutputImageEx(MenuStateType, INT, ElementBitmap** bitmap)
{
    if (!bitmap) return E_POINTER;
    *bitmap = noPicture || highlightState != 1 ? nullptr : m_picture.get();
    return S_OK;
}

HRESULT ElementDouble::GetOutputLevel(INT* level)
{
    *level = 1;
    return S_OK;
}

HRESULT ElementDouble::GetOutputSize(MenuStateType, INT, INT* width, INT* height)
{
    *width = m_w;
    *height = m_h;
    return S_OK;
}

HRESULT ElementDouble::GetOutputPos(MenuStateType, INT, INT* x, INT* y)
{
    *x = m_x;
    *y = m_y;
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

// ---------------------------------------------------------------- page

MenuPageDouble::MenuPageDouble(int type, int index, LONGLONG enter, LONGLONG play, LONGLONG exit)
    : m_type(type), m_index(index), m_durations{enter, play, exit}
{
}

void* MenuPageDouble::FindInterface(REFIID iid)
{
    return iid == IID_IMenuPage ? static_cast<IMenuPage*>(this) : nullptr;
}

// The returned pointer carries no reference of its own. It stays valid when the list grows,
// because the list moves its smart pointers and not the elements.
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

HRESULT MenuPageDouble::GetStateDuration(MenuStateType state, LONGLONG* ms)
{
    // The state is the index into the enter, play and exit durations, so 1 gives the play time.
    // Other values are refused and leave *ms untouched.
    if (state < 0 || state > 2) return E_INVALIDARG;
    *ms = m_durations[state];
    return S_OK;
}

HRESULT MenuPageDouble::GetHighlightColors(ARGB* selected, ARGB* activated)
{
    *selected = colors[0];
    *activated = colors[1];
    return S_OK;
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
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<INT>(frames.size())) return E_INVALIDARG;
    // An element reaches IUnknown through two bases, so the conversion has to name one of them to
    // be unambiguous.
    return Hand<IUnknown>(static_cast<IMenuHighlight*>(frames[static_cast<size_t>(index)].Get()), element);
}

HRESULT MenuPageDouble::GetButtonHighlightCount(INT* count)
{
    *count = static_cast<INT>(buttons.size());
    return S_OK;
}

HRESULT MenuPageDouble::GetButtonHighlight(INT index, IUnknown** element, INT* action)
{
    if (index < 0 || index >= static_cast<INT>(buttons.size())) return E_INVALIDARG;
    ElementDouble* button = buttons[static_cast<size_t>(index)].Get();
    // Both outputs are optional, so a caller can ask for the action code alone without taking a
    // reference.
    if (action) *action = button->action;
    if (element) return Hand<IUnknown>(static_cast<IMenuHighlight*>(button), element);
    return S_OK;
}

// ---------------------------------------------------------------- manager

void* MenuMgrDouble::FindInterface(REFIID iid)
{
    return iid == IID_IMenuMgr ? static_cast<IMenuMgr*>(this) : nullptr;
}

HRESULT MenuMgrDouble::GetMainPage(INT* exists, IMenuPage** page)
{
    *exists = mainPage ? 1 : 0;
    *page = nullptr;
    // A missing main page is a normal answer: exists is 0, the page is null and the call still
    // succeeds.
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

// An unknown title, negative or past the end, has 0 chapter pages and is not an error.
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
    // The count is 0 for an unknown title, so the index test below also protects the lookup by
    // title.
    GetChapterPageCount(title, &count);
    if (index < 0 || index >= count) return E_INVALIDARG;
    return Hand<IMenuPage>(chapterPages[static_cast<size_t>(title)][static_cast<size_t>(index)].Get(), page);
}

HRESULT MenuMgrDouble::Target(IMenuPage* page, INT index, bool button, IMenuPage** targetPage,
                              IMediaSrc** targetSource, INT* chapter)
{
    // The cast is unchecked: the page must be a MenuPageDouble, as the pages of this model are.
    auto* p = static_cast<MenuPageDouble*>(page);
    auto& list = button ? p->buttons : p->frames;
    // On a bad index the out parameters are left as they were.
    if (index < 0 || index >= static_cast<INT>(list.size())) return E_INVALIDARG;
    // An element added with an empty link gives S_OK with both targets null and chapter -1, so
    // callers must look at the targets and not just the result.
    const LinkDouble& link = list[static_cast<size_t>(index)]->link;
    *targetPage = nullptr;
    *targetSource = nullptr;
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
