// The menu step of the main window: the structure tree on the left, the
// design page of the menu editor in the middle with the page buttons below
// it, the template list and the button-frame palette on the right, and the
// output choices (aspect, disc type, quality) with the disc capacity bar at
// the bottom. The page owns the menu manager (made afresh for every project,
// its model registered as the project's menu part), the template list's
// manager and the DVD output driver that estimates the disc usage.
#pragma once

#include <functional>
#include <memory>

#include "App/ProjectHost.h"
#include "Burn/ConverterMgr.h"
#include "LxControls/DVDResRate.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "LxControls/SkinObjects.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuMgr.h"
#include "MenuDesigner/MenuTemplates.h"
#include "Shell/MainWindow.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace app {

using lx::String;

// The [System] MenuTemplate value and the id of the empty template.
inline constexpr char16_t kNoMenuName[] = u"No Menu";
inline constexpr char16_t kNoMenuTemplateID[] = u"{F77C87AF-B9CE-4DEC-A4C5-2C964B7A05B6}";
// Disc capacities in MB; the disc type box's index + 1 is the option's disc type.
inline constexpr int kD5Capacity = 4483, kD9Capacity = 8152;
// Posted by the step to itself on entering, behind the focus messages of the
// design page.
inline constexpr UINT WM_STEPENTERED = WM_USER + 0x301;
// The template list's colour.
inline constexpr vcl::TColor kTemplateListColor = 0x00F6F4F2;

class TFrmMenuStep : public shell::TStepPageForm, public IMenuPart {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TFrmMenuStep(vcl::TCustomForm* window, TProjectHost& project);
    ~TFrmMenuStep() override;

    // IMenuPart
    void ManagersMade() override;
    void ProjectFilled(bool loaded) override;
    void PartsRestored(int mask) override;
    void SourcesChanged() override;
    bool EditingText() const override;

    // Before the step shows: the menus are rebuilt only when the sources
    // changed since they were last built.
    void StepEntered();
    // The menus rebuilt when the sources changed since they were last built
    // (the menu step and the preview step both need them current).
    void BringMenusUpToDate();
    // The program has started: the menus are brought up to date once.
    void StartupDone();

    // ---- Output settings and the capacity bar ----
    void LoadOutputSettings();
    void SaveOutputSettings();
    static void WriteDefaultOutputSettings();
    // The disc usage from the output driver's estimate; without `rebuild`
    // the menus are brought up to date first.
    void SetCapacity(bool rebuild);
    void UpdateCapacityLimit();

    // ---- Templates ----
    int GetConfiguredTemplateIndex();
    void SelectTemplate(int index);
    void ApplyTemplate(IMenuTemplate* menuTemplate);
    void OnTemplateApplied(IMenuTemplate* menuTemplate);

    // ---- Design commands ----
    // The element is a design item, the design page itself or nothing.
    void UpdateMenuCommands(vcl::TObject* element);
    void OnDesignItemFocused(vcl::TObject* element);
    void OnMenuPageBuilt(menudesign::TMenuEditor* editor);
    void ShowCustomizeMenu(int tab);

    // Made elsewhere and hooked in when it exists: the button-frame palette
    // (built into its notebook page).
    static std::function<void(TFrmMenuStep& step, vcl::TWinControl* page)> MakeFramePalette;

    menudesign::TMenuMgr* MenuMgr() const { return m_menuMgr.get(); }
    menudesign::TMenuEditor* Editor() const;
    menudesign::TMenuTemplatesMgr* Templates() const { return m_templates.get(); }
    bool NoMenu() const { return m_noMenu; }
    int Aspect() const { return cbxRatio->ItemIndex() == 1 ? 1 : 0; }
    int CapacityMax() const { return capacityBar->MaxValue(); }

    lx::TLxTreeView* tvMenuStruct = nullptr;
    lx::TLxPanel* pnlPreview = nullptr;
    vcl::TListBox* pvTemplates = nullptr;
    lx::TLxComboBox* cbxItemType = nullptr;
    lx::TLxComboBox* cbxRatio = nullptr;
    lx::TLxComboBox* cbxDiscType = nullptr;
    lx::TLxComboBox* cbxOutQuality = nullptr;
    lx::TLxPanel* nbMenuTemplate = nullptr;
    lx::TLxPanel* nbResMgr = nullptr;
    lx::TDVDResRate* capacityBar = nullptr;
    lx::TLxSkinButton* btnShowSafeRgn = nullptr;
    lx::TLxSkinButton* btnAddLabel = nullptr;
    lx::TLxSkinButton* btnSetBG = nullptr;
    lx::TLxSkinButton* btnSetChapter = nullptr;
    lx::TLxSkinButton* btnPre = nullptr;
    lx::TLxSkinButton* btnNext = nullptr;
    lx::TLxSkinButton* btnSetFont = nullptr;
    lx::TLxSkinButton* btnMenuResDLoad = nullptr;
    vcl::TPopupMenu* pmEditor = nullptr;
    vcl::TPopupMenu* pmTemplate = nullptr;

protected:
    void Paint() override;
    void Resize() override;

private:
    void CreateControls();
    void CreateCommandButtons();
    void CreateOutputControls();
    void CreateEditorMenu();
    void CreateTemplateMenu();
    lx::TLxComboBox* AddCombo(const String& name, int width);
    lx::TLxSkinButton* AddPageButton(const String& name, const String& skin, const String& hintKey, const String& hint,
                                     void (TFrmMenuStep::*action)());
    vcl::TMenuItem* AddEditorItem(const String& name, const String& captionKey, const String& caption,
                                  void (TFrmMenuStep::*action)());
    void LayoutControls();
    void WMStepEntered(vcl::TMessage& m);
    void ShowNotebookPage(lx::TLxPanel* page);

    void MakeMenuMgr();
    void LoadTemplates();
    void DrawTemplate(int index, const RECT& rect, vcl::TOwnerDrawState state);
    void SetTemplateItemHeight();
    void RefreshTreeImages();
    void EnablePageButtons(bool on);
    bool TitlePageShown() const;
    bool PageShown() const;
    void UpdatePageSteps();
    int SourceCount() const;
    vcl::TTreeNode* SelectedNode() const;
    menudesign::TDVDMenuLabelEx2* FocusedLabel() const;
    void CloseFloatingTools();

    // Change events of the controls.
    void ItemTypeChanged();
    void RatioChanged();
    void DiscTypeChanged();
    void QualityChanged();
    void MenuChanged();
    void TitleRenamed();
    void ChapterRenamed();

    // Page buttons and menu commands.
    void ToggleSafeRegion();
    void AddLabel();
    void SetBackground();
    void EditChapters();
    void PrevPage();
    void NextPage();
    void ShowFontBar();
    // The structure tree's hint names the node under the mouse.
    void HookStructureHints();
    // The page of [HTTP] DownMenusURL, when it is a web address.
    void OpenMenuDownloads();
    void DeleteText();
    void EditCaption();
    void ClearLabelCaption();
    void CopyText();
    void CutText();
    void PasteText();
    void EnterMainPage();
    void EnterTitlePage();
    void EnterChapterPage();
    void CustomizeBackground() { ShowCustomizeMenu(1); }
    void CustomizeAudio() { ShowCustomizeMenu(2); }
    void CustomizeTitleThumb() { ShowCustomizeMenu(0); }
    void ApplySelectedTemplate();

    TProjectHost& m_project;
    std::unique_ptr<menudesign::TMenuTemplatesMgr> m_templates;
    std::unique_ptr<menudesign::TMenuMgr> m_menuMgr;
    menudesign::TMenuEditor* m_editor = nullptr; // owned by the menu manager
    std::unique_ptr<burn::TConverterMgr> m_converter;
    com::ComPtr<IPressmark> m_pressmark;
    lx::TSkinItem* m_ratioSkin = nullptr;
    lx::TSkinItem* m_chaptersSkin = nullptr;
    vcl::TMenuItem* miSetBG = nullptr;
    vcl::TMenuItem* miSetAudio = nullptr;
    vcl::TMenuItem* miSetTitleThumb = nullptr;
    vcl::TMenuItem* miSetTextContent = nullptr;
    vcl::TMenuItem* miSetTextFont = nullptr;
    vcl::TMenuItem* miClearText = nullptr;
    vcl::TMenuItem* miDeleteText = nullptr;
    vcl::TMenuItem* miCopyText = nullptr;
    vcl::TMenuItem* miCutText = nullptr;
    vcl::TMenuItem* miPastText = nullptr;
    vcl::TMenuItem* miEnterMainPage = nullptr;
    vcl::TMenuItem* miEnterTitlePage = nullptr;
    vcl::TMenuItem* miEnterChapterPage = nullptr;
    vcl::TMenuItem* miEnterPrePage = nullptr;
    vcl::TMenuItem* miEnterNextPage = nullptr;
    vcl::TMenuItem* miApply = nullptr;
    bool m_noMenu = false;
    bool m_safeRegionShown = false;
    // Off from entering the step until WM_STEPENTERED: a focused frame or
    // button then leaves the templates shown.
    bool m_notebookFollowsFocus = true;
};

} // namespace app
