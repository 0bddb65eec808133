// A menu model for tests: pages built from plain descriptions, elements with
// a position, a size and a highlight picture, links to pages or sources.
#pragma once

#include <memory>
#include <vector>

#include "Vistaboard.h"
#include "Wellspring.h"
#include "com/Server.h"

namespace testsupport {

// Declared early because a link points to a page, while a page holds elements that contain links.
class MenuPageDouble;

// Where a frame or button leads.
struct LinkDouble {
    // Neither pointer holds a reference, so the test must keep the targets alive while links are
    // followed. Counted references would let two pages that link to each other keep each other
    // alive.
    MenuPageDouble* page = nullptr;
    IMediaSrc* source = nullptr;
    // -1 means that the link names no chapter.
    int chapter = -1;
};

// A highlight element: design-space rectangle, a picture with an opaque
// centre, a link and (for buttons) an action code.
class ElementDouble final : public com::Object<IMenuHighlight, ILayerloomItem> {
public:
    // Draws the highlight picture at once, so the size must be final here; the position is only
    // reported back.
    ElementDouble(int x, int y, int w, int h);
    ~ElementDouble() override;
    LinkDouble link;
    // Returned as it stands by GetButtonHighlight; for elements made by AddFrame it stays 0.
    int action = 0;
    // Set by a test to make GetOutputImageEx succeed without a picture.
    bool noPicture = false;

    HRESULT GetHighlightFile(BSTR* file) override;
    HRESULT SetHighlightFile(BSTR) override { return E_NOTIMPL; }
    HRESULT SetHighlightState(INT state) override;

    HRESULT GetOutputImage(MenuStateType, INT, LONG**, BYTE**) override { return E_NOTIMPL; }
    // The state and frame arguments are ignored; what counts is the last SetHighlightState.
    HRESULT GetOutputImageEx(MenuStateType state, INT frame, ElementBitmap** bitmap) override;
    HRESULT GetOutputLevel(INT* level) override;
    HRESULT GetOutputSize(MenuStateType, INT, INT* width, INT* height) override;
    HRESULT GetOutputPos(MenuStateType, INT, INT* x, INT* y) override;
    HRESULT SetFrameRate(DOUBLE) override { return S_OK; }
    HRESULT GetStartShowFrameIndex(MenuStateType, INT* start) override;
    HRESULT SetComposerMode(LONG mode) override;

    // Starts at 0, in which no picture is given out. Public, like composerMode, so a test can read
    // what the code under test last set.
    int highlightState = 0;
    int composerMode = 0;
private:
    void* FindInterface(REFIID iid) override;
    int m_x, m_y, m_w, m_h;
    // Null when the bitmap could not be created. The GDI+ image behind it is disposed by the
    // destructor of the element.
    std::unique_ptr<ElementBitmap> m_picture;
};

// A page that owns its frames and buttons by reference. The lists are public and read afresh on
// each call, so a test may add elements even after the page has been handed out.
class MenuPageDouble final : public com::Object<IMenuPage> {
public:
    MenuPageDouble(int type, int index, LONGLONG enter, LONGLONG play, LONGLONG exit);
    // Passed on unchanged by GetPageRange, in this order; -1 marks an entry the test has not set.
    int range[4] = {-1, -1, -1, -1};
    // Selected colour first, then activated: opaque red and opaque blue unless a test changes
    // them.
    ARGB colors[2] = {0xFFFF0000, 0xFF0000FF};
    // The position in the list is the index used by the getters and by the manager's target
    // lookup, so the order of the Add calls matters. Frames and buttons are numbered separately,
    // each from 0.
    std::vector<com::ComPtr<ElementDouble>> frames;
    std::vector<com::ComPtr<ElementDouble>> buttons;
    ElementDouble* AddFrame(int x, int y, int w, int h, LinkDouble link);
    ElementDouble* AddButton(int x, int y, int w, int h, LinkDouble link, int action = 0);

    HRESULT GetPageType(INT* type) override;
    HRESULT GetStateDuration(MenuStateType state, LONGLONG* ms) override;
    HRESULT GetTransition(BSTR*, INT*, INT*) override { return E_NOTIMPL; }
    HRESULT GetHighlightColors(ARGB* selected, ARGB* activated) override;
    HRESULT GetLayout(IMenuLayout**) override { return E_NOTIMPL; }
    HRESULT GetElementObject(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT FindAttachElement(INT, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetAttachList(IMenuAttachList**) override { return E_NOTIMPL; }
    HRESULT GetPageRange(INT* a, INT* b, INT* c, INT* d) override;
    HRESULT GetPageNumber(INT* index) override;
    HRESULT GetFrameHighlightCount(INT* count) override;
    HRESULT GetFrameHighlight(INT index, IUnknown** element) override;
    HRESULT GetButtonHighlightCount(INT* count) override;
    HRESULT GetButtonHighlight(INT index, IUnknown** element, INT* action) override;
    HRESULT BeginPlayback() override { return S_OK; }
    HRESULT EndPlayback() override { return S_OK; }

private:
    void* FindInterface(REFIID iid) override;
    int m_type, m_index;
    // Milliseconds for enter, play and exit, in the order of the state values 0 to 2.
    LONGLONG m_durations[3];
};

// The root of the model. It keeps its pages alive through counted pointers, and an empty manager
// is valid: no main page and no title or chapter pages.
class MenuMgrDouble final : public com::Object<IMenuMgr> {
public:
    com::ComPtr<MenuPageDouble> mainPage;
    std::vector<com::ComPtr<MenuPageDouble>> titlePages;
    // The outer index is the title. A title without chapter pages needs an empty entry if a later
    // title has some, or the later ones would shift down.
    std::vector<std::vector<com::ComPtr<MenuPageDouble>>> chapterPages;   // per title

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
    // Pages are complete as soon as the test has built them, so there is nothing to prepare.
    HRESULT PreparePage(IMenuPage*) override { return S_OK; }

private:
    void* FindInterface(REFIID iid) override;
    // The shared lookup behind both target getters; button chooses which of the page's two lists
    // the index refers to.
    HRESULT Target(IMenuPage* page, INT index, bool button, IMenuPage** targetPage, IMediaSrc** targetSource,
                   INT* chapter);
};

} // namespace testsupport
