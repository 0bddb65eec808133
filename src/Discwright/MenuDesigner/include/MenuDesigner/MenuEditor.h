// The menu editor: shows one page of the menu model on the design page and
// keeps the two in step. It turns the page's frame groups, button groups and
// free elements into bound design items, keeps the page audio and the
// chapter data of the titles the page's frames show, a clipboard of text
// labels, and opens the floating tools (font bar, the item's popup menu)
// a moment after an item got the focus. Every change goes to the menu
// manager as a change kind.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MenuDesigner/DVDMenuBound.h"
#include "MenuDesigner/DVDMenuPageEx2.h"
#include "MenuDesigner/MenuAudio.h"
#include "MenuDesigner/MenuMgr.h"
#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"

namespace menudesign {

// The floating font bar as the editor drives it; the editor works without one.
class IMenuFontBar {
public:
    virtual ~IMenuFontBar() = default;
    // Shows the bar for the label at a screen point, over the host's window.
    virtual void ShowFor(TDVDMenuLabelEx2* label, POINT screen, vcl::TWinControl* host) = 0;
    virtual void CloseBar() = 0;
};

class TMenuEditor : public IMenuPageEditor, public IMenuPageHolder {
public:
    TMenuEditor(vcl::TComponent* owner, vcl::TWinControl* hostPanel, IMenuMgr* model);
    ~TMenuEditor() override;
    TMenuEditor(const TMenuEditor&) = delete;
    TMenuEditor& operator=(const TMenuEditor&) = delete;

    // ---- IMenuPageEditor ----
    bool ShowPage(int sourceCount, int kind, IMenuPage* page, int frameIndex) override;
    void ClearPage() override;
    void SetEmptyPageFile(const std::u16string& path) override;
    void SetSafeRegion(bool on) override;
    void HideFloatingTools() override;
    void AddLabel() override;
    void DeleteSelectedItems() override { DeleteSelected(); }
    bool SetLabelCaption(int title, int chapter, const std::u16string& text) override;
    void FocusFrameOf(int title, int chapter) override;
    bool FocusedTarget(int& title, int& chapter) override;
    TMenuItemInfo InfoOf(TDiagramItem* item) override;
    void BeginLabelEdit(TDiagramItem* item) override;

    // ---- IMenuPageHolder ----
    IMenuPage* CurrentMenuPage() const override { return m_currentPage.Get(); }

    // ---- The page ----
    TDVDMenuPageEx2* GetPage() const { return m_page; }
    IMenuPage* CurrentPage() const { return m_currentPage.Get(); }
    IMenuMgr* Model() const { return m_model.Get(); }
    // 1 main, 2 title, 3 chapter; 0 before the first page.
    int PageKind() const { return m_pageKind; }
    int SourceCount() const { return m_sourceCount; }
    // The design items of the page, in drawing order (the page owns them).
    const std::vector<TDiagramItem*>& Items() const { return m_items; }
    const std::vector<TDVDMenuImageEx2*>& EditablePictures() const { return m_editablePictures; }
    // (first title, last title) of the page shown; (-1, -1) without one.
    std::pair<int, int> GetPageRange() const;

    // ---- Finding items ----
    // Title pages only: the focused frame, else the first frame; it becomes focused.
    TDVDMenuFrameEx2* GetFocusedFrame();
    // Main page only: the focused picture, else the first editable picture; it becomes focused.
    TDVDMenuImageEx2* GetFocusedPicture();
    TDVDMenuLabelEx2* GetFocusedLabel() const;
    TDVDMenuFrameEx2* FindFrameOfTitle(int title) const;
    TDVDMenuLabelEx2* FindLabel(int title, int chapter) const;
    TMenuAudio* GetPageAudio() const { return m_audio.empty() ? nullptr : m_audio.front().get(); }

    // ---- Chapter data ----
    // On a title page: the chapter data of the focused frame's media source.
    TMediaSrcX* GetFocusedTitleSource();
    // A focused frame linked to a title set rebuilds the set's chapters.
    bool UpdateFocusedTitleSet();
    void AddChapterData(IMediaSrc* source);
    const TMediaSrcXList& ChapterData() const { return m_chapterData; }

    // ---- Labels ----
    void CopySelectedLabels();
    void CutSelectedLabels();
    void PasteLabels();
    void DeleteSelected();
    bool CanCopy() const;
    bool CanCut() const { return CanCopy(); }
    bool CanPaste() const { return !m_clipboard.empty(); }
    // Binds a label the user added or pasted to a new text element of the
    // page; a label whose element cannot be added leaves the page (false).
    bool BindNewLabel(TDVDMenuLabelEx2* label);

    // ---- Applying to everything ----
    void ApplyFontToAll(vcl::TFont* font);
    // False when a page could not take the whole record (what failed is logged).
    bool ApplyAudioToAllPages(const TMenuAudioData& data);
    void ApplyFrameResourceToAll(const std::u16string& frameFile, const std::u16string& maskFile,
                                 const std::u16string& highlightFile, const TResLayout* layout);

    // ---- Floating tools ----
    void ShowFontBar(TDVDMenuPageEx2* page, TDiagramItem* item);
    void CloseFontBar();
    void PageMouseDown(TDVDMenuPageEx2* page);
    void SetFontBar(IMenuFontBar* bar) { m_fontBar = bar; }
    vcl::TTimer* ToolTimer() const { return m_toolTimer.get(); }
    TDiagramItem* ToolItem() const { return m_toolItem; }
    POINT ToolPos() const { return m_toolPos; }

    // The item leaves the page: the editor drops every reference to it.
    void Forget(TDiagramItem* item);

    // ---- From the items ----
    // The activation reaches OnItemActivate once the item's own message is
    // done (through the page's message queue), as it may show another page.
    void ItemActivate(TDiagramItem* item, int flag);
    void DeliverItemActivate(TDiagramItem* item);
    void ItemChanged(vcl::TObject* sender, TMenuChangeKind kind);

    // The milliseconds clock of the build guard (GetTickCount unless a test sets another).
    std::function<DWORD()> Clock;
    vcl::TWinControl* HostControl = nullptr; // the main form
    vcl::TPopupMenu* Popup = nullptr;        // the main window's popup for frames and pictures
    bool ChangeEventsOn = true;
    bool PageChanged = false;
    bool StructureChanged = false;
    bool PageBuildEventsOff = false;
    bool Building() const { return m_building; }
    // The focus the editor itself gives an item while it builds a page, or
    // posted after showing or building one, is being served: no person chose
    // that item.
    bool ServingOwnFocus() const { return m_building || m_servingOwnFocus; }
    void SetServingOwnFocus(bool on) { m_servingOwnFocus = on; }
    vcl::TColor LastTextColor = 0;

    // Sender is the editor (null while a build starts).
    std::function<void(TMenuEditor* editor)> OnPageBuild;
    std::function<void(TDVDMenuPageEx2* page)> OnPageMouseDown;
    // Changes go out through IMenuPageEditor::OnChange: the item that
    // changed, or null for a change of the page as a whole.

private:
    struct TGroupBuild;
    void CreatePage(vcl::TComponent* owner, vcl::TWinControl* hostPanel);
    bool BuildPage(IMenuLayout* layout);
    TDVDMenuFrameEx2* NewFrame(TGroupBuild& build, int level);
    static double ElementAngleOfItem(TDiagramItem* item);
    template <class T>
    T* Keep(std::unique_ptr<T> item);
    template <class T>
    T* FirstOf(const std::function<bool(T*)>& match) const;
    void MakeFocused(TDiagramItem* item);
    void BuildFrameGroups(IMenuLayout* layout);
    void BuildFrameGroup(IMenuLayout* layout, int group);
    void BuildButtonGroups(IMenuLayout* layout);
    void BuildButtonGroup(IMenuLayout* layout, int group, int action, int size);
    void BuildFreeElements(IMenuLayout* layout);
    void SortItems();
    void TakeBackground();
    void LinkEditablePictures();
    void BuildAudio();
    TDVDMenuImageEx2* CreatePictureItem(IMenuVisionElement* element);
    TDVDMenuLabelEx2* CreateTextItem(IMenuVisionElement* element);
    void HookItem(TDiagramItem* item, bool activation);
    void EmptyItems();
    void ToolTimerTick();
    DWORD Now() const;
    com::ComPtr<IMenuLayout> CurrentLayout() const;
    std::vector<com::ComPtr<IMenuPage>> AllPages() const;

    com::ComPtr<IMenuMgr> m_model;
    com::ComPtr<IMenuPage> m_currentPage;
    TDVDMenuPageEx2* m_page = nullptr;            // a child of the host panel; freed with the editor
    std::unique_ptr<vcl::TComponent> m_pageWatch; // clears m_page when the host frees the page first
    // The items of a page being built, before they go onto the page.
    std::vector<std::unique_ptr<TDiagramItem>> m_pending;
    TDiagramItem* m_focusPending = nullptr;
    int m_pageKind = 0;
    int m_focusFrameIndex = -1;
    int m_sourceCount = 0;
    std::vector<TDiagramItem*> m_items;
    std::vector<TDVDMenuImageEx2*> m_editablePictures;
    std::vector<std::unique_ptr<TMenuAudio>> m_audio;
    TMediaSrcXList m_chapterData;
    std::vector<std::unique_ptr<TDVDMenuLabelEx2>> m_clipboard;
    std::u16string m_emptyPageFile;
    std::unique_ptr<vcl::TTimer> m_toolTimer;
    TDiagramItem* m_toolItem = nullptr;
    POINT m_toolPos{};
    IMenuFontBar* m_fontBar = nullptr;
    DWORD m_lastBuildTick = 0;
    bool m_building = false;
    bool m_servingOwnFocus = false;
};

} // namespace menudesign
