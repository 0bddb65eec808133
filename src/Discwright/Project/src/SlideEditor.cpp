#include "Project/SlideEditor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "Guarded.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "Project/LedgerlyMgr.h"
#include "Project/TitleRows.h"
#include "Project/WellspringMgr.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace project {

namespace {

constexpr int kSizes[] = {8, 9, 10, 12, 14, 16, 18, 20, 24, 28, 30, 32, 36, 40, 44, 48, 54,
                          60, 66, 72, 78, 84, 90, 96, 106, 116, 126, 136, 146, 156, 166, 176, 186, 196};
constexpr int kDefaultCaptionSize = 30;
constexpr TColor kLime = 0x00FF00;
// The effect the list shows for a slide without a transition.
constexpr int kDefaultEffectItem = 4;
constexpr double kDefaultTransition = 2.0;
constexpr double kDefaultPhoto = 4.0;
// The picture area the caption sizes are given for.
constexpr double kCaptionAreaWidth = 720, kCaptionAreaHeight = 480;
constexpr WORD kKeyA = 'A', kKeyDelete = 0x2E;

String Tr(const char16_t* key, const char16_t* fallback) { return lx::TranslateDef(key, fallback); }

bool FileExists(const String& path) { return !path.empty() && std::filesystem::exists(base::Utf16ToUtf8(path)); }

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

double ValueOf(const String& text)
{
    try {
        return text.empty() ? 0 : std::stod(base::Utf16ToUtf8(text));
    } catch (...) {
        return 0;
    }
}

String ClockOf(double seconds) { return shell::SecondsToTimeText(static_cast<unsigned>(std::max(0.0, seconds))); }

template <typename T>
T* Place(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

lx::TLxLabel* Label(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width,
                    const String& text)
{
    auto* label = new lx::TLxLabel(owner);
    label->SetName(name);
    label->SetAutoSize(false);
    label->SetTransparent(true);
    label->SetParent(parent);
    label->SetBounds(left, top, width, 18);
    label->SetCaption(text);
    return label;
}

} // namespace

TClass& TFrmEditPhoto::Class()
{
    static TClass cls = [] {
        TClass c(u"TFrmEditPhoto", &lx::TSkinForm::Class());
        OnMessage(c, WM_SLIDESHOW_LOAD, &TFrmEditPhoto::WMLoad);
        OnMessage(c, WM_SLIDESHOW_LOADED, &TFrmEditPhoto::WMLoaded);
        return c;
    }();
    return cls;
}

TFrmEditPhoto::TFrmEditPhoto(TComponent* owner, TMediaSrcEntry& source)
    : lx::TSkinForm(owner, 0), source_(source), music_(source)
{
    shell::SetUpDialog(*this, {.name = u"FrmEditPhoto", .caption = Tr(u"FrmEditPhoto_Caption", u"Slideshow"),
                               .clientWidth = 724, .clientHeight = 587, .skinName = u"FrmSlideShow"});
    CreateControls();
    FillEffects();
    lx::TranslateForm(this);
    shell::ScaleControlFonts(this);
}

TFrmEditPhoto::~TFrmEditPhoto()
{
    try {
        if (OnTimeText) OnTimeText(shell::SecondsToTimeText(static_cast<unsigned>(std::lround(TotalDuration(Slides())))));
        if (musicPlayer_) {
            musicPlayer_->Stop();
            musicPlayer_->Close();
        }
        preview_.reset();
        musicPlayer_.reset();
    } catch (...) {
        KvLog(u"TFrmEditPhoto.SkinFormDestroy ->failed");
    }
}

// ---------------------------------------------------------------- controls

void TFrmEditPhoto::CreateControls()
{
    MrPhotoClipList = Place<lx::TMediaSrcList>(this, this, u"MrPhotoClipList", 10, 10, 250, 520);
    MrPhotoClipList->SetItemHeight(75);
    MrPhotoClipList->SetDragStyle(static_cast<lx::TMediaDropMode>(2));
    MrPhotoClipList->SetBorderStyle(0);
    MrPhotoClipList->OnLButtonDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { ListMouseDown(s, b, sh, x, y); };
    MrPhotoClipList->OnLButtonUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { ListMouseUp(s, b, sh, x, y); };
    MrPhotoClipList->OnKeyDown = [this](TObject* s, WORD& key, TShiftState sh) { ListKeyDown(s, key, sh); };

    auto button = [this](TWinControl* parent, const String& name, const String& skin, int left, int top, int w, int h,
                         std::function<void()> action) {
        auto* b = Place<lx::TLxSkinButton>(this, parent, name, left, top, w, h);
        b->SetSkinName(skin);
        b->OnClick = [action = std::move(action)](TObject*) { action(); };
        return b;
    };
    btnAddPhoto = Place<lx::TLxButton>(this, this, u"btnAddPhoto", 10, 543, 56, 26);
    btnAddPhoto->SetSkinName(u"BtnReset");
    btnAddPhoto->SetCaption(Tr(u"FrmEditPhoto_btnAddPhoto", u"Add..."));
    btnAddPhoto->OnClick = [this](TObject*) { AddPhotos(); };
    btnMoveup = button(this, u"btnMoveup", u"pBtnMoveup", 72, 540, 32, 32, [this] { MoveUp(); });
    btnMovedown = button(this, u"btnMovedown", u"pBtnMoveDowm", 108, 540, 32, 32, [this] { MoveDown(); });
    btnRemove = button(this, u"btnRemove", u"pBtnDelete", 144, 540, 32, 32, [this] { RemoveSelected(); });
    btnRotationLeft = button(this, u"btnRotationLeft", u"LeftRotation", 188, 540, 32, 32, [this] { Rotate(-1); });
    btnRotationRight = button(this, u"btnRotationRight", u"RightRotation", 228, 540, 32, 32, [this] { Rotate(1); });

    // The picture area: the loading picture, the picture editor and the preview share it.
    Imgload = Place<lx::TLxImage>(this, this, u"Imgload", 272, 10, 440, 300);
    Imgload->SetCenter(true);
    const String loading = base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/Loading.bmp"));
    if (FileExists(loading)) Imgload->Picture()->LoadFromFile(loading);
    ImgEdit = Place<lx::TLxImageEx>(this, this, u"ImgEdit", 272, 10, 440, 300);
    ImgEdit->SetCenter(true);
    ImgEdit->SetVisible(false);
    ImgEdit->OnTextMoved = [this](TObject*) {
        StoreCaption();
        Changed();
    };
    pnlPlayView = Place<TCustomControl>(this, this, u"pnlPlayView", 272, 10, 440, 300);
    pnlPlayView->SetColor(0);
    pnlPlayView->SetVisible(false);
    pnlForAudioPlayer = Place<TCustomControl>(this, this, u"pnlForAudioPlayer", 0, 0, 1, 1);
    pnlForAudioPlayer->SetVisible(false);

    sbtnPlay = button(this, u"sbtnPlay", u"AudioBtnPlay", 272, 318, 28, 28, [this] { PreviewPlay(); });
    sbtnPause = button(this, u"sbtnPause", u"AudioBtnPause", 272, 318, 28, 28, [this] { PreviewPause(); });
    sbtnPause->SetVisible(false);
    sbtnStop = button(this, u"sbtnStop", u"AudilBtnStop", 304, 318, 28, 28, [this] { PreviewStop(); });
    vtbProgress = Place<lx::TLxVideoTrackBar>(this, this, u"vtbProgress", 340, 322, 240, 20);
    vtbProgress->SetMax(TrimBarUnits);
    vtbProgress->OnChange = [this](TObject*) {
        if (filling_ || !preview_ || !preview_->IsPaused()) return;
        preview_->Seek(preview_->GetDuration() * vtbProgress->Position() / TrimBarUnits, 1);
    };
    lblPlayedLength = Label(this, this, u"lblPlayedLength", 586, 324, 126, u"00:00:00 / 00:00:00");
    lblPlayedLength->SetAlignment(taRightJustify);

    pgControl = Place<lx::TLxPageControl>(this, this, u"pgControl", 272, 354, 440, 184);
    auto page = [this](const String& name, const String& caption) {
        auto* sheet = new lx::TLxTabSheet(this);
        sheet->SetName(name);
        sheet->SetPageControl(pgControl);
        sheet->SetCaption(caption);
        return sheet;
    };
    tbText = page(u"tbText", Tr(u"FrmEditPhoto_tbText", u"Text"));
    tbTransition = page(u"tbTransition", Tr(u"FrmEditPhoto_tbTransition", u"Transition"));
    tbMusic = page(u"tbMusic", Tr(u"FrmEditPhoto_tbMusic", u"Music"));
    pgControl->SetActivePageIndex(0);
    pgControl->OnChange = [this](TObject*) {
        if (pgControl->ActivePage() != tbMusic && musicPlayer_ && !musicPlayer_->IsStopped()) MusicStop();
    };
    CreateCaptionControls(tbText);
    CreateTimingControls(tbTransition);
    CreateMusicControls(tbMusic);

    BtnOk = Place<lx::TLxButton>(this, this, u"BtnOk", 632, 548, 80, 26);
    BtnOk->SetSkinName(u"BtnReset");
    BtnOk->SetCaption(Tr(u"FrmEditPhoto_BtnOk", u"OK"));
    BtnOk->OnClick = [this](TObject*) {
        try {
            VolumeChanged();
            Close();
        } catch (...) {
            KvLog(u"TFrmEditPhoto.BtnOkClick - > failed");
        }
    };

    SelectAllTimer = new TTimer(this);
    SelectAllTimer->OnTimer = [this](TObject*) { UpdateButtons(); };

    preview_ = std::make_unique<TMediaPlayer>(pnlPlayView->ClientRect(), pnlPlayView);
    preview_->AllowFullScreenToggle = false;
    preview_->OnProgress = [this](TObject*, double position, double duration) { PreviewProgress(position, duration); };
    preview_->OnPlayStopped = [this](TObject*) { PreviewStop(); };
    preview_->OnMediaEnd = [this](TObject*) { PreviewStop(); };
    musicPlayer_ = std::make_unique<TMediaPlayer>(pnlForAudioPlayer->ClientRect(), pnlForAudioPlayer);
    musicPlayer_->OnProgress = [this](TObject*, double position, double duration) { MusicProgress(position, duration); };
    musicPlayer_->OnPlayStopped = [this](TObject*) { MusicStop(); };
}

void TFrmEditPhoto::CreateTimingControls(TWinControl* page)
{
    auto durationEdit = [this, page](const String& name, int top, const String& upName, const String& downName,
                                     lx::TLxSkinButton*& up, lx::TLxSkinButton*& down) {
        auto* edit = Place<TEdit>(this, page, name, 150, top, 60, 22);
        
        edit->SetMaxLength(6);
        edit->OnChange = [this](TObject*) { DurationChanged(); };
        edit->OnKeyPress = [this](TObject* s, WCHAR& key) { DurationKeyPress(s, key); };
        edit->OnKeyUp = [this](TObject* s, WORD& key, TShiftState sh) { DurationKeyUp(s, key, sh); };
        up = Place<lx::TLxSkinButton>(this, page, upName, 212, top, 16, 11);
        up->SetSkinName(u"btnPtDurationUp");
        up->OnClick = [this, edit](TObject*) { StepDuration(edit, 0.5); };
        down = Place<lx::TLxSkinButton>(this, page, downName, 212, top + 11, 16, 11);
        down->SetSkinName(u"btnPtDurationDown");
        down->OnClick = [this, edit](TObject*) { StepDuration(edit, -0.5); };
        return edit;
    };
    Label(this, page, u"lblPhotoDuration", 12, 16, 136, Tr(u"FrmEditPhoto_lblPhotoDuration", u"Photo Duration:"));
    edtPhotoDuration = durationEdit(u"edtPhotoDuration", 14, u"btnPtDurationUp", u"btnPtDurationDown", btnPtDurationUp,
                                    btnPtDurationDown);
    Label(this, page, u"lblSeconds1", 234, 16, 40, Tr(u"FrmEditPhoto_Seconds", u"s"));
    Label(this, page, u"lblTransEffect", 12, 50, 136, Tr(u"FrmEditPhoto_lblTransEffect", u"Transition Effect:"));
    cbxTransEffect = Place<lx::TLxComboBox>(this, page, u"cbxTransEffect", 150, 48, 160, 22);
    cbxTransEffect->SetStyle(csDropDownList);
    cbxTransEffect->OnChange = [this](TObject*) {
        if (!filling_) EffectChosen();
    };
    Label(this, page, u"lblTransDuration", 12, 84, 136, Tr(u"FrmEditPhoto_lblTransDuration", u"Transition Duration:"));
    edtTransDuration = durationEdit(u"edtTransDuration", 82, u"btnTsDurationUp", u"btnTsDurationDown", btnTsDurationUp,
                                    btnTsDurationDown);
    Label(this, page, u"lblSeconds2", 234, 84, 40, Tr(u"FrmEditPhoto_Seconds", u"s"));
    btnApplyEffectRandom = Place<lx::TLxButton>(this, page, u"btnApplyEffectRandom", 12, 120, 130, 26);
    btnApplyEffectRandom->SetSkinName(u"BtnReset");
    btnApplyEffectRandom->SetCaption(Tr(u"FrmEditPhoto_btnApplyEffectRandom", u"Random effects"));
    btnApplyEffectRandom->OnClick = [this](TObject*) { RandomEffects(); };
    btnDefault = Place<lx::TLxButton>(this, page, u"btnDefault", 150, 120, 100, 26);
    btnDefault->SetSkinName(u"BtnReset");
    btnDefault->SetCaption(Tr(u"FrmEditPhoto_btnDefault", u"Default"));
    btnDefault->OnClick = [this](TObject*) { DefaultEffects(); };
}

void TFrmEditPhoto::CreateCaptionControls(TWinControl* page)
{
    MmImageText = Place<lx::TLxMemo>(this, page, u"MmImageText", 10, 10, 200, 120);
    MmImageText->SetMaxLength(200);
    MmImageText->OnChange = [this](TObject*) {
        if (!filling_) CaptionTextChanged();
    };
    MmImageText->OnEnter = [this](TObject*) {
        ImgEdit->SetTextSelected(true);
        if (!HasCaption()) {
            filling_ = true;
            MmImageText->SetText(u"");
            filling_ = false;
        }
    };
    MmImageText->OnExit = [this](TObject*) {
        ImgEdit->SetTextSelected(false);
        if (MmImageText->Text().empty()) {
            filling_ = true;
            MmImageText->SetText(Tr(u"FrmEditPhoto_NoImageText", u"Type a caption here"));
            filling_ = false;
        }
    };
    Label(this, page, u"lblFont", 220, 12, 50, Tr(u"FrmEditPhoto_lblFont", u"Font:"));
    cbxName = Place<lx::TLxComboBox>(this, page, u"cbxName", 275, 10, 150, 22);
    cbxName->SetStyle(csDropDownList);
    {
        TStringList names;
        shell::GetInstalledFontNames(&names);
        names.Sort();
        cbxName->Items()->AddStrings(&names);
    }
    cbxName->SetItemIndex(std::max(0, cbxName->Items()->IndexOf(u"Arial")));
    Label(this, page, u"lblSize", 220, 40, 50, Tr(u"FrmEditPhoto_lblSize", u"Size:"));
    cbxSize = Place<lx::TLxComboBox>(this, page, u"cbxSize", 275, 38, 60, 22);
    cbxSize->SetStyle(csDropDownList);
    for (int size : kSizes) cbxSize->Items()->Add(base::Utf8ToUtf16(std::to_string(size)));
    cbxSize->SetItemIndex(cbxSize->Items()->IndexOf(u"30"));
    Label(this, page, u"lblColor", 220, 68, 50, Tr(u"FrmEditPhoto_lblColor", u"Color:"));
    ccbColor = Place<lx::TLxColorCombox>(this, page, u"ccbColor", 275, 66, 150, 22);
    ccbColor->SetStyle(lx::ColorBoxStyle({lx::cbStandardColors, lx::cbExtendedColors, lx::cbCustomColor, lx::cbPrettyNames}));
    ccbColor->SetSelected(kLime);
    auto style = [this, page](const String& name, const String& caption, int left) {
        auto* b = Place<lx::TLxSkinButton>(this, page, name, left, 96, 26, 24);
        b->SetSkinName(u"pEdit");
        b->SetCaption(caption);
        // A click turns the style on or off.
        b->SetExclusive(true);
        b->OnClick = [this](TObject*) { CaptionLookChanged(); };
        return b;
    };
    sbtnBold = style(u"sbtnBold", u"B", 275);
    sbtnBold->Font()->SetStyle(1u << fsBold);
    sbtnItalic = style(u"sbtnItalic", u"I", 305);
    sbtnItalic->Font()->SetStyle(1u << fsItalic);
    sbtnUnderline = style(u"sbtnUnderline", u"U", 335);
    sbtnUnderline->Font()->SetStyle(1u << fsUnderline);
    for (lx::TLxCustomComboBox* combo : std::initializer_list<lx::TLxCustomComboBox*>{cbxName, cbxSize, ccbColor})
        combo->OnChange = [this](TObject*) {
            if (!filling_) CaptionLookChanged();
        };
    btnTextApplyToAll = Place<lx::TLxButton>(this, page, u"btnTextApplyToAll", 275, 126, 110, 26);
    btnTextApplyToAll->SetSkinName(u"BtnReset");
    btnTextApplyToAll->SetCaption(Tr(u"FrmEditPhoto_btnTextApplyToAll", u"Apply to all"));
    btnTextApplyToAll->OnClick = [this](TObject*) { ApplyCaptionToAll(); };
}

void TFrmEditPhoto::CreateMusicControls(TWinControl* page)
{
    lbMusicName = Label(this, page, u"lbMusicName", 12, 12, 300, Tr(u"FrmEditPhoto_NoMusic", u"No song selected"));
    btnAddMusic = Place<lx::TLxSkinButton>(this, page, u"btnAddMusic", 320, 8, 26, 26);
    btnAddMusic->SetSkinName(u"BtnAddMusic");
    btnAddMusic->OnClick = [this](TObject*) { AddMusic(); };
    btnDelMusic = Place<lx::TLxSkinButton>(this, page, u"btnDelMusic", 350, 8, 26, 26);
    btnDelMusic->SetSkinName(u"BtnDeleteMusic");
    btnDelMusic->OnClick = [this](TObject*) { DeleteMusic(); };
    cbFadeIn = Place<lx::TLxCheckBox>(this, page, u"cbFadeIn", 12, 40, 100, 20);
    cbFadeIn->SetCaption(Tr(u"FrmEditPhoto_cbFadeIn", u"Fade In"));
    cbFadeIn->OnClick = [this](TObject*) { FadesClicked(); };
    cbFadeOut = Place<lx::TLxCheckBox>(this, page, u"cbFadeOut", 120, 40, 100, 20);
    cbFadeOut->SetCaption(Tr(u"FrmEditPhoto_cbFadeOut", u"Fade Out"));
    cbFadeOut->OnClick = [this](TObject*) { FadesClicked(); };
    cbAutoRepeat = Place<lx::TLxCheckBox>(this, page, u"cbAutoRepeat", 228, 40, 120, 20);
    cbAutoRepeat->SetCaption(Tr(u"FrmEditPhoto_cbAutoRepeat", u"Auto Repeat"));
    cbAutoRepeat->OnClick = [this](TObject*) { RepeatClicked(); };
    Music_vbMenu = Place<lx::TLxVideoTrackBar>(this, page, u"Music_vbMenu", 12, 70, 410, 24);
    Music_vbMenu->SetSkinName(u"VideoTrackBar_ForCut");
    Music_vbMenu->SetMax(TrimBarUnits);
    Music_vbMenu->SetCutRangeSlide(true);
    Music_vbMenu->SetShowCuts(true);
    Music_vbMenu->OnCutRangeChange = [this](lx::TLxVideoTrackBar* bar, lx::TCutPointer pointer) {
        TrimChanging(bar, pointer);
    };
    auto button = [this, page](const String& name, const String& skin, int left, std::function<void()> action) {
        auto* b = Place<lx::TLxSkinButton>(this, page, name, left, 104, 28, 28);
        b->SetSkinName(skin);
        b->OnClick = [action = std::move(action)](TObject*) { action(); };
        return b;
    };
    Music_btnPlay = button(u"Music_btnPlay", u"AudioBtnPlay", 12, [this] { MusicPlay(); });
    Music_btnPause = button(u"Music_btnPause", u"AudioBtnPause", 12, [this] {
        if (musicPlayer_->IsPlaying()) musicPlayer_->Pause();
        Music_btnPause->SetVisible(false);
        Music_btnPlay->SetVisible(true);
    });
    Music_btnPause->SetVisible(false);
    Music_btnStop = button(u"Music_btnStop", u"AudilBtnStop", 44, [this] { MusicStop(); });
    lblPlayedTime = Label(this, page, u"lblPlayedTime", 80, 110, 140, u"00:00:00/00:00:00");
    Music_vbVolume = Place<lx::TLxVolumeTrackBar>(this, page, u"Music_vbVolume", 290, 108, 130, 20);
    Music_vbVolume->SetMax(100);
    Music_vbVolume->SetPosition(DefaultMusicVolume);
    Music_vbVolume->OnChange = [this](TObject*) {
        if (!filling_) VolumeChanged();
    };
}

void TFrmEditPhoto::FillEffects()
{
    cbxTransEffect->Items()->Clear();
    if (!WellspringMgr || !WellspringMgr->SourceFactory) return;
    const TSourceFactory& factory = *WellspringMgr->SourceFactory;
    cbxTransEffect->Items()->Add(Tr(u"FrmEditPhoto_None", u"None"));
    for (int i = 0; i < factory.GetTransitionCount(); ++i) {
        auto transition = factory.CreateTransitionResource(i);
        // The manager's own "None" entry is the list's first item already.
        if (!transition || transition->GetTransitionValue() == -1) continue;
        cbxTransEffect->Items()->Add(transition->GetName());
        transitions_.Add(std::move(transition));
    }
    cbxTransEffect->SetItemIndex(std::min(kDefaultEffectItem, cbxTransEffect->Items()->Count() - 1));
}

TTransitionResource* TFrmEditPhoto::EffectResource(int item) const
{
    return item >= 1 ? dynamic_cast<TTransitionResource*>(transitions_.GetItem(item - 1)) : nullptr;
}

void TFrmEditPhoto::Changed()
{
    if (OnChanged) OnChanged(this);
}

// ---------------------------------------------------------------- loading

void TFrmEditPhoto::DoShow()
{
    lx::TSkinForm::DoShow();
    if (loaded_) return;
    ShowMusic();
    SetEditing(false);
    sbtnPlay->SetEnabled(false);
    sbtnStop->SetEnabled(false);
    PostMessageW(Handle(), WM_SLIDESHOW_LOAD, 0, 0);
}

void TFrmEditPhoto::WMLoad(TMessage&)
{
    Repaint();
    // The slide list's items are controls: they are made on this thread.
    const TSlideLoad load = LoadSlides(MrPhotoClipList, source_);
    if (!load.MissingFiles.empty()) {
        RebuildMusic();
        shell::ShowErrorList(this, load.MissingFiles, u"INF_LostSource");
    }
    PostMessageW(Handle(), WM_SLIDESHOW_LOADED, 0, 0);
}

void TFrmEditPhoto::WMLoaded(TMessage&)
{
    const auto slides = Slides();
    if (!slides.empty()) {
        slides.front()->SetSelected(true);
        MakeCurrent(dynamic_cast<TPhotoClip*>(slides.front()));
    }
    if (!source_.Alias.empty()) SetCaption(source_.Alias);
    SetEditing(true);
    sbtnPlay->SetEnabled(true);
    sbtnStop->SetEnabled(true);
    Imgload->SetVisible(false);
    ImgEdit->SetVisible(true);
    loaded_ = true;
    UpdateIndexLabel();
    SelectAllTimer->SetEnabled(true);
}

void TFrmEditPhoto::SetEditing(bool on)
{
    editing_ = on;
    for (TControl* c : std::initializer_list<TControl*>{
             MrPhotoClipList, btnAddPhoto, btnMoveup, btnMovedown, btnRemove, btnRotationLeft, btnRotationRight,
             edtPhotoDuration, btnPtDurationUp, btnPtDurationDown, cbxTransEffect, btnApplyEffectRandom, btnDefault,
             BtnOk, pgControl, MmImageText, cbxName, cbxSize, ccbColor, sbtnBold, sbtnItalic, sbtnUnderline,
             btnTextApplyToAll, btnAddMusic})
        c->SetEnabled(on);
    const bool music = on && music_.HasMusic() && FileExists(music_.Path());
    for (TControl* c : std::initializer_list<TControl*>{Music_btnPlay, Music_btnPause, Music_btnStop, Music_vbMenu,
                                                        cbFadeIn, cbFadeOut, cbAutoRepeat, Music_vbVolume,
                                                        lblPlayedTime, btnDelMusic})
        c->SetEnabled(music);
    btnDelMusic->SetVisible(music_.HasMusic() && FileExists(music_.Path()));
    // The preview bar works only while the preview runs.
    vtbProgress->SetEnabled(!on);
    if (on) {
        UpdateTransitionControls();
        UpdateButtons();
    } else {
        for (TControl* c : std::initializer_list<TControl*>{edtTransDuration, btnTsDurationUp, btnTsDurationDown})
            c->SetEnabled(false);
    }
}

void TFrmEditPhoto::UpdateTransitionControls()
{
    const bool on = editing_ && cbxTransEffect->ItemIndex() > 0;
    for (TControl* c : std::initializer_list<TControl*>{edtTransDuration, btnTsDurationUp, btnTsDurationDown})
        c->SetEnabled(on);
}

void TFrmEditPhoto::MakeCurrent(TPhotoClip* slide)
{
    current_ = slide;
    picture_.reset();
    if (slide && WellspringMgr) {
        com::ComPtr<IMediaResource> resource = slide->Resource;
        base::Bstr path;
        if (resource && SUCCEEDED(resource->GetFilePath(path.Out())))
            picture_ = WellspringMgr->CreatePhotoResource(String(path.View()));
    }
    ShowCurrent();
}

void TFrmEditPhoto::ShowTiming()
{
    filling_ = true;
    if (current_) {
        edtPhotoDuration->SetText(DurationText(std::max(MinSlideSeconds, std::round(current_->GetDuration() * 1000) / 1000)));
        if (TTransClip* transition = current_->Transition()) {
            edtTransDuration->SetText(DurationText(transition->GetRoundedDuration()));
            const int item = cbxTransEffect->Items()->IndexOf(transition->Name);
            cbxTransEffect->SetItemIndex(item >= 0 ? item : kDefaultEffectItem);
        } else {
            edtTransDuration->SetText(DurationText(kDefaultTransition));
            cbxTransEffect->SetItemIndex(std::min(kDefaultEffectItem, cbxTransEffect->Items()->Count() - 1));
        }
    }
    filling_ = false;
    UpdateTransitionControls();
}

void TFrmEditPhoto::ShowCurrent()
{
    ShowTiming();
    if (!current_) return;
    filling_ = true;
    current_->ReadSettings();
    TPhotoSettings& s = current_->Settings;
    if (s.Text.empty()) {
        MmImageText->SetText(Tr(u"FrmEditPhoto_NoImageText", u"Type a caption here"));
        s.CaptionX = s.CaptionY = 0;
    } else {
        MmImageText->SetText(s.Text);
    }
    int font = s.FontName.empty() ? -1 : cbxName->Items()->IndexOf(s.FontName);
    if (font < 0) {
        font = std::max(0, cbxName->Items()->IndexOf(u"Arial"));
        if (cbxName->Items()->Count() > 0) s.FontName = cbxName->Items()->Strings(font);
    }
    cbxName->SetItemIndex(font);
    if (s.Color == 0) s.Color = kLime;
    ccbColor->SetSelected(static_cast<TColor>(s.Color));
    int size = cbxSize->Items()->IndexOf(base::Utf8ToUtf16(std::to_string(s.Size)));
    if (size < 0) {
        size = cbxSize->Items()->IndexOf(u"30");
        s.Size = kDefaultCaptionSize;
    }
    cbxSize->SetItemIndex(size);
    sbtnBold->SetDown((s.Style & TEXT_STYLE_BOLD) != 0);
    sbtnItalic->SetDown((s.Style & TEXT_STYLE_ITALIC) != 0);
    sbtnUnderline->SetDown((s.Style & TEXT_STYLE_UNDERLINE) != 0);
    filling_ = false;
    if (picture_ && FileExists(picture_->GetFilePath())) {
        ImgEdit->Picture()->LoadFromFile(picture_->GetFilePath());
        quarter_ = ((s.Rotation / 90) % 4 + 4) % 4;
        FitPicture();
        PlaceCaption(s);
    }
}

void TFrmEditPhoto::UpdateIndexLabel()
{
    const auto slides = Slides();
    const auto at = std::find(slides.begin(), slides.end(), current_);
    const size_t index = at == slides.end() ? 1 : static_cast<size_t>(at - slides.begin()) + 1;
    lblPlayedLength->SetCaption(base::Utf8ToUtf16(std::to_string(index) + "/" + std::to_string(slides.size())));
}

void TFrmEditPhoto::UpdateButtons()
{
    if (!editing_) return;
    const int count = MrPhotoClipList->GetCount();
    if (count <= 1) {
        btnMoveup->SetEnabled(false);
        btnMovedown->SetEnabled(false);
        btnRemove->SetEnabled(false);
        return;
    }
    btnRemove->SetEnabled(true);
    const bool all = MrPhotoClipList->AllSelected();
    btnMoveup->SetEnabled(!all && !MrPhotoClipList->IsFirstSelected());
    btnMovedown->SetEnabled(!all && !MrPhotoClipList->IsLastSelected());
}

// ---------------------------------------------------------------- slides

void TFrmEditPhoto::LayOut() { LayOutSlides(Slides()); }

void TFrmEditPhoto::TakeOffTrack(TClipItem* slide)
{
    slide->DetachTransition();
    source_.TimeLine.RemoveClip(slide->Clip.Get(), source_.VideoTrack.Get());
}

void TFrmEditPhoto::ListMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    auto* slide = dynamic_cast<TPhotoClip*>(MrPhotoClipList->ItemAtCursor());
    if (!slide) return;
    StoreCaption();
    MakeCurrent(slide);
    if (!picture_ || !FileExists(picture_->GetFilePath())) {
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_FullName"), lx::Translate(u"FrmEditPhoto_DeleteClipInfo"), 0, 2, 1);
        if (MrPhotoClipList->GetCount() == 1) {
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_FullName"), lx::Translate(u"FrmEditPhoto_DeleteInfo"), 0, 3, 3);
        } else {
            int index = slide->ItemIndex();
            TakeOffTrack(slide);
            MrPhotoClipList->DeleteItem(slide);
            LayOut();
            RebuildMusic();
            index = std::min(index, MrPhotoClipList->GetCount() - 1);
            MakeCurrent(dynamic_cast<TPhotoClip*>(MrPhotoClipList->GetItem(index)));
            Changed();
        }
    }
    UpdateIndexLabel();
    UpdateButtons();
}

void TFrmEditPhoto::ListMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    // A drag may have put the slides in a new order.
    const auto slides = Slides();
    bool moved = false;
    for (size_t i = 1; i < slides.size(); ++i)
        if (slides[i]->GetPosition() < slides[i - 1]->GetPosition()) moved = true;
    LayOut();
    UpdateIndexLabel();
    UpdateButtons();
    if (moved) {
        RebuildMusic();
        Changed();
    }
}

void TFrmEditPhoto::ListKeyDown(TObject*, WORD& key, TShiftState shift)
{
    if (key == kKeyA && (shift & (1u << ssCtrl))) {
        MrPhotoClipList->SelectAll();
        key = 0;
    } else if (key == kKeyDelete) {
        RemoveSelected();
        key = 0;
    }
}

void TFrmEditPhoto::AddPhotos()
{
    if (!WellspringMgr) return;
    TOpenDialog dialog(this);
    dialog.Filter = Tr(u"VF_PictureFilter", u"Pictures|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff");
    dialog.Options |= 1u << ofAllowMultiSelect;
    if (!dialog.Execute()) return;
    StoreCaption();
    const double photo = ValueOf(edtPhotoDuration->Text());
    const double transition = ValueOf(edtTransDuration->Text());
    source_.SlideshowLength = TotalDuration(Slides());
    int added = 0;
    for (int i = 0; i < dialog.Files()->Count(); ++i)
        if (source_.AddPhoto(WellspringMgr->CreatePhotoResource(dialog.Files()->Strings(i)))) ++added;
    if (added == 0) return;
    // The new pictures join the list from the track, with the durations the others have.
    const int count = MrPhotoClipList->GetCount();
    while (MrPhotoClipList->GetCount() > 0) MrPhotoClipList->DeleteItem(MrPhotoClipList->GetItem(0));
    current_ = nullptr;
    LoadSlides(MrPhotoClipList, source_);
    if (photo > 0) ApplyDurations(Slides(), photo, transition > 0 ? transition : kDefaultTransition);
    RebuildMusic();
    auto* first = dynamic_cast<TPhotoClip*>(MrPhotoClipList->GetItem(std::min(count, MrPhotoClipList->GetCount() - 1)));
    if (first) first->SetSelected(true);
    MakeCurrent(first);
    UpdateIndexLabel();
    Changed();
}

void TFrmEditPhoto::MoveUp()
{
    MrPhotoClipList->MoveSelectedUp();
    LayOut();
    UpdateIndexLabel();
    MrPhotoClipList->EnsureSelectedVisible(false);
    UpdateButtons();
    RebuildMusic();
    Changed();
}

void TFrmEditPhoto::MoveDown()
{
    MrPhotoClipList->MoveSelectedDown();
    LayOut();
    UpdateIndexLabel();
    MrPhotoClipList->EnsureSelectedVisible(true);
    UpdateButtons();
    RebuildMusic();
    Changed();
}

void TFrmEditPhoto::RemoveSelected()
{
    if (MrPhotoClipList->GetCount() == 0) return;
    if (MrPhotoClipList->AllSelected()) {
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_FullName"), lx::Translate(u"FrmEditPhoto_DeleteInfo"), 0, 3, 3);
        return;
    }
    int first = -1;
    for (TClipItem* slide : Slides()) {
        if (!slide->Selected()) continue;
        if (first < 0) first = slide->ItemIndex();
        TakeOffTrack(slide);
    }
    if (first < 0) return;
    if (current_ && current_->Selected()) current_ = nullptr;
    MrPhotoClipList->DeleteSelected();
    const int index = std::min(first, MrPhotoClipList->GetCount() - 1);
    auto* next = dynamic_cast<TPhotoClip*>(MrPhotoClipList->GetItem(index));
    if (next) next->SetSelected(true);
    MakeCurrent(next);
    LayOut();
    RebuildMusic();
    UpdateIndexLabel();
    Changed();
}

void TFrmEditPhoto::Rotate(int step)
{
    if (!current_) return;
    quarter_ = ((quarter_ + step) % 4 + 4) % 4;
    FitPicture();
    PlaceCaption(current_->Settings);
    for (TClipItem* item : Slides()) {
        auto* slide = dynamic_cast<TPhotoClip*>(item);
        if (!slide || !slide->Selected()) continue;
        slide->Settings.Rotation = ((slide->Settings.Rotation + step * 90) % 360 + 360) % 360;
        slide->WriteRotation();
        slide->LoadThumbnail();
        slide->Invalidate();
    }
    if (!current_->Selected()) {
        current_->Settings.Rotation = quarter_ * 90;
        current_->WriteSettings();
        current_->LoadThumbnail();
        current_->Invalidate();
    }
    Changed();
}

void TFrmEditPhoto::RemoveMissingSlides()
{
    bool removed = false;
    for (TClipItem* slide : Slides()) {
        if (MrPhotoClipList->GetCount() <= 1) break;
        base::Bstr path;
        if (!slide->Resource || FAILED(slide->Resource->GetFilePath(path.Out())) || FileExists(String(path.View())))
            continue;
        if (slide == current_) current_ = nullptr;
        TakeOffTrack(slide);
        MrPhotoClipList->DeleteItem(slide);
        removed = true;
    }
    if (removed) {
        LayOut();
        RebuildMusic();
    }
}

void TFrmEditPhoto::DoClose(TCloseAction& action)
{
    lx::TSkinForm::DoClose(action);
    if (!loaded_ || closed_) return;
    closed_ = true;
    try {
        if (!preview_->IsStopped()) preview_->Stop();
        if (!musicPlayer_->IsStopped()) musicPlayer_->Stop();
        StoreCaption();
        RemoveMissingSlides();
        LONGLONG duration = 0;
        if (source_.MediaSrc &&
            SUCCEEDED(Guarded(u"IMediaSrc.GetMediaDuration", [&] { return source_.MediaSrc->GetMediaDuration(&duration); }))) {
            source_.SlideshowLength = static_cast<double>(duration) / 1000;
            source_.TimeText = SecondsToClockText(source_.SlideshowLength);
            // The disc's navigation must never see a chapter past its title's end.
            RemoveChaptersPastEnd(source_.MediaSrc.Get(), duration);
        }
        KvLog(u"TFrmEditPhoto -> Close OK");
    } catch (...) {
        KvLog(u"TFrmEditPhoto -> Close Failed");
    }
}

// ---------------------------------------------------------------- timing and transitions

void TFrmEditPhoto::DurationChanged()
{
    if (filling_ || edtPhotoDuration->Text().empty() || edtTransDuration->Text().empty()) return;
    const auto slides = Slides();
    if (slides.empty()) return;
    filling_ = true;
    if (ValueOf(edtPhotoDuration->Text()) < 1 && edtPhotoDuration->Text().back() != u'.')
        edtPhotoDuration->SetText(u"1");
    if (ValueOf(edtTransDuration->Text()) < 1 && edtTransDuration->Text().back() != u'.')
        edtTransDuration->SetText(u"1");
    const String photoText = NormaliseDurationText(edtPhotoDuration->Text());
    const double photo = ValueOf(photoText);
    const double transition = ValueOf(NormaliseDurationText(edtTransDuration->Text()));
    // A transition never outlasts its slide: the edit shows what the slides got.
    if (photo < transition) edtTransDuration->SetText(photoText);
    filling_ = false;
    ApplyDurations(slides, photo, transition);
    RebuildMusic();
    Changed();
}

void TFrmEditPhoto::DurationKeyPress(TObject* sender, WCHAR& key)
{
    auto* edit = dynamic_cast<TEdit*>(sender);
    if (!edit) return;
    String text = edit->Text();
    if (key == u'\b') {
        const int caret = edit->SelStart();
        if (caret > 0 && DurationBackspace(text, static_cast<size_t>(caret))) {
            edit->SetText(text);
            edit->SetSelStart(static_cast<int>(text.size()));
            key = 0;
        }
        return;
    }
    if (!DurationKeyAccepted(text, key)) key = 0;
}

void TFrmEditPhoto::DurationKeyUp(TObject* sender, WORD&, TShiftState)
{
    auto* edit = dynamic_cast<TEdit*>(sender);
    if (!edit) return;
    const String snapped = SnapDurationText(edit->Text());
    if (snapped != edit->Text()) {
        edit->SetText(snapped);
        edit->SetSelStart(static_cast<int>(snapped.size()));
    }
}

void TFrmEditPhoto::StepDuration(TEdit* edit, double step)
{
    edit->SetText(StepDurationText(edit->Text(), step));
}

double TFrmEditPhoto::TransitionLength(TClipItem* slide)
{
    double length = kDefaultTransition;
    if (TTransClip* transition = slide->Transition()) {
        length = transition->GetRoundedDuration();
        slide->DetachTransition();
    }
    return length;
}

void TFrmEditPhoto::EffectChosen()
{
    const int item = cbxTransEffect->ItemIndex();
    TTransitionResource* effect = EffectResource(item);
    for (TClipItem* slide : Slides()) {
        Application()->ProcessMessages();
        const double length = TransitionLength(slide);
        if (effect) slide->AttachTransition(effect->GetName(), effect->GetResource().Get(), length);
        slide->Invalidate();
    }
    Changed();
    SetEditing(true);
}

void TFrmEditPhoto::RandomEffects()
{
    const int count = cbxTransEffect->Items()->Count() - 1;
    for (TClipItem* slide : Slides()) {
        const int r = picker_.Pick(count);
        TTransitionResource* effect = EffectResource(r + 1);
        if (!effect) continue;
        double length = TransitionLength(slide);
        if (slide == current_) length = std::min(length, ValueOf(edtPhotoDuration->Text()));
        slide->AttachTransition(effect->GetName(), effect->GetResource().Get(), length);
        slide->Invalidate();
    }
    ShowTiming();
    Changed();
}

void TFrmEditPhoto::DefaultEffects()
{
    if (Slides().empty()) return;
    int item = 0;
    for (int i = 1; i < cbxTransEffect->Items()->Count(); ++i)
        if (Lower(base::Utf16ToUtf8(cbxTransEffect->Items()->Strings(i))) == "fade") item = i;
    filling_ = true;
    cbxTransEffect->SetItemIndex(item);
    filling_ = false;
    TTransitionResource* effect = EffectResource(item);
    for (TClipItem* slide : Slides()) {
        Application()->ProcessMessages();
        slide->DetachTransition();
        if (effect) slide->AttachTransition(effect->GetName(), effect->GetResource().Get(), kDefaultTransition);
    }
    filling_ = true;
    edtTransDuration->SetText(DurationText(kDefaultTransition));
    filling_ = false;
    edtPhotoDuration->SetText(DurationText(kDefaultPhoto));
    DurationChanged();
    UpdateTransitionControls();
    Changed();
}

// ---------------------------------------------------------------- captions

void TFrmEditPhoto::FitPicture()
{
    TGraphic* graphic = ImgEdit->Picture()->Graphic();
    int w = graphic ? graphic->Width() : 0, h = graphic ? graphic->Height() : 0;
    if (quarter_ % 2 == 1) std::swap(w, h);
    const RECT client = ImgEdit->ClientRect();
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    const double fit = w == 0 || h == 0 ? 100.0 : std::min(cw * 100.0 / w, ch * 100.0 / h);
    ImgEdit->SetRotation(static_cast<float>(quarter_ * 90));
    ImgEdit->SetZoom(static_cast<float>(fit));
    marginX_ = (ImgEdit->Width() - static_cast<int>(w * fit / 100)) / 2;
    marginY_ = (ImgEdit->Height() - static_cast<int>(h * fit / 100)) / 2;
    ImgEdit->TextMarginX = marginX_;
    ImgEdit->TextMarginY = marginY_;
}

void TFrmEditPhoto::PlaceCaption(const TPhotoSettings& s)
{
    const RECT client = ImgEdit->ClientRect();
    const double factor = std::min((client.right - client.left) / kCaptionAreaWidth,
                                   (client.bottom - client.top) / kCaptionAreaHeight);
    ImgEdit->SetTextColor(static_cast<TColor>(s.Color));
    ImgEdit->SetTextSize(static_cast<int>(std::lround(s.Size * factor)));
    ImgEdit->SetTextFontName(s.FontName);
    ImgEdit->SetTextStyle(Styles());
    ImgEdit->SetText(s.Text);
    const double x = s.CaptionX > 1 ? 0 : s.CaptionX, y = s.CaptionY > 1 ? 0 : s.CaptionY;
    ImgEdit->SetTextLeft(static_cast<int>((ImgEdit->Width() - 2 * marginX_) * x) + marginX_);
    ImgEdit->SetTextTop(static_cast<int>((ImgEdit->Height() - 2 * marginY_) * y) + marginY_);
    ImgEdit->Invalidate();
}

bool TFrmEditPhoto::HasCaption() const
{
    const String text = MmImageText->Text();
    return !text.empty() && text != Tr(u"FrmEditPhoto_NoImageText", u"Type a caption here");
}

vcl::TFontStyles TFrmEditPhoto::Styles() const
{
    TFontStyles styles = 0;
    if (sbtnBold->Down()) styles |= 1u << fsBold;
    if (sbtnItalic->Down()) styles |= 1u << fsItalic;
    if (sbtnUnderline->Down()) styles |= 1u << fsUnderline;
    return styles;
}

INT TFrmEditPhoto::StyleBits() const
{
    return (sbtnBold->Down() ? TEXT_STYLE_BOLD : 0) | (sbtnItalic->Down() ? TEXT_STYLE_ITALIC : 0) |
           (sbtnUnderline->Down() ? TEXT_STYLE_UNDERLINE : 0);
}

void TFrmEditPhoto::StoreCaption()
{
    if (!current_) return;
    TPhotoSettings& s = current_->Settings;
    const bool caption = HasCaption();
    const int w = ImgEdit->Width() - 2 * marginX_, h = ImgEdit->Height() - 2 * marginY_;
    s.CaptionX = caption && w > 0 ? static_cast<double>(ImgEdit->TextLeft() - marginX_) / w : 0;
    s.CaptionY = caption && h > 0 ? static_cast<double>(ImgEdit->TextTop() - marginY_) / h : 0;
    s.Text = caption ? MmImageText->Text() : String();
    if (cbxName->ItemIndex() >= 0) s.FontName = cbxName->Items()->Strings(cbxName->ItemIndex());
    s.Color = static_cast<INT>(ccbColor->Selected());
    s.Style = StyleBits();
    if (cbxSize->ItemIndex() >= 0) s.Size = static_cast<INT>(ValueOf(cbxSize->Items()->Strings(cbxSize->ItemIndex())));
    current_->WriteSettings();
}

void TFrmEditPhoto::CaptionTextChanged()
{
    if (HasCaption()) {
        ImgEdit->SetText(MmImageText->Text());
    } else {
        ImgEdit->SetText(u"");
        ImgEdit->SetTextLeft(marginX_);
        ImgEdit->SetTextTop(marginY_);
    }
    ImgEdit->Invalidate();
    StoreCaption();
    Changed();
}

void TFrmEditPhoto::CaptionLookChanged()
{
    StoreCaption();
    if (current_) PlaceCaption(current_->Settings);
    Changed();
}

void TFrmEditPhoto::ApplyCaptionToAll()
{
    StoreCaption();
    if (!current_) return;
    const TPhotoSettings settings = current_->Settings;
    for (TClipItem* item : Slides()) {
        auto* slide = dynamic_cast<TPhotoClip*>(item);
        if (!slide || slide == current_) continue;
        slide->Settings = settings;
        slide->WriteSettings();
    }
    Changed();
}

// ---------------------------------------------------------------- music

void TFrmEditPhoto::ShowMusic()
{
    filling_ = true;
    Music_vbMenu->SetMax(TrimBarUnits);
    lblPlayedTime->SetCaption(u"00:00:00/00:00:00");
    if (music_.Load()) {
        if (FileExists(music_.Path())) musicPlayer_->OpenFile(music_.Path());
        const String name = base::Utf8ToUtf16(std::filesystem::path(base::Utf16ToUtf8(music_.Path())).filename().string());
        lbMusicName->SetCaption(name);
        ShowTrim();
        Music_vbVolume->SetPosition(music_.Volume());
        cbFadeIn->SetChecked(music_.FadeIn());
        cbFadeOut->SetChecked(music_.FadeOut());
    } else {
        lbMusicName->SetCaption(Tr(u"FrmEditPhoto_NoMusic", u"No song selected"));
        cbFadeIn->SetChecked(false);
        cbFadeOut->SetChecked(false);
        Music_vbVolume->SetPosition(DefaultMusicVolume);
    }
    cbAutoRepeat->SetChecked(music_.Repeat());
    filling_ = false;
}

void TFrmEditPhoto::ShowTrim()
{
    const double length = music_.FileLength();
    if (length <= 0) return;
    const bool was = filling_;
    filling_ = true;
    Music_vbMenu->SetCutStartPos(0);
    Music_vbMenu->SetCutEndPos(static_cast<int>(music_.TrimEnd() / length * TrimBarUnits));
    Music_vbMenu->SetCutStartPos(static_cast<int>(music_.TrimStart() / length * TrimBarUnits));
    Music_vbMenu->SetPosition(Music_vbMenu->CutStartPos());
    lblPlayedTime->SetCaption(ClockOf(music_.TrimStart()) + u"/" + ClockOf(length));
    filling_ = was;
}

void TFrmEditPhoto::AddMusic()
{
    if (!musicPlayer_->IsStopped()) musicPlayer_->Stop();
    TOpenDialog dialog(this);
    dialog.Filter = Tr(u"VF_AudioFilter", u"Audio|*.mp3;*.wav;*.wma;*.ogg;*.m4a;*.aac;*.flac");
    const String history = lx::ProgramConfig.ReadString(u"System", u"HistoryMusicOpenPath", u"");
    dialog.InitialDir = !history.empty() && std::filesystem::is_directory(base::Utf16ToUtf8(history))
                            ? history
                            : shell::GetUserDocumentsPath();
    if (dialog.Execute() && FileExists(dialog.FileName)) {
        const std::string folder = std::filesystem::path(base::Utf16ToUtf8(dialog.FileName)).parent_path().string();
        shell::TryWriteSetting(u"HistoryMusicOpenPath", [&] {
            lx::ProgramConfig.WriteString(u"System", u"HistoryMusicOpenPath", base::Utf8ToUtf16(folder));
        });
        musicPlayer_->Close();
        if (music_.SetMusic(dialog.FileName, TotalDuration(Slides()))) {
            musicPlayer_->OpenFile(music_.Path());
            music_.SetVolume(Music_vbVolume->Position());
        }
    }
    ShowMusic();
    SetEditing(editing_);
    SetMusicPlayerFades();
    Changed();
}

void TFrmEditPhoto::DeleteMusic()
{
    if (musicPlayer_->IsPlaying()) musicPlayer_->Stop();
    musicPlayer_->Close();
    music_.Delete();
    ShowMusic();
    Music_vbMenu->SetCutStartPos(0);
    Music_vbMenu->SetCutEndPos(0);
    Music_vbMenu->SetPosition(0);
    Music_btnPause->SetVisible(false);
    Music_btnPlay->SetVisible(true);
    SetEditing(editing_);
    Changed();
}

void TFrmEditPhoto::TrimChanging(lx::TLxVideoTrackBar*, lx::TCutPointer pointer)
{
    const double length = music_.FileLength();
    if (filling_ || length <= 0) return;
    const int slideshow = static_cast<int>(std::min(TotalDuration(Slides()), length) / length * TrimBarUnits);
    const int minimum = std::max(1, static_cast<int>(1000 / length));
    const TTrimMarkers m = AdjustTrim({Music_vbMenu->CutStartPos(), Music_vbMenu->CutEndPos()},
                                      pointer == lx::cpCutStart, slideshow, minimum);
    filling_ = true;
    Music_vbMenu->SetCutEndPos(m.End);
    Music_vbMenu->SetCutStartPos(m.Start);
    Music_vbMenu->SetPosition(m.Start);
    filling_ = false;
    if (!musicPlayer_->IsPlaying()) musicPlayer_->Seek(length * m.Start / TrimBarUnits, 0);
    music_.SetTrim(length * m.Start / TrimBarUnits, length * m.End / TrimBarUnits);
    lblPlayedTime->SetCaption(ClockOf(music_.TrimStart()) + u"/" + ClockOf(length));
    SetMusicPlayerFades();
    Changed();
}

void TFrmEditPhoto::SetMusicPlayerFades()
{
    musicPlayer_->SetAudioFade(music_.TrimStart(), cbFadeIn->Checked() ? 3 : 0, music_.TrimEnd() - 3,
                               cbFadeOut->Checked() ? 3.3 : 0);
}

void TFrmEditPhoto::FadesClicked()
{
    if (filling_) return;
    music_.SetFades(cbFadeIn->Checked(), cbFadeOut->Checked());
    SetMusicPlayerFades();
    Changed();
}

void TFrmEditPhoto::RepeatClicked()
{
    if (filling_) return;
    music_.SetRepeat(cbAutoRepeat->Checked());
    ShowTrim();
    Changed();
}

void TFrmEditPhoto::VolumeChanged()
{
    musicPlayer_->SetVolume(Music_vbVolume->Position());
    music_.SetVolume(Music_vbVolume->Position());
    String hint = Tr(u"INF_Volume", u"Volume: ");
    Music_vbVolume->SetHint(hint + base::Utf8ToUtf16(std::to_string(Music_vbVolume->Position())) + u"%");
    Changed();
}

void TFrmEditPhoto::MusicPlay()
{
    SetMusicPlayerFades();
    if (musicPlayer_->IsPaused()) {
        musicPlayer_->Resume();
    } else {
        musicPlayer_->Seek(music_.FileLength() * Music_vbMenu->Position() / TrimBarUnits, 0);
        musicPlayer_->SetVolume(Music_vbVolume->Position());
        musicPlayer_->Play();
    }
    Music_btnPlay->SetVisible(false);
    Music_btnPause->SetVisible(true);
}

void TFrmEditPhoto::MusicStop()
{
    if (!musicPlayer_->IsStopped()) musicPlayer_->Stop();
    Music_btnPause->SetVisible(false);
    Music_btnPlay->SetVisible(true);
    Music_vbMenu->SetPosition(Music_vbMenu->CutStartPos());
    lblPlayedTime->SetCaption(ClockOf(music_.TrimStart()) + u"/" + ClockOf(music_.FileLength()));
    musicPlayer_->Seek(music_.TrimStart(), 0);
}

void TFrmEditPhoto::MusicProgress(double position, double duration)
{
    if (duration <= 0) return;
    lblPlayedTime->SetCaption(ClockOf(position) + u"/" + ClockOf(duration));
    const int at = static_cast<int>(position / duration * TrimBarUnits);
    Music_vbMenu->SetPosition(at);
    if (at >= Music_vbMenu->CutEndPos()) {
        MusicStop();
        if (cbAutoRepeat->Checked()) MusicPlay();
    }
}

void TFrmEditPhoto::RebuildMusic()
{
    music_.Relayout();
    if (music_.HasMusic()) ShowTrim();
}

// ---------------------------------------------------------------- preview

void TFrmEditPhoto::PreviewPlay()
{
    SetEditing(false);
    sbtnPlay->SetVisible(false);
    sbtnPause->SetVisible(true);
    StoreCaption();
    if (!musicPlayer_->IsStopped()) MusicStop();
    if (preview_->IsPaused()) {
        preview_->Resume();
    } else {
        preview_->SetSourceStreams(nullptr, nullptr);
        com::ComPtr<IMediaStream> video, audio;
        if (source_.MediaSrc) {
            // The decoders are made again: they play the tracks as they are now.
            Guarded(u"IMediaSrc.ReCreateVADecoder", [&] { return source_.MediaSrc->ReCreateVADecoder(); });
            Guarded(u"IMediaSrc.GetVDecoder", [&] { return source_.MediaSrc->GetVDecoder(video.Out()); });
            Guarded(u"IMediaSrc.GetADecoder", [&] { return source_.MediaSrc->GetADecoder(audio.Out()); });
        }
        if (video) video->Seek(0.0, 0);
        if (audio) audio->Seek(0.0, 0);
        preview_->SetSourceStreams(video.Get(), audio.Get());
        preview_->Play();
    }
    pnlPlayView->SetVisible(true);
    pnlPlayView->BringToFront();
    ImgEdit->SetCenter(true);
    ImgEdit->SetVisible(false);
    Imgload->SetVisible(false);
}

void TFrmEditPhoto::PreviewPause()
{
    if (preview_->IsPlaying()) preview_->Pause();
    sbtnPause->SetVisible(false);
    sbtnPlay->SetVisible(true);
}

void TFrmEditPhoto::PreviewStop()
{
    if (!preview_->IsStopped()) preview_->Stop();
    sbtnPause->SetVisible(false);
    sbtnPlay->SetVisible(true);
    filling_ = true;
    vtbProgress->SetPosition(0);
    filling_ = false;
    pnlPlayView->SetVisible(false);
    ImgEdit->SetVisible(true);
    SetEditing(true);
    UpdateIndexLabel();
}

void TFrmEditPhoto::PreviewProgress(double position, double duration)
{
    if (duration <= 0 || editing_) return;
    lblPlayedLength->SetCaption(ClockOf(position) + u" / " + ClockOf(std::round(duration)));
    filling_ = true;
    vtbProgress->SetPosition(static_cast<int>(position / duration * TrimBarUnits));
    filling_ = false;
    if (position > duration) PreviewStop();
}

// ---------------------------------------------------------------- opening

bool EditSlideshow(TMediaScrItem& row, TComponent* owner)
{
    TMediaSrcEntry& entry = row.Entry();
    if (entry.MediaKind != TMediaKind::Slideshow || !entry.IsSlideshowAvailable()) return false;
    IProjectData* part = WellspringMgr ? WellspringMgr->ProjectData.Get() : nullptr;
    bool changed = false;
    {
        std::unique_ptr<TFrmEditPhoto> editor(new TFrmEditPhoto(owner ? owner : Application(), entry));
        editor->AfterConstruction();
        editor->OnChanged = [&changed](TObject*) { changed = true; };
        editor->ShowModal();
    }
    TTitleSetItem* title = row.Title();
    // The title plays its members' tracks as they were: it is built again from them.
    if (changed && title && title->Entry.TitleSet)
        Guarded(u"ITitleSet.UpdateTitleSet", [&] { return title->Entry.TitleSet->UpdateTitleSet(1); });
    row.ShowEntry();
    if (title) title->UpdateTimeText();
    if (changed && part && UndoRedoMgr) {
        // The state before is the current step already: the edit is the next one.
        WellspringMgr->ContentEdited = true;
        UndoRedoMgr->Push(part, true);
    }
    return true;
}

} // namespace project
