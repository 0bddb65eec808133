/*
 * Builds the page on which the outputs of a project are chosen (a burned disc, an ISO image, a DVD
 * folder), checks that they fit, and starts the run. On the first show the page loads the stored
 * settings, lists engines and burners, and then lets new-project defaults and the project's own
 * label override them. Clicks on the output boxes go to OutputsChanged, which keeps the enabled
 * controls in step. StartClicked runs the checks in order, fills Param and hands it to the burn
 * dialog. The free-space rules stand apart from the page in CheckSpaces.
 */
#include "Burn/BurnPreSet.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "Burn/BurnComplete.h"
#include "Burn/BurnForm.h"
#include "FormParts.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxPanels.h"
#include "LxControls/SysConfigs.h"
#include "Scrivel.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "Shell/ProcessForm.h"
#include "base/Bstr.h"
#include "base/Format.h"
#include "base/WString.h"
#include "vcl/Dialogs.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace burn {

namespace {

// The section of the program settings in which this page keeps its values.
constexpr char16_t kOutput[] = u"Output";
// The work files of the build beside the output in the temporary folder.
constexpr std::int64_t kTempExtra = 524288000;
constexpr std::int64_t kTwoGiB = 2147483648LL;
// Sizes are told in the capacity bar's megabytes.
constexpr std::int64_t kMegabyte = 1048576;
// The copy limit bounds the spin edit, the number read from the settings and the typed text alike.
constexpr int kMaxCopies = 10, kLabelLength = 15;
constexpr TColor kHintColor = 0x00C8FFFF;
constexpr int kHintWidth = 512;

String WithSeparator(String path)
{
    // An empty path stays empty; with a separator added it would name the root folder.
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    return path;
}

// The text before the last separator; empty when there is none.
String FolderOf(const String& path)
{
    const size_t at = path.find_last_of(u"/\\");
    // A path directly under the root, such as "/x", gives an empty text too, because its last
    // separator is at position 0.
    return at == String::npos ? String() : path.substr(0, at);
}

// An [Output] value; an empty one takes the default as well.
String OutputSetting(const char16_t* key, const String& fallback)
{
    const String value = lx::ProgramConfig.ReadString(kOutput, key, fallback);
    return value.empty() ? fallback : value;
}

String TempFolderSetting()
{
    return WithSeparator(OutputSetting(u"TempPath", shell::GetTempWorkFolder()));
}

// A place fails against `need` when its free bytes are not more than that.
bool Fails(const TSpace& space, std::int64_t need)
{
    // Taking one off Free makes an exact fit fail: with 100 bytes free and 100 needed, 99 < 100
    // holds. With 101 free the place passes.
    return space.Free - 1 < need;
}

// The temporary folder's requirement when the outputs go elsewhere.
std::int64_t Surcharge(std::int64_t need)
{
    // Doubles a small need and adds a flat 2 GiB to a large one: 1 GiB becomes 2 GiB, 4 GiB
    // becomes 6 GiB. At exactly 2 GiB both branches give 4 GiB, so the result has no jump there.
    return need < kTwoGiB ? need * 2 : need + kTwoGiB;
}

bool SameFileSystem(const TSpace& a, const TSpace& b)
{
    // Places on one file system draw on the same free bytes, so CheckSpaces adds their needs
    // before it compares.
    return a.FileSystem == b.FileSystem;
}

void NotEnough(TSpace& a)
{
    a.Enough = false;
}
void NotEnough(TSpace& a, TSpace& b)
{
    a.Enough = b.Enough = false;
}

// The nearest folder above the path (or the path itself) that exists.
fs::path NearestExisting(const String& path)
{
    std::error_code ec;
    fs::path p = fs::path(base::Utf16ToUtf8(path)).lexically_normal();
    // The error-code form of exists does not throw. A path that cannot be examined counts as
    // missing, and the walk goes on to its parent.
    while (!p.empty() && !fs::exists(p, ec)) {
        // The parent of a root is the root itself, so without this stop the loop would not end. A
        // relative path runs out to an empty path instead, which SpaceAt skips.
        if (p == p.parent_path()) break;
        p = p.parent_path();
    }
    return p;
}

String Number(std::int64_t value)
{
    return base::Utf8ToUtf16(std::to_string(value));
}

} // namespace

// Judges the chosen outputs by which of the three places share a file system, and marks the places
// involved in a shortage. Enough is only cleared here and not set, so a flag that comes in false
// stays false and makes the result false.
bool CheckSpaces(TSpaceCheck& check, bool dvdFolder, bool iso)
{
    TSpace& temp = check.Temp;
    TSpace& folder = check.Folder;
    TSpace& image = check.ISO;
    std::int64_t tempNeed = temp.Need;
    if (dvdFolder) {
        if (SameFileSystem(temp, folder)) {
            // One pool of free bytes has to hold both: needs of 5 GB and 4 GB ask for more than 9
            // GB. On a shortage both places are marked, since either one could be moved.
            if (Fails(temp, temp.Need + folder.Need)) NotEnough(temp, folder);
        } else {
            // With the folder elsewhere the temporary place answers for its own need alone, but
            // with the surcharge: 1.5 GiB becomes 3 GiB.
            tempNeed = Surcharge(tempNeed);
            if (Fails(temp, tempNeed)) NotEnough(temp);
            if (Fails(folder, folder.Need)) NotEnough(folder);
        }
    }
    if (iso && !dvdFolder) {
        if (SameFileSystem(temp, image)) {
            if (Fails(temp, temp.Need + image.Need)) NotEnough(temp, image);
        } else {
            // The DVD folder is then built inside the temporary folder.
            if (Fails(temp, temp.Need + folder.Need)) NotEnough(temp);
            if (Fails(image, image.Need)) NotEnough(image);
        }
    }
    if (iso && dvdFolder) {
        // If two of these hold, the third holds as well. That leaves three situations: one file
        // system for all, one pair sharing, or three separate ones.
        const bool tf = SameFileSystem(temp, folder), ti = SameFileSystem(temp, image),
                   fi = SameFileSystem(folder, image);
        // With one file system for all three, this and the checks below require each pair of needs
        // to fit. For needs of 5, 4 and 4 GB the largest pair, 9 GB, decides.
        if (tf && ti && Fails(temp, folder.Need + image.Need)) {
            NotEnough(temp, folder);
            NotEnough(image);
        }
        if (tf && Fails(temp, temp.Need + folder.Need)) NotEnough(temp, folder);
        if (ti && Fails(temp, temp.Need + image.Need)) NotEnough(temp, image);
        if (fi && Fails(folder, folder.Need + image.Need)) NotEnough(folder, image);
        // Three separate file systems are judged one by one, and the temporary folder gets the
        // surcharge as in the case of a DVD folder alone.
        if (!tf && !ti && !fi) {
            tempNeed = Surcharge(tempNeed);
            if (Fails(temp, tempNeed)) NotEnough(temp);
            if (Fails(folder, folder.Need)) NotEnough(folder);
            if (Fails(image, image.Need)) NotEnough(image);
        }
    }
    // With neither file output chosen, the DVD folder is built inside the temporary folder, which
    // then has to hold both needs. The other two places are not judged.
    if (!iso && !dvdFolder && Fails(temp, temp.Need + folder.Need)) NotEnough(temp);
    return temp.Enough && folder.Enough && image.Enough;
}

TSpace SpaceAt(const String& path, std::int64_t need)
{
    TSpace space;
    space.Path = path;
    space.Need = need;
    space.Free = shell::GetFreeDiskSpace(path);
    struct stat st {};
    // The output usually does not exist yet, so the file system is read from the nearest folder
    // above it that does. If that cannot be read, FileSystem keeps its initial value.
    const fs::path existing = NearestExisting(path);
    if (!existing.empty() && stat(existing.c_str(), &st) == 0) space.FileSystem = static_cast<std::uint64_t>(st.st_dev);
    return space;
}

String DefaultDiscLabel()
{
    return lx::TranslateDef(u"FrmBurnPreSet_DefaultDiscLabel", u"My DVD");
}

// Uses local time down to the second, so two calls within one second give the same name. The text
// has 17 characters and fits the buffer with its closing zero.
String TimeStampName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return base::Utf8ToUtf16(text);
}

// ---- The page ----

class TFrmBurnPreSet final : public shell::TStepPageForm {
public:
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TFrmBurnPreSet", &shell::TStepPageForm::Class());
            // Connects the message that DoShow posts to the page's own window with WMShown.
            OnMessage(c, WM_BURNPRESET_SHOWN, &TFrmBurnPreSet::WMShown);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    TFrmBurnPreSet(TComponent* owner, IBurnProject& project) : shell::TStepPageForm(owner, 0), m_project(project)
    {
        SetName(u"FrmBurnPreSet");
        // An owner that is a window becomes the parent as well; with another kind of owner the
        // page starts without a parent.
        if (auto* window = dynamic_cast<TWinControl*>(owner)) SetParent(window);
        SetSkinName(u"pnlBurnPreset");
        SetColor(0x00F6F4F3);
        Font()->SetName(u"Tahoma");
        Font()->SetSize(shell::ScaledFontSize(8));
        SetClientWidth(954);
        SetClientHeight(561);
        KeyPreview = true;
        // The controls are made before the translation and font passes below, which work on the
        // finished form.
        CreateControls();
        lx::TranslateForm(this);
        shell::ScaleControlFonts(this);
        shell::MakeLabelsTransparent(this);
    }

    ~TFrmBurnPreSet() override
    {
        // Destructors must not throw: a settings file that refuses the write is logged.
        try {
            // An empty label is kept as a single blank, since OutputSetting would turn an empty
            // stored value back into the default label.
            if (m_edtVolLabel->Text().empty()) m_edtVolLabel->SetText(u" ");
            if (m_edtVolLabel->Text() != m_loadedLabel) {
                m_project.SetVolumeLabel(m_edtVolLabel->Text());
                shell::TryWriteSetting(
                    u"Volume", [&] { lx::ProgramConfig.WriteString(kOutput, u"Volume", m_edtVolLabel->Text()); });
            }
            // A page that was never shown holds only the initial values of its controls. Saving
            // those would overwrite the stored choices.
            if (m_settingsLoaded) SaveSettings();
        } catch (...) {
        }
    }

    // Filled by BuildBurnParam just before the burn dialog opens. EraseFirst is the exception:
    // CheckDisc sets it earlier and BuildBurnParam carries it over.
    TBurnParam Param;
    // Called only when a finished run has asked for a shutdown, so replacing it through
    // SetPowerOffMaker takes effect up to that moment.
    std::function<std::unique_ptr<TPowerOff>()> MakePowerOff = MakeLogindPowerOff;

    void ShowProjectHints()
    {
        // 1 selects the NTSC text and 2 the PAL text. Another value leaves the caption as it was,
        // and the two hints below treat unknown values in the same way.
        if (const int standard = m_project.VideoStandard(); standard == 1 || standard == 2)
            m_lbTVStandardHint->SetCaption(lx::Translate(standard == 1 ? u"DVDVST_NTSC" : u"DVDVST_PAL"));
        // The play mode is the index into this table, so the order of the entries must follow the
        // project's numbering.
        static constexpr const char16_t* kModes[] = {u"DVDPM_MENU2TITLE_SEQ", u"DVDPM_TITLE2TITLE_SEQ",
                                                     u"DVDPM_TITLE2MENU_RETURN"};
        if (const int mode = m_project.PlayMode(); mode >= 0 && mode <= 2)
            m_lbPlayBackHint->SetCaption(lx::Translate(kModes[mode]));
        if (const int aspect = m_project.Aspect(); aspect == 0 || aspect == 1)
            m_lbRateHint->SetCaption(aspect == 0 ? u"4:3" : u"16:9");
    }

protected:
    void DoShow() override
    {
        shell::TStepPageForm::DoShow();
        // Only the first show loads; later ones keep what was chosen on the page. The order
        // matters: LoadSettings fills the controls, FillEngines finds the burners and sets
        // m_hasBurner, and ApplyNewProjectDefaults needs that flag and overrides the loaded
        // values.
        if (m_shows++ == 0) {
            LoadSettings();
            FillEngines();
            ApplyNewProjectDefaults();
        }
        // Runs on later shows too, so that a second run gets new names and does not aim at the
        // output of the first.
        RefreshOutputNames();
        // Posted and not sent, so WMShown runs from the message loop after this call has returned.
        PostMessageW(Handle(), WM_BURNPRESET_SHOWN, 0, 0);
    }

    void Resize() override
    {
        shell::TStepPageForm::Resize();
        // The constructor sets the client size before CreateControls makes the panel, so a resize
        // can arrive while the pointer is still null.
        if (!m_pnlBg) return;
        // Centres the panel: a client width of 954 and a panel of 720 give (954 - 720) / 2 = 117.
        // On a page narrower than the panel the result would be negative, and the maximum keeps
        // the left edge in view.
        m_pnlBg->SetLeft(std::max(0, (ClientWidth() - m_pnlBg->Width()) / 2));
        m_pnlBg->SetTop(std::max(0, (ClientHeight() - m_pnlBg->Height()) / 2));
    }

private:
    // ---- Controls ----

    lx::TLxLabel* Label(TWinControl* parent, const String& name, const RECT& r, const char16_t* key,
                        const char16_t* text)
    {
        return PlaceLabel(this, parent, name, r, TextOf(key, text));
    }

    lx::TLxButton* HelpButton(TWinControl* parent, const String& name, const RECT& r, const char16_t* key, int lines)
    {
        auto* button = Place<lx::TLxButton>(this, parent, name, r);
        button->SetSkinName(u"pnlHelp");
        button->SetCaption(u"");
        // The handlers read m_hint when they run, so the buttons can be made before CreateControls
        // creates the hint window at its end. The line count is captured because ShowHelp derives
        // the height from it and does not measure the text.
        button->OnMouseEnter = [this, button, key, lines](TObject*) { ShowHelp(*button, key, lines); };
        button->OnMouseLeave = [this](TObject*) { m_hint->ReleaseHandle(); };
        // Reached with Tab, the button shows its help as the pointer over it does.
        button->OnEnter = button->OnMouseEnter;
        button->OnExit = button->OnMouseLeave;
        return button;
    }

    lx::TLxCheckBox* CheckBox(TWinControl* parent, const String& name, const RECT& r, const char16_t* key,
                              const char16_t* text, void (TFrmBurnPreSet::*click)())
    {
        auto* box = Place<lx::TLxCheckBox>(this, parent, name, r);
        box->SetCaption(TextOf(key, text));
        box->SetTransparent(true);
        box->OnClick = [this, click](TObject*) { (this->*click)(); };
        return box;
    }

    lx::TLxButtonEdit* PathEdit(TWinControl* parent, const String& name, const RECT& r, void (TFrmBurnPreSet::*pick)())
    {
        auto* edit = Place<lx::TLxButtonEdit>(this, parent, name, r);
        edit->SetSkinName(u"ButtonEdit");
        // Read-only, so a path comes only from the pick methods or from the page's own names.
        // Typed text would get past the folder checks in PickDvdFolder.
        edit->SetReadOnly(true);
        edit->SetButtonCaption(u"...");
        edit->OnButtonClick = [this, pick](TObject*) { (this->*pick)(); };
        return edit;
    }

    void CreateControls()
    {
        m_pnlBg = Place<lx::TLxPanel>(this, this, u"PnlBurnBg", Box(117, 45, 720, 470));
        m_pnlBg->SetSkinName(u"PnlBurnBg");

        auto* image = Place<lx::TLxPanel>(this, m_pnlBg, u"pnlAudioImage", Box(24, 24, 128, 128));
        image->SetSkinName(u"ImgBurn");

        Label(m_pnlBg, u"lbTVStand", Box(176, 28, 130, 18), u"FrmBurnPreSet_TVStandard", u"TV Standard:");
        // This label and the two hints below start empty and get their text from ShowProjectHints,
        // once the project's values are known.
        m_lbTVStandardHint = Label(m_pnlBg, u"lbTVStardardHint", Box(310, 28, 390, 18), u"", u"");
        Label(m_pnlBg, u"lbplayBackMode", Box(176, 54, 130, 18), u"FrmBurnPreSet_PlayBackMode", u"Playback Mode:");
        m_lbPlayBackHint = Label(m_pnlBg, u"lbplayBackHintMsg", Box(310, 54, 390, 18), u"", u"");
        Label(m_pnlBg, u"lbRate", Box(176, 80, 130, 18), u"FrmBurnPreSet_ScreenRatio", u"Screen Ratio:");
        m_lbRateHint = Label(m_pnlBg, u"lbrateHint", Box(310, 80, 390, 18), u"", u"");

        Label(m_pnlBg, u"lblVolLabel", Box(176, 118, 130, 18), u"FrmBurnPreSet_DiscLabel", u"Disc Label:");
        m_edtVolLabel = Place<lx::TLxEdit>(this, m_pnlBg, u"EdtVolLabel", Box(310, 114, 220, 22));
        m_edtVolLabel->SetMaxLength(kLabelLength);
        m_edtVolLabel->OnKeyPress = [](TObject*, WCHAR& key) { key = AcceptedLabelKey(key); };
        // Leaving the field empty puts in the same single blank that the destructor uses, so the
        // project and the settings get that blank too.
        m_edtVolLabel->OnExit = [this](TObject*) {
            if (m_edtVolLabel->Text().empty()) m_edtVolLabel->SetText(u" ");
        };
        HelpButton(m_pnlBg, u"btnDiscLabelHelp", Box(536, 116, 18, 18), u"FrmBurn_DiscLabelHelp", 4);

        auto* group = Place<lx::TLxGroupBox>(this, m_pnlBg, u"LxGroupBox1", Box(24, 170, 672, 236));
        group->SetCaption(TextOf(u"FrmBurnPreSet_Setting", u"Setting"));
        group->SetTransparent(true);

        m_cbxToDisc = CheckBox(group, u"cbxtoDisc", Box(16, 28, 240, 20), u"FrmBurnPreSet_BurnDisc", u"Burn to disc:",
                               &TFrmBurnPreSet::OutputsChanged);
        m_lblDrive = Label(group, u"lblDrive", Box(40, 58, 130, 18), u"FrmBurnPreSet_Burner", u"Burner:");
        m_cbDrive = Place<lx::TLxComboBox>(this, group, u"cbDrive", Box(176, 55, 340, 22));
        m_cbDrive->SetStyle(csDropDownList);
        m_cbDrive->OnChange = [this](TObject*) { BurnerChanged(); };
        auto* refresh = Place<lx::TLxButton>(this, group, u"btnRefresh", Box(522, 55, 22, 22));
        refresh->SetSkinName(u"RefreshDev");
        refresh->SetCaption(u"");
        refresh->SetVisible(false);
        refresh->OnClick = [this](TObject*) { RefreshBurners(); };
        m_lblBurnEngine = Label(group, u"lblBurnEngine", Box(40, 86, 130, 18), u"FrmBurnPreSet_BurnEngine",
                                u"Burning Engine:");
        m_cbBurnEngine = Place<lx::TLxComboBox>(this, group, u"cbBurnEngine", Box(176, 83, 340, 22));
        m_cbBurnEngine->SetStyle(csDropDownList);
        m_cbBurnEngine->OnChange = [this](TObject*) { EngineChanged(); };
        m_btnEngineHelp = HelpButton(group, u"btnBurnEnginehelp", Box(522, 85, 18, 18), u"FrmBurn_BurnEnginHelp", 4);
        m_lblCount = Label(group, u"lblCount", Box(40, 114, 130, 18), u"FrmBurnPreSet_Copies", u"Number of copies:");
        m_speCount = Place<lx::TLxSpinEdit>(this, group, u"speCount", Box(176, 111, 70, 22));
        m_speCount->SetMinValue(1);
        m_speCount->SetMaxValue(kMaxCopies);
        m_speCount->SetValue(1);
        // Attached after the limits and the first value are set, so setting those does not run
        // CopiesChanged.
        m_speCount->OnChange = [this](TObject*) { CopiesChanged(); };

        m_cbxISOFile = CheckBox(group, u"cbxISOFile", Box(16, 154, 154, 20), u"FrmBurnPreSet_ISOFile",
                                u"Make an ISO image:", &TFrmBurnPreSet::OutputsChanged);
        m_beISOFile = PathEdit(group, u"beISOFile", Box(176, 152, 440, 22), &TFrmBurnPreSet::PickIsoFile);
        HelpButton(group, u"btnHelp", Box(624, 154, 18, 18), u"FrmBurn_ISOHelp", 4);
        m_cbxDVDFile = CheckBox(group, u"cbxDVDFile", Box(16, 190, 154, 20), u"FrmBurnPreSet_DVDFolder",
                                u"Make a DVD folder:", &TFrmBurnPreSet::OutputsChanged);
        m_beDVDFile = PathEdit(group, u"beDVDFile", Box(176, 188, 440, 22), &TFrmBurnPreSet::PickDvdFolder);
        HelpButton(group, u"btnDVDFolderHelp", Box(624, 190, 18, 18), u"FrmBurn_DVDFolderHelp", 3);

        m_btnStart = Place<lx::TLxSkinButton>(this, m_pnlBg, u"btnStart", Box(576, 418, 120, 36));
        m_btnStart->SetSkinName(u"BtnBurn");
        m_btnStart->SetCaption(TextOf(u"FrmBurnPreSet_Start", u"&Burn"));
        m_btnStart->OnClick = [this](TObject*) { StartClicked(); };

        // The page is the owner and frees the hint window together with its other components, so
        // there is no delete for it.
        m_hint = new THintWindow(this);
        m_hint->SetVisible(false);
        m_hint->SetColor(kHintColor);
        m_hint->Font()->SetName(u"Courier New");
        m_hint->Font()->SetSize(shell::ScaledFontSize(8));
    }

    // Backspace, blank, digits and Latin letters; anything else is dropped.
    // Ctrl+A and Ctrl+C (select all, copy) change no text and pass.
    static WCHAR AcceptedLabelKey(WCHAR key)
    {
        const bool letter = (key >= u'A' && key <= u'Z') || (key >= u'a' && key <= u'z');
        const bool selectOrCopy = key == 1 || key == 3;
        // Returning 0 makes the edit ignore the key. Ctrl+V arrives as 22, which is not on the
        // list, so it is dropped as well.
        return key == 8 || key == u' ' || (key >= u'0' && key <= u'9') || letter || selectOrCopy ? key : 0;
    }

    void ShowHelp(TControl& button, const char16_t* key, int lines)
    {
        // The bottom right corner of the button in its own coordinates. It is converted because
        // the hint window is placed in screen coordinates.
        POINT corner{button.Width(), button.Height()};
        corner = button.ClientToScreen(corner);
        HDC dc = GetDC(nullptr);
        TEXTMETRICW metrics{};
        // The metrics describe the font selected at that moment, so the hint's font goes in first.
        // The old one is put back before the device context is released.
        HGDIOBJ old = SelectObject(dc, m_hint->Font()->Handle());
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        // A font height of 14 with 4 lines gives 14 * 4 + 6 = 62 pixels. Help text that grows in a
        // translation needs a larger line count from the caller.
        const int height = metrics.tmHeight * lines + 6;
        m_hint->ActivateHint(RECT{corner.x, corner.y, corner.x + kHintWidth, corner.y + height}, lx::Translate(key));
    }

    // ---- Settings ----

    void LoadSettings()
    {
        m_cbxISOFile->SetChecked(lx::ProgramConfig.ReadBool(kOutput, u"CreateISO", true));
        m_beISOFile->SetText(DefaultIsoName());
        m_cbxDVDFile->SetChecked(lx::ProgramConfig.ReadBool(kOutput, u"CreateDVDFolder", true));
        m_dvdBase = WithSeparator(OutputSetting(u"DVDFolderPath", shell::GetDVDWorkFolder()));
        m_beDVDFile->SetText(m_dvdBase + TimeStampName());
        // Kept beside the edit so that the destructor can tell whether the label was changed.
        m_loadedLabel = OutputSetting(u"Volume", DefaultDiscLabel());
        m_edtVolLabel->SetText(m_loadedLabel);
        m_cbxToDisc->SetChecked(lx::ProgramConfig.ReadBool(kOutput, u"BurnToDisc", true));
        // Set last: from here on the controls mirror the settings, and the destructor may write
        // them back.
        m_settingsLoaded = true;
    }

    String DefaultIsoName() const
    {
        return WithSeparator(OutputSetting(u"ISOPath", shell::GetProductWorkFolder())) + TimeStampName() + u".iso";
    }

    void SaveSettings()
    {
        shell::TryWriteSetting(u"Output", [&] {
            lx::TConfig& config = lx::ProgramConfig;
            config.WriteBool(kOutput, u"CreateISO", m_cbxISOFile->Checked());
            // The folder is stored only while its output is chosen; otherwise the one stored
            // before stays. Only the folder is kept, as the file name gets a new time stamp on
            // each load.
            if (m_cbxISOFile->Checked()) config.WriteString(kOutput, u"ISOPath", FolderOf(m_beISOFile->Text()));
            config.WriteBool(kOutput, u"CreateDVDFolder", m_cbxDVDFile->Checked());
            if (m_cbxDVDFile->Checked()) {
                const String folder = FolderOf(m_beDVDFile->Text());
                // Cuts off the time-stamped last part: "/v/name" is stored as "/v", and
                // LoadSettings appends a new stamp. Without the cut, the folders would nest one
                // level deeper each time. A folder directly under the root would leave nothing, so
                // its full path is stored.
                config.WriteString(kOutput, u"DVDFolderPath", folder.empty() ? m_beDVDFile->Text() : folder);
            }
            config.WriteString(kOutput, u"Volume", m_edtVolLabel->Text());
            config.WriteBool(kOutput, u"BurnToDisc", m_cbxToDisc->Checked());
            // The key is spelled the same way in FillBurners and BurnerChanged. All three places
            // have to change together, or the stored burner is no longer found.
            config.WriteString(kOutput, u"Devcie", SelectedDevicePath());
            config.WriteInteger(kOutput, u"BurnNum", m_speCount->Value());
            // Marks the settings as used, so that ApplyNewProjectDefaults leaves the stored
            // choices alone from then on.
            config.WriteBool(kOutput, u"NewPrj", false);
        });
    }

    void ApplyNewProjectDefaults()
    {
        // Until settings have been saved once, the hardware decides the outputs: with a burner
        // only the disc is chosen, without one only the ISO image.
        if (lx::ProgramConfig.ReadBool(kOutput, u"NewPrj", true)) {
            m_cbxToDisc->SetChecked(m_hasBurner);
            m_cbxISOFile->SetChecked(!m_hasBurner);
            m_cbxDVDFile->SetChecked(false);
            if (m_hasBurner) {
                m_cbDrive->SetItemIndex(0);
                // Called directly so that SelectedBurnerIndex and the stored device follow the new
                // index.
                BurnerChanged();
                m_speCount->SetValue(1);
            }
        }
        // The project's own label wins over the stored one, so it is applied after LoadSettings
        // has filled the edit.
        if (const String label = m_project.VolumeLabel(); !label.empty()) m_edtVolLabel->SetText(label);
        OutputsChanged();
    }

    void RefreshOutputNames()
    {
        String folder = FolderOf(m_beISOFile->Text());
        std::error_code ec;
        // The folder shown on the page is kept while it exists; if it has gone, the stored or
        // default folder takes its place. The file name is replaced by a new time stamp in either
        // case.
        if (folder.empty() || !fs::is_directory(base::Utf16ToUtf8(folder), ec))
            folder = OutputSetting(u"ISOPath", shell::GetProductWorkFolder());
        m_beISOFile->SetText(WithSeparator(folder) + TimeStampName() + u".iso");
        m_beDVDFile->SetText(m_dvdBase + TimeStampName());
    }

    // ---- Engines and burners ----

    void FillEngines()
    {
        m_cbBurnEngine->Items()->Clear();
        // Maps a position in the box to the engine's index in BurnDevice. The two differ as soon
        // as an engine is skipped: if engine 0 is left out and engine 1 is listed, item 0 maps to
        // 1.
        m_engineIndexes.clear();
        if (!BurnEngineMgr || !BurnDevice) return;
        for (int i = 0; i < BurnDevice->EngineCount(); ++i) {
            com::ComPtr<IBurnEngine> engine = BurnDevice->GetEngine(i);
            base::Bstr name;
            if (!engine || FAILED(engine->GetName(name.Out()))) continue;
            const String text(name.View());
            KvLog((u"AEngineName -> " + text).c_str());
            // Nero is not installed here; it is never offered.
            if (base::WEqualsNoCase(text, u"nero")) continue;
            m_cbBurnEngine->Items()->Add(text);
            m_engineIndexes.push_back(i);
        }
        // IndexOf gives -1 for a missing name. Nothing is selected then, and SelectedEngine falls
        // back to the first listed engine, or to 0 with an empty list.
        m_cbBurnEngine->SetItemIndex(m_cbBurnEngine->Items()->IndexOf(u"StarBurn"));
        EngineChanged();
    }

    int SelectedEngine()
    {
        const int item = m_cbBurnEngine->ItemIndex();
        return item >= 0 && item < static_cast<int>(m_engineIndexes.size()) ? m_engineIndexes[item]
               : m_engineIndexes.empty()                                    ? 0
                                                                            : m_engineIndexes.front();
    }

    void EngineChanged()
    {
        KvLog((u"CurnentEngineIdx -> " + Number(m_cbBurnEngine->ItemIndex())).c_str());
        if (!BurnDevice) return;
        m_engine = BurnDevice->GetEngine(SelectedEngine());
        // Enumerate has to come before FillBurners, which copies the device list into the box.
        // BurnerChanged comes last, because it reads the selection that FillBurners makes.
        BurnDevice->Enumerate(m_engine.Get());
        FillBurners();
        BurnerChanged();
    }

    void RefreshBurners()
    {
        m_cbDrive->Items()->Clear();
        if (BurnDevice) BurnDevice->Enumerate(m_engine.Get());
        FillBurners();
    }

    void FillBurners()
    {
        m_cbDrive->Items()->Clear();
        m_devicePaths.clear();
        const String stored = lx::ProgramConfig.ReadString(kOutput, u"Devcie", u"");
        for (int i = 0; BurnDevice && i < BurnDevice->Count(); ++i) {
            TDevice* device = BurnDevice->Devices(i);
            m_cbDrive->Items()->Add(device->Name + u"  " + base::Trim(device->ProductName()));
            // Added in step with the box items, so an item's index is also its index here.
            m_devicePaths.push_back(device->Name);
        }
        m_hasBurner = !m_devicePaths.empty();
        if (!m_hasBurner) {
            // This entry has no counterpart in m_devicePaths. SelectedDevicePath tests m_hasBurner
            // first, so the entry is not taken for a device.
            m_cbDrive->Items()->Add(lx::Translate(u"FrmBurn_NoBurner"));
            m_cbDrive->SetItemIndex(0);
        } else {
            // The settings file can hold any number, so it is forced into the range of the spin
            // edit: 0 becomes 1 and 25 becomes 10.
            m_speCount->SetValue(std::clamp(lx::ProgramConfig.ReadInteger(kOutput, u"BurnNum", 1), 1, kMaxCopies));
            // Stays 0 when the stored burner is not in the list, which selects the first one.
            int selected = 0;
            for (size_t i = 0; i < m_devicePaths.size(); ++i)
                if (m_devicePaths[i] == stored) selected = static_cast<int>(i);
            m_cbDrive->SetItemIndex(selected);
        }
        // m_hasBurner may have changed, and the enabled controls depend on it.
        OutputsChanged();
    }

    void BurnerChanged()
    {
        SelectedBurnerIndex = m_cbDrive->ItemIndex();
        const String path = SelectedDevicePath();
        // With the entry for a missing burner selected the path is empty, and this write is
        // skipped.
        if (!path.empty())
            shell::TryWriteSetting(u"Devcie", [&] { lx::ProgramConfig.WriteString(kOutput, u"Devcie", path); });
    }

    String SelectedDevicePath()
    {
        const int item = m_cbDrive->ItemIndex();
        return m_hasBurner && item >= 0 && item < static_cast<int>(m_devicePaths.size()) ? m_devicePaths[item]
                                                                                         : String();
    }

    // The chosen burner in the live device list; null without one.
    TDevice* SelectedDevice()
    {
        const String path = SelectedDevicePath();
        // Looked up by name on each call, so the page keeps no device pointer across an
        // enumeration.
        return BurnDevice && !path.empty() ? BurnDevice->FindDevice(path) : nullptr;
    }

    // ---- Outputs ----

    void OutputsChanged()
    {
        m_cbxToDisc->SetEnabled(m_hasBurner);
        // The box can stay checked while no burner is present, so both conditions are needed
        // before the drive, engine and copy controls are enabled.
        const bool toDisc = m_cbxToDisc->Checked() && m_hasBurner;
        for (TControl* c : std::initializer_list<TControl*>{m_lblCount, m_speCount, m_lblDrive, m_cbDrive,
                                                            m_lblBurnEngine, m_cbBurnEngine, m_btnEngineHelp})
            c->SetEnabled(toDisc);
        const TColor text = toDisc ? clBlack : static_cast<TColor>(GetSysColor(COLOR_GRAYTEXT));
        m_cbDrive->Font()->SetColor(text);
        m_cbBurnEngine->Font()->SetColor(text);
        m_beISOFile->SetEnabled(m_cbxISOFile->Checked());
        m_beDVDFile->SetEnabled(m_cbxDVDFile->Checked());
        // AnyOutput looks at the check marks only. A checked disc box without a burner therefore
        // passes here, and CheckDisc ends the start later.
        m_btnStart->SetEnabled(AnyOutput());
    }

    bool AnyOutput() const { return m_cbxToDisc->Checked() || m_cbxISOFile->Checked() || m_cbxDVDFile->Checked(); }

    void CopiesChanged()
    {
        const String text = m_speCount->Text();
        bool number = !text.empty();
        for (char16_t c : text) number = number && c >= u'0' && c <= u'9';
        // No more than two digits reach stoi, so the conversion cannot overflow.
        const int value = number && text.size() <= 2 ? std::stoi(base::Utf16ToUtf8(text)) : 1;
        // Refused text is replaced by the control's current value: an empty text, "0", "05" and
        // "11" are refused, while "10" stays.
        if (text.empty() || text.front() == u'0' || value < 1 || value > kMaxCopies)
            m_speCount->SetText(Number(m_speCount->Value()));
    }

    void WMShown(TMessage&)
    {
        // The message is handled some time after it was posted, and the page may be hidden or
        // disabled by then.
        if (CanFocus()) SetFocus();
        OutputsChanged();
        m_beISOFile->Invalidate();
        m_beDVDFile->Invalidate();
    }

    void PickDvdFolder()
    {
        String folder = m_beDVDFile->Text();
        // Asks again until the chosen folder exists; cancelling the dialog is the other way out.
        // The dialog works on a copy, so cancelling leaves the page unchanged.
        for (;;) {
            if (!SelectDirectory(lx::Translate(u"FrmBurn_SelectAFolder"), folder)) return;
            std::error_code ec;
            if (fs::is_directory(base::Utf16ToUtf8(folder), ec)) break;
            Message(u"FrmBurn_DirOrFolderNotExist", 2);
        }
        // A root folder would have its time-stamped folders spread over the whole file system.
        if (fs::path(base::Utf16ToUtf8(folder)).lexically_normal() == fs::path("/")) {
            Message(u"FrmBurn_CannotSelectRootDir", 2);
            return;
        }
        // The base is remembered without the time stamp, so RefreshOutputNames can put a new one
        // under the same folder.
        m_dvdBase = WithSeparator(folder);
        m_beDVDFile->SetText(m_dvdBase + TimeStampName());
    }

    void PickIsoFile()
    {
        TSaveDialog dialog(this);
        dialog.Filter = u"ISO File(*.iso)|*.iso";
        dialog.DefaultExt = u"iso";
        dialog.FileName = DefaultIsoName();
        if (dialog.Execute()) m_beISOFile->SetText(dialog.FileName);
    }

    int Message(const char16_t* key, int lines)
    {
        return shell::AnswerOf(
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::Translate(key), shell::mkInfo, 1, lines));
    }

    // ---- Start ----

    void StartClicked()
    {
        const int sources = m_project.SourceCount();
        if (sources < 0) return;
        if (sources == 0) {
            Message(u"FrmBurn_NoVideo", 2);
            return;
        }
        // The manager has to be set up before the checks, because CheckLimits and NeedOutputSpace
        // take their figures from it.
        if (!ConvMgr || !ConvMgr->Initialize(m_project.Sources(), m_project.Menus(), m_project.Option())) {
            Message(u"FrmBurn_ConverterInitFail", 2);
            KvLog(u"TFrmBurnPreSet.btnStartClick - > Failed     ConverterInitFail");
            return;
        }
        // Evaluated from left to right, stopping at the first failure: what the disc format allows
        // comes first, then the free space. The disc itself is checked after these, as that takes
        // a wait and may ask for another disc.
        if (!CheckLimits() || !AnyOutput() || !CheckSpace()) return;
        if (m_cbxToDisc->Checked() && !CheckDisc()) return;
        // Comes after CheckDisc, whose answer about erasing has to reach the new parameters.
        BuildBurnParam();
        if (BurnDevice) {
            BurnDevice->CurrentEngineIndex = SelectedEngine();
            BurnDevice->CurrentEngine = m_engine;
        }
        m_project.SetVolumeLabel(m_edtVolLabel->Text());
        // Saved before the dialog opens, so the choices are kept even when the run does not
        // complete.
        SaveSettings();
        // A false result skips both the completion window and the shutdown.
        if (!ShowBurnDialog(Param)) return;
        if (TCustomForm* main = dynamic_cast<TCustomForm*>(Owner()); main && IsIconic(main->Handle()))
            ShowWindow(main->Handle(), SW_RESTORE);
        // The person sees what was made before the computer may go off.
        ShowBurnComplete(dynamic_cast<TCustomForm*>(Owner()), m_cbxISOFile->Checked(), m_cbxDVDFile->Checked(),
                         m_project);
        if (ShutdownAfterBurn) {
            // Cleared before the countdown starts, so one request covers one run only.
            ShutdownAfterBurn = false;
            // The maker may return null; there is no countdown then.
            if (std::unique_ptr<TPowerOff> powerOff = MakePowerOff()) ShowShutdownCountdown(this, *powerOff);
        }
    }

    // A project the disc cannot hold is told before anything is encoded,
    // with what to change.
    bool CheckLimits()
    {
        TDiscLimit limit;
        // The start goes on when the manager returns false or reports no limit. Only a named limit
        // stops it.
        if (!ConvMgr->CheckLimits(limit) || limit.Limit == DVDLIMIT_NONE) return true;
        KvLogF(u"TFrmBurnPreSet.btnStartClick - > Limit %d passed: %I64d of %I64d", limit.Limit, limit.Needed,
               limit.Allowed);
        switch (limit.Limit) {
        case DVDLIMIT_TITLES: LimitMessage(u"FrmBurn_LimitTitles", {limit.Needed, limit.Allowed}); break;
        case DVDLIMIT_CHAPTERS:
            // Titles are counted from zero in the code and from one in the message, so title 0 is
            // shown as 1.
            LimitMessage(u"FrmBurn_LimitChapters", {limit.Title + 1, limit.Needed, limit.Allowed});
            break;
        // Both figures are shown in whole megabytes: 5,242,880,000 bytes become 5000. The division
        // drops a remainder.
        default: LimitMessage(u"FrmBurn_LimitCapacity", {limit.Needed / kMegabyte, limit.Allowed / kMegabyte}); break;
        }
        return false;
    }

    void LimitMessage(const char16_t* key, std::initializer_list<std::int64_t> numbers)
    {
        std::vector<String> values;
        // The values keep the order of the list, so callers have to pass them in the order the
        // translated text expects.
        for (std::int64_t number : numbers) values.push_back(base::Utf8ToUtf16(std::to_string(number)));
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::FillPlaceholders(lx::Translate(key), values),
                             shell::mkInfo, 1, 3);
    }

    std::int64_t NeedOutputSpace() { return ConvMgr ? ConvMgr->GetTotalOutputSpace() : 0; }

    bool CheckSpace()
    {
        const std::int64_t need = NeedOutputSpace();
        // Only the temporary folder gets the extra for work files: an output of 4,000,000,000
        // bytes asks for 4,524,288,000 there. CheckSpaces works out shared places and the
        // surcharge from these plain needs.
        TSpaceCheck check{SpaceAt(TempFolderSetting(), need + kTempExtra), SpaceAt(m_beDVDFile->Text(), need),
                          SpaceAt(m_beISOFile->Text(), need)};
        const bool enough = CheckSpaces(check, m_cbxDVDFile->Checked(), m_cbxISOFile->Checked());
        // The figures are logged for the three places whether or not their output is chosen, and
        // before a message can hold up the start.
        for (const auto& [name, space] : {std::pair<const char16_t*, const TSpace*>{u"Temp", &check.Temp},
                                          {u"Folder", &check.Folder},
                                          {u"ISO", &check.ISO}}) {
            KvLog((String(name) + u".Path = " + space->Path).c_str());
            KvLog((String(name) + u".Need = " + Number(space->Need)).c_str());
            KvLog((String(name) + u".Free = " + Number(space->Free)).c_str());
        }
        // Each place that falls short gets its own message, so a shortage on a shared file system
        // can bring up two or three in a row.
        if (!check.Temp.Enough) Message(u"FrmBurn_TempSapceNotEnough", 5);
        if (!check.Folder.Enough) Message(u"FrmBurn_DVDFolderSpaceNotEnough", 3);
        if (!check.ISO.Enough) Message(u"FrmBurn_ISOSpaceNotEnouht", 3);
        return enough;
    }

    bool CheckDisc()
    {
        // Each pass checks the disc now in the drive. The loop ends with a usable disc, a declined
        // question, a missing burner or a code that has no message.
        for (;;) {
            // A stored "burn to disc" without any burner: there is nothing to check.
            TDevice* device = SelectedDevice();
            if (!device) return false;
            shell::ShowDiscLoadProgress(this, {[] { TThreadLoadDisc::Settle(); }});
            // Looked up again after the wait, so that the check uses the entry now in the device
            // list.
            device = SelectedDevice();
            // Only the low seven bits are compared, so a code of 0x84 is treated as 0x04.
            const int code = CheckDevice(device, NeedOutputSpace()) & 0x7F;
            if (code == dcReady) return true;
            if (code == dcHasData) {
                const int answer = shell::AnswerOf(shell::ShowMsgBoxFor(
                    this, lx::Translate(u"INF_INFO"), lx::Translate(u"FrmBurn_DiscHasData"), shell::mkYesNo, 1, 2));
                Param.EraseFirst = answer == IDYES;
                // Yes goes on and has the disc erased first. No ends the start and does not ask
                // for another disc.
                return Param.EraseFirst;
            }
            const TDiscBox box = DiscBoxOf(code);
            if (!box.Key) return false;
            // The tray opens before the question, so the disc can be changed while the box is up.
            // Retry then starts a new pass.
            if (device) device->Eject();
            if (AskDiscRetry(this, box.Key, box.Faq, box.Lines) != IDRETRY) return false;
        }
    }

    void BuildBurnParam()
    {
        const bool eraseFirst = Param.EraseFirst;
        // Starting from a fresh value drops what an earlier run left behind. EraseFirst is saved
        // around it because CheckDisc has already decided it.
        Param = TBurnParam{};
        Param.EraseFirst = eraseFirst;
        Param.Flags = (m_cbxToDisc->Checked() ? bfBurn : 0u) | (m_cbxISOFile->Checked() ? bfIso : 0u) |
                      (m_cbxDVDFile->Checked() ? bfDvdFolder : 0u);
        Param.TempFolder = TempFolderSetting();
        // Without a kept DVD folder the run still needs one to build from, so it gets a
        // time-stamped folder inside the temporary one. TempDVDFolder below tells the run which of
        // the two it is.
        Param.DVDFolder = WithSeparator(m_cbxDVDFile->Checked() ? m_beDVDFile->Text()
                                                                : Param.TempFolder + TimeStampName());
        Param.ISOFile = m_beISOFile->Text();
        Param.VolumeLabel = m_edtVolLabel->Text();
        Param.Num = m_speCount->Value();
        Param.DeviceName = m_cbxToDisc->Checked() ? SelectedDevicePath() : String();
        Param.TempDVDFolder = !m_cbxDVDFile->Checked();
        shell::ForceFolder(Param.TempFolder);
        if (m_cbxISOFile->Checked()) shell::ForceFolder(FolderOf(Param.ISOFile));
        // The DVD folder itself is made by the run, which removes it again
        // only when it made it (a kept DVD folder's parent is made here).
        shell::ForceFolder(FolderOf(Param.DVDFolder.substr(0, Param.DVDFolder.size() - 1)));
    }

    // Held by reference and still used in the destructor, so the project has to outlive the page.
    IBurnProject& m_project;
    lx::TLxPanel* m_pnlBg = nullptr;
    lx::TLxLabel* m_lbTVStandardHint = nullptr;
    lx::TLxLabel* m_lbPlayBackHint = nullptr;
    lx::TLxLabel* m_lbRateHint = nullptr;
    lx::TLxEdit* m_edtVolLabel = nullptr;
    lx::TLxCheckBox* m_cbxToDisc = nullptr;
    lx::TLxLabel* m_lblDrive = nullptr;
    lx::TLxComboBox* m_cbDrive = nullptr;
    lx::TLxLabel* m_lblBurnEngine = nullptr;
    lx::TLxComboBox* m_cbBurnEngine = nullptr;
    lx::TLxButton* m_btnEngineHelp = nullptr;
    lx::TLxLabel* m_lblCount = nullptr;
    lx::TLxSpinEdit* m_speCount = nullptr;
    lx::TLxCheckBox* m_cbxISOFile = nullptr;
    lx::TLxButtonEdit* m_beISOFile = nullptr;
    lx::TLxCheckBox* m_cbxDVDFile = nullptr;
    lx::TLxButtonEdit* m_beDVDFile = nullptr;
    lx::TLxSkinButton* m_btnStart = nullptr;
    THintWindow* m_hint = nullptr;

    com::ComPtr<IBurnEngine> m_engine;
    std::vector<int> m_engineIndexes;
    std::vector<String> m_devicePaths;
    // Set by FillBurners alone. While it is false, the drive box holds only the text that says
    // there is no burner.
    bool m_hasBurner = false;
    bool m_settingsLoaded = false;
    String m_loadedLabel;
    // Set through WithSeparator in LoadSettings and PickDvdFolder, so a time stamp can be appended
    // directly.
    String m_dvdBase;
    int m_shows = 0;
};

TFrmBurnPreSet* CreateBurnPreSet(TComponent* owner, IBurnProject& project)
{
    auto* page = new TFrmBurnPreSet(owner ? owner : Application(), project);
    // Called once the constructor has returned, when the object is complete and virtual calls
    // reach TFrmBurnPreSet.
    page->AfterConstruction();
    return page;
}

void ShowBurnPreSet(TFrmBurnPreSet* page)
{
    // Also drops an EraseFirst left from an earlier disc check, which BuildBurnParam would
    // otherwise carry into the next burn.
    page->Param = TBurnParam{};
    page->ShowProjectHints();
}

TCustomForm* AsForm(TFrmBurnPreSet* page)
{
    return page;
}

TFrmBurnPreSet* BurnPreSetOf(TCustomForm* form)
{
    // Gives null for a null form and for a form of another type.
    return dynamic_cast<TFrmBurnPreSet*>(form);
}

const TBurnParam& LastBurnParam(TFrmBurnPreSet* page)
{
    // Refers to the page's own member: it is valid only while the page lives, and its content
    // changes with the next start.
    return page->Param;
}

void SetPowerOffMaker(TFrmBurnPreSet* page, std::function<std::unique_ptr<TPowerOff>()> make)
{
    // The function must not be empty, since StartClicked calls it without a test and an empty
    // std::function throws.
    page->MakePowerOff = std::move(make);
}

} // namespace burn
