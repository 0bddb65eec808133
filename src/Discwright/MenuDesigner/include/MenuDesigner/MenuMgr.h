// The controller of the menu step: it owns the menu model, the editor that
// shows one menu page on the design surface and the structure tree manager;
// it keeps the position in the menu as (title, chapter), shows the page that
// belongs to it, keeps the tree's selection and the shown page in step,
// renames titles and chapters from the tree and reports changes to the main
// window through its events.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "MenuDesigner/DVDMenuDesignEx.h"
#include "MenuDesigner/MenuStructMgr.h"
#include "ProjectData.h"
#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "shared/MediaSource.h"
#include "vcl/ExtCtrls.h"

namespace menudesign {

class TDiagramItem;

// What the menu manager needs to know of a design item that changed (the
// kinds of TMenuChangeKind), was selected or activated.
struct TMenuItemInfo {
    enum Kind { other, frame, label };
    Kind kind = other;
    int Title = -1; // the title and chapter a frame or label is bound to
    int Chapter = -1;
    bool ShowsPlaceholder = false;
    std::u16string Caption; // a label's text
};

// The menu editor as the menu manager drives it: it shows pages of the model
// on the design surface and tells the manager about its items through the
// three callbacks the manager sets.
class IMenuPageEditor {
public:
    virtual ~IMenuPageEditor() = default;
    // kind 1 main, 2 title, 3 chapter page; frameIndex is the frame group to focus (-1 none).
    virtual bool ShowPage(int sourceCount, int kind, IMenuPage* page, int frameIndex) = 0;
    virtual void ClearPage() = 0;
    virtual void SetEmptyPageFile(const std::u16string& path) = 0;
    virtual void SetSafeRegion(bool on) = 0;
    virtual void HideFloatingTools() = 0;
    virtual void AddLabel() = 0;
    virtual void DeleteSelectedItems() = 0;
    // Gives the label of the shown page bound to (title, chapter) the text;
    // false when the page has no such label.
    virtual bool SetLabelCaption(int title, int chapter, const std::u16string& text) = 0;
    // The first frame bound to (title, chapter) becomes the only selected and focused item.
    virtual void FocusFrameOf(int title, int chapter) = 0;
    // The link target recorded on the focused item; false without one.
    virtual bool FocusedTarget(int& title, int& chapter) = 0;
    virtual TMenuItemInfo InfoOf(TDiagramItem* item) = 0;
    // Starts editing a label's text in place.
    virtual void BeginLabelEdit(TDiagramItem* item) = 0;

    std::function<void(TDiagramItem* sender, int kind)> OnChange;
    std::function<bool(TDiagramItem* item)> OnSelect;
    std::function<void(TDiagramItem* item)> OnItemActivate;
};

// Makes the editor over the model (the manager owns it).
using TMenuEditorFactory = std::function<std::unique_ptr<IMenuPageEditor>(IMenuMgr* model)>;

class TMenuMgr {
public:
    TMenuMgr(vcl::TCustomTreeView* tree, const TMenuEditorFactory& makeEditor);
    ~TMenuMgr();
    TMenuMgr(const TMenuMgr&) = delete;
    TMenuMgr& operator=(const TMenuMgr&) = delete;

    // Binding.
    int AttachMediaSources(IWellspring* sources);
    bool ApplyTemplate(IMenuTemplate* menuTemplate);
    int CreateFromTemplate(IMenuTemplate* menuTemplate, int aspect, int mode);
    std::u16string GetTemplateID() const;
    void SetTemplateFile(const std::u16string& path);
    int UpdateMenus(bool noMenu);
    int Reload();
    void RebuildStructure(bool flag);
    void ClearPageIfNoTitles();

    // Navigation.
    void EnterMainPage();
    void EnterTitlePage();
    void EnterChapterPage();
    void EnterNextPage() { EnterTreePage(+1); }
    void EnterPrevPage() { EnterTreePage(-1); }
    void NextTitle() { StepTitle(+1); }
    void PrevTitle() { StepTitle(-1); }
    void SetTitleIndex(int index);
    void SelectTreeNode(vcl::TTreeNode* node);

    // Queries.
    bool CanEnterMainPage() const { return m_mainPageMark && m_titleIndex != -1; }
    bool CanEnterTitlePage() const;
    bool CanEnterChapterPage() const;
    bool HasNextPage() const { return HasModelPage(&IMenuMgr::GetNextPage); }
    bool HasPrevPage() const { return HasModelPage(&IMenuMgr::GetPrevPage); }
    bool HasNextTreePage() const;
    bool HasPrevTreePage() const;
    int GetCurrentTitleIndex() const { return m_chapterIndex == -1 ? m_titleIndex : -1; }
    int GetTitleCount() const;
    bool HasNextTitle() const;
    bool HasPrevTitle() const;

    // Editing commands.
    void AddLabel() { m_editor->AddLabel(); }
    void DeleteSelectedItems() { m_editor->DeleteSelectedItems(); }
    void SetShowSafeRegion(bool on) { m_editor->SetSafeRegion(on); }

    IMenuMgr* Model() const { return m_model.Get(); }
    IProjectData* ProjectData() const { return m_projectData.Get(); }
    IMenuPageEditor* Editor() const { return m_editor.get(); }
    TMenuStructMgr* StructMgr() const { return m_structMgr.get(); }
    vcl::TTimer* Timer() const { return m_timer.get(); }
    int TitleIndex() const { return m_titleIndex; }
    int ChapterIndex() const { return m_chapterIndex; }
    bool MainPageMark() const { return m_mainPageMark; }
    bool Updating() const { return m_updating; }
    bool RenameIdle() const { return m_renameIdle; }
    vcl::TTreeNode* CurrentPageNode() const { return m_currentPageNode; }
    int Aspect() const { return m_aspect; }
    void SetAspect(int aspect) { m_aspect = aspect; }
    bool NoMenuActive = false; // kept for the main window

    vcl::TNotifyEvent OnChange;
    std::function<bool(TDiagramItem* item)> OnSelect;
    std::function<void(int title, const std::u16string& text)> OnTitleRename;
    vcl::TNotifyEvent OnChapterRename;
    vcl::TNotifyEvent OnChaptersChange;
    vcl::TNotifyEvent OnFrameContentChange;

private:
    void NormalizeIndexes();
    void ShowCurrentPage();
    void ShowMainPage();
    void ShowTitlePage();
    void ShowChapterPage();
    void ShowFoundPage(int kind, const char16_t* failure, const std::function<HRESULT(IMenuPage**, INT*)>& find);
    void RefreshMainPageMark();
    void RebuildTree();
    void RebuildStructureTree();
    void SelectCurrentNode();
    void EnterTreePage(int step);
    void StepTitle(int step);
    bool HasModelPage(HRESULT (IMenuMgr::*get)(IMenuPage*, IMenuPage**)) const;
    int SourceCount() const;
    com::ComPtr<IMediaSrc> Source(int index) const;
    void RestartTimer(UINT ms);

    // Tree events.
    void TreeMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    void TreeKeyUp(vcl::TObject* sender, WORD& key, vcl::TShiftState shift);
    void ActivateNode(vcl::TTreeNode* node);
    void TreeEditing(vcl::TTreeNode* node, bool& allowEdit);
    void TreeEdited(vcl::TTreeNode* node, std::u16string& text);
    void TimerTick();

    // Editor callbacks.
    void EditorChanged(TDiagramItem* sender, int kind);
    bool ItemSelected(TDiagramItem* item);
    void ItemActivated(TDiagramItem* item);
    void FollowFocusedTarget();

    com::ComPtr<IMenuMgr> m_model;
    com::ComPtr<IProjectData> m_projectData;
    com::ComPtr<IWellspring> m_sources;
    vcl::TCustomTreeView* m_tree;
    std::unique_ptr<IMenuPageEditor> m_editor;
    std::unique_ptr<TMenuStructMgr> m_structMgr;
    std::unique_ptr<vcl::TTimer> m_timer;
    vcl::TMouseEvent m_oldMouseDown;
    int m_titleIndex = -1;
    int m_chapterIndex = -1;
    bool m_mainPageMark = false;
    bool m_updating = false;
    bool m_renameIdle = true;
    vcl::TTreeNode* m_currentPageNode = nullptr;
    int m_aspect = 0;
};

} // namespace menudesign
