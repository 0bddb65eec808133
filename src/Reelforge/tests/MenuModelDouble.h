// A small menu model for the engine's tests: a page with a background
// picture, two frames, two buttons and a text element, each a flat colour
// rectangle whose colour may differ per phase, and an optional background
// audio attachment.
#pragma once

#include <string>
#include <vector>

#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "com/Server.h"

// Left, top, width and height in canvas pixels: {20, 15, 40, 30} has its last column at x 59 and
// its last row at y 44.
struct FlatRect {
    INT x, y, w, h;
};

// One element: the same rectangle in every phase, a colour per phase.
class DoubleElement final : public com::Object<ILayerloomItem, IMenuVisionElement> {
public:
    DoubleElement(FlatRect rect, INT level, ARGB enter, ARGB play, ARGB exit);

    // Pictures are available only as bitmaps, through GetOutputImageEx; a caller that asks for
    // this form gets E_NOTIMPL.
    HRESULT GetOutputImage(MenuStateType, INT, LONG**, BYTE**) override { return E_NOTIMPL; }
    HRESULT GetOutputImageEx(MenuStateType state, INT frame, ElementBitmap** bitmap) override;
    HRESULT GetOutputLevel(INT* level) override { *level = m_level; return S_OK; }
    // Size and position ignore the phase and frame, so an element does not move or grow while a
    // phase plays. The picture itself is just 16 x 16 and has to be stretched to this size.
    HRESULT GetOutputSize(MenuStateType, INT, INT* w, INT* h) override { *w = m_rect.w; *h = m_rect.h; return S_OK; }
    HRESULT GetOutputPos(MenuStateType, INT, INT* x, INT* y) override { *x = m_rect.x; *y = m_rect.y; return S_OK; }
    // Only recorded, so that a test can see whether the rate was passed on; the field is 0.0 until
    // the first call.
    HRESULT SetFrameRate(DOUBLE rate) override { frameRate = rate; return S_OK; }
    HRESULT GetStartShowFrameIndex(MenuStateType, INT* start) override { *start = 0; return S_OK; }
    HRESULT SetComposerMode(LONG) override { return S_OK; }

    HRESULT GetKind(INT* kind) override { *kind = MENU_ELEMENT_PICTURE; return S_OK; }
    HRESULT GetVisible(INT* visible) override { *visible = 1; return S_OK; }
    HRESULT GetLevel(INT* level) override { *level = m_level; return S_OK; }
    HRESULT GetSize(INT* w, INT* h) override { *w = m_rect.w; *h = m_rect.h; return S_OK; }
    HRESULT GetGrouped(INT* grouped) override { *grouped = 0; return S_OK; }
    HRESULT GetPos(INT, INT* x, INT* y) override { *x = m_rect.x; *y = m_rect.y; return S_OK; }
    // Level, geometry and angle cannot be changed through the interface: these setters refuse, so
    // a page keeps the look it was built with.
    HRESULT SetLevel(INT) override { return E_NOTIMPL; }
    HRESULT SetSize(INT, INT) override { return E_NOTIMPL; }
    HRESULT SetPos(INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT SetAltPos(INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT SetAngle(DOUBLE) override { return E_NOTIMPL; }
    HRESULT GetAngle(DOUBLE* angle) override { *angle = 0.0; return S_OK; }
    HRESULT SetAngleAround(DOUBLE, INT, INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT GetLayoutSize(INT* w, INT* h) override { return GetSize(w, h); }
    // The 1 has no effect, since GetPos ignores its first argument.
    HRESULT GetLayoutPos(INT* x, INT* y) override { return GetPos(1, x, y); }
    HRESULT SetLayoutSize(INT, INT) override { return E_NOTIMPL; }
    HRESULT SetLayoutPos(INT, INT) override { return E_NOTIMPL; }

    double frameRate = 0.0;

protected:
    // Protected, so that outside code cannot delete an element directly or put one on the stack;
    // its lifetime is left to reference counting.
    ~DoubleElement() override;
    void* FindInterface(REFIID iid) override;

private:
    FlatRect m_rect;
    INT m_level;
    std::vector<ARGB> m_pixels[3];   // one flat picture per phase
    // Each points into the vector of the same index in m_pixels; the destructor disposes of them.
    ElementBitmap m_bitmaps[3];
};

// Elements sorted into the layout's three lists.
class DoubleLayout final : public com::Object<IMenuLayout> {
public:
    // Counts are read from the vectors at the time of the call, so a test may change the lists
    // before it plays the page.
    HRESULT GetFrameGroupCount(INT* count) override { *count = INT(frameGroups.size()); return S_OK; }
    HRESULT GetFrameGroupSize(INT g, INT* size) override;
    HRESULT GetFrameGroupElement(INT g, INT i, IUnknown** element) override;
    HRESULT GetButtonGroupCount(INT* count) override { *count = INT(buttonGroups.size()); return S_OK; }
    HRESULT GetButtonGroup(INT g, INT* action, INT* size) override;
    HRESULT GetButtonGroupElement(INT g, INT i, IUnknown** element) override;
    HRESULT GetFreeElementCount(INT* count) override { *count = INT(free.size()); return S_OK; }
    HRESULT GetFreeElement(INT i, IUnknown** element) override;
    HRESULT AddTextElement(IUnknown**) override { return E_NOTIMPL; }
    HRESULT RemoveElement(IUnknown*) override { return E_NOTIMPL; }

    using Group = std::vector<com::ComPtr<DoubleElement>>;
    std::vector<Group> frameGroups;
    std::vector<Group> buttonGroups;
    Group free;

protected:
    // Adds no interface of its own to a query; the page gives the layout out directly as
    // IMenuLayout.
    void* FindInterface(REFIID) override { return nullptr; }
};

// Background audio: an attachment answering IMenuAttachElement and IMenuAudio.
class DoubleAudio final : public com::Object<IMenuAttachElement, IMenuAudio> {
public:
    HRESULT GetAttachType(INT* type) override { *type = MENU_ATTACH_AUDIO; return S_OK; }
    HRESULT GetEnabled(INT* value) override { *value = enabled; return S_OK; }
    // The one setter here that takes effect; file, range, fades and volume are set through the
    // public fields below.
    HRESULT SetEnabled(INT value) override { enabled = value; return S_OK; }
    HRESULT GetFile(BSTR* path) override;
    HRESULT GetRange(LONGLONG* s, LONGLONG* e, INT* r) override { *s = start; *e = end; *r = repeat; return S_OK; }
    HRESULT GetFades(LONGLONG* in, LONGLONG* out) override { *in = fadeIn; *out = fadeOut; return S_OK; }
    HRESULT GetVolume(INT* percent) override { *percent = volume; return S_OK; }
    HRESULT SetFile(BSTR) override { return E_NOTIMPL; }
    HRESULT SetRange(LONGLONG, LONGLONG, INT) override { return E_NOTIMPL; }
    HRESULT SetFades(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT SetVolume(INT) override { return E_NOTIMPL; }

    std::u16string file;
    LONGLONG start = 0, end = 0, fadeIn = 0, fadeOut = 0;
    INT repeat = 0, volume = 100, enabled = 1;

protected:
    void* FindInterface(REFIID iid) override;
};

// The attachments of a page, empty until a test adds audio. GetItem gives an item out by its
// IMenuAttachElement side, and a query leads from there to IMenuAudio.
class DoubleAttachList final : public com::Object<IMenuAttachList> {
public:
    HRESULT GetCount(INT* count) override { *count = INT(items.size()); return S_OK; }
    HRESULT GetItem(INT i, IUnknown** item) override;
    std::vector<com::ComPtr<DoubleAudio>> items;

protected:
    void* FindInterface(REFIID) override { return nullptr; }
};

// The root of the model: it hands out its layout and attachment list and keeps a count of open
// playbacks. The fields are public so that a test can set durations and transition before playing
// and read the counter afterwards.
class DoublePage final : public com::Object<IMenuPage> {
public:
    DoublePage();

    HRESULT GetPageType(INT* type) override { *type = MENU_PAGE_MAIN; return S_OK; }
    HRESULT GetStateDuration(MenuStateType state, LONGLONG* ms) override;
    // Writes the id and a count of 0 but leaves the third argument untouched, so a caller must not
    // read it.
    HRESULT GetTransition(BSTR* id, INT* count, INT*) override;
    HRESULT GetHighlightColors(ARGB* a, ARGB* b) override { *a = *b = 0; return S_OK; }
    HRESULT GetLayout(IMenuLayout** layout) override { *layout = this->layout.CopyOut(); return S_OK; }
    HRESULT GetElementObject(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT FindAttachElement(INT, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetAttachList(IMenuAttachList** list) override { *list = attachments.CopyOut(); return S_OK; }
    HRESULT GetPageRange(INT* a, INT* b, INT* c, INT* d) override { *a = *b = *c = *d = -1; return S_OK; }
    HRESULT GetPageNumber(INT* index) override { *index = 0; return S_OK; }
    // Fixed numbers, not taken from the layout: they do not follow when a test adds elements, and
    // the highlights themselves are refused.
    HRESULT GetFrameHighlightCount(INT* count) override { *count = 2; return S_OK; }
    HRESULT GetFrameHighlight(INT, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetButtonHighlightCount(INT* count) override { *count = 2; return S_OK; }
    HRESULT GetButtonHighlight(INT, IUnknown**, INT*) override { return E_NOTIMPL; }
    // Begin and End have to pair up: the counter is 1 while one playback is open, 0 once it has
    // ended, and negative if End comes too often.
    HRESULT BeginPlayback() override { ++playbacks; return S_OK; }
    HRESULT EndPlayback() override { --playbacks; return S_OK; }

    // The standard page: background, two frames, two buttons and a text on a
    // canvas of width x height; colours per phase come from `shade`
    // (0 enter, 1 play, 2 exit) added to each element's base colour.
    static com::ComPtr<DoublePage> Standard(int width, int height, ARGB shade[3]);

    // Milliseconds, indexed by state. At 10 frames a second 1000 gives ten frames, 500 gives five
    // and 0 gives none.
    LONGLONG durations[3] = {1000, 1000, 1000};
    // An effect number as text, such as u"0"; left empty, the page has no transition.
    std::u16string transition;
    com::ComPtr<DoubleLayout> layout;
    com::ComPtr<DoubleAttachList> attachments;
    int playbacks = 0;

protected:
    void* FindInterface(REFIID iid) override;
};
