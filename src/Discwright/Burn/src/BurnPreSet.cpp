#include "Burn/BurnPreSet.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <vector>

#include "Burn/BurnComplete.h"
#include "Burn/BurnForm.h"
#include "FormParts.h"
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

constexpr char16_t kOutput[] = u"Output";
// The work files of the build beside the output in the temporary folder.
constexpr std::int64_t kTempExtra = 524288000;
constexpr std::int64_t kTwoGiB = 2147483648LL;
constexpr int kMaxCopies = 10, kLabelLength = 15;
constexpr TColor kHintColor = 0x00C8FFFF;
constexpr int kHintWidth = 512;

String WithSeparator(String path)
{
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    return path;
}

// The text before the last separator; empty when there is none.
String FolderOf(const String& path)
{
    const size_t at = path.find_last_of(u"/\\");
    return at == String::npos ? String() : path.substr(0, at);
}

// An [Output] value; an empty one takes the default as well.
String OutputSetting(const char16_t* key, const String& fallback)
{
    const String value = lx::ProgramConfig.ReadString(kOutput, key, fallback);
    return value.empty() ? fallback : value;
}

String TempFolderSetting() { return WithSeparator(OutputSetting(u"TempPath", shell::GetTempWorkFolder())); }

// A place fails against `need` when its free bytes are not more than that.
bool Fails(const TSpace& space, std::int64_t need) { return space.Free - 1 < need; }

// The temporary folder's requirement when the outputs go elsewhere.
std::int64_t Surcharge(std::int64_t need) { return need < kTwoGiB ? need * 2 : need + kTwoGiB; }

bool SameFileSystem(const TSpace& a, const TSpace& b) { return a.FileSystem == b.FileSystem; }

void NotEnough(TSpace& a) { a.Enough = false; }
void NotEnough(TSpace& a, TSpace& b) { a.Enough = b.Enough = false; }

// The nearest folder above the path (or the path itself) that exists.
fs::path NearestExisting(const String& path)
{
    std::error_code ec;
    fs::path p = fs::path(base::Utf16ToUtf8(path)).lexically_normal();
    while (!p.empty() && !fs::exists(p, ec)) {
        if (p == p.parent_path()) break;
        p = p.parent_path();
    }
    return p;
}

String Number(std::int64_t value) { return base::Utf8ToUtf16(std::to_string(value)); }

} // namespace

bool CheckSpaces(TSpaceCheck& check, bool dvdFolder, bool iso)
{
    TSpace& temp = check.Temp;
    TSpace& folder = check.Folder;
    TSpace& image = check.ISO;
    std::int64_t tempNeed = temp.Need;
    if (dvdFolder) {
        if (SameFileSystem(temp, folder)) {
            if (Fails(temp, temp.Need + folder.Need)) NotEnough(temp, folder);
        } else {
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
        const bool tf = SameFileSystem(temp, folder), ti = SameFileSystem(temp, image),
                   fi = SameFileSystem(folder, image);
        if (tf && ti && Fails(temp, folder.Need + image.Need)) {
            NotEnough(temp, folder);
            NotEnough(image);
        }
        if (tf && Fails(temp, temp.Need + folder.Need)) NotEnough(temp, folder);
        if (ti && Fails(temp, temp.Need + image.Need)) NotEnough(temp, image);
        if (fi && Fails(folder, folder.Need + image.Need)) NotEnough(folder, image);
        if (!tf && !ti && !fi) {
            tempNeed = Surcharge(tempNeed);
            if (Fails(temp, tempNeed)) NotEnough(temp);
            if (Fails(folder, folder.Need)) NotEnough(folder);
            if (Fails(image, image.Need)) NotEnough(image);
        }
    }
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
    const fs::path existing = NearestExisting(path);
    if (!existing.empty() && stat(existing.c_str(), &st) == 0) space.FileSystem = static_cast<std::uint64_t>(st.st_dev);
    return space;
}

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
            OnMessage(c, WM_BURNPRESET_SHOWN, &TFrmBurnPreSet::WMShown);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    TFrmBurnPreSet(TComponent* owner, IBurnProject& project) : shell::TStepPageForm(owner, 0), project_(project)
    {
        SetName(u"FrmBurnPreSet");
        if (auto* window = dynamic_cast<TWinControl*>(owner)) SetParent(window);
        SetSkinName(u"pnlBurnPreset");
        SetColor(0x00F6F4F3);
        Font()->SetName(u"Tahoma");
        Font()->SetSize(shell::ScaledFontSize(8));
        SetClientWidth(954);
        SetClientHeight(561);
        KeyPreview = true;
        OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
            // The main window's keys (undo, redo) work on this page too.
            if (auto* main = dynamic_cast<TCustomForm*>(Owner()); main && main->OnKeyDown)
                main->OnKeyDown(sender, key, shift);
        };
        CreateControls();
        shell::ScaleControlFonts(this);
        shell::MakeLabelsTransparent(this);
    }

    ~TFrmBurnPreSet() override
    {
        // Destructors must not throw: a settings file that refuses the write is logged.
        try {
            if (edtVolLabel_->Text().empty()) edtVolLabel_->SetText(u" ");
            if (edtVolLabel_->Text() != loadedLabel_) {
                project_.SetVolumeLabel(edtVolLabel_->Text());
                shell::TryWriteSetting(u"Volume",
                                       [&] { lx::ProgramConfig.WriteString(kOutput, u"Volume", edtVolLabel_->Text()); });
            }
            if (settingsLoaded_) SaveSettings();
        } catch (...) {
        }
    }

    TBurnParam Param;
    std::function<std::unique_ptr<TPowerOff>()> MakePowerOff = MakeLogindPowerOff;

    void ShowProjectHints()
    {
        if (const int standard = project_.VideoStandard(); standard == 1 || standard == 2)
            lbTVStandardHint_->SetCaption(lx::Translate(standard == 1 ? u"DVDVST_NTSC" : u"DVDVST_PAL"));
        static constexpr const char16_t* kModes[] = {u"DVDPM_MENU2TITLE_SEQ", u"DVDPM_TITLE2TITLE_SEQ",
                                                     u"DVDPM_TITLE2MENU_RETURN"};
        if (const int mode = project_.PlayMode(); mode >= 0 && mode <= 2)
            lbPlayBackHint_->SetCaption(lx::Translate(kModes[mode]));
        if (const int aspect = project_.Aspect(); aspect == 0 || aspect == 1)
            lbRateHint_->SetCaption(aspect == 0 ? u"4:3" : u"16:9");
    }

protected:
    void DoShow() override
    {
        shell::TStepPageForm::DoShow();
        if (shows_++ == 0) {
            LoadSettings();
            FillEngines();
            ApplyNewProjectDefaults();
        }
        RefreshOutputNames();
        PostMessageW(Handle(), WM_BURNPRESET_SHOWN, 0, 0);
    }

    void Resize() override
    {
        shell::TStepPageForm::Resize();
        if (!pnlBg_) return;
        pnlBg_->SetLeft(std::max(0, (ClientWidth() - pnlBg_->Width()) / 2));
        pnlBg_->SetTop(std::max(0, (ClientHeight() - pnlBg_->Height()) / 2));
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
        button->OnMouseEnter = [this, button, key, lines](TObject*) { ShowHelp(*button, key, lines); };
        button->OnMouseLeave = [this](TObject*) { hint_->ReleaseHandle(); };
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
        edit->SetReadOnly(true);
        edit->SetButtonCaption(u"...");
        edit->OnButtonClick = [this, pick](TObject*) { (this->*pick)(); };
        return edit;
    }

    void CreateControls()
    {
        pnlBg_ = Place<lx::TLxPanel>(this, this, u"PnlBurnBg", Box(117, 45, 720, 470));
        pnlBg_->SetSkinName(u"PnlBurnBg");

        auto* image = Place<lx::TLxPanel>(this, pnlBg_, u"pnlAudioImage", Box(24, 24, 128, 128));
        image->SetSkinName(u"ImgBurn");

        Label(pnlBg_, u"lbTVStand", Box(176, 28, 130, 18), u"FrmBurnPreSet_TVStandard", u"TV Standard:");
        lbTVStandardHint_ = Label(pnlBg_, u"lbTVStardardHint", Box(310, 28, 390, 18), u"", u"");
        Label(pnlBg_, u"lbplayBackMode", Box(176, 54, 130, 18), u"FrmBurnPreSet_PlayBackMode", u"Playback Mode:");
        lbPlayBackHint_ = Label(pnlBg_, u"lbplayBackHintMsg", Box(310, 54, 390, 18), u"", u"");
        Label(pnlBg_, u"lbRate", Box(176, 80, 130, 18), u"FrmBurnPreSet_ScreenRatio", u"Screen Ratio:");
        lbRateHint_ = Label(pnlBg_, u"lbrateHint", Box(310, 80, 390, 18), u"", u"");

        Label(pnlBg_, u"lblVolLabel", Box(176, 118, 130, 18), u"FrmBurnPreSet_DiscLabel", u"Disc Label:");
        edtVolLabel_ = Place<lx::TLxEdit>(this, pnlBg_, u"EdtVolLabel", Box(310, 114, 220, 22));
        edtVolLabel_->SetMaxLength(kLabelLength);
        edtVolLabel_->OnKeyPress = [](TObject*, WCHAR& key) { key = AcceptedLabelKey(key); };
        edtVolLabel_->OnExit = [this](TObject*) {
            if (edtVolLabel_->Text().empty()) edtVolLabel_->SetText(u" ");
        };
        HelpButton(pnlBg_, u"btnDiscLabelHelp", Box(536, 116, 18, 18), u"FrmBurn_DiscLabelHelp", 4);

        auto* group = Place<lx::TLxGroupBox>(this, pnlBg_, u"LxGroupBox1", Box(24, 170, 672, 236));
        group->SetCaption(TextOf(u"FrmBurnPreSet_Setting", u"Setting"));
        group->SetTransparent(true);

        cbxToDisc_ = CheckBox(group, u"cbxtoDisc", Box(16, 28, 240, 20), u"FrmBurnPreSet_BurnDisc", u"Burn to disc:",
                              &TFrmBurnPreSet::OutputsChanged);
        lblDrive_ = Label(group, u"lblDrive", Box(40, 58, 130, 18), u"FrmBurnPreSet_Burner", u"Burner:");
        cbDrive_ = Place<lx::TLxComboBox>(this, group, u"cbDrive", Box(176, 55, 340, 22));
        cbDrive_->SetStyle(csDropDownList);
        cbDrive_->OnChange = [this](TObject*) { BurnerChanged(); };
        auto* refresh = Place<lx::TLxButton>(this, group, u"btnRefresh", Box(522, 55, 22, 22));
        refresh->SetSkinName(u"RefreshDev");
        refresh->SetCaption(u"");
        refresh->SetVisible(false);
        refresh->OnClick = [this](TObject*) { RefreshBurners(); };
        lblBurnEngine_ =
            Label(group, u"lblBurnEngine", Box(40, 86, 130, 18), u"FrmBurnPreSet_BurnEngine", u"Burning Engine:");
        cbBurnEngine_ = Place<lx::TLxComboBox>(this, group, u"cbBurnEngine", Box(176, 83, 340, 22));
        cbBurnEngine_->SetStyle(csDropDownList);
        cbBurnEngine_->OnChange = [this](TObject*) { EngineChanged(); };
        btnEngineHelp_ = HelpButton(group, u"btnBurnEnginehelp", Box(522, 85, 18, 18), u"FrmBurn_BurnEnginHelp", 4);
        lblCount_ = Label(group, u"lblCount", Box(40, 114, 130, 18), u"FrmBurnPreSet_Copies", u"Number of copies:");
        speCount_ = Place<lx::TLxSpinEdit>(this, group, u"speCount", Box(176, 111, 70, 22));
        speCount_->SetMinValue(1);
        speCount_->SetMaxValue(kMaxCopies);
        speCount_->SetValue(1);
        speCount_->OnChange = [this](TObject*) { CopiesChanged(); };

        cbxISOFile_ = CheckBox(group, u"cbxISOFile", Box(16, 154, 154, 20), u"FrmBurnPreSet_ISOFile",
                               u"Make an ISO image:", &TFrmBurnPreSet::OutputsChanged);
        beISOFile_ = PathEdit(group, u"beISOFile", Box(176, 152, 440, 22), &TFrmBurnPreSet::PickIsoFile);
        HelpButton(group, u"btnHelp", Box(624, 154, 18, 18), u"FrmBurn_ISOHelp", 4);
        cbxDVDFile_ = CheckBox(group, u"cbxDVDFile", Box(16, 190, 154, 20), u"FrmBurnPreSet_DVDFolder",
                               u"Make a DVD folder:", &TFrmBurnPreSet::OutputsChanged);
        beDVDFile_ = PathEdit(group, u"beDVDFile", Box(176, 188, 440, 22), &TFrmBurnPreSet::PickDvdFolder);
        HelpButton(group, u"btnDVDFolderHelp", Box(624, 190, 18, 18), u"FrmBurn_DVDFolderHelp", 3);

        btnStart_ = Place<lx::TLxSkinButton>(this, pnlBg_, u"btnStart", Box(576, 418, 120, 36));
        btnStart_->SetSkinName(u"BtnBurn");
        btnStart_->SetCaption(TextOf(u"FrmBurnPreSet_Start", u"Burn"));
        btnStart_->OnClick = [this](TObject*) { StartClicked(); };

        hint_ = new THintWindow(this);
        hint_->SetVisible(false);
        hint_->SetColor(kHintColor);
        hint_->Font()->SetName(u"Courier New");
        hint_->Font()->SetSize(shell::ScaledFontSize(8));
    }

    // Backspace, blank, digits and Latin letters; anything else is dropped.
    static WCHAR AcceptedLabelKey(WCHAR key)
    {
        const bool letter = (key >= u'A' && key <= u'Z') || (key >= u'a' && key <= u'z');
        return key == 8 || key == u' ' || (key >= u'0' && key <= u'9') || letter ? key : 0;
    }

    void ShowHelp(TControl& button, const char16_t* key, int lines)
    {
        POINT corner{button.Width(), button.Height()};
        corner = button.ClientToScreen(corner);
        HDC dc = GetDC(nullptr);
        TEXTMETRICW metrics{};
        HGDIOBJ old = SelectObject(dc, hint_->Font()->Handle());
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        const int height = metrics.tmHeight * lines + 6;
        hint_->ActivateHint(RECT{corner.x, corner.y, corner.x + kHintWidth, corner.y + height}, lx::Translate(key));
    }

    // ---- Settings ----

    void LoadSettings()
    {
        cbxISOFile_->SetChecked(lx::ProgramConfig.ReadBool(kOutput, u"CreateISO", true));
        beISOFile_->SetText(DefaultIsoName());
        cbxDVDFile_->SetChecked(lx::ProgramConfig.ReadBool(kOutput, u"CreateDVDFolder", true));
        dvdBase_ = WithSeparator(OutputSetting(u"DVDFolderPath", shell::GetDVDWorkFolder()));
        beDVDFile_->SetText(dvdBase_ + TimeStampName());
        loadedLabel_ = OutputSetting(u"Volume", u"My DVD");
        edtVolLabel_->SetText(loadedLabel_);
        cbxToDisc_->SetChecked(lx::ProgramConfig.ReadBool(kOutput, u"BurnToDisc", true));
        settingsLoaded_ = true;
    }

    String DefaultIsoName() const
    {
        return WithSeparator(OutputSetting(u"ISOPath", shell::GetProductWorkFolder())) + TimeStampName() + u".iso";
    }

    void SaveSettings()
    {
        shell::TryWriteSetting(u"Output", [&] {
            lx::TConfig& config = lx::ProgramConfig;
            config.WriteBool(kOutput, u"CreateISO", cbxISOFile_->Checked());
            if (cbxISOFile_->Checked()) config.WriteString(kOutput, u"ISOPath", FolderOf(beISOFile_->Text()));
            config.WriteBool(kOutput, u"CreateDVDFolder", cbxDVDFile_->Checked());
            if (cbxDVDFile_->Checked()) {
                const String folder = FolderOf(beDVDFile_->Text());
                config.WriteString(kOutput, u"DVDFolderPath", folder.empty() ? beDVDFile_->Text() : folder);
            }
            config.WriteString(kOutput, u"Volume", edtVolLabel_->Text());
            config.WriteBool(kOutput, u"BurnToDisc", cbxToDisc_->Checked());
            config.WriteString(kOutput, u"Devcie", SelectedDevicePath());
            config.WriteInteger(kOutput, u"BurnNum", speCount_->Value());
            config.WriteBool(kOutput, u"NewPrj", false);
        });
    }

    void ApplyNewProjectDefaults()
    {
        if (lx::ProgramConfig.ReadBool(kOutput, u"NewPrj", true)) {
            cbxToDisc_->SetChecked(hasBurner_);
            cbxISOFile_->SetChecked(!hasBurner_);
            cbxDVDFile_->SetChecked(false);
            if (hasBurner_) {
                cbDrive_->SetItemIndex(0);
                BurnerChanged();
                speCount_->SetValue(1);
            }
        }
        if (const String label = project_.VolumeLabel(); !label.empty()) edtVolLabel_->SetText(label);
        OutputsChanged();
    }

    void RefreshOutputNames()
    {
        String folder = FolderOf(beISOFile_->Text());
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(base::Utf16ToUtf8(folder), ec))
            folder = OutputSetting(u"ISOPath", shell::GetProductWorkFolder());
        beISOFile_->SetText(WithSeparator(folder) + TimeStampName() + u".iso");
        beDVDFile_->SetText(dvdBase_ + TimeStampName());
    }

    // ---- Engines and burners ----

    void FillEngines()
    {
        cbBurnEngine_->Items()->Clear();
        engineIndexes_.clear();
        if (!BurnEngineMgr || !BurnDevice) return;
        for (int i = 0; i < BurnDevice->EngineCount(); ++i) {
            com::ComPtr<IBurnEngine> engine = BurnDevice->GetEngine(i);
            base::Bstr name;
            if (!engine || FAILED(engine->GetName(name.Out()))) continue;
            const String text(name.View());
            KvLog((u"AEngineName -> " + text).c_str());
            // Nero is not installed here; it is never offered.
            if (base::WEqualsNoCase(text, u"nero")) continue;
            cbBurnEngine_->Items()->Add(text);
            engineIndexes_.push_back(i);
        }
        cbBurnEngine_->SetItemIndex(cbBurnEngine_->Items()->IndexOf(u"StarBurn"));
        EngineChanged();
    }

    int SelectedEngine()
    {
        const int item = cbBurnEngine_->ItemIndex();
        return item >= 0 && item < static_cast<int>(engineIndexes_.size()) ? engineIndexes_[item]
               : engineIndexes_.empty()                                    ? 0
                                                                           : engineIndexes_.front();
    }

    void EngineChanged()
    {
        KvLog((u"CurnentEngineIdx -> " + Number(cbBurnEngine_->ItemIndex())).c_str());
        if (!BurnDevice) return;
        engine_ = BurnDevice->GetEngine(SelectedEngine());
        BurnDevice->Enumerate(engine_.Get());
        FillBurners();
        BurnerChanged();
    }

    void RefreshBurners()
    {
        cbDrive_->Items()->Clear();
        if (BurnDevice) BurnDevice->Enumerate(engine_.Get());
        FillBurners();
    }

    void FillBurners()
    {
        cbDrive_->Items()->Clear();
        devicePaths_.clear();
        const String stored = lx::ProgramConfig.ReadString(kOutput, u"Devcie", u"");
        for (int i = 0; BurnDevice && i < BurnDevice->Count(); ++i) {
            TDevice* device = BurnDevice->Devices(i);
            cbDrive_->Items()->Add(device->Name + u"  " + base::Trim(device->ProductName()));
            devicePaths_.push_back(device->Name);
        }
        hasBurner_ = !devicePaths_.empty();
        if (!hasBurner_) {
            cbDrive_->Items()->Add(lx::Translate(u"FrmBurn_NoBurner"));
            cbDrive_->SetItemIndex(0);
        } else {
            speCount_->SetValue(std::clamp(lx::ProgramConfig.ReadInteger(kOutput, u"BurnNum", 1), 1, kMaxCopies));
            int selected = 0;
            for (size_t i = 0; i < devicePaths_.size(); ++i)
                if (devicePaths_[i] == stored) selected = static_cast<int>(i);
            cbDrive_->SetItemIndex(selected);
        }
        OutputsChanged();
    }

    void BurnerChanged()
    {
        SelectedBurnerIndex = cbDrive_->ItemIndex();
        const String path = SelectedDevicePath();
        if (!path.empty())
            shell::TryWriteSetting(u"Devcie", [&] { lx::ProgramConfig.WriteString(kOutput, u"Devcie", path); });
    }

    String SelectedDevicePath()
    {
        const int item = cbDrive_->ItemIndex();
        return hasBurner_ && item >= 0 && item < static_cast<int>(devicePaths_.size()) ? devicePaths_[item] : String();
    }

    // The chosen burner in the live device list; null without one.
    TDevice* SelectedDevice()
    {
        const String path = SelectedDevicePath();
        return BurnDevice && !path.empty() ? BurnDevice->FindDevice(path) : nullptr;
    }

    // ---- Outputs ----

    void OutputsChanged()
    {
        cbxToDisc_->SetEnabled(hasBurner_);
        const bool toDisc = cbxToDisc_->Checked() && hasBurner_;
        for (TControl* c : std::initializer_list<TControl*>{lblCount_, speCount_, lblDrive_, cbDrive_, lblBurnEngine_,
                                                            cbBurnEngine_, btnEngineHelp_})
            c->SetEnabled(toDisc);
        const TColor text = toDisc ? clBlack : static_cast<TColor>(GetSysColor(COLOR_GRAYTEXT));
        cbDrive_->Font()->SetColor(text);
        cbBurnEngine_->Font()->SetColor(text);
        beISOFile_->SetEnabled(cbxISOFile_->Checked());
        beDVDFile_->SetEnabled(cbxDVDFile_->Checked());
        btnStart_->SetEnabled(AnyOutput());
    }

    bool AnyOutput() const { return cbxToDisc_->Checked() || cbxISOFile_->Checked() || cbxDVDFile_->Checked(); }

    void CopiesChanged()
    {
        const String text = speCount_->Text();
        bool number = !text.empty();
        for (char16_t c : text) number = number && c >= u'0' && c <= u'9';
        const int value = number && text.size() <= 2 ? std::stoi(base::Utf16ToUtf8(text)) : 1;
        if (text.empty() || text.front() == u'0' || value < 1 || value > kMaxCopies)
            speCount_->SetText(Number(speCount_->Value()));
    }

    void WMShown(TMessage&)
    {
        if (CanFocus()) SetFocus();
        OutputsChanged();
        beISOFile_->Invalidate();
        beDVDFile_->Invalidate();
    }

    void PickDvdFolder()
    {
        String folder = beDVDFile_->Text();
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
        dvdBase_ = WithSeparator(folder);
        beDVDFile_->SetText(dvdBase_ + TimeStampName());
    }

    void PickIsoFile()
    {
        TSaveDialog dialog(this);
        dialog.Filter = u"ISO File(*.iso)|*.iso";
        dialog.DefaultExt = u"iso";
        dialog.FileName = DefaultIsoName();
        if (dialog.Execute()) beISOFile_->SetText(dialog.FileName);
    }

    int Message(const char16_t* key, int lines)
    {
        return shell::AnswerOf(
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::Translate(key), shell::mkInfo, 1, lines));
    }

    // ---- Start ----

    void StartClicked()
    {
        const int sources = project_.SourceCount();
        if (sources < 0) return;
        if (sources == 0) {
            Message(u"FrmBurn_NoVideo", 2);
            return;
        }
        if (!ConvMgr || !ConvMgr->Initialize(project_.Sources(), project_.Menus(), project_.Option())) {
            Message(u"FrmBurn_ConverterInitFail", 2);
            KvLog(u"TFrmBurnPreSet.btnStartClick - > Failed     ConverterInitFail");
            return;
        }
        if (!AnyOutput() || !CheckSpace()) return;
        if (cbxToDisc_->Checked() && !CheckDisc()) return;
        BuildBurnParam();
        if (BurnDevice) {
            BurnDevice->CurrentEngineIndex = SelectedEngine();
            BurnDevice->CurrentEngine = engine_;
        }
        project_.SetVolumeLabel(edtVolLabel_->Text());
        SaveSettings();
        if (!ShowBurnDialog(Param)) return;
        if (TCustomForm* main = dynamic_cast<TCustomForm*>(Owner()); main && IsIconic(main->Handle()))
            ShowWindow(main->Handle(), SW_RESTORE);
        // The person sees what was made before the computer may go off.
        ShowBurnComplete(dynamic_cast<TCustomForm*>(Owner()), cbxISOFile_->Checked(), cbxDVDFile_->Checked(), Param,
                         project_);
        if (ShutdownAfterBurn) {
            ShutdownAfterBurn = false;
            if (std::unique_ptr<TPowerOff> powerOff = MakePowerOff()) ShowShutdownCountdown(this, *powerOff);
        }
    }

    std::int64_t NeedOutputSpace() { return ConvMgr ? ConvMgr->GetTotalOutputSpace() : 0; }

    bool CheckSpace()
    {
        const std::int64_t need = NeedOutputSpace();
        TSpaceCheck check{SpaceAt(TempFolderSetting(), need + kTempExtra), SpaceAt(beDVDFile_->Text(), need),
                          SpaceAt(beISOFile_->Text(), need)};
        const bool enough = CheckSpaces(check, cbxDVDFile_->Checked(), cbxISOFile_->Checked());
        for (const auto& [name, space] : {std::pair<const char16_t*, const TSpace*>{u"Temp", &check.Temp},
                                          {u"Folder", &check.Folder}, {u"ISO", &check.ISO}}) {
            KvLog((String(name) + u".Path = " + space->Path).c_str());
            KvLog((String(name) + u".Need = " + Number(space->Need)).c_str());
            KvLog((String(name) + u".Free = " + Number(space->Free)).c_str());
        }
        if (!check.Temp.Enough) Message(u"FrmBurn_TempSapceNotEnough", 5);
        if (!check.Folder.Enough) Message(u"FrmBurn_DVDFolderSpaceNotEnough", 3);
        if (!check.ISO.Enough) Message(u"FrmBurn_ISOSpaceNotEnouht", 3);
        return enough;
    }

    bool CheckDisc()
    {
        for (;;) {
            // A stored "burn to disc" without any burner: there is nothing to check.
            TDevice* device = SelectedDevice();
            if (!device) return false;
            shell::ShowDiscLoadProgress(this, {[] { TThreadLoadDisc::Settle(); }});
            device = SelectedDevice();
            const int code = CheckDevice(device, NeedOutputSpace()) & 0x7F;
            if (code == dcReady) return true;
            if (code == dcHasData) {
                const int answer = shell::AnswerOf(shell::ShowMsgBoxFor(
                    this, lx::Translate(u"INF_INFO"), lx::Translate(u"FrmBurn_DiscHasData"), shell::mkYesNo, 1, 2));
                Param.EraseFirst = answer == IDYES;
                return Param.EraseFirst;
            }
            const TDiscBox box = DiscBoxOf(code);
            if (!box.Key) return false;
            if (device) device->Eject();
            if (AskDiscRetry(this, box.Key, box.Faq, box.Lines) != IDRETRY) return false;
        }
    }

    void BuildBurnParam()
    {
        const bool eraseFirst = Param.EraseFirst;
        Param = TBurnParam{};
        Param.EraseFirst = eraseFirst;
        Param.Flags = (cbxToDisc_->Checked() ? bfBurn : 0u) | (cbxISOFile_->Checked() ? bfIso : 0u) |
                      (cbxDVDFile_->Checked() ? bfDvdFolder : 0u);
        Param.TempFolder = TempFolderSetting();
        Param.DVDFolder =
            WithSeparator(cbxDVDFile_->Checked() ? beDVDFile_->Text() : Param.TempFolder + TimeStampName());
        Param.ISOFile = beISOFile_->Text();
        Param.VolumeLabel = edtVolLabel_->Text();
        Param.Num = speCount_->Value();
        Param.DeviceName = cbxToDisc_->Checked() ? SelectedDevicePath() : String();
        Param.TempDVDFolder = !cbxDVDFile_->Checked();
        shell::ForceFolder(Param.TempFolder);
        if (cbxISOFile_->Checked()) shell::ForceFolder(FolderOf(Param.ISOFile));
        // The DVD folder itself is made by the run, which removes it again
        // only when it made it (a kept DVD folder's parent is made here).
        shell::ForceFolder(FolderOf(Param.DVDFolder.substr(0, Param.DVDFolder.size() - 1)));
    }

    IBurnProject& project_;
    lx::TLxPanel* pnlBg_ = nullptr;
    lx::TLxLabel* lbTVStandardHint_ = nullptr;
    lx::TLxLabel* lbPlayBackHint_ = nullptr;
    lx::TLxLabel* lbRateHint_ = nullptr;
    lx::TLxEdit* edtVolLabel_ = nullptr;
    lx::TLxCheckBox* cbxToDisc_ = nullptr;
    lx::TLxLabel* lblDrive_ = nullptr;
    lx::TLxComboBox* cbDrive_ = nullptr;
    lx::TLxLabel* lblBurnEngine_ = nullptr;
    lx::TLxComboBox* cbBurnEngine_ = nullptr;
    lx::TLxButton* btnEngineHelp_ = nullptr;
    lx::TLxLabel* lblCount_ = nullptr;
    lx::TLxSpinEdit* speCount_ = nullptr;
    lx::TLxCheckBox* cbxISOFile_ = nullptr;
    lx::TLxButtonEdit* beISOFile_ = nullptr;
    lx::TLxCheckBox* cbxDVDFile_ = nullptr;
    lx::TLxButtonEdit* beDVDFile_ = nullptr;
    lx::TLxSkinButton* btnStart_ = nullptr;
    THintWindow* hint_ = nullptr;

    com::ComPtr<IBurnEngine> engine_;
    std::vector<int> engineIndexes_;
    std::vector<String> devicePaths_;
    bool hasBurner_ = false;
    bool settingsLoaded_ = false;
    String loadedLabel_;
    String dvdBase_;
    int shows_ = 0;
};

TFrmBurnPreSet* CreateBurnPreSet(TComponent* owner, IBurnProject& project)
{
    auto* page = new TFrmBurnPreSet(owner ? owner : Application(), project);
    page->AfterConstruction();
    return page;
}

void ShowBurnPreSet(TFrmBurnPreSet* page)
{
    page->Param = TBurnParam{};
    page->ShowProjectHints();
}

TCustomForm* AsForm(TFrmBurnPreSet* page) { return page; }

TFrmBurnPreSet* BurnPreSetOf(TCustomForm* form) { return dynamic_cast<TFrmBurnPreSet*>(form); }

const TBurnParam& LastBurnParam(TFrmBurnPreSet* page) { return page->Param; }

void SetPowerOffMaker(TFrmBurnPreSet* page, std::function<std::unique_ptr<TPowerOff>()> make)
{
    page->MakePowerOff = std::move(make);
}

} // namespace burn
