// Vistaboard: the DVD menu model. Its manager holds the menu pages, a page
// holds its elements in a layout (free elements, frame groups, button groups)
// and its attachments (background audio); every element paints itself for a
// phase and frame through ILayerloomItem, which the composer calls.
//
// Every operation returns an HRESULT; a failure or a null result means
// "none". Where two callers name one operation differently the second name is
// an inline alias of the first. Interfaces list their operations in slot order.
#pragma once

#include "base/Bstr.h"
#include "com/Unknwn.h"
#include "gdiplus/GdiPlusFlat.h"

struct IMediaSrc;   // a media source of the project (shared/MediaSource.h)
struct IWellspring; // the media source manager (shared/MediaSource.h)

// Phases of a menu page.
enum _tagMenuStateType { MST_ENTER = 0, MST_PLAY = 1, MST_EXIT = 2 };
using MenuStateType = _tagMenuStateType;

// Page kinds (GetPageType).
inline constexpr INT MENU_PAGE_MAIN = 1;
inline constexpr INT MENU_PAGE_TITLE = 2;
inline constexpr INT MENU_PAGE_CHAPTER = 3;

// Element kinds (IMenuVisionElement::GetKind).
inline constexpr INT MENU_ELEMENT_FRAME = 1;
inline constexpr INT MENU_ELEMENT_PICTURE = 2;
inline constexpr INT MENU_ELEMENT_BORDER = 3;
inline constexpr INT MENU_ELEMENT_TEXT = 4;

// Attachment kinds (IMenuAttachElement::GetAttachType).
inline constexpr INT MENU_ATTACH_AUDIO = 1;

// Class ids of the model's creatable classes.
inline constexpr CLSID CLSID_MenuMgr = MakeGuid("{AB84E918-8C01-40B8-9B98-5C53E79EBC68}");
inline constexpr CLSID CLSID_MenuTemplateMgr = MakeGuid("{241732FD-9C81-4CE6-8704-6595CC2AC8A2}");
inline constexpr CLSID CLSID_MenuTemplate = MakeGuid("{3C156F86-7A5A-4146-8F6E-92EB46FDF7F6}");

inline constexpr IID IID_IMenuTemplateMgr = MakeGuid("{B713BAFA-E2D6-4A02-B8CF-F29D42DE811E}");
inline constexpr IID IID_IMenuTemplate = MakeGuid("{965B8AD3-2B40-4F56-A036-461D23A7536C}");
inline constexpr IID IID_IMenuMgr = MakeGuid("{53CFD818-0C92-4571-B50C-0CE92358EF69}");
inline constexpr IID IID_IMenuPage = MakeGuid("{A245FAA9-6C1D-462D-AC32-E2F0DEE83AA1}");
inline constexpr IID IID_IMenuVisionElement = MakeGuid("{EF56CB54-DD8B-4E47-824C-E9EBE17809DC}");
inline constexpr IID IID_IMenuAttachElement = MakeGuid("{3909522E-8E6B-43CD-B006-7A90971849A3}");
inline constexpr IID IID_IMenuHighlight = MakeGuid("{E771B479-CC75-4564-AE1B-02817A085BF2}");
inline constexpr IID IID_IMenuAudio = MakeGuid("{DD2B8902-949D-4B63-8A47-582F12B1FDF9}");
inline constexpr IID IID_IMenuLinkElement = MakeGuid("{B4022646-0307-4B93-ADC6-1338EDD0712F}");
inline constexpr IID IID_IMenuImageElement = MakeGuid("{324AC06D-BB95-4CA2-A425-ACD4EDB6F80B}");
inline constexpr IID IID_IMenuTextElement = MakeGuid("{120D8543-F49D-49EE-971A-24CD1115ECF1}");
inline constexpr IID IID_ILayerloomItem = MakeGuid("{F8C4FBA9-63C8-4287-B243-43430C5151AB}");

// The picture an element hands the composer (GetOutputImageEx): laid out as
// the GDI+ class library's Bitmap object, a table pointer, then the native
// image, then the status of the last call. It crosses libraries, so both
// sides read the native image through this one declaration.
class ElementBitmap {
public:
    ElementBitmap() = default;
    explicit ElementBitmap(GpBitmap* image) : nativeImage(image) {}
    ElementBitmap(const ElementBitmap&) = delete;
    ElementBitmap& operator=(const ElementBitmap&) = delete;
    virtual ~ElementBitmap() = default;

    GpImage* NativeImage() const { return reinterpret_cast<GpImage*>(nativeImage); }

    GpBitmap* nativeImage = nullptr;
    GpStatus lastResult = Ok;
};

// What every menu element offers the composer. Positions and sizes are canvas
// pixels; frame indexes count from the element's first shown frame.
struct ILayerloomItem : IUnknown {
    // A 32-bit picture as a DIB header and its pixels (owned by the element).
    virtual HRESULT GetOutputImage(MenuStateType state, INT frameIndex, LONG** lpbi, BYTE** bits) = 0;
    // The element's picture for that moment, owned by the element and valid
    // at least until its next call; null when there is nothing to draw.
    virtual HRESULT GetOutputImageEx(MenuStateType state, INT frameIndex, ElementBitmap** bitmap) = 0;
    virtual HRESULT GetOutputLevel(INT* level) = 0;
    virtual HRESULT GetOutputSize(MenuStateType state, INT frameIndex, INT* width, INT* height) = 0;
    virtual HRESULT GetOutputPos(MenuStateType state, INT frameIndex, INT* x, INT* y) = 0;
    virtual HRESULT SetFrameRate(DOUBLE framesPerSecond) = 0;
    virtual HRESULT GetStartShowFrameIndex(MenuStateType state, INT* startFrame) = 0;
    // 1 while the composer asks for one frame's position, size and picture.
    virtual HRESULT SetComposerMode(LONG mode) = 0;

protected:
    ~ILayerloomItem() = default;
};

// ---------------------------------------------------------------- templates

struct IMenuTemplate;

struct IMenuTemplateMgr : IUnknown {
    virtual HRESULT AddTemplate(IMenuTemplate* menuTemplate) = 0;
    virtual HRESULT ClearTemplates() = 0;
    virtual HRESULT GetTemplateCount(INT* count) = 0;
    virtual HRESULT GetTemplate(INT index, IMenuTemplate** menuTemplate) = 0;
    virtual HRESULT GetTemplateByID(BSTR id, IMenuTemplate** menuTemplate) = 0;

protected:
    ~IMenuTemplateMgr() = default;
};

struct IMenuTemplate : IUnknown {
    virtual HRESULT LoadFromFile(BSTR iniPath) = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetID(BSTR* id) = 0;
    // aspect 0 is 4:3, 1 is 16:9.
    virtual HRESULT GetPreviewFile(INT aspect, BSTR* path) = 0;
    // kind 0 to 5.
    virtual HRESULT GetResource(INT kind, BSTR* path) = 0;
    // The whole resource of a kind: picture, mask and highlight files and
    // its layout record of 15 integers (mask, image and highlight rectangles
    // with their levels); mask, highlight and layout may be null.
    virtual HRESULT GetResourceEx(INT kind, BSTR* picture, BSTR* mask, BSTR* highlight, INT* layout) = 0;

protected:
    ~IMenuTemplate() = default;
};

// ---------------------------------------------------------------- pages

// The elements of a page. Frame groups are called stacks by the frame
// engine, button groups groups and free elements layers.
struct IMenuLayout : IUnknown {
    virtual HRESULT GetFrameGroupCount(INT* count) = 0;
    virtual HRESULT GetFrameGroupSize(INT group, INT* size) = 0;
    virtual HRESULT GetFrameGroupElement(INT group, INT index, IUnknown** element) = 0;
    virtual HRESULT GetButtonGroupCount(INT* count) = 0;
    // action: in, the kind asked (4); out, the group's action (1-7: 3 parent
    // menu, 4 first, 5 last, 6 previous, 7 next page).
    virtual HRESULT GetButtonGroup(INT group, INT* action, INT* size) = 0;
    virtual HRESULT GetButtonGroupElement(INT group, INT index, IUnknown** element) = 0;
    virtual HRESULT GetFreeElementCount(INT* count) = 0;
    virtual HRESULT GetFreeElement(INT index, IUnknown** element) = 0;
    virtual HRESULT AddTextElement(IUnknown** element) = 0;
    virtual HRESULT RemoveElement(IUnknown* element) = 0;

    HRESULT GetStackCount(INT* count) { return GetFrameGroupCount(count); }
    HRESULT GetStackSize(INT stack, INT* size) { return GetFrameGroupSize(stack, size); }
    HRESULT GetStackLayer(INT stack, INT index, IUnknown** element)
    {
        return GetFrameGroupElement(stack, index, element);
    }
    HRESULT GetGroupCount(INT* count) { return GetButtonGroupCount(count); }
    HRESULT GetGroupInfo(INT group, INT* kind, INT* size) { return GetButtonGroup(group, kind, size); }
    HRESULT GetGroupLayer(INT group, INT index, IUnknown** element)
    {
        return GetButtonGroupElement(group, index, element);
    }
    HRESULT GetLayerCount(INT* count) { return GetFreeElementCount(count); }
    HRESULT GetLayer(INT index, IUnknown** element) { return GetFreeElement(index, element); }

protected:
    ~IMenuLayout() = default;
};
using IMenuLayerList = IMenuLayout;

struct IMenuAttachList : IUnknown {
    virtual HRESULT GetCount(INT* count) = 0;
    virtual HRESULT GetItem(INT index, IUnknown** element) = 0;

protected:
    ~IMenuAttachList() = default;
};

struct IMenuPage : IUnknown {
    virtual HRESULT GetPageType(INT* type) = 0;
    virtual HRESULT GetStateDuration(MenuStateType state, LONGLONG* milliseconds) = 0;
    // The page's transition as a decimal id text; params may be null.
    virtual HRESULT GetTransition(BSTR* id, INT* count, INT* params) = 0;
    virtual HRESULT GetHighlightColors(ARGB* selected, ARGB* activated) = 0;
    virtual HRESULT GetLayout(IMenuLayout** layout) = 0;
    virtual HRESULT GetElementObject(IUnknown* element, IUnknown** object) = 0;
    virtual HRESULT FindAttachElement(INT kind, IUnknown** element) = 0;
    virtual HRESULT GetAttachList(IMenuAttachList** list) = 0;
    // Title page: first and last title; chapter page: title, unused, first
    // and last chapter; -1 none.
    virtual HRESULT GetPageRange(INT* first, INT* second, INT* third, INT* fourth) = 0;
    virtual HRESULT GetPageNumber(INT* index) = 0;
    virtual HRESULT GetFrameHighlightCount(INT* count) = 0;
    virtual HRESULT GetFrameHighlight(INT index, IUnknown** element) = 0;
    virtual HRESULT GetButtonHighlightCount(INT* count) = 0;
    virtual HRESULT GetButtonHighlight(INT index, IUnknown** element, INT* action) = 0;
    // Around the time the frame engine renders the page.
    virtual HRESULT BeginPlayback() = 0;
    virtual HRESULT EndPlayback() = 0;

    HRESULT GetLayerList(IMenuLayerList** list) { return GetLayout(list); }
    HRESULT GetPageIndex(INT* index) { return GetPageNumber(index); }
    HRESULT GetFrameCount(INT* count) { return GetFrameHighlightCount(count); }
    HRESULT GetFrame(INT index, IUnknown** element) { return GetFrameHighlight(index, element); }
    HRESULT GetButtonCount(INT* count) { return GetButtonHighlightCount(count); }
    HRESULT GetButton(INT index, IUnknown** element, INT* action) { return GetButtonHighlight(index, element, action); }

protected:
    ~IMenuPage() = default;
};

// ---------------------------------------------------------------- manager

struct IMenuMgr : IUnknown {
    virtual HRESULT GetTemplateID(BSTR* id) = 0;
    // Pages made from the template already (a project read back) keep what
    // the user changed on them; another template makes them anew.
    virtual HRESULT ApplyTemplate(IMenuTemplate* menuTemplate) = 0;
    virtual HRESULT SetSourceManager(IWellspring* sources) = 0;
    virtual HRESULT CreatePages(IMenuTemplate* menuTemplate, INT aspect, INT reserved1, INT reserved2) = 0;
    virtual HRESULT UpdatePages() = 0;
    virtual HRESULT GetMainPage(INT* exists, IMenuPage** page) = 0;
    virtual HRESULT GetTitlePageCount(INT* count) = 0;
    virtual HRESULT GetTitlePage(INT index, IMenuPage** page) = 0;
    virtual HRESULT FindTitlePage(INT title, IMenuPage** page, INT* frameIndex) = 0;
    virtual HRESULT GetChapterPageCount(INT title, INT* count) = 0;
    virtual HRESULT GetChapterPage(INT title, INT index, IMenuPage** page) = 0;
    virtual HRESULT FindChapterPage(INT title, INT chapter, IMenuPage** page, INT* frameIndex) = 0;
    virtual HRESULT GetPrevPage(IMenuPage* page, IMenuPage** previous) = 0;
    virtual HRESULT GetNextPage(IMenuPage* page, IMenuPage** next) = 0;
    virtual HRESULT GetParentPage(IMenuPage* page, IMenuPage** parent) = 0;
    // Where frame or button `index` of a page leads: a page, or a media
    // source and chapter (-1 none).
    virtual HRESULT GetFrameTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                                   INT* chapter) = 0;
    virtual HRESULT GetButtonTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                                    INT* chapter) = 0;
    virtual HRESULT PreparePage(IMenuPage* page) = 0;

    HRESULT GetMainMenuPage(INT* present, IMenuPage** page) { return GetMainPage(present, page); }
    HRESULT GetTitleMenuPageCount(INT* count) { return GetTitlePageCount(count); }
    HRESULT GetTitleMenuPage(INT index, IMenuPage** page) { return GetTitlePage(index, page); }
    HRESULT GetChapterMenuPageCount(INT title, INT* count) { return GetChapterPageCount(title, count); }
    HRESULT GetChapterMenuPage(INT title, INT index, IMenuPage** page) { return GetChapterPage(title, index, page); }
    HRESULT GetFrameLink(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource, INT* chapter)
    {
        return GetFrameTarget(page, index, targetPage, targetSource, chapter);
    }
    HRESULT GetButtonLink(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource, INT* chapter)
    {
        return GetButtonTarget(page, index, targetPage, targetSource, chapter);
    }

protected:
    ~IMenuMgr() = default;
};

// ---------------------------------------------------------------- elements

// Geometry of an element on the design page; states are MST values.
struct IMenuVisionElement : IUnknown {
    virtual HRESULT GetKind(INT* kind) = 0;
    virtual HRESULT GetVisible(INT* visible) = 0;
    virtual HRESULT GetLevel(INT* level) = 0; // 0 is the page background
    virtual HRESULT GetSize(INT* width, INT* height) = 0;
    virtual HRESULT GetGrouped(INT* grouped) = 0;
    virtual HRESULT GetPos(INT state, INT* x, INT* y) = 0;
    virtual HRESULT SetLevel(INT level) = 0;
    virtual HRESULT SetSize(INT width, INT height) = 0;
    virtual HRESULT SetPos(INT state, INT x, INT y) = 0;
    // A second position that pictures write together with SetPos.
    virtual HRESULT SetAltPos(INT state, INT x, INT y) = 0;
    virtual HRESULT SetAngle(DOUBLE degrees) = 0;
    virtual HRESULT GetAngle(DOUBLE* degrees) = 0;
    // Rotation about the centre of the rectangle at (dx, dy) of that size.
    virtual HRESULT SetAngleAround(DOUBLE degrees, INT dx, INT dy, INT width, INT height) = 0;
    virtual HRESULT GetLayoutSize(INT* width, INT* height) = 0;
    virtual HRESULT GetLayoutPos(INT* x, INT* y) = 0;
    virtual HRESULT SetLayoutSize(INT width, INT height) = 0;
    virtual HRESULT SetLayoutPos(INT x, INT y) = 0;

protected:
    ~IMenuVisionElement() = default;
};

// A frame's link to the title or chapter it shows.
struct IMenuLinkElement : IUnknown {
    virtual HRESULT GetFrameFile(INT state, INT* kind, BSTR* file) = 0;
    virtual HRESULT GetSource(IMediaSrc** source) = 0;
    virtual HRESULT GetThumbPortion(LONGLONG* start, LONGLONG* end, INT* value) = 0;
    virtual HRESULT SetFrameFile(INT state, INT kind, BSTR file) = 0;
    virtual HRESULT SetThumbPortion(LONGLONG start, LONGLONG end, INT value) = 0;
    virtual HRESULT SetThumbSource(INT custom, INT kind, BSTR file) = 0;
    virtual HRESULT GetCustomThumb(INT* custom, IUnknown** imageElement) = 0;

protected:
    ~IMenuLinkElement() = default;
};

// The picture or video of a picture element; kind 0 picture, 1 video.
struct IMenuImageElement : IUnknown {
    virtual HRESULT GetSource(INT state, INT* kind, BSTR* file) = 0;
    virtual HRESULT SetSource(INT state, INT kind, BSTR file) = 0;
    virtual HRESULT GetPortion(INT state, LONGLONG* start, LONGLONG* end, INT* value) = 0;
    virtual HRESULT SetPortion(INT state, LONGLONG start, LONGLONG end, INT value) = 0;

protected:
    ~IMenuImageElement() = default;
};

// Text elements; the font travels as the bytes of a LOGFONTW (92 bytes).
struct IMenuTextElement : IUnknown {
    virtual HRESULT GetText(BSTR* text) = 0;
    virtual HRESULT GetColor(DWORD* rgb) = 0; // low 24 bits
    virtual HRESULT GetFont(void* logFont) = 0;
    virtual HRESULT SetText(BSTR text) = 0;
    virtual HRESULT SetColor(DWORD rgb) = 0;
    virtual HRESULT SetFont(const void* logFont) = 0;

protected:
    ~IMenuTextElement() = default;
};

struct IMenuHighlight : IUnknown {
    virtual HRESULT GetHighlightFile(BSTR* file) = 0;
    virtual HRESULT SetHighlightFile(BSTR file) = 0;
    // 0 normal, 1 selected (highlight on), 2 activated: the element shows
    // its highlight over itself, as a player shows it over the menu.
    virtual HRESULT SetHighlightState(INT state) = 0;
    // 1: the element paints its highlight alone, in the selected colour (the
    // picture a disc's highlight is made from); 0: its own look again.
    virtual HRESULT SetHighlightMode(INT mode) { return SetHighlightState(mode); }

    HRESULT GetHighlightText(BSTR* text) { return GetHighlightFile(text); }

protected:
    ~IMenuHighlight() = default;
};

struct IMenuAttachElement : IUnknown {
    virtual HRESULT GetAttachType(INT* type) = 0; // MENU_ATTACH_AUDIO
    virtual HRESULT GetEnabled(INT* enabled) = 0; // 0 silences
    virtual HRESULT SetEnabled(INT enabled) = 0;

protected:
    ~IMenuAttachElement() = default;
};

// A page's background audio; times in milliseconds, volume in percent.
struct IMenuAudio : IUnknown {
    virtual HRESULT GetFile(BSTR* path) = 0;
    virtual HRESULT GetRange(LONGLONG* start, LONGLONG* end, INT* repeat) = 0;
    virtual HRESULT GetFades(LONGLONG* fadeIn, LONGLONG* fadeOut) = 0;
    virtual HRESULT GetVolume(INT* percent) = 0;
    virtual HRESULT SetFile(BSTR path) = 0;
    virtual HRESULT SetRange(LONGLONG start, LONGLONG end, INT repeat) = 0;
    virtual HRESULT SetFades(LONGLONG fadeIn, LONGLONG fadeOut) = 0;
    virtual HRESULT SetVolume(INT percent) = 0;

    HRESULT GetAudioFile(BSTR* path) { return GetFile(path); }
    HRESULT GetAudioRange(LONGLONG* start, LONGLONG* end, INT* repeat) { return GetRange(start, end, repeat); }
    HRESULT GetAudioFade(LONGLONG* fadeIn, LONGLONG* fadeOut) { return GetFades(fadeIn, fadeOut); }
    HRESULT GetAudioVolume(INT* percent) { return GetVolume(percent); }

protected:
    ~IMenuAudio() = default;
};
