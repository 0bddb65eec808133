// The settings dialog and the country list.
//
// The dialog holds the program-wide choices: the folder for temporary output
// files, auto-save of the project, the live-update period, the TV standard
// and the play mode of the disc. Ok writes them to the program's settings and
// applies the TV standard, the play mode and the auto-save to the open
// project at once (the disc options' change is an undo step of the project).
// Its "Helper" button opens the country list, which picks NTSC or PAL from
// the person's country.
//
// The "check for upgrade" box is [Option] AutoUpgrade, which the live
// update's automatic check reads: unticked, no automatic check runs whatever
// the period says.
#pragma once

#include "App/ProjectHost.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxHintWindow.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxPanels.h"
#include "LxControls/SkinForm.h"

namespace app {

using lx::String;

// ---- The country list ----

inline constexpr int kCountryCount = 84;
// The country at an index of the list (0 to kCountryCount - 1).
String CountryName(int index);
// Whether the country at the index uses NTSC; any other index (none chosen
// included) means PAL.
bool IsNtscCountry(int index);

class TFrmStandardCt : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TFrmStandardCt(vcl::TComponent* owner);

    // 1 NTSC, 0 PAL: what Ok (or a double click on a country) chose.
    int Standard() const { return m_standard; }

protected:
    void DoShow() override;

private:
    void Choose();

    lx::TLxListBox* m_list = nullptr;
    int m_standard = 0;
};

// Shows the list modally over the owner: 1 NTSC, 0 PAL, -1 when it was closed
// without Ok. The chosen country is kept in [DiscwrightSetting] SelectCountryId.
int ShowCountryList(vcl::TCustomForm* owner);

// ---- The settings dialog ----

// The auto-save spin's text as minutes: 1 when it is not a number, kept
// between 1 and 30.
int AutoSaveMinutesOf(const String& text);
// The update period choices: every day, week, month, never.
inline constexpr int kUpdatePeriodDays[] = {1, 7, 30, 0};
// The choice showing [System] UpdatePeriod; a value that is none of them
// shows the first.
int UpdatePeriodIndex(int days);

class TFrmSettings : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    // `project` is the open project the choices apply to; without one only
    // the settings are written.
    TFrmSettings(vcl::TComponent* owner, TProjectHost* project);

    // Ok's work (modal result 1 follows).
    void Apply();

protected:
    void DoShow() override;

private:
    void CreateControls();
    lx::TLxGroupBox* AddGroup(vcl::TWinControl* parent, const String& name, const String& caption, int left, int top,
                              int width, int height);
    void LoadChoices();
    void ShowFreeSpace();
    void BrowseOutputFolder();
    void AutoSaveChanged();
    void ShowTvFormatHint();
    int CheckedPlayMode() const;

    TProjectHost* m_project;
    String m_selectFolderText;
    String m_folderMissingText;
    String m_infoCaption;
    lx::TLxPageControl* m_pages = nullptr;
    lx::TLxButtonEdit* m_outputTemp = nullptr;
    lx::TLxLabel* m_lblSpace = nullptr;
    lx::TLxCheckBox* m_autoSave = nullptr;
    lx::TLxSpinEdit* m_autoSaveMinutes = nullptr;
    lx::TLxCheckBox* m_upgrade = nullptr;
    lx::TLxComboBox* m_upgradePeriod = nullptr;
    lx::TLxRadioButton* m_ntsc = nullptr;
    lx::TLxRadioButton* m_pal = nullptr;
    lx::TLxPanel* m_helpMark = nullptr;
    lx::TLxRadioButton* m_playModes[3] = {};
    lx::TLxHintWindow* m_hint = nullptr;
};

// Opens the dialog modally over the window for its open project; true after Ok.
bool ShowSettings(TDVDFrmMain& window);

} // namespace app
