// Small stand-ins for the menu preview's rule tests: menu elements, pages and
// a menu manager described in place, titles with chapters, a player that
// records what it is asked to play and a clock the test turns by hand.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MenuDesigner/MenuPreview.h"
#include "base/Bstr.h"
#include "com/Server.h"

namespace previewtest {

template <typename I>
HRESULT Hand(I* p, I** out)
{
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
}

// A fixed rectangle with a kind and a visibility, set on construction. The setters for geometry
// answer E_NOTIMPL, so code under test can read the layout but not move it; the highlight state is
// the one thing it can change.
class ElementFake final : public com::Object<IMenuVisionElement, IMenuHighlight> {
public:
    ElementFake(INT kind, INT x, INT y, INT w, INT h, INT visible = 1)
        : kind(kind), visible(visible), x(x), y(y), w(w), h(h)
    {
    }
    INT kind, visible, x, y, w, h;
    int highlightState = 0;
    // Counts calls, not differences: setting state 1 twice gives 2 here while highlightState stays
    // 1. That lets a test notice needless repeats.
    int stateChanges = 0;

    HRESULT GetKind(INT* k) override
    {
        *k = kind;
        return S_OK;
    }
    HRESULT GetVisible(INT* v) override
    {
        *v = visible;
        return S_OK;
    }
    HRESULT GetLevel(INT* level) override
    {
        *level = 1;
        return S_OK;
    }
    HRESULT GetSize(INT* width, INT* height) override
    {
        *width = w;
        *height = h;
        return S_OK;
    }
    HRESULT GetGrouped(INT* grouped) override
    {
        *grouped = 0;
        return S_OK;
    }
    // The first argument is ignored, so the element sits at the same place whichever state is
    // asked for. GetLayoutPos relies on this and gets the same point.
    HRESULT GetPos(INT, INT* px, INT* py) override
    {
        *px = x;
        *py = y;
        return S_OK;
    }
    HRESULT SetLevel(INT) override { return E_NOTIMPL; }
    HRESULT SetSize(INT, INT) override { return E_NOTIMPL; }
    HRESULT SetPos(INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT SetAltPos(INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT SetAngle(DOUBLE) override { return E_NOTIMPL; }
    HRESULT GetAngle(DOUBLE*) override { return E_NOTIMPL; }
    HRESULT SetAngleAround(DOUBLE, INT, INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT GetLayoutSize(INT* width, INT* height) override { return GetSize(width, height); }
    HRESULT GetLayoutPos(INT* px, INT* py) override { return GetPos(MST_PLAY, px, py); }
    HRESULT SetLayoutSize(INT, INT) override { return E_NOTIMPL; }
    HRESULT SetLayoutPos(INT, INT) override { return E_NOTIMPL; }

    HRESULT GetHighlightFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetHighlightFile(BSTR) override { return E_NOTIMPL; }
    HRESULT SetHighlightState(INT state) override
    {
        highlightState = state;
        ++stateChanges;
        return S_OK;
    }

private:
    // The object has two interface bases at different addresses, so the cast to the requested one
    // must happen before the pointer becomes void*. Without it the caller would use the wrong
    // method table.
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_IMenuVisionElement) return static_cast<IMenuVisionElement*>(this);
        if (iid == IID_IMenuHighlight) return static_cast<IMenuHighlight*>(this);
        return nullptr;
    }
};

using Group = std::vector<com::ComPtr<ElementFake>>;

// Tests fill the two group lists directly. Group and element numbers are vector positions, and a
// number out of range makes at() throw std::out_of_range instead of returning an error code.
class LayoutFake final : public com::Object<IMenuLayout> {
public:
    std::vector<Group> frameGroups, buttonGroups;

    HRESULT GetFrameGroupCount(INT* n) override
    {
        *n = static_cast<INT>(frameGroups.size());
        return S_OK;
    }
    HRESULT GetFrameGroupSize(INT g, INT* n) override
    {
        *n = static_cast<INT>(frameGroups.at(g).size());
        return S_OK;
    }
    HRESULT GetFrameGroupElement(INT g, INT i, IUnknown** e) override
    {
        // ElementFake reaches IUnknown through both of its interfaces, so a direct conversion
        // would be ambiguous. Going through IMenuVisionElement picks one path, and the same path
        // is used wherever an element is handed out.
        return Hand<IUnknown>(static_cast<IMenuVisionElement*>(frameGroups.at(g).at(i).Get()), e);
    }
    HRESULT GetButtonGroupCount(INT* n) override
    {
        *n = static_cast<INT>(buttonGroups.size());
        return S_OK;
    }
    // Reports the same action value, 3, for each group; groups differ in their elements alone.
    HRESULT GetButtonGroup(INT g, INT* action, INT* n) override
    {
        *action = 3;
        *n = static_cast<INT>(buttonGroups.at(g).size());
        return S_OK;
    }
    HRESULT GetButtonGroupElement(INT g, INT i, IUnknown** e) override
    {
        return Hand<IUnknown>(static_cast<IMenuVisionElement*>(buttonGroups.at(g).at(i).Get()), e);
    }
    HRESULT GetFreeElementCount(INT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetFreeElement(INT, IUnknown**) override { return E_INVALIDARG; }
    HRESULT AddTextElement(IUnknown**) override { return E_NOTIMPL; }
    HRESULT RemoveElement(IUnknown*) override { return E_NOTIMPL; }

private:
    // No interface is offered by query. A layout is reached through PageFake::GetLayout, which
    // hands out the typed pointer.
    void* FindInterface(REFIID) override { return nullptr; }
};

class PageFake final : public com::Object<IMenuPage> {
public:
    PageFake(std::string name, INT type, INT number) : name(std::move(name)), type(type), number(number) {}
    std::string name;
    INT type, number;
    // A position in this list is the frame index that MenusFake::frameLinks uses in its key, so
    // the order of AddFrame calls decides which link belongs to which frame. The buttons and
    // buttonLinks go together in the same way.
    std::vector<com::ComPtr<ElementFake>> frames;
    std::vector<std::pair<com::ComPtr<ElementFake>, INT>> buttons; // element, value
    // Null unless a test sets it; GetLayout then answers E_NOTIMPL, so a page can be tried with
    // and without a layout.
    com::ComPtr<LayoutFake> layout;

    // The page keeps the reference and the returned pointer is borrowed. It stays good when more
    // frames are added, since the vector moves its smart pointers and not the elements.
    ElementFake* AddFrame(INT x, INT y, INT w = 100, INT h = 80)
    {
        frames.push_back(com::MakeObject<ElementFake>(MENU_ELEMENT_PICTURE, x, y, w, h));
        return frames.back().Get();
    }
    ElementFake* AddButton(INT x, INT y, INT w = 40, INT h = 30, INT value = 2)
    {
        buttons.emplace_back(com::MakeObject<ElementFake>(MENU_ELEMENT_PICTURE, x, y, w, h), value);
        return buttons.back().first.Get();
    }

    HRESULT GetPageType(INT* t) override
    {
        *t = type;
        return S_OK;
    }
    // One second for whichever state is asked for, so a test needs no durations of its own.
    HRESULT GetStateDuration(MenuStateType, LONGLONG* ms) override
    {
        *ms = 1000;
        return S_OK;
    }
    HRESULT GetTransition(BSTR*, INT*, INT*) override { return E_NOTIMPL; }
    HRESULT GetHighlightColors(ARGB*, ARGB*) override { return E_NOTIMPL; }
    HRESULT GetLayout(IMenuLayout** l) override { return layout ? Hand<IMenuLayout>(layout.Get(), l) : E_NOTIMPL; }
    HRESULT GetElementObject(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT FindAttachElement(INT, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetAttachList(IMenuAttachList**) override { return E_NOTIMPL; }
    HRESULT GetPageRange(INT*, INT*, INT*, INT*) override { return E_NOTIMPL; }
    HRESULT GetPageNumber(INT* n) override
    {
        *n = number;
        return S_OK;
    }
    HRESULT GetFrameHighlightCount(INT* n) override
    {
        *n = static_cast<INT>(frames.size());
        return S_OK;
    }
    HRESULT GetFrameHighlight(INT i, IUnknown** e) override
    {
        return Hand<IUnknown>(static_cast<IMenuVisionElement*>(frames.at(i).Get()), e);
    }
    HRESULT GetButtonHighlightCount(INT* n) override
    {
        *n = static_cast<INT>(buttons.size());
        return S_OK;
    }
    // Gives back the value passed to AddButton, 2 unless the test chose another, along with a new
    // reference to the element.
    HRESULT GetButtonHighlight(INT i, IUnknown** e, INT* value) override
    {
        *value = buttons.at(i).second;
        return Hand<IUnknown>(static_cast<IMenuVisionElement*>(buttons.at(i).first.Get()), e);
    }
    HRESULT BeginPlayback() override { return S_OK; }
    HRESULT EndPlayback() override { return S_OK; }

private:
    void* FindInterface(REFIID iid) override { return iid == IID_IMenuPage ? static_cast<IMenuPage*>(this) : nullptr; }
};

class SourceFake final : public com::Object<IMediaSrc> {
public:
    SourceFake(std::string name, std::vector<LONGLONG> chapters) : name(std::move(name)), chapters(std::move(chapters))
    {
    }
    std::string name;
    std::vector<LONGLONG> chapters; // start times, ms

    HRESULT GetChapterCount(INT* n) override
    {
        *n = static_cast<INT>(chapters.size());
        return S_OK;
    }
    // As the media source manager's sources: every out pointer is required,
    // and the label and thumbnail come back as strings of their own.
    HRESULT GetChapterInfo(INT i, LONGLONG* start, BSTR* label, BSTR* thumbnail) override
    {
        // Checked before a pointer is touched; leaving out even one output fails the call and
        // changes nothing.
        if (!start || !label || !thumbnail) return E_INVALIDARG;
        // The two strings are in and out: what the caller passes is freed, so each must be null or
        // a valid BSTR, not an uninitialised variable. SysFreeString accepts null.
        SysFreeString(*label);
        *label = nullptr;
        SysFreeString(*thumbnail);
        *thumbnail = nullptr;
        // The index is checked after the old strings are gone, so a bad index leaves both strings
        // null and the start time as it was.
        if (i < 0 || i >= static_cast<INT>(chapters.size())) return E_INVALIDARG;
        *start = chapters[static_cast<size_t>(i)];
        *label = SysAllocString(u"");
        *thumbnail = SysAllocString(u"");
        return S_OK;
    }
    HRESULT GetChapterStartTime(INT i, LONGLONG* start) override
    {
        // With chapters {0, 60000}, index 1 gives 60000 and index 2 gives E_INVALIDARG with the
        // output untouched.
        if (!start || i < 0 || i >= static_cast<INT>(chapters.size())) return E_INVALIDARG;
        *start = chapters[static_cast<size_t>(i)];
        return S_OK;
    }
    HRESULT GetAlias(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetAlias(BSTR) override { return E_NOTIMPL; }
    HRESULT GetAudioFrame(LONGLONG, MediaSample**) override { return E_NOTIMPL; }
    HRESULT GetVideoFrame(LONGLONG, MediaSample**) override { return E_NOTIMPL; }
    HRESULT GetMediaSrcType(_tagMediaSrcType* t) override
    {
        *t = MST_FILE;
        return S_OK;
    }
    HRESULT AddChapter(LONGLONG) override { return E_NOTIMPL; }
    HRESULT DeleteChapter(LONGLONG) override { return E_NOTIMPL; }
    HRESULT DeleteAllChapter() override { return E_NOTIMPL; }
    HRESULT SetChapterLabel(INT, BSTR) override { return E_NOTIMPL; }
    HRESULT GetChapterLabel(INT, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetMediaID(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetAudioInfo(AudioFormat**) override { return E_NOTIMPL; }
    HRESULT GetVideoInfo(VideoFormat**) override { return E_NOTIMPL; }
    HRESULT GetMediaDuration(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetADecoder(IMediaStream**) override { return E_NOTIMPL; }
    HRESULT GetVDecoder(IMediaStream**) override { return E_NOTIMPL; }
    HRESULT SetPreviewDuration(LONGLONG, LONGLONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetPreviewDuration(LONGLONG*, LONGLONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT ReleaseVADecoder() override { return S_OK; }
    HRESULT ReCreateVADecoder() override { return S_OK; }
    HRESULT Clone(IMediaSrc*) override { return E_NOTIMPL; }
    HRESULT ReleaseMediaResource() override { return S_OK; }

private:
    void* FindInterface(REFIID iid) override { return iid == IID_IMediaSrc ? static_cast<IMediaSrc*>(this) : nullptr; }
};

// The position in titles is the title's number. It should agree with the keys of
// MenusFake::titlePageOf, as nothing here links the two.
class TitlesFake final : public com::Object<IWellspring> {
public:
    std::vector<com::ComPtr<SourceFake>> titles;

    // The list holds the reference; the returned pointer is borrowed and can go into a Link as
    // long as this object keeps the title.
    SourceFake* Add(std::string name, std::vector<LONGLONG> chapters)
    {
        titles.push_back(com::MakeObject<SourceFake>(std::move(name), std::move(chapters)));
        return titles.back().Get();
    }
    HRESULT GetMediaSrcCount(INT* n) override
    {
        *n = static_cast<INT>(titles.size());
        return S_OK;
    }
    HRESULT GetMediaSrc(INT i, IMediaSrc** s) override
    {
        if (i < 0 || i >= static_cast<INT>(titles.size())) return E_INVALIDARG;
        return Hand<IMediaSrc>(titles[static_cast<size_t>(i)].Get(), s);
    }
    // Finds a source by identity, not by name, so two titles of the same name stay distinct. A
    // source that isn't in the list gives E_INVALIDARG and leaves the index unwritten.
    HRESULT GetMediaSrcIndex(IMediaSrc* s, INT* index) override
    {
        for (size_t i = 0; i < titles.size(); ++i)
            if (static_cast<IMediaSrc*>(titles[i].Get()) == s) {
                *index = static_cast<INT>(i);
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT AddMediaSrc(IMediaSrc**, INT) override { return E_NOTIMPL; }
    HRESULT MoveMediaSrc(IMediaSrc**, INT, IMediaSrc*, INT) override { return E_NOTIMPL; }
    HRESULT StepMoveMediaSrc(IMediaSrc**, INT, INT) override { return E_NOTIMPL; }
    HRESULT RemoveMediaSrc(IMediaSrc**, INT) override { return E_NOTIMPL; }
    HRESULT SetTempPath(BSTR) override { return E_NOTIMPL; }
    HRESULT GetMediaSrcByID(BSTR, IMediaSrc**) override { return E_NOTIMPL; }
    HRESULT SetFPC(BSTR) override { return E_NOTIMPL; }
    HRESULT GetFPC(IMediaSrc**) override { return E_NOTIMPL; }
    HRESULT CreateMediaSrcObj(_tagMediaSrcType, IMediaSrc**) override { return E_NOTIMPL; }
    HRESULT GetAllMediaSrcCount(INT* n) override { return GetMediaSrcCount(n); }
    HRESULT GetAllMediaSrc(INT i, IMediaSrc** s) override { return GetMediaSrc(i, s); }

private:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IWellspring ? static_cast<IWellspring*>(this) : nullptr;
    }
};

// Where a frame or button leads.
struct Link {
    // Both pointers are borrowed, so the page and the source must be kept alive elsewhere, for
    // example by MenusFake::titlePages and TitlesFake::titles.
    PageFake* page = nullptr;
    SourceFake* source = nullptr;
    int chapter = -1;
};

// Navigation is looked up in the maps, not worked out from the titles, so a test must enter each
// parent and link it relies on. A missing entry gives E_FAIL, which lets a test describe a page
// without a parent or a button without a target.
class MenusFake final : public com::Object<IMenuMgr> {
public:
    com::ComPtr<PageFake> mainPage;
    std::vector<com::ComPtr<PageFake>> titlePages;
    std::map<int, PageFake*> titlePageOf; // title -> its title page
    std::map<IMenuPage*, PageFake*> parentOf;
    std::map<std::pair<IMenuPage*, int>, Link> frameLinks, buttonLinks;

    HRESULT GetTemplateID(BSTR*) override { return E_NOTIMPL; }
    HRESULT ApplyTemplate(IMenuTemplate*) override { return E_NOTIMPL; }
    HRESULT SetSourceManager(IWellspring*) override { return E_NOTIMPL; }
    HRESULT CreatePages(IMenuTemplate*, INT, INT, INT) override { return E_NOTIMPL; }
    HRESULT UpdatePages() override { return E_NOTIMPL; }
    // A missing main page is not an error: exists becomes 0, the page null and the result S_OK, so
    // callers must look at exists.
    HRESULT GetMainPage(INT* exists, IMenuPage** page) override
    {
        *exists = mainPage ? 1 : 0;
        return Hand<IMenuPage>(mainPage.Get(), page);
    }
    HRESULT GetTitlePageCount(INT* n) override
    {
        *n = static_cast<INT>(titlePages.size());
        return S_OK;
    }
    HRESULT GetTitlePage(INT i, IMenuPage** page) override
    {
        if (i < 0 || i >= static_cast<INT>(titlePages.size())) return E_INVALIDARG;
        return Hand<IMenuPage>(titlePages[static_cast<size_t>(i)].Get(), page);
    }
    // The frame is 0 for whichever title is found, even if several titles are mapped to one page.
    HRESULT FindTitlePage(INT title, IMenuPage** page, INT* frame) override
    {
        auto it = titlePageOf.find(title);
        if (it == titlePageOf.end()) return E_FAIL;
        *frame = 0;
        return Hand<IMenuPage>(it->second, page);
    }
    HRESULT GetChapterPageCount(INT, INT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetChapterPage(INT, INT, IMenuPage**) override { return E_INVALIDARG; }
    HRESULT FindChapterPage(INT, INT, IMenuPage**, INT*) override { return E_NOTIMPL; }
    HRESULT GetPrevPage(IMenuPage*, IMenuPage**) override { return E_NOTIMPL; }
    HRESULT GetNextPage(IMenuPage*, IMenuPage**) override { return E_NOTIMPL; }
    HRESULT GetParentPage(IMenuPage* page, IMenuPage** parent) override
    {
        auto it = parentOf.find(page);
        return it == parentOf.end() ? E_FAIL : Hand<IMenuPage>(it->second, parent);
    }
    HRESULT GetFrameTarget(IMenuPage* page, INT i, IMenuPage** p, IMediaSrc** s, INT* c) override
    {
        return Target(frameLinks, page, i, p, s, c);
    }
    HRESULT GetButtonTarget(IMenuPage* page, INT i, IMenuPage** p, IMediaSrc** s, INT* c) override
    {
        return Target(buttonLinks, page, i, p, s, c);
    }
    HRESULT PreparePage(IMenuPage*) override { return S_OK; }

private:
    // Serves frames and buttons alike. With {main, 0} linked to a title page alone, the caller
    // gets that page, a null source, chapter -1 and S_OK. When there is no link, the outputs stay
    // unwritten.
    static HRESULT Target(const std::map<std::pair<IMenuPage*, int>, Link>& links, IMenuPage* page, INT i,
                          IMenuPage** p, IMediaSrc** s, INT* c)
    {
        auto it = links.find({page, i});
        if (it == links.end()) return E_FAIL;
        Hand<IMenuPage>(it->second.page, p);
        Hand<IMediaSrc>(it->second.source, s);
        *c = it->second.chapter;
        return S_OK;
    }
    void* FindInterface(REFIID iid) override { return iid == IID_IMenuMgr ? static_cast<IMenuMgr*>(this) : nullptr; }
};

// Names what the player is asked to play: "menu:main/enter",
// "menu:main/exit>title1", "title:title1@12.5".
class PlayerFake final : public menudesign::MenuPreviewPlayer {
public:
    std::vector<std::string> played;
    // Play, Pause, Resume and Stop change this, but PlayMenuPage and PlayMediaSrc don't. A test
    // sets it by hand to act out an item that runs or has ended.
    State state = Stopped;
    // Makes PlayMediaSrc answer false. The request is recorded first, so a refused title still
    // shows up in played.
    bool failTitles = false;
    // Seek positions are kept here and are not added to played; -1 means that no seek has
    // happened.
    double lastSeek = -1;

    // Tells pages from sources by querying for their interfaces, then casts down to the fake to
    // read its name. The casts hold because the tests hand out PageFake and SourceFake for these
    // interfaces; another implementation must not be passed in.
    static std::string NameOf(IUnknown* item)
    {
        if (!item) return "-";
        com::ComPtr<IMenuPage> page;
        if (SUCCEEDED(item->QueryInterface(IID_IMenuPage, page.OutVoid())))
            return static_cast<PageFake*>(page.Get())->name;
        com::ComPtr<IMediaSrc> source;
        if (SUCCEEDED(item->QueryInterface(IID_IMediaSrc, source.OutVoid())))
            return static_cast<SourceFake*>(source.Get())->name;
        return "?";
    }

    bool PlayMenuPage(IMenuPage* page, MenuStateType phase, IMenuPage* destPage, IMediaSrc* destSource,
                      LONGLONG) override
    {
        // Indexed by the phase, so the values of MenuStateType must run from 0 to 2 in this order.
        static const char* names[] = {"enter", "play", "exit"};
        std::string s("menu:");
        s.append(NameOf(page)).append("/").append(names[phase]);
        // A page leaving for title1 with phase 2 gives "menu:main/exit>title1". If both
        // destinations are set, both are added, the page first.
        if (destPage) s.append(">").append(NameOf(destPage));
        if (destSource) s.append(">").append(NameOf(destSource));
        played.push_back(s);
        return true;
    }
    bool PlayMediaSrc(IMediaSrc* source) override
    {
        played.push_back("title:" + NameOf(source));
        return !failTitles;
    }
    State PlayState() const override { return state; }
    void Play() override { state = Playing; }
    // Pausing a stopped player leaves it stopped, whereas Resume sets Playing from whatever state
    // it is in.
    void Pause() override
    {
        if (state == Playing) state = Paused;
    }
    void Resume() override { state = Playing; }
    void Stop() override { state = Stopped; }
    void Seek(double seconds, SeekMode) override { lastSeek = seconds; }
    void Redraw() override {}

    std::string Last() const { return played.empty() ? "" : played.back(); }
};

class ClockFake final : public menudesign::MenuPreviewClock {
public:
    // Kept and not called here, so the test makes each tick happen by calling it. Starting the
    // watchdog again replaces the earlier callback.
    std::function<void()> watchdog;
    std::vector<std::function<void()>> later;
    int waited = 0;

    void StartWatchdog(std::function<void()> tick) override { watchdog = std::move(tick); }
    // The delay is dropped and actions run in the order they were asked for: one with 500 ms
    // queued before one with 10 ms still goes first.
    void RunLater(int, std::function<void()> action) override { later.push_back(std::move(action)); }
    // Returns at once and adds up the time: waits of 200 and 50 leave 250 in waited.
    void Wait(int ms) override { waited += ms; }
    // Runs what was deferred until nothing is left.
    void RunPending()
    {
        while (!later.empty()) {
            // Taken out of the list before it runs, because an action may call RunLater and make
            // the vector reallocate. Actions added that way run in this same loop, so one that
            // keeps queuing itself would not let it end.
            auto action = std::move(later.front());
            later.erase(later.begin());
            action();
        }
    }
};

} // namespace previewtest
