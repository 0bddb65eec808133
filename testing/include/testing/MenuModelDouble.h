// A menu model for tests: pages built from plain descriptions, with the
// highlight side the DVD output reads (frames and buttons with a position, a
// size, a highlight picture and a link to a page or a source) and the
// composing side the frame engine reads (a layout of flat-coloured elements
// whose colour may differ per phase, and background audio attachments).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vistaboard.h"
#include "Wellspring.h"
#include "com/Server.h"

namespace testsupport {

class MenuPageDouble;

struct FlatRect {
    INT x, y, w, h;
};

// Where a frame or button leads.
struct LinkDouble {
    MenuPageDouble* page = nullptr;
    IMediaSrc* source = nullptr;
    int chapter = -1;
};

// One element. A highlight element (first constructor) has a picture of its
// own size with an opaque white centre, shown only while it is highlighted
// (state 1); a picture element (second) shows a flat 16 x 16 colour per
// phase, scaled by the composer to its rectangle.
class ElementDouble final : public com::Object<IMenuHighlight, ILayerloomItem, IMenuVisionElement> {
public:
    ElementDouble(int x, int y, int w, int h);
    ElementDouble(FlatRect rect, INT level, ARGB enter, ARGB play, ARGB exit);

    LinkDouble link;
    int action = 0;
    bool noPicture = false;
    int highlightState = 0;
    int composerMode = 0;
    double frameRate = 0.0;

    // IMenuHighlight
    HRESULT GetHighlightFile(BSTR* file) override;
    HRESULT SetHighlightFile(BSTR) override { return E_NOTIMPL; }
    HRESULT SetHighlightState(INT state) override;

    // ILayerloomItem
    HRESULT GetOutputImage(MenuStateType, INT, LONG**, BYTE**) override { return E_NOTIMPL; }
    HRESULT GetOutputImageEx(MenuStateType state, INT frame, ElementBitmap** bitmap) override;
    HRESULT GetOutputLevel(INT* level) override;
    HRESULT GetOutputSize(MenuStateType, INT, INT* width, INT* height) override;
    HRESULT GetOutputPos(MenuStateType, INT, INT* x, INT* y) override;
    HRESULT SetFrameRate(DOUBLE rate) override;
    HRESULT GetStartShowFrameIndex(MenuStateType, INT* start) override;
    HRESULT SetComposerMode(LONG mode) override;

    // IMenuVisionElement
    HRESULT GetKind(INT* kind) override;
    HRESULT GetVisible(INT* visible) override;
    HRESULT GetLevel(INT* level) override { return GetOutputLevel(level); }
    HRESULT GetSize(INT* w, INT* h) override { return GetOutputSize(MST_PLAY, 0, w, h); }
    HRESULT GetGrouped(INT* grouped) override;
    HRESULT GetPos(INT, INT* x, INT* y) override { return GetOutputPos(MST_PLAY, 0, x, y); }
    HRESULT SetLevel(INT) override { return E_NOTIMPL; }
    HRESULT SetSize(INT, INT) override { return E_NOTIMPL; }
    HRESULT SetPos(INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT SetAltPos(INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT SetAngle(DOUBLE) override { return E_NOTIMPL; }
    HRESULT GetAngle(DOUBLE* angle) override;
    HRESULT SetAngleAround(DOUBLE, INT, INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT GetLayoutSize(INT* w, INT* h) override { return GetSize(w, h); }
    HRESULT GetLayoutPos(INT* x, INT* y) override { return GetPos(1, x, y); }
    HRESULT SetLayoutSize(INT, INT) override { return E_NOTIMPL; }
    HRESULT SetLayoutPos(INT, INT) override { return E_NOTIMPL; }

protected:
    ~ElementDouble() override;

private:
    void* FindInterface(REFIID iid) override;
    FlatRect m_rect;
    INT m_level;
    std::unique_ptr<ElementBitmap> m_highlight;
    bool m_phased = false;
    std::array<std::vector<ARGB>, 3> m_phasePixels; // one flat picture per phase
    ElementBitmap m_phaseBitmaps[3];
};

// Elements sorted into the layout's three lists.
class MenuLayoutDouble final : public com::Object<IMenuLayout> {
public:
    using Group = std::vector<com::ComPtr<ElementDouble>>;
    std::vector<Group> frameGroups;
    std::vector<Group> buttonGroups;
    Group free;

    HRESULT GetFrameGroupCount(INT* count) override;
    HRESULT GetFrameGroupSize(INT g, INT* size) override;
    HRESULT GetFrameGroupElement(INT g, INT i, IUnknown** element) override;
    HRESULT GetButtonGroupCount(INT* count) override;
    HRESULT GetButtonGroup(INT g, INT* action, INT* size) override;
    HRESULT GetButtonGroupElement(INT g, INT i, IUnknown** element) override;
    HRESULT GetFreeElementCount(INT* count) override;
    HRESULT GetFreeElement(INT i, IUnknown** element) override;
    HRESULT AddTextElement(IUnknown**) override { return E_NOTIMPL; }
    HRESULT RemoveElement(IUnknown*) override { return E_NOTIMPL; }

protected:
    void* FindInterface(REFIID) override { return nullptr; }
};

// Background audio: an attachment answering IMenuAttachElement and IMenuAudio.
class MenuAudioDouble final : public com::Object<IMenuAttachElement, IMenuAudio> {
public:
    std::u16string file;
    LONGLONG start = 0, end = 0, fadeIn = 0, fadeOut = 0;
    INT repeat = 0, volume = 100, enabled = 1;

    HRESULT GetAttachType(INT* type) override;
    HRESULT GetEnabled(INT* value) override;
    HRESULT SetEnabled(INT value) override;
    HRESULT GetFile(BSTR* path) override;
    HRESULT GetRange(LONGLONG* s, LONGLONG* e, INT* r) override;
    HRESULT GetFades(LONGLONG* in, LONGLONG* out) override;
    HRESULT GetVolume(INT* percent) override;
    HRESULT SetFile(BSTR) override { return E_NOTIMPL; }
    HRESULT SetRange(LONGLONG, LONGLONG, INT) override { return E_NOTIMPL; }
    HRESULT SetFades(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT SetVolume(INT) override { return E_NOTIMPL; }

protected:
    void* FindInterface(REFIID iid) override;
};

class AttachListDouble final : public com::Object<IMenuAttachList> {
public:
    std::vector<com::ComPtr<MenuAudioDouble>> items;

    HRESULT GetCount(INT* count) override;
    HRESULT GetItem(INT i, IUnknown** item) override;

protected:
    void* FindInterface(REFIID) override { return nullptr; }
};

// A page. Its layout, attachments and transition answer E_NOTIMPL until a
// test gives them (Standard gives all three).
class MenuPageDouble final : public com::Object<IMenuPage> {
public:
    MenuPageDouble(int type, int index, LONGLONG enter, LONGLONG play, LONGLONG exit);

    // A main page for composing: background, two frames, two buttons and a
    // text on a canvas of width x height, one second a phase; colours per
    // phase come from `shade` (0 enter, 1 play, 2 exit) added to each
    // element's base colour.
    static com::ComPtr<MenuPageDouble> Standard(int width, int height, const ARGB shade[3]);

    int range[4] = {-1, -1, -1, -1};
    ARGB colors[2] = {0xFFFF0000, 0xFF0000FF};
    LONGLONG durations[3];
    std::vector<com::ComPtr<ElementDouble>> frames;
    std::vector<com::ComPtr<ElementDouble>> buttons;
    std::optional<std::u16string> transition;
    com::ComPtr<MenuLayoutDouble> layout;
    com::ComPtr<AttachListDouble> attachments;
    int playbacks = 0;

    ElementDouble* AddFrame(int x, int y, int w, int h, LinkDouble link);
    ElementDouble* AddButton(int x, int y, int w, int h, LinkDouble link, int action = 0);

    HRESULT GetPageType(INT* type) override;
    HRESULT GetStateDuration(MenuStateType state, LONGLONG* ms) override;
    HRESULT GetTransition(BSTR* id, INT* count, INT*) override;
    HRESULT GetHighlightColors(ARGB* selected, ARGB* activated) override;
    HRESULT GetLayout(IMenuLayout** layout) override;
    HRESULT GetElementObject(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT FindAttachElement(INT, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetAttachList(IMenuAttachList** list) override;
    HRESULT GetPageRange(INT* a, INT* b, INT* c, INT* d) override;
    HRESULT GetPageNumber(INT* index) override;
    HRESULT GetFrameHighlightCount(INT* count) override;
    HRESULT GetFrameHighlight(INT index, IUnknown** element) override;
    HRESULT GetButtonHighlightCount(INT* count) override;
    HRESULT GetButtonHighlight(INT index, IUnknown** element, INT* action) override;
    HRESULT BeginPlayback() override;
    HRESULT EndPlayback() override;

private:
    void* FindInterface(REFIID iid) override;
    int m_type, m_index;
};

class MenuMgrDouble final : public com::Object<IMenuMgr> {
public:
    com::ComPtr<MenuPageDouble> mainPage;
    std::vector<com::ComPtr<MenuPageDouble>> titlePages;
    std::vector<std::vector<com::ComPtr<MenuPageDouble>>> chapterPages; // per title

    HRESULT GetTemplateID(BSTR*) override { return E_NOTIMPL; }
    HRESULT ApplyTemplate(IMenuTemplate*) override { return E_NOTIMPL; }
    HRESULT SetSourceManager(IWellspring*) override { return E_NOTIMPL; }
    HRESULT CreatePages(IMenuTemplate*, INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT UpdatePages() override { return E_NOTIMPL; }
    HRESULT GetMainPage(INT* exists, IMenuPage** page) override;
    HRESULT GetTitlePageCount(INT* count) override;
    HRESULT GetTitlePage(INT index, IMenuPage** page) override;
    HRESULT FindTitlePage(INT, IMenuPage**, INT*) override { return E_NOTIMPL; }
    HRESULT GetChapterPageCount(INT title, INT* count) override;
    HRESULT GetChapterPage(INT title, INT index, IMenuPage** page) override;
    HRESULT FindChapterPage(INT, INT, IMenuPage**, INT*) override { return E_NOTIMPL; }
    HRESULT GetPrevPage(IMenuPage*, IMenuPage**) override { return E_NOTIMPL; }
    HRESULT GetNextPage(IMenuPage*, IMenuPage**) override { return E_NOTIMPL; }
    HRESULT GetParentPage(IMenuPage*, IMenuPage**) override { return E_NOTIMPL; }
    HRESULT GetFrameTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                           INT* chapter) override;
    HRESULT GetButtonTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                            INT* chapter) override;
    HRESULT PreparePage(IMenuPage*) override { return S_OK; }

private:
    void* FindInterface(REFIID iid) override;
    HRESULT Target(IMenuPage* page, INT index, bool button, IMenuPage** targetPage, IMediaSrc** targetSource,
                   INT* chapter);
};

} // namespace testsupport
