/*
 * Holds the settings dialog and the country list that helps to choose between NTSC and PAL. On
 * showing, the dialog fills its controls from the stored settings, with the TV standard and play
 * mode taken from the open project if there is one. Ok runs Apply, which writes the settings first
 * and then passes the disc options and auto-save choices on to the project; the auto-save step
 * reads the settings back, so that order matters. The country list stores the chosen index and
 * returns a standard, which sets a radio button and is saved with the rest.
 */
#include "App/Settings.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <string>

#include "App/MainForm.h"
#include "App/ProjectCommands.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/WString.h"
#include "vcl/Dialogs.h"

using namespace vcl;

namespace app {

namespace {

// The settings store a chosen country as its index in this list, and NtscCountries refers to
// entries by position too. An entry inserted or moved therefore changes what both of them mean, so
// the numbers there need adjusting with it.
constexpr const char16_t* kCountries[kCountryCount] = {u"Algeria",
                                                       u"Albania",
                                                       u"Argentina",
                                                       u"Australia",
                                                       u"Austria",
                                                       u"Belgium",
                                                       u"Bolivia",
                                                       u"Brazil",
                                                       u"Bulgaria",
                                                       u"Canada",
                                                       u"Chile",
                                                       u"China (Main land)",
                                                       u"China (Hong Kong)",
                                                       u"China (Macao)",
                                                       u"China (Taiwan)",
                                                       u"Colombia",
                                                       u"Congo",
                                                       u"Cuba",
                                                       u"Cyprus",
                                                       u"Costa Rica",
                                                       u"Czech",
                                                       u"Denmark",
                                                       u"Egypt",
                                                       u"El Salvador",
                                                       u"Finland",
                                                       u"France",
                                                       u"Germany",
                                                       u"Ghana",
                                                       u"Gibraltar",
                                                       u"Greece",
                                                       u"Guatemala",
                                                       u"Haiti",
                                                       u"Hungary",
                                                       u"Iceland",
                                                       u"India",
                                                       u"Indonesia",
                                                       u"Iran",
                                                       u"Iraq",
                                                       u"Ireland",
                                                       u"Israel",
                                                       u"Italy",
                                                       u"Ivory Coast",
                                                       u"Japan",
                                                       u"Jordan",
                                                       u"Kenya",
                                                       u"Korea",
                                                       u"Malaysia",
                                                       u"Malta",
                                                       u"Mexico",
                                                       u"Netherlands",
                                                       u"New Zealand",
                                                       u"Norway",
                                                       u"Oman",
                                                       u"Pakistan",
                                                       u"Panama",
                                                       u"Peru",
                                                       u"Philippines",
                                                       u"Poland",
                                                       u"Portugal",
                                                       u"Puerto Rico",
                                                       u"Qatar",
                                                       u"Romania",
                                                       u"Russia",
                                                       u"Saudi Arabia",
                                                       u"Singapore",
                                                       u"Slovakia",
                                                       u"South Africa",
                                                       u"Spain",
                                                       u"Sweden",
                                                       u"Switzerland",
                                                       u"Syria",
                                                       u"Tanzania",
                                                       u"Thailand",
                                                       u"Trinidad",
                                                       u"Tunisia",
                                                       u"Turkey",
                                                       u"UAE",
                                                       u"United Kingdom",
                                                       u"USA",
                                                       u"Uganda",
                                                       u"Uruguay",
                                                       u"Ukraine",
                                                       u"Venezuela",
                                                       u"Yemen"};

// Indexes of the NTSC countries in the list above.
const std::bitset<88>& NtscCountries()
{
    static const std::bitset<88> set = [] {
        std::bitset<88> bits;
        // Positions in kCountries, counted from 0: 9 is Canada, 42 Japan, 78 USA. An index absent
        // here, such as 26 for Germany, is treated as PAL.
        for (int index : {6, 9, 10, 14, 15, 16, 19, 23, 30, 42, 45, 48, 54, 55, 56, 59, 73, 78, 82})
            bits.set(static_cast<size_t>(index));
        return bits;
    }();
    return set;
}

constexpr char16_t kCountrySection[] = u"DiscwrightSetting";
constexpr char16_t kCountryKey[] = u"SelectCountryId";
constexpr int kNtsc = 1, kPal = 2;
// ProjectCommands.cpp clamps with the same limit when it turns the minutes into seconds.
constexpr int kMaxAutoSaveMinutes = 30;
constexpr TColor kHintColour = 0x00C8FFFF;

// The owner frees the control and the parent shows it; the parent is set last, once name and
// bounds are in place.
template <typename T>
T* Place(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetParent(parent);
    return control;
}

// A button with mrNone does not close the dialog by itself, which leaves that to its OnClick;
// another result closes it directly.
lx::TLxButton* AddButton(TCustomForm* form, const String& name, const String& caption, int left, int top,
                         TModalResult result)
{
    auto* button = Place<lx::TLxButton>(form, form, name, left, top, 80, 25);
    button->SetSkinName(u"BtnReset");
    button->SetCaption(caption);
    button->SetModalResult(result);
    return button;
}

// Settings writes that a read-only settings file refuses are logged (shell::TryWriteSetting).
void WriteInt(const String& section, const String& key, int value)
{
    shell::TryWriteSetting(key, [&] { lx::ProgramConfig.WriteInteger(section, key, value); });
}

void WriteBool(const String& section, const String& key, bool value)
{
    shell::TryWriteSetting(key, [&] { lx::ProgramConfig.WriteBool(section, key, value); });
}

void WriteText(const String& section, const String& key, const String& value)
{
    shell::TryWriteSetting(key, [&] { lx::ProgramConfig.WriteString(section, key, value); });
}

String Decimal(long long value)
{
    return base::Utf8ToUtf16(std::to_string(value));
}

// The text as a whole number (an optional sign, then digits; beyond the
// range of int it is cut to it), `fallback` when it is none.
int NumberOr(const String& text, int fallback)
{
    const String trimmed = base::Trim(text);
    const size_t first = !trimmed.empty() && (trimmed[0] == u'-' || trimmed[0] == u'+') ? 1 : 0;
    // Covers empty text (0 == 0) and a lone sign, so trimmed[0] can be read below without a
    // further check.
    if (first == trimmed.size()) return fallback;
    long long value = 0;
    for (size_t i = first; i < trimmed.size(); ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9') return fallback;
        // Cutting at each digit keeps value from overflowing however long the text is:
        // "99999999999" ends as 2147483647, and with a minus sign as -2147483647.
        value = std::min<long long>(value * 10 + (trimmed[i] - u'0'), std::numeric_limits<int>::max());
    }
    return static_cast<int>(trimmed[0] == u'-' ? -value : value);
}

// A folder the person chose, with a trailing separator.
String WithSeparator(const String& folder)
{
    // Both kinds of separator are accepted as an ending, so "D:/Work/" stays as it is and
    // "D:/Work" gets a slash.
    if (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\')) return folder;
    return folder + u"/";
}

} // namespace

// ---- The country list ----

String CountryName(int index)
{
    return index >= 0 && index < kCountryCount ? String(kCountries[index]) : String();
}

bool IsNtscCountry(int index)
{
    // The range is tested first because bitset::test throws for a position beyond its size. A list
    // without a selection gives -1 and so false.
    return index >= 0 && static_cast<size_t>(index) < NtscCountries().size() && NtscCountries().test(index);
}

TClass& TFrmStandardCt::Class()
{
    static TClass cls(u"TFrmStandardCt", &lx::TSkinForm::Class());
    return cls;
}

TFrmStandardCt::TFrmStandardCt(TComponent* owner) : lx::TSkinForm(owner, 0)
{
    shell::SetUpDialog(*this, {.name = u"FrmStandardCt",
                               .caption = u"Country List",
                               .clientWidth = 326,
                               .clientHeight = 370,
                               .skinName = u"CommonSkinForm2",
                               .borderStyle = bsSingle,
                               .fontSize = 8,
                               .ownedPosition = poMainFormCenter,
                               .unownedPosition = poMainFormCenter});

    auto* label = Place<lx::TLxLabel>(this, this, u"Label1", 16, 12, 294, 16);
    label->SetCaption(u"Select your country...");
    label->SetTransparent(true);
    m_list = Place<lx::TLxListBox>(this, this, u"LbCounty", 16, 34, 294, 290);
    for (int i = 0; i < kCountryCount; ++i) m_list->Items()->Add(kCountries[i]);
    m_list->OnDblClick = [this](TObject*) { Choose(); };
    auto* ok = Place<lx::TLxButton>(this, this, u"btnOK", 230, 334, 80, 25);
    ok->SetSkinName(u"BtnReset");
    ok->SetCaption(u"&Ok");
    // Enter and Esc both press this button, so Esc takes the selected country too.
    ok->SetDefault(true);
    ok->SetCancel(true);
    ok->OnClick = [this](TObject*) { Choose(); };
    // Has to follow the creation of the controls whose captions it is to translate.
    lx::TranslateForm(this);
}

void TFrmStandardCt::DoShow()
{
    lx::TSkinForm::DoShow();
    const int stored = lx::ProgramConfig.ReadInteger(kCountrySection, kCountryKey, 0);
    // A stored index outside the list selects the first country, as does a missing one.
    m_list->SetItemIndex(stored >= 0 && stored < kCountryCount ? stored : 0);
    if (m_list->CanFocus()) m_list->SetFocus();
}

void TFrmStandardCt::Choose()
{
    // With nothing selected the index is -1: the standard becomes 0, no country is stored, and the
    // dialog still closes with mrOk.
    const int index = m_list->ItemIndex();
    m_standard = IsNtscCountry(index) ? 1 : 0;
    if (index >= 0) WriteInt(kCountrySection, kCountryKey, index);
    SetModalResult(mrOk);
}

int ShowCountryList(TCustomForm* owner)
{
    std::unique_ptr<TFrmStandardCt> form(New<TFrmStandardCt>(owner));
    // -1 stands for a dialog closed without a choice; the settings dialog then leaves its buttons
    // alone. It reads 1 as NTSC and 0 as PAL, a different numbering from kNtsc and kPal.
    if (form->ShowModal() != mrOk) return -1;
    return form->Standard();
}

// ---- The settings dialog ----

int AutoSaveMinutesOf(const String& text)
{
    // Text that is no number gives 1, "45" gives 30 and "0" gives 1, so the stored value is in
    // range whatever the field shows.
    return std::clamp(NumberOr(text, 1), 1, kMaxAutoSaveMinutes);
}

int UpdatePeriodIndex(int days)
{
    // A stored number of days that matches no entry falls back to index 0.
    for (int i = 0; i < static_cast<int>(std::size(kUpdatePeriodDays)); ++i)
        if (kUpdatePeriodDays[i] == days) return i;
    return 0;
}

TClass& TFrmSettings::Class()
{
    static TClass cls(u"TFrmSettings", &lx::TSkinForm::Class());
    return cls;
}

TFrmSettings::TFrmSettings(TComponent* owner, TProjectHost* project) : lx::TSkinForm(owner, 0), m_project(project)
{
    shell::SetUpDialog(*this, {.name = u"FrmSettings",
                               .caption = u"Option",
                               .clientWidth = 416,
                               .clientHeight = 298,
                               .skinName = u"CommonSkinForm2",
                               .borderStyle = bsSingle,
                               .fontSize = 8,
                               .unownedPosition = poOwnerFormCenter});
    CreateControls();
    lx::TranslateForm(this);
    // These texts belong to no control of the form, so each is looked up by its key, with an
    // English text to fall back on.
    m_selectFolderText = lx::TranslateDef(u"FrmSettings_SelectOutFolder", u"Select the folder for temporary files");
    m_folderMissingText = lx::TranslateDef(u"FrmSettings_FolderNoExists", u"The folder does not exist.");
    m_infoCaption = lx::TranslateDef(u"INF_INFO", u"Information");

    // The hint over the help mark: hidden until the pointer is there.
    m_hint = new lx::TLxHintWindow(this);
    m_hint->SetColor(kHintColour);
    // An unset resolution counts as 96. The size shrinks as the resolution grows: at 96 it is
    // round(8.2) + 1 = 9, at 120 round(6.6) = 7, at 144 round(5.53) = 6.
    const int ppi = shell::SavedPixelsPerInch > 0 ? shell::SavedPixelsPerInch : 96;
    m_hint->Font()->SetSize(static_cast<int>(std::lround(96.0 / ppi * 8 + 0.2)) + (ppi <= 96 ? 1 : 0));
    m_hint->SetCaption(lx::TranslateDef(
        u"FrmSettings_TVFormat",
        u"NTSC is the TV standard of North America, Japan and parts of South America; PAL that of most of "
        u"Europe, Asia, Africa and Australia. Choose the one of the TV sets the disc will be played on; "
        u"Helper picks it from your country."));
    shell::MakeLabelsTransparent(this);
    // The option controls are picked out by type from the components the form owns, so one added
    // in CreateControls is covered without a change here.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* option = dynamic_cast<lx::TLxOptionControl*>(Components(i))) option->SetTransparent(true);
    shell::ScaleControlFonts(this);
    // Added after ScaleControlFonts, so it builds on the size that call leaves.
    if (shell::SavedPixelsPerInch == 120) m_pages->Font()->SetSize(m_pages->Font()->Size() + 1);
    m_pages->SetActivePageIndex(0);
}

lx::TLxGroupBox* TFrmSettings::AddGroup(TWinControl* parent, const String& name, const String& caption, int left,
                                        int top, int width, int height)
{
    auto* group = Place<lx::TLxGroupBox>(this, parent, name, left, top, width, height);
    group->SetCaption(caption);
    group->SetTransparent(true);
    return group;
}

void TFrmSettings::CreateControls()
{
    m_pages = Place<lx::TLxPageControl>(this, this, u"pcSettings", 8, 8, 400, 244);
    // The form owns the page; SetPageControl is what puts it into the tab row.
    auto addPage = [this](const String& name, const String& caption) {
        auto* page = new lx::TLxTabSheet(this);
        page->SetName(name);
        page->SetCaption(caption);
        page->SetPageControl(m_pages);
        return page;
    };
    lx::TLxTabSheet* general = addPage(u"tsGeneral", u"General");
    lx::TLxTabSheet* video = addPage(u"tsVideo", u"Video");

    // General: the temporary folder, auto-save, the update check.
    lx::TLxGroupBox* temp = AddGroup(general, u"BGTempPath", u"Temporary folder", 8, 6, 376, 76);
    m_outputTemp = Place<lx::TLxButtonEdit>(this, temp, u"beOutputTemp", 12, 20, 352, 24);
    m_outputTemp->SetSkinName(u"ButtonEdit");
    m_outputTemp->OnButtonClick = [this](TObject*) { BrowseOutputFolder(); };
    auto* free = Place<lx::TLxLabel>(this, temp, u"lblFree", 12, 52, 80, 16);
    free->SetCaption(u"FreeSpace:");
    m_lblSpace = Place<lx::TLxLabel>(this, temp, u"lblSpace", 96, 52, 200, 16);

    m_autoSave = Place<lx::TLxCheckBox>(this, general, u"cbAutoSaveProj", 20, 98, 150, 17);
    m_autoSave->SetCaption(u"Auto Save Project");
    m_autoSaveMinutes = Place<lx::TLxSpinEdit>(this, general, u"speAutoSave", 180, 94, 60, 24);
    // These limits belong to the control; typed text is also checked in AutoSaveChanged and once
    // more in Apply.
    m_autoSaveMinutes->SetMinValue(1);
    m_autoSaveMinutes->SetMaxValue(kMaxAutoSaveMinutes);
    m_autoSaveMinutes->OnChange = [this](TObject*) { AutoSaveChanged(); };
    auto* minutes = Place<lx::TLxLabel>(this, general, u"lblMin", 248, 99, 60, 16);
    minutes->SetCaption(u"minute.");

    lx::TLxGroupBox* upgrade = AddGroup(general, u"GBUpgrade", u"Upgrade", 8, 130, 376, 62);
    m_upgrade = Place<lx::TLxCheckBox>(this, upgrade, u"cbUpgrade", 12, 28, 150, 17);
    m_upgrade->SetCaption(u"Check for upgrade");
    m_upgradePeriod = Place<lx::TLxComboBox>(this, upgrade, u"cbxUpgradeDuration", 204, 24, 160, 24);
    m_upgradePeriod->SetStyle(csDropDownList);
    // The order has to match kUpdatePeriodDays, because LoadChoices and Apply go from one to the
    // other by index.
    for (const char16_t* text : {u"every day", u"every week", u"every month", u"never"})
        m_upgradePeriod->Items()->Add(text);

    // Video: the TV standard and the play mode.
    lx::TLxGroupBox* standard = AddGroup(video, u"BGTVFormart", u"TV standard", 8, 6, 376, 70);
    m_ntsc = Place<lx::TLxRadioButton>(this, standard, u"rbNTSC", 16, 30, 80, 17);
    m_ntsc->SetCaption(u"NTSC");
    m_pal = Place<lx::TLxRadioButton>(this, standard, u"rbPAL", 110, 30, 80, 17);
    m_pal->SetCaption(u"PAL");
    auto* helper = Place<lx::TLxButton>(this, standard, u"btnHelper", 236, 26, 80, 25);
    helper->SetSkinName(u"BtnReset");
    helper->SetCaption(u"Helper");
    helper->OnClick = [this](TObject*) {
        // A result of -1 changes neither button, so the earlier choice stays.
        const int chosen = ShowCountryList(this);
        if (chosen == 1)
            m_ntsc->SetChecked(true);
        else if (chosen == 0)
            m_pal->SetChecked(true);
    };
    m_helpMark = Place<lx::TLxPanel>(this, standard, u"pnlHelp", 326, 30, 16, 16);
    m_helpMark->SetSkinName(u"pnlHelp");
    m_helpMark->OnMouseEnter = [this](TObject*) { ShowTvFormatHint(); };
    // The hint is just hidden; the same window is shown again the next time the pointer enters.
    m_helpMark->OnMouseLeave = [this](TObject*) { ShowWindow(m_hint->Handle(), SW_HIDE); };

    lx::TLxGroupBox* play = AddGroup(video, u"GPPlayMode", u"Play mode", 8, 86, 376, 112);
    const char16_t* modes[][2] = {
        {u"btnStartFromMenu", u"Start from menu and play all titles sequentially."},
        {u"btnStartFromFirst", u"Start from first title and play all titles sequentially."},
        {u"btnPlayTitle", u"Play title and return to menu."},
    };
    // The loop index is the play mode number kept in the settings and the project's options, so
    // the texts must keep their order. The buttons sit at tops 26, 52 and 78.
    for (int i = 0; i < 3; ++i) {
        m_playModes[i] = Place<lx::TLxRadioButton>(this, play, modes[i][0], 16, 26 + i * 26, 344, 17);
        m_playModes[i]->SetCaption(modes[i][1]);
    }

    // mrNone keeps the dialog open until Apply has run; the handler sets mrOk after that. Cancel
    // closes with mrCancel and skips Apply.
    auto* ok = AddButton(this, u"btnOk", u"Ok", 242, 264, mrNone);
    ok->OnClick = [this](TObject*) {
        Apply();
        SetModalResult(mrOk);
    };
    ok->SetDefault(true);
    auto* cancel = AddButton(this, u"btnCancel", u"Cancel", 328, 264, mrCancel);
    cancel->SetCancel(true);
}

void TFrmSettings::DoShow()
{
    lx::TSkinForm::DoShow();
    LoadChoices();
}

void TFrmSettings::LoadChoices()
{
    // The open project's disc options; without a project the settings' own.
    int standard = lx::ProgramConfig.ReadInteger(u"Output", u"DVDVideoStandard", kNtsc);
    int playMode = lx::ProgramConfig.ReadInteger(u"Output", u"DVDPlayMode", 0);
    // Both values are replaced by the project's own, even if the settings hold others.
    if (m_project) {
        const project::TProjectOption& options = m_project->Ledgerly().Options();
        standard = options.GetVideoStandard();
        playMode = options.GetPlayMode();
    }
    // Another value checks neither button here; Apply writes PAL whenever the NTSC button is not
    // checked.
    if (standard == kNtsc)
        m_ntsc->SetChecked(true);
    else if (standard == kPal)
        m_pal->SetChecked(true);
    // The test guards the array index; a mode outside 0 to 2 checks no button.
    if (playMode >= 0 && playMode < 3) m_playModes[playMode]->SetChecked(true);

    m_outputTemp->SetText(lx::ProgramConfig.ReadString(u"Output", u"TempPath", shell::GetTempWorkFolder()));
    m_autoSave->SetChecked(lx::ProgramConfig.ReadBool(u"Option", u"AutoSave", true));
    m_autoSaveMinutes->SetText(Decimal(lx::ProgramConfig.ReadInteger(u"Option", u"AutoSaveTime", 5)));
    m_upgrade->SetChecked(lx::ProgramConfig.ReadBool(u"Option", u"AutoUpgrade", true));
    m_upgradePeriod->SetItemIndex(UpdatePeriodIndex(lx::ProgramConfig.ReadInteger(u"System", u"UpdatePeriod", 7)));
    ShowFreeSpace();
}

void TFrmSettings::ShowFreeSpace()
{
    const int64_t bytes = shell::GetFreeDiskSpace(m_outputTemp->Text());
    // A negative byte count gives an empty label. Otherwise the bytes are divided down to units of
    // 1024 * 1024 and rounded: 1,572,864 bytes are 1.5 and show as "2 M".
    m_lblSpace->SetCaption(bytes < 0 ? String()
                                     : Decimal(std::llround(static_cast<double>(bytes) / 1024 / 1024)) + u" M");
}

void TFrmSettings::BrowseOutputFolder()
{
    // The question is repeated until an existing folder is chosen or the dialog is cancelled; a
    // cancel leaves the field as it was.
    for (;;) {
        String folder;
        if (!SelectDirectory(m_selectFolderText, folder)) return;
        if (lx::WideDirectoryExists(folder)) {
            // The files get a folder of their own below the chosen one: "D:/Work" becomes
            // "D:/Work/Temp/". Apply creates it, not this method.
            m_outputTemp->SetText(WithSeparator(folder) + u"Temp/");
            break;
        }
        shell::ShowMsgBox(m_infoCaption, m_folderMissingText, shell::mkInfo, 1, 2);
    }
    ShowFreeSpace();
}

void TFrmSettings::AutoSaveChanged()
{
    // A text that is no number reads as 1 and stays as typed; only a number
    // outside 1 to 30 is corrected.
    const int value = NumberOr(m_autoSaveMinutes->Text(), 1);
    // "45" becomes "30", and "0" or "-3" becomes "1". If setting the text raises the change event
    // again, the value is in range by then and the second call does nothing.
    if (value > kMaxAutoSaveMinutes || value <= 0) {
        m_autoSaveMinutes->SetText(Decimal(value > kMaxAutoSaveMinutes ? kMaxAutoSaveMinutes : 1));
        // Selected so that the next digit typed replaces the corrected number.
        m_autoSaveMinutes->SelectAll();
    }
}

void TFrmSettings::ShowTvFormatHint()
{
    // The hint starts 3 pixels right of and below the mark's lower right corner, so it does not
    // cover the mark it belongs to.
    POINT corner = m_helpMark->ClientToScreen(POINT{m_helpMark->Width(), m_helpMark->Height()});
    corner.x += 3;
    corner.y += 3;
    // One line measured as the hint measures its text, with its margins.
    const RECT line = m_hint->CalcHintRect(512, u"Wg");
    // The margin of 4 is taken off the measured height and added once for the whole box: a
    // measured 17 gives 13 a line and 5 * 13 + 4 = 69 for the height.
    const int lineHeight = line.bottom - line.top - 4;
    m_hint->ActivateHint(RECT{corner.x, corner.y, corner.x + 512, corner.y + 5 * lineHeight + 4}, m_hint->Caption());
}

int TFrmSettings::CheckedPlayMode() const
{
    // -1 means that no button is checked; Apply then leaves the stored mode alone and uses 0 for
    // the project.
    for (int i = 0; i < 3; ++i)
        if (m_playModes[i]->Checked()) return i;
    return -1;
}

void TFrmSettings::Apply()
{
    const int standard = m_ntsc->Checked() ? kNtsc : kPal;
    const int playMode = CheckedPlayMode();
    // Written even when a project is open: CreateManagers in ProjectCommands.cpp gives these
    // values to each fresh project.
    WriteInt(u"Output", u"DVDVideoStandard", standard);
    if (playMode >= 0) WriteInt(u"Output", u"DVDPlayMode", playMode);

    // The field is filled before it is read, so a blank entry stores the work folder and not an
    // empty path.
    if (base::Trim(m_outputTemp->Text()).empty()) m_outputTemp->SetText(shell::GetTempWorkFolder());
    const String folder = m_outputTemp->Text();
    const int minutes = AutoSaveMinutesOf(m_autoSaveMinutes->Text());
    WriteText(u"Output", u"TempPath", folder);
    WriteBool(u"Option", u"AutoSave", m_autoSave->Checked());
    WriteInt(u"Option", u"AutoSaveTime", minutes);
    WriteBool(u"Option", u"AutoUpgrade", m_upgrade->Checked());
    const int period = m_upgradePeriod->ItemIndex();
    // A combo box without a selection gives -1 and is stored as the first period.
    WriteInt(u"System", u"UpdatePeriod", kUpdatePeriodDays[period >= 0 && period < 4 ? period : 0]);

    if (m_project) {
        project::TProjectOption& options = m_project->Ledgerly().Options();
        // Compared before the setters run; afterwards the difference would be gone and the change
        // event below would not be raised.
        const bool changed = options.GetVideoStandard() != standard || options.GetPlayMode() != std::max(playMode, 0);
        if (options.Option) {
            options.Option->SetVideoStandard(standard);
            options.Option->SetPlayMode(std::max(playMode, 0));
        }
        // The project's change tracking records the undo step and marks the
        // project modified on the option object's change event.
        if (changed && options.OnChange) options.OnChange(&options);
        // A project whose auto-save is not set up yet gets it from the
        // settings just written when it is.
        project::TLedgerlyObj& document = m_project->Ledgerly().Document();
        // The path stays the same; the call makes the new interval and on/off choice take effect
        // for the open project. It reads them from the settings, so it must follow the writes
        // above.
        if (!document.AutoSavePath.empty()) ApplyAutoSave(document, document.AutoSavePath);
    }
    // The folder chosen in BrowseOutputFolder or typed into the field need not exist until this
    // point.
    shell::ForceFolder(folder);
}

// ---- Opening it ----

bool ShowSettings(TDVDFrmMain& window)
{
    // The window is the form's owner, yet the unique_ptr frees the form when the call ends, so
    // each opening starts with a new dialog. The result is true after Ok, when Apply has already
    // run.
    std::unique_ptr<TFrmSettings> form(New<TFrmSettings>(&window, &window.Project()));
    return form->ShowModal() == mrOk;
}

} // namespace app
