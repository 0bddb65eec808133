// The menu manager: makes the pages of a template for the project's titles,
// answers where frames and buttons lead, and is the menu part of the project
// (its XML element and undo snapshots).
#pragma once

#include <optional>
#include <vector>

#include "MenuPage.h"
#include "ProjectData.h"

namespace vistaboard {

// All pages as values, with the template they came from.
struct MenuState {
    // May be null while templateId is set, when the project names a template that was not found.
    std::shared_ptr<const TemplateData> tmpl;
    std::u16string templateId;
    INT aspect = 0;
    // Empty when the template has no main page or no menu.
    std::optional<PageState> main;
    // In page order; a page's index is its position here.
    std::vector<PageState> titles;
    std::vector<std::vector<PageState>> chapters; // per title
};

// All state below is guarded by the project lock, except the two pointers set once by the project.
// Page pointers given to callers carry their own reference, but stop being known to the manager as
// soon as the pages are made again.
class MenuMgr final : public com::Object<IMenuMgr, IProjectData> {
public:
    // IMenuMgr
    HRESULT GetTemplateID(BSTR* id) override;
    HRESULT ApplyTemplate(IMenuTemplate* menuTemplate) override;
    HRESULT SetSourceManager(IWellspring* sources) override;
    HRESULT CreatePages(IMenuTemplate* menuTemplate, INT aspect, INT reserved1, INT reserved2) override;
    HRESULT UpdatePages() override;
    HRESULT GetMainPage(INT* exists, IMenuPage** page) override;
    HRESULT GetTitlePageCount(INT* count) override;
    HRESULT GetTitlePage(INT index, IMenuPage** page) override;
    HRESULT FindTitlePage(INT title, IMenuPage** page, INT* frameIndex) override;
    HRESULT GetChapterPageCount(INT title, INT* count) override;
    HRESULT GetChapterPage(INT title, INT index, IMenuPage** page) override;
    HRESULT FindChapterPage(INT title, INT chapter, IMenuPage** page, INT* frameIndex) override;
    HRESULT GetPrevPage(IMenuPage* page, IMenuPage** previous) override;
    HRESULT GetNextPage(IMenuPage* page, IMenuPage** next) override;
    HRESULT GetParentPage(IMenuPage* page, IMenuPage** parent) override;
    HRESULT GetFrameTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                           INT* chapter) override;
    HRESULT GetButtonTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                            INT* chapter) override;
    HRESULT PreparePage(IMenuPage* page) override;

    // IProjectData
    HRESULT SetCriticalSection(ProjectLock* lock) override;
    HRESULT GetProjectDataType(_tagProjectDataType* type) override;
    HRESULT PushOperation(INT nOPID, INT nMinOPIDInStack) override;
    HRESULT PopOperation(INT nOPID, LONG* pChanged) override;
    HRESULT RepopOperation(INT nOPID, LONG* pChanged) override;
    HRESULT Read(XMLParse* parser, IUnknown* node) override;
    HRESULT Write(XMLMake* maker, IUnknown* node) override;
    HRESULT SetErrorHandle(ProjectErrorList* errors) override;
    HRESULT ResetOperation() override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    // Where a frame or button leads: either a page or, with page null, a title to play. The page
    // is borrowed from the manager's lists.
    struct Target {
        MenuPage* page = nullptr;
        INT source = -1; // title index of a media source
        // -1 plays the title as a whole.
        INT chapter = -1;
    };
    // One undo step, with complete snapshots on both sides, so undo and redo only have to settle
    // one of them.
    struct Step {
        INT id;
        MenuState before, after;
    };

    std::unique_lock<ProjectLock> HoldProject();
    MenuState Capture() const;
    // The only place where the live pages are replaced.
    void Settle(const MenuState& state);
    HRESULT Build(std::shared_ptr<const TemplateData> tmpl, std::u16string id, INT aspect);
    // Const on purpose: it works out pages without changing the live ones, which lets UpdatePages
    // compare old and new.
    HRESULT MakeState(std::shared_ptr<const TemplateData> tmpl, std::u16string id, INT aspect, MenuState& state) const;
    void ShowButtonsWithTargets();
    // Null for a page that isn't one of the current live pages.
    MenuPage* Find(IMenuPage* page) const;
    MenuPage* Prev(const MenuPage& page) const;
    MenuPage* Next(const MenuPage& page) const;
    MenuPage* Parent(const MenuPage& page) const;
    MenuPage* FirstOrLast(const MenuPage& page, bool last) const;
    std::optional<Target> FrameTarget(const MenuPage& page, INT index) const;
    std::optional<Target> ActionTarget(const MenuPage& page, INT action) const;
    HRESULT HandTarget(const std::optional<Target>& target, IMenuPage** targetPage, IMediaSrc** targetSource,
                       INT* chapter) const;
    INT TitleCount() const;

    com::ComPtr<IWellspring> m_sources;
    std::shared_ptr<const TemplateData> m_template;
    std::u16string m_templateId;
    INT m_aspect = 0;
    com::ComPtr<MenuPage> m_main;
    std::vector<com::ComPtr<MenuPage>> m_titles;
    // Outer index is the title, inner index the chapter page of that title.
    std::vector<std::vector<com::ComPtr<MenuPage>>> m_chapters;

    // Neither this nor m_errors is owned; both may stay null, which means no locking and no error
    // reports.
    ProjectLock* m_projectLock = nullptr;
    ProjectErrorList* m_errors = nullptr;
    // Ascending by id; may include undone steps, whose ids are above m_current, until the next
    // push removes them.
    std::vector<Step> m_steps;
    // The pages as of the last push, undo, redo, reset or load: the "before" of the next step.
    MenuState m_settled;
    // Id of the newest step in effect, -1 for none.
    INT m_current = -1;
};

} // namespace vistaboard
