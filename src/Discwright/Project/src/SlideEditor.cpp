/*
 * Runs the slideshow dialog, in which slides are ordered, timed, captioned, given transitions and
 * music, and previewed. A worker thread reads the track and hands each picture to the dialog by
 * message; once all are in, the controls are enabled. Edits go straight to the shared
 * TMediaSrcEntry and its track, and report themselves through OnChanged. Two flags steer the
 * handlers: m_filling marks values set by code, and m_editing is off during loading and preview.
 * EditSlideshow opens the dialog and afterwards rebuilds the title and records an undo step.
 */
#include "Project/SlideEditor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "Guarded.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "Project/LedgerlyMgr.h"
#include "Project/TitleImport.h"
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

// The list has to contain 30: the size box looks that entry up for its first choice and again when
// a slide has a size that is not listed.
constexpr int kSizes[] = {8,  9,  10, 12, 14, 16, 18, 20,  24,  28,  30,  32,  36,  40,  44,  48,  54,
                          60, 66, 72, 78, 84, 90, 96, 106, 116, 126, 136, 146, 156, 166, 176, 186, 196};
// Has to agree with the "30" looked up in the size box, so that the stored size and the one shown
// are the same.
constexpr int kDefaultCaptionSize = 30;
constexpr TColor kLime = 0x00FF00;
// The effect the list shows for a slide without a transition.
constexpr int kDefaultEffectItem = 4;
// Seconds for a slide that has no transition to take a length from.
constexpr double kDefaultTransition = 2.0;
constexpr double kDefaultPhoto = 4.0;
// Room for the music's name between Add and Delete on the music page.
constexpr int kMusicNameWidth = 340;
// The picture area the caption sizes are given for.
constexpr double kCaptionAreaWidth = 720, kCaptionAreaHeight = 480;
constexpr WORD kKeyA = 'A', kKeyDelete = 0x2E;

String Tr(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

bool FileExists(const String& path)
{
    return !path.empty() && std::filesystem::exists(base::Utf16ToUtf8(path));
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which the bytes of non-ASCII UTF-8 text are where char is signed.
std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads the number at the start of the text. Empty text, or text without a number such as a lone
// ".", gives 0 rather than an exception, so the duration edits can be read while they are being
// typed in.
double ValueOf(const String& text)
{
    try {
        return text.empty() ? 0 : std::stod(base::Utf16ToUtf8(text));
    } catch (...) {
        return 0;
    }
}

// Drops fractions of a second, so 59.9 shows as 59 seconds. Negative values become 0 first,
// because converting a negative double to unsigned is undefined.
String ClockOf(double seconds)
{
    return shell::SecondsToTimeText(static_cast<unsigned>(std::max(0.0, seconds)));
}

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

// Reads the slideshow's picture track off the GUI thread, so that a long
// slideshow opens without holding the program up; each picture read goes to
// the dialog, whose thread makes its item.
class TCreateImgClipThread : public TThread {
public:
    // The thread is created suspended; WMLoad starts it once the object is stored.
    TCreateImgClipThread(HWND dialog, TMediaSrcEntry& source) : TThread(true), m_dialog(dialog), m_source(source) {}

protected:
    void Execute() override
    {
        // The catch-all keeps an exception from leaving the thread function, which would end the
        // program.
        try {
            TSlideTrack read = ReadSlideTrack(m_source);
            for (TTrackClip& photo : read.Photos) {
                // Looked at before each picture, so a closing dialog does not have to wait for the
                // whole slideshow.
                if (Terminated()) return;
                // SendMessageW returns only after the dialog has handled the message, so the
                // address of a local can be passed. A posted message could arrive after the
                // thread's data is gone. The dialog also writes the new item into photo.Slide,
                // which the final message needs.
                if (photo.Exists) SendMessageW(m_dialog, WM_SLIDESHOW_SLIDE_ADDED, 0, reinterpret_cast<LPARAM>(&photo));
            }
            if (!Terminated()) SendMessageW(m_dialog, WM_SLIDESHOW_LOADED, 0, reinterpret_cast<LPARAM>(&read));
        } catch (...) {
            KvLog(u"TCreateImgClipThread.Execute -> except");
        }
    }

private:
    HWND m_dialog;
    TMediaSrcEntry& m_source;
};

} // namespace

TClass& TFrmEditPhoto::Class()
{
    // The static is built once, on first use, with the three loading messages bound to their
    // handlers.
    static TClass cls = [] {
        TClass c(u"TFrmEditPhoto", &lx::TSkinForm::Class());
        OnMessage(c, WM_SLIDESHOW_LOAD, &TFrmEditPhoto::WMLoad);
        OnMessage(c, WM_SLIDESHOW_SLIDE_ADDED, &TFrmEditPhoto::WMSlideAdded);
        OnMessage(c, WM_SLIDESHOW_LOADED, &TFrmEditPhoto::WMLoaded);
        return c;
    }();
    return cls;
}

TFrmEditPhoto::TFrmEditPhoto(TComponent* owner, TMediaSrcEntry& source)
    : lx::TSkinForm(owner, 0), m_source(source), m_music(source)
{
    shell::SetUpDialog(*this, {.name = u"FrmEditPhoto",
                               .caption = Tr(u"FrmEditPhoto_Caption", u"Slideshow"),
                               .clientWidth = 724,
                               .clientHeight = 587,
                               .skinName = u"FrmSlideShow"});
    // The order matters: FillEffects needs the combo box made here, and translation and font
    // scaling work on controls that already exist.
    CreateControls();
    FillEffects();
    lx::TranslateForm(this);
    shell::ScaleControlFonts(this);
}

// The loader goes first, as it works with the dialog's window and source. The time text is taken
// next, while the slides still exist, and rounds to the nearest second. An exception is caught and
// logged, since one leaving a destructor ends the program.
TFrmEditPhoto::~TFrmEditPhoto()
{
    m_loader.reset();
    try {
        if (OnTimeText)
            OnTimeText(shell::SecondsToTimeText(static_cast<unsigned>(std::lround(TotalDuration(Slides())))));
        if (m_musicPlayer) {
            m_musicPlayer->Stop();
            m_musicPlayer->Close();
        }
        m_preview.reset();
        m_musicPlayer.reset();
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
    // The mouse and key events are passed on to methods; a press selects the slide to edit, and a
    // release checks whether a drag changed the order.
    MrPhotoClipList->OnLButtonDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        ListMouseDown(s, b, sh, x, y);
    };
    MrPhotoClipList->OnLButtonUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        ListMouseUp(s, b, sh, x, y);
    };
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
    // Dragging the caption in the picture changes only the control, so its new place is saved at
    // once.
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
    // Lies exactly on top of the play button; the two take turns being visible.
    sbtnPause = button(this, u"sbtnPause", u"AudioBtnPause", 272, 318, 28, 28, [this] { PreviewPause(); });
    sbtnPause->SetVisible(false);
    sbtnStop = button(this, u"sbtnStop", u"AudilBtnStop", 304, 318, 28, 28, [this] { PreviewStop(); });
    vtbProgress = Place<lx::TLxVideoTrackBar>(this, this, u"vtbProgress", 340, 322, 240, 20);
    vtbProgress->SetMax(TrimBarUnits);
    // The user's moves count only while the preview is paused, and m_filling screens out the moves
    // made by PreviewProgress. The bar works in parts of TrimBarUnits: halfway along a 60 s
    // preview seeks to 30 s.
    vtbProgress->OnChange = [this](TObject*) {
        if (m_filling || !m_preview || !m_preview->IsPaused()) return;
        m_preview->Seek(m_preview->GetDuration() * vtbProgress->Position() / TrimBarUnits, 1);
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
    // The music has its controls on its own page, so leaving that page stops it.
    pgControl->OnChange = [this](TObject*) {
        if (pgControl->ActivePage() != tbMusic && m_musicPlayer && !m_musicPlayer->IsStopped()) MusicStop();
    };
    CreateCaptionControls(tbText);
    CreateTimingControls(tbTransition);
    CreateMusicControls(tbMusic);

    BtnOk = Place<lx::TLxButton>(this, this, u"BtnOk", 632, 548, 80, 26);
    BtnOk->SetSkinName(u"BtnReset");
    BtnOk->SetCaption(Tr(u"FrmEditPhoto_BtnOk", u"OK"));
    // Applies the volume and closes. Caption, missing pictures and length are dealt with in
    // DoClose, so closing the dialog in another way does not lose them.
    BtnOk->OnClick = [this](TObject*) {
        try {
            VolumeChanged();
            Close();
        } catch (...) {
            KvLog(u"TFrmEditPhoto.BtnOkClick - > failed");
        }
    };

    // The selection can change without a call to UpdateButtons, for example by Ctrl+A, so the
    // timer brings the buttons up to date.
    SelectAllTimer = new TTimer(this);
    SelectAllTimer->OnTimer = [this](TObject*) { UpdateButtons(); };

    // The players draw into the two panels, so they are made after them.
    m_preview = std::make_unique<TMediaPlayer>(pnlPlayView->ClientRect(), pnlPlayView);
    m_preview->AllowFullScreenToggle = false;
    m_preview->OnProgress = [this](TObject*, double position, double duration) { PreviewProgress(position, duration); };
    // A stop, an end of the media and the Stop button all lead to PreviewStop, which is therefore
    // written to bear being called more than once.
    m_preview->OnPlayStopped = [this](TObject*) { PreviewStop(); };
    m_preview->OnMediaEnd = [this](TObject*) { PreviewStop(); };
    m_musicPlayer = std::make_unique<TMediaPlayer>(pnlForAudioPlayer->ClientRect(), pnlForAudioPlayer);
    m_musicPlayer->OnProgress = [this](TObject*, double position, double duration) {
        MusicProgress(position, duration);
    };
    m_musicPlayer->OnPlayStopped = [this](TObject*) { MusicStop(); };
}

void TFrmEditPhoto::CreateTimingControls(TWinControl* page)
{
    // Builds an edit with its two step buttons; up and down are references to the members, so the
    // lambda fills those in. Both edits share DurationChanged, which reads the two together.
    auto durationEdit = [this, page](const String& name, int top, const String& upName, const String& downName,
                                     lx::TLxSkinButton*& up, lx::TLxSkinButton*& down) {
        auto* edit = Place<TEdit>(this, page, name, 150, top, 60, 22);

        // Six characters hold a value such as 12.345.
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
    // The list is also set by code when a slide is shown; without the check, that would put a new
    // transition on all slides.
    cbxTransEffect->OnChange = [this](TObject*) {
        if (!m_filling) EffectChosen();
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
        if (!m_filling) CaptionTextChanged();
    };
    // While there is no caption the memo shows a prompt. Entering clears it and leaving an empty
    // memo brings it back, both under m_filling so that CaptionTextChanged does not run for text
    // the user did not type.
    MmImageText->OnEnter = [this](TObject*) {
        ImgEdit->SetTextSelected(true);
        if (!HasCaption()) {
            m_filling = true;
            MmImageText->SetText(u"");
            m_filling = false;
        }
    };
    MmImageText->OnExit = [this](TObject*) {
        ImgEdit->SetTextSelected(false);
        if (MmImageText->Text().empty()) {
            m_filling = true;
            MmImageText->SetText(Tr(u"FrmEditPhoto_NoImageText", u"Type a caption here"));
            m_filling = false;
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
    // IndexOf gives -1 for a font that is not installed; the first font in the sorted list is then
    // taken.
    cbxName->SetItemIndex(std::max(0, cbxName->Items()->IndexOf(u"Arial")));
    Label(this, page, u"lblSize", 220, 40, 50, Tr(u"FrmEditPhoto_lblSize", u"Size:"));
    cbxSize = Place<lx::TLxComboBox>(this, page, u"cbxSize", 275, 38, 60, 22);
    cbxSize->SetStyle(csDropDownList);
    for (int size : kSizes) cbxSize->Items()->Add(base::Utf8ToUtf16(std::to_string(size)));
    cbxSize->SetItemIndex(cbxSize->Items()->IndexOf(u"30"));
    Label(this, page, u"lblColor", 220, 68, 50, Tr(u"FrmEditPhoto_lblColor", u"Color:"));
    ccbColor = Place<lx::TLxColorCombox>(this, page, u"ccbColor", 275, 66, 150, 22);
    ccbColor->SetStyle(
        lx::ColorBoxStyle({lx::cbStandardColors, lx::cbExtendedColors, lx::cbCustomColor, lx::cbPrettyNames}));
    ccbColor->SetSelected(kLime);
    // A pair shares its place; a click on the one showing turns the style over.
    auto stylePair = [this, page](lx::TLxSkinButton*& on, lx::TLxSkinButton*& off, const String& name,
                                  const String& noName, const String& skin, const String& noSkin, int left) {
        // The visible button of the pair is the only record of the style: Styles and StyleBits
        // read Visible. The "off" button is the one showing at first.
        on = Place<lx::TLxSkinButton>(this, page, name, left, 96, 28, 28);
        off = Place<lx::TLxSkinButton>(this, page, noName, left, 96, 28, 28);
        on->SetSkinName(skin);
        off->SetSkinName(noSkin);
        on->SetVisible(false);
        for (lx::TLxSkinButton* b : {on, off}) {
            b->SetTransparent(true);
            // on and off are references to members, so the button pointers are copied into the
            // handler. turnOn is true for the "off" button: clicking it hides it, shows its
            // partner and so switches the style on.
            b->OnClick = [this, on = on, off = off, turnOn = b == off](TObject*) {
                on->SetVisible(turnOn);
                off->SetVisible(!turnOn);
                CaptionLookChanged();
            };
        }
    };
    stylePair(sbtnBlod, sbtnNoBlod, u"sbtnBlod", u"sbtnNoBlod", u"BtnFontStyle_Bold", u"BtnFontStyle_UnBold", 275);
    stylePair(sbtnStatic, sbtnNoStatic, u"sbtnStatic", u"sbtnNoStatic", u"BtnFontStyle_Staic", u"BtnFontStyle_UnStaic",
              307);
    stylePair(sbtnUnderline, sbtnNoUnderline, u"sbtnUnderline", u"sbtnNoUnderline", u"BtnFontStyle_UnderLine",
              u"BtnFontStyle_UnUnderline", 339);
    // The three boxes share one handler, since CaptionLookChanged stores and shows the whole look
    // at once.
    for (lx::TLxCustomComboBox* combo : std::initializer_list<lx::TLxCustomComboBox*>{cbxName, cbxSize, ccbColor})
        combo->OnChange = [this](TObject*) {
            if (!m_filling) CaptionLookChanged();
        };
    btnTextApplyToAll = Place<lx::TLxButton>(this, page, u"btnTextApplyToAll", 275, 126, 110, 26);
    btnTextApplyToAll->SetSkinName(u"BtnReset");
    btnTextApplyToAll->SetCaption(Tr(u"FrmEditPhoto_btnTextApplyToAll", u"Apply to all"));
    btnTextApplyToAll->OnClick = [this](TObject*) { ApplyCaptionToAll(); };
}

void TFrmEditPhoto::CreateMusicControls(TWinControl* page)
{
    btnAddMusic = Place<lx::TLxSkinButton>(this, page, u"btnAddMusic", 12, 8, 26, 26);
    btnAddMusic->SetSkinName(u"BtnAddMusic");
    btnAddMusic->OnClick = [this](TObject*) { AddMusic(); };
    lbMusicName = Label(this, page, u"lbMusicName", 44, 14, kMusicNameWidth,
                        Tr(u"FrmEditPhoto_NoMusic", u"No song selected"));
    // This is the place for a name of full width; ShowMusicName moves the button up to the end of
    // a shorter one.
    btnDelMusic = Place<lx::TLxSkinButton>(this, page, u"btnDelMusic", 44 + kMusicNameWidth + 10, 8, 26, 26);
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
    // The bar shows both the play position and the two trim markers, in the same units. Dragging a
    // marker goes through TrimChanging, which may correct it.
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
    // The buttons are swapped even if the player is not playing, so the page comes back to showing
    // Play.
    Music_btnPause = button(u"Music_btnPause", u"AudioBtnPause", 12, [this] {
        if (m_musicPlayer->IsPlaying()) m_musicPlayer->Pause();
        Music_btnPause->SetVisible(false);
        Music_btnPlay->SetVisible(true);
    });
    Music_btnPause->SetVisible(false);
    Music_btnStop = button(u"Music_btnStop", u"AudilBtnStop", 44, [this] { MusicStop(); });
    lblPlayedTime = Label(this, page, u"lblPlayedTime", 80, 110, 140, u"00:00:00/00:00:00");
    imgMute = Place<lx::TLxSkinImage>(this, page, u"imgMute", 268, 110, 16, 16);
    imgMute->SetSkinName(u"ImgVolume");
    Music_vbVolume = Place<lx::TLxVolumeTrackBar>(this, page, u"Music_vbVolume", 290, 108, 130, 20);
    Music_vbVolume->SetMax(100);
    Music_vbVolume->SetPosition(DefaultMusicVolume);
    // Setting the bar from code is not a volume change by the user, so m_filling keeps it from
    // being stored.
    Music_vbVolume->OnChange = [this](TObject*) {
        if (!m_filling) VolumeChanged();
    };
}

// Item 0 is "None" and has no resource, so list item n belongs to entry n - 1 of m_transitions; an
// entry that is skipped has to be missing from both. Without a manager the list stays empty.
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
        m_transitions.Add(std::move(transition));
    }
    // A list with fewer than five items takes its last one instead.
    cbxTransEffect->SetItemIndex(std::min(kDefaultEffectItem, cbxTransEffect->Items()->Count() - 1));
}

// Undoes the shift by one: item 3 is entry 2 of m_transitions. "None" (0) and no choice (-1) give
// null, which the callers take as no transition.
TTransitionResource* TFrmEditPhoto::EffectResource(int item) const
{
    return item >= 1 ? dynamic_cast<TTransitionResource*>(m_transitions.GetItem(item - 1)) : nullptr;
}

void TFrmEditPhoto::Changed()
{
    if (OnChanged) OnChanged(this);
}

// ---------------------------------------------------------------- loading

void TFrmEditPhoto::DoShow()
{
    // Showing the dialog again after loading changes nothing. On the first showing the controls
    // are locked and the loading is posted, not called, so that it starts from the message loop
    // after the dialog has been shown.
    lx::TSkinForm::DoShow();
    if (m_loaded) return;
    ShowMusic();
    SetEditing(false);
    sbtnPlay->SetEnabled(false);
    sbtnStop->SetEnabled(false);
    PostMessageW(Handle(), WM_SLIDESHOW_LOAD, 0, 0);
}

void TFrmEditPhoto::WMLoad(TMessage&)
{
    // Paints the dialog, loading picture included, before the work starts. A second message finds
    // the loader in place and does not start another.
    Repaint();
    if (m_loader) return;
    m_loader = std::make_unique<TCreateImgClipThread>(Handle(), m_source);
    m_loader->Start();
}

void TFrmEditPhoto::WMSlideAdded(TMessage& message)
{
    // The slide list's items are controls: they are made on this thread.
    auto& photo = *reinterpret_cast<TTrackClip*>(message.LParam);
    // The result goes back into the thread's own list. FinishSlides takes a photo with no Slide as
    // lost and removes its clip from the track.
    photo.Slide = AddSlide(MrPhotoClipList, m_source, photo);
}

void TFrmEditPhoto::WMLoaded(TMessage& message)
{
    // The thread waits inside SendMessageW meanwhile, so its list can be used here directly.
    const TSlideLoad load = FinishSlides(MrPhotoClipList, m_source, *reinterpret_cast<TSlideTrack*>(message.LParam));
    if (!load.MissingFiles.empty()) {
        // Lost pictures make the slideshow shorter, so the music has to be laid out again before
        // the user is told.
        RebuildMusic();
        shell::ShowErrorList(this, load.MissingFiles, u"INF_LostSource");
    }
    const auto slides = Slides();
    if (!slides.empty()) {
        slides.front()->SetSelected(true);
        // The current slide is set before editing is switched on, so the pages are filled by the
        // time they can be used.
        MakeCurrent(dynamic_cast<TPhotoClip*>(slides.front()));
    }
    if (!m_source.Alias.empty()) SetCaption(m_source.Alias);
    SetEditing(true);
    sbtnPlay->SetEnabled(true);
    sbtnStop->SetEnabled(true);
    Imgload->SetVisible(false);
    ImgEdit->SetVisible(true);
    // From here on DoClose saves its results; a dialog closed while still loading leaves them
    // alone.
    m_loaded = true;
    UpdateIndexLabel();
    SelectAllTimer->SetEnabled(true);
}

// Switches between editing and the locked state used for loading and preview. The preview's Play,
// Pause and Stop buttons are not in the list, so a running preview can still be stopped.
void TFrmEditPhoto::SetEditing(bool on)
{
    // Set before anything else, because UpdateTransitionControls and UpdateButtons below read it.
    m_editing = on;
    for (TControl* c : std::initializer_list<TControl*>{MrPhotoClipList,  btnAddPhoto,
                                                        btnMoveup,        btnMovedown,
                                                        btnRemove,        btnRotationLeft,
                                                        btnRotationRight, edtPhotoDuration,
                                                        btnPtDurationUp,  btnPtDurationDown,
                                                        cbxTransEffect,   btnApplyEffectRandom,
                                                        btnDefault,       BtnOk,
                                                        pgControl,        MmImageText,
                                                        cbxName,          cbxSize,
                                                        ccbColor,         sbtnBlod,
                                                        sbtnNoBlod,       sbtnStatic,
                                                        sbtnNoStatic,     sbtnUnderline,
                                                        sbtnNoUnderline,  btnTextApplyToAll,
                                                        btnAddMusic})
        c->SetEnabled(on);
    // The music controls need a music file that is still on disk as well as editing. The Add
    // button is in the list above, so music can be added when there is none.
    const bool music = on && m_music.HasMusic() && FileExists(m_music.Path());
    for (TControl* c :
         std::initializer_list<TControl*>{Music_btnPlay, Music_btnPause, Music_btnStop, Music_vbMenu, cbFadeIn,
                                          cbFadeOut, cbAutoRepeat, Music_vbVolume, imgMute, lblPlayedTime, btnDelMusic})
        c->SetEnabled(music);
    btnDelMusic->SetVisible(m_music.HasMusic() && FileExists(m_music.Path()));
    // The preview bar works only while the preview runs.
    vtbProgress->SetEnabled(!on);
    if (on) {
        // The loop has just enabled the move and remove buttons without looking at the selection;
        // these calls switch off those that do not fit it.
        UpdateTransitionControls();
        UpdateButtons();
    } else {
        for (TControl* c : std::initializer_list<TControl*>{edtTransDuration, btnTsDurationUp, btnTsDurationDown})
            c->SetEnabled(false);
    }
}

void TFrmEditPhoto::UpdateTransitionControls()
{
    // Item 0 is "None" and -1 is no choice; neither has a duration to edit.
    const bool on = m_editing && cbxTransEffect->ItemIndex() > 0;
    for (TControl* c : std::initializer_list<TControl*>{edtTransDuration, btnTsDurationUp, btnTsDurationDown})
        c->SetEnabled(on);
}

// Makes a slide the one the pages edit, or none for null. Callers that want to keep an unsaved
// caption call StoreCaption first, because ShowCurrent refills the controls from the new slide.
void TFrmEditPhoto::MakeCurrent(TPhotoClip* slide)
{
    m_current = slide;
    // Dropped first, so that a slide whose path cannot be read does not keep the previous slide's
    // picture.
    m_picture.reset();
    if (slide && WellspringMgr) {
        com::ComPtr<IMediaResource> resource = slide->Resource;
        base::Bstr path;
        if (resource && SUCCEEDED(resource->GetFilePath(path.Out())))
            m_picture = WellspringMgr->CreatePhotoResource(String(path.View()));
    }
    ShowCurrent();
}

// Shows the current slide's times under m_filling, so that setting the edits does not count as a
// new duration for all slides. A slide without a transition shows the default effect and 2
// seconds; that is display only and puts no transition on the track.
void TFrmEditPhoto::ShowTiming()
{
    m_filling = true;
    if (m_current) {
        edtPhotoDuration->SetText(
            DurationText(std::max(MinSlideSeconds, std::round(m_current->GetDuration() * 1000) / 1000)));
        if (TTransClip* transition = m_current->Transition()) {
            edtTransDuration->SetText(DurationText(transition->GetRoundedDuration()));
            const int item = cbxTransEffect->Items()->IndexOf(transition->Name);
            // A transition whose name is not in the list is shown as the default item; the slide
            // keeps its own.
            cbxTransEffect->SetItemIndex(item >= 0 ? item : kDefaultEffectItem);
        } else {
            edtTransDuration->SetText(DurationText(kDefaultTransition));
            cbxTransEffect->SetItemIndex(std::min(kDefaultEffectItem, cbxTransEffect->Items()->Count() - 1));
        }
    }
    m_filling = false;
    UpdateTransitionControls();
}

// Fills the caption page from the clip and puts usable values into Settings where the clip has
// none: an installed font, lime for colour 0, size 30 for an unlisted size. These reach the clip
// with the next WriteSettings, not here.
void TFrmEditPhoto::ShowCurrent()
{
    ShowTiming();
    if (!m_current) return;
    m_filling = true;
    // Refreshes Settings from the clip; if that fails, the values already held are shown.
    m_current->ReadSettings();
    TPhotoSettings& s = m_current->Settings;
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
    // Has to come before PlaceCaption, which takes the caption's style from these buttons.
    ShowStyles(s.Style);
    m_filling = false;
    if (m_picture && FileExists(m_picture->GetFilePath()) && LoadEditorPicture(m_picture->GetFilePath())) {
        // Brings the angle to 0 to 3 quarter turns, also for negative ones: -90 gives -1, then 3,
        // and 450 gives 5, then 1. FitPicture follows, because PlaceCaption needs the margins it
        // works out.
        m_quarter = ((s.Rotation / 90) % 4 + 4) % 4;
        FitPicture();
        PlaceCaption(s);
    }
}

bool TFrmEditPhoto::LoadEditorPicture(const String& path)
{
    // A picture the editor cannot show leaves it empty; the slide, its
    // thumbnail and the rest of the slideshow stay usable.
    try {
        ImgEdit->Picture()->LoadFromFile(path);
        return true;
    } catch (const vcl::Exception&) {
        KvLogF(u"TFrmEditPhoto: the picture editor cannot show %s", path.c_str());
        ImgEdit->Picture()->Assign(nullptr);
        return false;
    }
}

void TFrmEditPhoto::UpdateIndexLabel()
{
    const auto slides = Slides();
    // Shows the slide's number counted from 1, as in "3/12". Without a current slide the number is
    // 1. The same label shows the times while the preview runs.
    const auto at = std::find(slides.begin(), slides.end(), m_current);
    const size_t index = at == slides.end() ? 1 : static_cast<size_t>(at - slides.begin()) + 1;
    lblPlayedLength->SetCaption(base::Utf8ToUtf16(std::to_string(index) + "/" + std::to_string(slides.size())));
}

// Keeps a single slide from being removed or moved. With more than one, moving needs a selection
// that leaves something out and does not already touch the end it would move to.
void TFrmEditPhoto::UpdateButtons()
{
    if (!m_editing) return;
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

void TFrmEditPhoto::LayOut()
{
    LayOutSlides(Slides());
}

// The transition is a clip of its own, so it is taken off as well, and first, while the slide can
// still reach the time line. The list item remains for the caller to delete.
void TFrmEditPhoto::TakeOffTrack(TClipItem* slide)
{
    slide->DetachTransition();
    m_source.TimeLine.RemoveClip(slide->Clip.Get(), m_source.VideoTrack.Get());
}

void TFrmEditPhoto::ListMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    auto* slide = dynamic_cast<TPhotoClip*>(MrPhotoClipList->ItemAtCursor());
    if (!slide) return;
    // Saves the caption of the slide being left. After MakeCurrent the controls hold the new
    // slide's values and the old ones would be gone.
    StoreCaption();
    MakeCurrent(slide);
    if (!m_picture || !FileExists(m_picture->GetFilePath())) {
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_FullName"), lx::Translate(u"FrmEditPhoto_DeleteClipInfo"), 0, 2,
                             1);
        // The last slide is kept even though its picture is missing; the user is only told so.
        if (MrPhotoClipList->GetCount() == 1) {
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_FullName"), lx::Translate(u"FrmEditPhoto_DeleteInfo"), 0, 3,
                                 3);
        } else {
            // The index is read before the item is deleted.
            int index = slide->ItemIndex();
            TakeOffTrack(slide);
            MrPhotoClipList->DeleteItem(slide);
            LayOut();
            RebuildMusic();
            // Picks the slide that moved up into the gap, or the new last one: deleting index 4 of
            // five slides leaves four, so index 3 is taken. m_current still points to the deleted
            // slide until the next call, so nothing before it may use m_current.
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
    // Compared before LayOut, which gives the slides new positions. After a drag the old positions
    // are out of order, for example 4, 0, 8; after a plain click they still rise, so the music is
    // not rebuilt and no change is reported.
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
        // Clearing the key marks it as handled, so the list does not act on it too.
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
    const String pictures = u"Pictures|" + SafePicturePattern() + u"|All files|*";
    dialog.Filter = Tr(u"VF_PictureFilter", pictures.c_str());
    dialog.Options |= 1u << ofAllowMultiSelect;
    if (!dialog.Execute()) return;
    // The current caption and the two durations are taken now, because the list items are about to
    // be deleted and MakeCurrent refills the edits.
    StoreCaption();
    const double photo = ValueOf(edtPhotoDuration->Text());
    const double transition = ValueOf(edtTransDuration->Text());
    m_source.SlideshowLength = TotalDuration(Slides());
    int added = 0;
    std::vector<String> failed;
    for (int i = 0; i < dialog.Files()->Count(); ++i) {
        const String file = dialog.Files()->Strings(i);
        // A picture that cannot be added is kept for one message after the loop and does not stop
        // the others.
        if (m_source.AddPhoto(WellspringMgr->CreatePhotoResource(file)))
            ++added;
        else
            failed.push_back(file);
    }
    if (!failed.empty()) shell::ShowErrorList(this, failed, u"INF_DecodeFailed");
    if (added == 0) return;
    // The new pictures join the list from the track, with the durations the others have.
    const int count = MrPhotoClipList->GetCount();
    while (MrPhotoClipList->GetCount() > 0) MrPhotoClipList->DeleteItem(MrPhotoClipList->GetItem(0));
    // The slide it pointed to has just been deleted with the list's items.
    m_current = nullptr;
    LoadSlides(MrPhotoClipList, m_source);
    // Gives the new pictures the durations shown in the dialog. An empty or zero transition edit
    // counts as 2 seconds; an empty or zero photo edit leaves the times as they were loaded.
    if (photo > 0) ApplyDurations(Slides(), photo, transition > 0 ? transition : kDefaultTransition);
    RebuildMusic();
    // count is the number of slides there were before, so it is also the index of the first new
    // one: after three slides that is index 3. The minimum keeps it inside the list if loading
    // dropped some.
    auto* first = dynamic_cast<TPhotoClip*>(MrPhotoClipList->GetItem(std::min(count, MrPhotoClipList->GetCount() - 1)));
    if (first) first->SetSelected(true);
    MakeCurrent(first);
    UpdateIndexLabel();
    Changed();
}

void TFrmEditPhoto::MoveUp()
{
    MrPhotoClipList->MoveSelectedUp();
    // The move changes only the list; this brings the track into the same order. The music follows
    // once the slides have their new places.
    LayOut();
    UpdateIndexLabel();
    MrPhotoClipList->EnsureSelectedVisible(false);
    UpdateButtons();
    RebuildMusic();
    Changed();
}

void TFrmEditPhoto::MoveDown()
{
    // As in MoveUp, the track is brought into line only after the list has its new order.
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
    // At least one slide has to stay, so removing all of them is refused with a message.
    if (MrPhotoClipList->AllSelected()) {
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_FullName"), lx::Translate(u"FrmEditPhoto_DeleteInfo"), 0, 3, 3);
        return;
    }
    int first = -1;
    // The clips come off the track while the slides still exist; DeleteSelected then removes the
    // list items. first remembers where the selection began.
    for (TClipItem* slide : Slides()) {
        if (!slide->Selected()) continue;
        if (first < 0) first = slide->ItemIndex();
        TakeOffTrack(slide);
    }
    if (first < 0) return;
    // Checked before the deletion, since afterwards the slide can no longer be asked.
    if (m_current && m_current->Selected()) m_current = nullptr;
    MrPhotoClipList->DeleteSelected();
    // Goes on at the place where the first removed slide was. With slides 4 and 5 of six removed,
    // four remain and the index becomes 3.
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
    if (!m_current) return;
    // Adding 4 before the second remainder keeps the result at 0 to 3: one step left from 0 gives
    // -1 and then 3.
    m_quarter = ((m_quarter + step) % 4 + 4) % 4;
    FitPicture();
    PlaceCaption(m_current->Settings);
    for (TClipItem* item : Slides()) {
        auto* slide = dynamic_cast<TPhotoClip*>(item);
        if (!slide || !slide->Selected()) continue;
        // Each selected slide turns from its own angle, so slides with different rotations keep
        // their difference. Turning 0 to the left gives 270.
        slide->Settings.Rotation = ((slide->Settings.Rotation + step * 90) % 360 + 360) % 360;
        slide->WriteRotation();
        // Fetched after the rotation has been written, so that the time line is asked with the new
        // angle in place.
        slide->LoadThumbnail();
        slide->Invalidate();
    }
    // The current slide may lie outside the selection and was then passed over by the loop. It
    // takes the angle the picture editor now shows.
    if (!m_current->Selected()) {
        m_current->Settings.Rotation = m_quarter * 90;
        m_current->WriteSettings();
        m_current->LoadThumbnail();
        m_current->Invalidate();
    }
    Changed();
}

void TFrmEditPhoto::RemoveMissingSlides()
{
    bool removed = false;
    for (TClipItem* slide : Slides()) {
        // Stops while one slide is left, even if its picture is missing too. A slide whose path
        // cannot be read is kept, since nothing shows that its file is gone.
        if (MrPhotoClipList->GetCount() <= 1) break;
        base::Bstr path;
        if (!slide->Resource || FAILED(slide->Resource->GetFilePath(path.Out())) || FileExists(String(path.View())))
            continue;
        // Cleared before the slide is deleted, so no pointer to it remains.
        if (slide == m_current) m_current = nullptr;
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
    // Runs once, and only for a slideshow that was fully loaded; a half-read one must not have its
    // length or captions written.
    if (!m_loaded || m_closed) return;
    m_closed = true;
    try {
        // The order matters: the players stop, the last caption is saved, missing slides go, and
        // only then is the length read, so that it and the chapters fit the final track.
        if (!m_preview->IsStopped()) m_preview->Stop();
        if (!m_musicPlayer->IsStopped()) m_musicPlayer->Stop();
        StoreCaption();
        RemoveMissingSlides();
        LONGLONG duration = 0;
        if (m_source.MediaSrc && SUCCEEDED(Guarded(u"IMediaSrc.GetMediaDuration",
                                                   [&] { return m_source.MediaSrc->GetMediaDuration(&duration); }))) {
            // The duration comes in milliseconds, so 65000 is stored as 65 seconds. The chapters
            // below are compared with the unconverted value.
            m_source.SlideshowLength = static_cast<double>(duration) / 1000;
            m_source.TimeText = SecondsToClockText(m_source.SlideshowLength);
            // The disc's navigation must never see a chapter past its title's end.
            RemoveChaptersPastEnd(m_source.MediaSrc.Get(), duration);
        }
        KvLog(u"TFrmEditPhoto -> Close OK");
    } catch (...) {
        KvLog(u"TFrmEditPhoto -> Close Failed");
    }
}

// ---------------------------------------------------------------- timing and transitions

void TFrmEditPhoto::DurationChanged()
{
    // An edit that is empty while its text is being replaced changes nothing yet.
    if (m_filling || edtPhotoDuration->Text().empty() || edtTransDuration->Text().empty()) return;
    const auto slides = Slides();
    if (slides.empty()) return;
    // The texts corrected below would otherwise call this method again.
    m_filling = true;
    // Values under one second become 1, but a text ending in a point is left alone so that the
    // user can go on typing the decimals. The same holds for the transition.
    if (ValueOf(edtPhotoDuration->Text()) < 1 && edtPhotoDuration->Text().back() != u'.')
        edtPhotoDuration->SetText(u"1");
    if (ValueOf(edtTransDuration->Text()) < 1 && edtTransDuration->Text().back() != u'.')
        edtTransDuration->SetText(u"1");
    const String photoText = NormaliseDurationText(edtPhotoDuration->Text());
    const double photo = ValueOf(photoText);
    // With a photo of 2 s and a transition of 3 s, the transition edit is then set to 2.
    const double transition = ValueOf(NormaliseDurationText(edtTransDuration->Text()));
    // A transition never outlasts its slide: the edit shows what the slides got.
    if (photo < transition) edtTransDuration->SetText(photoText);
    m_filling = false;
    // Both durations go to all slides, not just the current one; the new total length then calls
    // for a new music layout.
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
        // If DurationBackspace changed the text itself, the result is put in, the caret goes to
        // the end and the key is dropped. Otherwise the key is left for the edit to handle.
        if (caret > 0 && DurationBackspace(text, static_cast<size_t>(caret))) {
            edit->SetText(text);
            edit->SetSelStart(static_cast<int>(text.size()));
            key = 0;
        }
        return;
    }
    // Setting the key to 0 drops a character that would not fit the text so far.
    if (!DurationKeyAccepted(text, key)) key = 0;
}

void TFrmEditPhoto::DurationKeyUp(TObject* sender, WORD&, TShiftState)
{
    auto* edit = dynamic_cast<TEdit*>(sender);
    if (!edit) return;
    const String snapped = SnapDurationText(edit->Text());
    // Written only when it differs, because setting the text moves the caret to the end and counts
    // as another change.
    if (snapped != edit->Text()) {
        edit->SetText(snapped);
        edit->SetSelStart(static_cast<int>(snapped.size()));
    }
}

void TFrmEditPhoto::StepDuration(TEdit* edit, double step)
{
    // Only the text is set here; the edit's OnChange leads to DurationChanged, which applies the
    // new value to the slides.
    edit->SetText(StepDurationText(edit->Text(), step));
}

// Does more than its name says: it also takes the old transition off the slide. AttachTransition
// refuses a slide that still has one, so callers use this to get the length and clear the way in
// one step.
double TFrmEditPhoto::TransitionLength(TClipItem* slide)
{
    double length = kDefaultTransition;
    if (TTransClip* transition = slide->Transition()) {
        length = transition->GetRoundedDuration();
        slide->DetachTransition();
    }
    return length;
}

// Gives all slides the chosen effect, each with the length its earlier transition had, or 2
// seconds without one. "None" has no resource, so the old transitions are removed and nothing
// takes their place.
void TFrmEditPhoto::EffectChosen()
{
    const int item = cbxTransEffect->ItemIndex();
    TTransitionResource* effect = EffectResource(item);
    for (TClipItem* slide : Slides()) {
        // Lets the dialog repaint and react while a long slideshow is worked through.
        Application()->ProcessMessages();
        const double length = TransitionLength(slide);
        if (effect) slide->AttachTransition(effect->GetName(), effect->GetResource().Get(), length);
        slide->Invalidate();
    }
    Changed();
    // Brings the transition duration controls into line: they are off for "None" and on for an
    // effect.
    SetEditing(true);
}

void TFrmEditPhoto::RandomEffects()
{
    // Leaves out "None". A pick of 0 means list item 1, hence r + 1 below.
    const int count = cbxTransEffect->Items()->Count() - 1;
    for (TClipItem* slide : Slides()) {
        const int r = m_picker.Pick(count);
        TTransitionResource* effect = EffectResource(r + 1);
        // Skipped before TransitionLength is called, so a slide that gets no new effect keeps its
        // old one.
        if (!effect) continue;
        double length = TransitionLength(slide);
        if (slide == m_current) length = std::min(length, ValueOf(edtPhotoDuration->Text()));
        slide->AttachTransition(effect->GetName(), effect->GetResource().Get(), length);
        slide->Invalidate();
    }
    // The current slide's effect and length have probably changed, so the page shows them anew.
    ShowTiming();
    Changed();
}

void TFrmEditPhoto::DefaultEffects()
{
    if (Slides().empty()) return;
    // If no effect is called "fade", in whatever case, item 0 remains; the slides then lose their
    // transitions and get no new ones.
    int item = 0;
    for (int i = 1; i < cbxTransEffect->Items()->Count(); ++i)
        if (Lower(base::Utf16ToUtf8(cbxTransEffect->Items()->Strings(i))) == "fade") item = i;
    m_filling = true;
    cbxTransEffect->SetItemIndex(item);
    m_filling = false;
    TTransitionResource* effect = EffectResource(item);
    for (TClipItem* slide : Slides()) {
        Application()->ProcessMessages();
        slide->DetachTransition();
        if (effect) slide->AttachTransition(effect->GetName(), effect->GetResource().Get(), kDefaultTransition);
    }
    // The transition edit is filled silently, so that the photo edit set next is read together
    // with the new value and not with the old one.
    m_filling = true;
    edtTransDuration->SetText(DurationText(kDefaultTransition));
    m_filling = false;
    edtPhotoDuration->SetText(DurationText(kDefaultPhoto));
    // Called directly so that the durations are applied even when the photo edit already showed 4
    // and reports no change.
    DurationChanged();
    UpdateTransitionControls();
    Changed();
}

// ---------------------------------------------------------------- captions

void TFrmEditPhoto::FitPicture()
{
    TGraphic* graphic = ImgEdit->Picture()->Graphic();
    // Without a picture both sizes are 0; the zoom is then 100, which avoids a division by zero.
    int w = graphic ? graphic->Width() : 0, h = graphic ? graphic->Height() : 0;
    // After a quarter turn to either side the picture's width and height change places on the
    // screen.
    if (m_quarter % 2 == 1) std::swap(w, h);
    const RECT client = ImgEdit->ClientRect();
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    // The smaller ratio makes the whole picture fit. A 1440 x 960 picture in a 440 x 300 area
    // gives 30.6 by width and 31.3 by height, so 30.6 percent is used.
    const double fit = w == 0 || h == 0 ? 100.0 : std::min(cw * 100.0 / w, ch * 100.0 / h);
    ImgEdit->SetRotation(static_cast<float>(m_quarter * 90));
    ImgEdit->SetZoom(static_cast<float>(fit));
    // The free space on each side of the picture. In that example the width is filled and the
    // margin is 0, while the height of 293 leaves 7 pixels, or 3 above. StoreCaption and
    // PlaceCaption measure the caption from these margins.
    m_marginX = (ImgEdit->Width() - static_cast<int>(w * fit / 100)) / 2;
    m_marginY = (ImgEdit->Height() - static_cast<int>(h * fit / 100)) / 2;
    ImgEdit->TextMarginX = m_marginX;
    ImgEdit->TextMarginY = m_marginY;
}

void TFrmEditPhoto::PlaceCaption(const TPhotoSettings& s)
{
    const RECT client = ImgEdit->ClientRect();
    // Caption sizes are meant for a 720 x 480 area and shrink with the editor: 440 x 300 gives the
    // smaller of 0.611 and 0.625, so size 30 is shown as 18.
    const double factor = std::min((client.right - client.left) / kCaptionAreaWidth,
                                   (client.bottom - client.top) / kCaptionAreaHeight);
    ImgEdit->SetTextColor(static_cast<TColor>(s.Color));
    ImgEdit->SetTextSize(static_cast<int>(std::lround(s.Size * factor)));
    ImgEdit->SetTextFontName(s.FontName);
    // Taken from the style buttons and not from s.Style, so the buttons have to show this slide's
    // style already.
    ImgEdit->SetTextStyle(Styles());
    ImgEdit->SetText(s.Text);
    // The place is stored as a fraction of the picture, without its margins: 0.25 in a picture 400
    // wide with a margin of 20 gives 120. A value above 1 lies outside the picture and is treated
    // as 0.
    const double x = s.CaptionX > 1 ? 0 : s.CaptionX, y = s.CaptionY > 1 ? 0 : s.CaptionY;
    ImgEdit->SetTextLeft(static_cast<int>((ImgEdit->Width() - 2 * m_marginX) * x) + m_marginX);
    ImgEdit->SetTextTop(static_cast<int>((ImgEdit->Height() - 2 * m_marginY) * y) + m_marginY);
    ImgEdit->Invalidate();
}

// The prompt in the memo counts as no caption. StoreCaption relies on this to keep the prompt text
// out of the slideshow.
bool TFrmEditPhoto::HasCaption() const
{
    const String text = MmImageText->Text();
    return !text.empty() && text != Tr(u"FrmEditPhoto_NoImageText", u"Type a caption here");
}

// The style as the picture editor wants it; StyleBits gives the same buttons as the flags the clip
// stores. A new style has to be added to both, and to ShowStyles.
vcl::TFontStyles TFrmEditPhoto::Styles() const
{
    TFontStyles styles = 0;
    if (sbtnBlod->Visible()) styles |= 1u << fsBold;
    if (sbtnStatic->Visible()) styles |= 1u << fsItalic;
    if (sbtnUnderline->Visible()) styles |= 1u << fsUnderline;
    return styles;
}

INT TFrmEditPhoto::StyleBits() const
{
    return (sbtnBlod->Visible() ? TEXT_STYLE_BOLD : 0) | (sbtnStatic->Visible() ? TEXT_STYLE_ITALIC : 0) |
           (sbtnUnderline->Visible() ? TEXT_STYLE_UNDERLINE : 0);
}

// The reverse of StyleBits. In each pair exactly one button ends up visible, which both readers
// depend on.
void TFrmEditPhoto::ShowStyles(INT bits)
{
    const std::pair<lx::TLxSkinButton*, lx::TLxSkinButton*> pairs[] = {
        {sbtnBlod, sbtnNoBlod}, {sbtnStatic, sbtnNoStatic}, {sbtnUnderline, sbtnNoUnderline}};
    const INT flags[] = {TEXT_STYLE_BOLD, TEXT_STYLE_ITALIC, TEXT_STYLE_UNDERLINE};
    for (size_t i = 0; i < std::size(pairs); ++i) {
        pairs[i].first->SetVisible((bits & flags[i]) != 0);
        pairs[i].second->SetVisible((bits & flags[i]) == 0);
    }
}

// Saves what the caption controls show to the current slide and its clip. It has to run before the
// current slide changes or the track is played, and does nothing when there is no current slide.
void TFrmEditPhoto::StoreCaption()
{
    if (!m_current) return;
    TPhotoSettings& s = m_current->Settings;
    const bool caption = HasCaption();
    const int w = ImgEdit->Width() - 2 * m_marginX, h = ImgEdit->Height() - 2 * m_marginY;
    // The reverse of PlaceCaption: with a width of 440 and margins of 20, a caption at 120 is
    // stored as (120 - 20) / 400 = 0.25. Without a caption, or without room for a picture, the
    // fraction is 0.
    s.CaptionX = caption && w > 0 ? static_cast<double>(ImgEdit->TextLeft() - m_marginX) / w : 0;
    s.CaptionY = caption && h > 0 ? static_cast<double>(ImgEdit->TextTop() - m_marginY) / h : 0;
    s.Text = caption ? MmImageText->Text() : String();
    // A box with nothing chosen leaves the stored font as it is; the size below is treated alike.
    if (cbxName->ItemIndex() >= 0) s.FontName = cbxName->Items()->Strings(cbxName->ItemIndex());
    s.Color = static_cast<INT>(ccbColor->Selected());
    s.Style = StyleBits();
    if (cbxSize->ItemIndex() >= 0) s.Size = static_cast<INT>(ValueOf(cbxSize->Items()->Strings(cbxSize->ItemIndex())));
    m_current->WriteSettings();
}

void TFrmEditPhoto::CaptionTextChanged()
{
    if (HasCaption()) {
        ImgEdit->SetText(MmImageText->Text());
    } else {
        // Clearing the caption also sends it back to the picture's top left corner, where the next
        // one starts.
        ImgEdit->SetText(u"");
        ImgEdit->SetTextLeft(m_marginX);
        ImgEdit->SetTextTop(m_marginY);
    }
    ImgEdit->Invalidate();
    StoreCaption();
    Changed();
}

void TFrmEditPhoto::CaptionLookChanged()
{
    // Stored first, because PlaceCaption draws from Settings and not from the controls.
    StoreCaption();
    if (m_current) PlaceCaption(m_current->Settings);
    Changed();
}

void TFrmEditPhoto::ApplyCaptionToAll()
{
    // The current slide is saved first, so that the copy below holds what the controls show at
    // this moment. That slide is skipped in the loop, as it has been written already.
    StoreCaption();
    if (!m_current) return;
    const TPhotoSettings settings = m_current->Settings;
    for (TClipItem* item : Slides()) {
        auto* slide = dynamic_cast<TPhotoClip*>(item);
        if (!slide || slide == m_current) continue;
        slide->Settings = settings;
        slide->WriteSettings();
    }
    Changed();
}

// ---------------------------------------------------------------- music

void TFrmEditPhoto::ShowMusic()
{
    // Ticking the boxes and moving the bars from code would otherwise run the handlers and store
    // the values again as changes by the user.
    m_filling = true;
    Music_vbMenu->SetMax(TrimBarUnits);
    lblPlayedTime->SetCaption(u"00:00:00/00:00:00");
    if (m_music.Load()) {
        // A music file that has gone is not opened, but its name and settings are still shown.
        if (FileExists(m_music.Path())) m_musicPlayer->OpenFile(m_music.Path());
        ShowMusicName(m_music.Path());
        ShowTrim();
        Music_vbVolume->SetPosition(m_music.Volume());
        cbFadeIn->SetChecked(m_music.FadeIn());
        cbFadeOut->SetChecked(m_music.FadeOut());
    } else {
        ShowMusicName(u"");
        cbFadeIn->SetChecked(false);
        cbFadeOut->SetChecked(false);
        Music_vbVolume->SetPosition(DefaultMusicVolume);
    }
    cbAutoRepeat->SetChecked(m_music.Repeat());
    m_filling = false;
}

void TFrmEditPhoto::ShowMusicName(const String& path)
{
    // Measured in the label's font on a canvas of our own: the label draws only while painting.
    TBitmap measure;
    measure.SetSize(1, 1);
    // The width depends on the font, so the label's own one is used for measuring.
    measure.Canvas()->Font()->Assign(lbMusicName->Font());
    String text = Tr(u"FrmEditPhoto_NoMusic", u"No song selected");
    if (!path.empty()) {
        const std::filesystem::path file(base::Utf16ToUtf8(path));
        text = base::Utf8ToUtf16(file.filename().string());
        // A long name keeps its start and its type, so that Delete stays on the page.
        if (measure.Canvas()->TextWidth(text) > kMusicNameWidth)
            text = text.substr(0, 33) + u"." + base::Utf8ToUtf16(file.extension().string()).substr(1);
    }
    lbMusicName->SetCaption(text);
    // The label gets as wide as its text, up to the limit, and Delete follows 10 pixels behind it.
    lbMusicName->SetWidth(std::min(measure.Canvas()->TextWidth(text), kMusicNameWidth) + 2);
    btnDelMusic->SetLeft(lbMusicName->Left() + lbMusicName->Width() + 10);
}

void TFrmEditPhoto::ShowTrim()
{
    const double length = m_music.FileLength();
    // Without a known length there is nothing to divide by, and the markers stay where they are.
    if (length <= 0) return;
    // ShowMusic calls this with m_filling already set, so the earlier value is put back at the end
    // instead of false.
    const bool was = m_filling;
    m_filling = true;
    // The start goes to 0 first, so that the new end is not set while an old start lies behind it.
    // For a song of 200 s trimmed to 50 to 150 s, the markers end at a quarter and three quarters
    // of the bar.
    Music_vbMenu->SetCutStartPos(0);
    Music_vbMenu->SetCutEndPos(static_cast<int>(m_music.TrimEnd() / length * TrimBarUnits));
    Music_vbMenu->SetCutStartPos(static_cast<int>(m_music.TrimStart() / length * TrimBarUnits));
    Music_vbMenu->SetPosition(Music_vbMenu->CutStartPos());
    lblPlayedTime->SetCaption(ClockOf(m_music.TrimStart()) + u"/" + ClockOf(length));
    m_filling = was;
}

void TFrmEditPhoto::AddMusic()
{
    if (!m_musicPlayer->IsStopped()) m_musicPlayer->Stop();
    TOpenDialog dialog(this);
    dialog.Filter = Tr(u"VF_AudioFilter", u"Audio|*.mp3;*.wav;*.wma;*.ogg;*.m4a;*.aac;*.flac");
    const String history = lx::ProgramConfig.ReadString(u"System", u"HistoryMusicOpenPath", u"");
    dialog.InitialDir = !history.empty() && std::filesystem::is_directory(base::Utf16ToUtf8(history))
                            ? history
                            : shell::GetUserDocumentsPath();
    // Cancelling the dialog skips this part; the refresh after it runs in either case.
    if (dialog.Execute() && FileExists(dialog.FileName)) {
        const std::string folder = std::filesystem::path(base::Utf16ToUtf8(dialog.FileName)).parent_path().string();
        shell::TryWriteSetting(u"HistoryMusicOpenPath", [&] {
            lx::ProgramConfig.WriteString(u"System", u"HistoryMusicOpenPath", base::Utf8ToUtf16(folder));
        });
        // The old file is closed before the new music is set.
        m_musicPlayer->Close();
        if (m_music.SetMusic(dialog.FileName, TotalDuration(Slides()))) {
            m_musicPlayer->OpenFile(m_music.Path());
            // New music takes over the volume that the bar already shows.
            m_music.SetVolume(Music_vbVolume->Position());
        }
    }
    ShowMusic();
    // The mode stays as it is; the call only re-evaluates which music controls are enabled, now
    // that there may be a file.
    SetEditing(m_editing);
    SetMusicPlayerFades();
    Changed();
}

void TFrmEditPhoto::DeleteMusic()
{
    if (m_musicPlayer->IsPlaying()) m_musicPlayer->Stop();
    // The player lets go of the file before the music is deleted from the slideshow.
    m_musicPlayer->Close();
    m_music.Delete();
    ShowMusic();
    // ShowMusic does not touch the markers when there is no music, so they are put back to 0 here.
    Music_vbMenu->SetCutStartPos(0);
    Music_vbMenu->SetCutEndPos(0);
    Music_vbMenu->SetPosition(0);
    Music_btnPause->SetVisible(false);
    Music_btnPlay->SetVisible(true);
    SetEditing(m_editing);
    Changed();
}

void TFrmEditPhoto::TrimChanging(lx::TLxVideoTrackBar*, lx::TCutPointer pointer)
{
    const double length = m_music.FileLength();
    // The markers set below report a change of their own; m_filling ends that here.
    if (m_filling || length <= 0) return;
    // The slideshow's length in bar units, at most the whole bar: a 50 s slideshow with a 200 s
    // song takes up a quarter of it.
    const int slideshow = static_cast<int>(std::min(TotalDuration(Slides()), length) / length * TrimBarUnits);
    const int minimum = std::max(1, static_cast<int>(1000 / length));
    // Which marker is being dragged is passed along, so that AdjustTrim can tell it from the other
    // one.
    const TTrimMarkers m = AdjustTrim({Music_vbMenu->CutStartPos(), Music_vbMenu->CutEndPos()},
                                      pointer == lx::cpCutStart, slideshow, minimum);
    m_filling = true;
    Music_vbMenu->SetCutEndPos(m.End);
    Music_vbMenu->SetCutStartPos(m.Start);
    Music_vbMenu->SetPosition(m.Start);
    m_filling = false;
    // Music that is playing is not interrupted by dragging a marker; otherwise the player is put
    // at the new start. Bar units are turned back into seconds here and in the next line.
    if (!m_musicPlayer->IsPlaying()) m_musicPlayer->Seek(length * m.Start / TrimBarUnits, 0);
    m_music.SetTrim(length * m.Start / TrimBarUnits, length * m.End / TrimBarUnits);
    lblPlayedTime->SetCaption(ClockOf(m_music.TrimStart()) + u"/" + ClockOf(length));
    SetMusicPlayerFades();
    Changed();
}

void TFrmEditPhoto::SetMusicPlayerFades()
{
    // The fade-out begins three seconds before the end of the trimmed part, at 117 s for an end at
    // 120 s. An unticked box passes a length of 0. Callers run this again after the trim or the
    // boxes change.
    m_musicPlayer->SetAudioFade(m_music.TrimStart(), cbFadeIn->Checked() ? 3 : 0, m_music.TrimEnd() - 3,
                                cbFadeOut->Checked() ? 3.3 : 0);
}

void TFrmEditPhoto::FadesClicked()
{
    // Setting the boxes from ShowMusic can raise a click too, which must not be stored as a choice
    // by the user.
    if (m_filling) return;
    m_music.SetFades(cbFadeIn->Checked(), cbFadeOut->Checked());
    SetMusicPlayerFades();
    Changed();
}

void TFrmEditPhoto::RepeatClicked()
{
    if (m_filling) return;
    m_music.SetRepeat(cbAutoRepeat->Checked());
    ShowTrim();
    Changed();
}

void TFrmEditPhoto::VolumeChanged()
{
    // OK runs this too: the slideshow changes only when the volume does.
    const bool moved = m_music.Volume() != Music_vbVolume->Position();
    // moved has been worked out before this point, because SetVolume below makes the two values
    // equal.
    m_musicPlayer->SetVolume(Music_vbVolume->Position());
    m_music.SetVolume(Music_vbVolume->Position());
    Music_vbVolume->SetHint(lx::FillPlaceholder(Tr(u"INF_Volume", u"Volume: %s"),
                                                base::Utf8ToUtf16(std::to_string(Music_vbVolume->Position()))) +
                            u"%");
    if (moved) Changed();
}

void TFrmEditPhoto::MusicPlay()
{
    SetMusicPlayerFades();
    // Paused music goes on where it was. Otherwise it starts at the bar's position, which
    // MusicStop and ShowTrim have put at the start of the trimmed part.
    if (m_musicPlayer->IsPaused()) {
        m_musicPlayer->Resume();
    } else {
        m_musicPlayer->Seek(m_music.FileLength() * Music_vbMenu->Position() / TrimBarUnits, 0);
        m_musicPlayer->SetVolume(Music_vbVolume->Position());
        m_musicPlayer->Play();
    }
    Music_btnPlay->SetVisible(false);
    Music_btnPause->SetVisible(true);
}

void TFrmEditPhoto::MusicStop()
{
    // The player's stop event calls this method as well; the check keeps that from asking it to
    // stop again.
    if (!m_musicPlayer->IsStopped()) m_musicPlayer->Stop();
    Music_btnPause->SetVisible(false);
    Music_btnPlay->SetVisible(true);
    // Bar, label and player all go back to the start of the trimmed part, so the next MusicPlay
    // begins there and not at the start of the file.
    Music_vbMenu->SetPosition(Music_vbMenu->CutStartPos());
    lblPlayedTime->SetCaption(ClockOf(m_music.TrimStart()) + u"/" + ClockOf(m_music.FileLength()));
    m_musicPlayer->Seek(m_music.TrimStart(), 0);
}

void TFrmEditPhoto::MusicProgress(double position, double duration)
{
    // Also guards the division below.
    if (duration <= 0) return;
    lblPlayedTime->SetCaption(ClockOf(position) + u"/" + ClockOf(duration));
    const int at = static_cast<int>(position / duration * TrimBarUnits);
    Music_vbMenu->SetPosition(at);
    // The file itself may go on after the end marker, so the music is stopped here. For a repeat,
    // MusicStop first puts the bar back at the start marker, which is where MusicPlay then begins.
    if (at >= Music_vbMenu->CutEndPos()) {
        MusicStop();
        if (cbAutoRepeat->Checked()) MusicPlay();
    }
}

// Has to follow changes to the slides' number, order or durations, since the music is laid out to
// go with them. The trim markers are then shown again, as the layout may have moved them.
void TFrmEditPhoto::RebuildMusic()
{
    m_music.Relayout();
    if (m_music.HasMusic()) ShowTrim();
}

// ---------------------------------------------------------------- preview

void TFrmEditPhoto::PreviewPlay()
{
    // Locks the editing controls, and by clearing m_editing lets PreviewProgress update the bar
    // and label.
    SetEditing(false);
    sbtnPlay->SetVisible(false);
    sbtnPause->SetVisible(true);
    // Writes the caption to its clip before the decoders are made, so that the preview includes
    // it.
    StoreCaption();
    if (!m_musicPlayer->IsStopped()) MusicStop();
    if (m_preview->IsPaused()) {
        m_preview->Resume();
    } else {
        // The player lets go of the old streams before the decoders behind them are made again.
        m_preview->SetSourceStreams(nullptr, nullptr);
        com::ComPtr<IMediaStream> video, audio;
        if (m_source.MediaSrc) {
            // The decoders are made again: they play the tracks as they are now.
            Guarded(u"IMediaSrc.ReCreateVADecoder", [&] { return m_source.MediaSrc->ReCreateVADecoder(); });
            Guarded(u"IMediaSrc.GetVDecoder", [&] { return m_source.MediaSrc->GetVDecoder(video.Out()); });
            Guarded(u"IMediaSrc.GetADecoder", [&] { return m_source.MediaSrc->GetADecoder(audio.Out()); });
        }
        // Both streams start at 0 so that picture and sound begin together; either may be absent.
        if (video) video->Seek(0.0, 0);
        if (audio) audio->Seek(0.0, 0);
        m_preview->SetSourceStreams(video.Get(), audio.Get());
        m_preview->Play();
    }
    pnlPlayView->SetVisible(true);
    pnlPlayView->BringToFront();
    ImgEdit->SetCenter(true);
    ImgEdit->SetVisible(false);
    Imgload->SetVisible(false);
}

void TFrmEditPhoto::PreviewPause()
{
    // Editing stays locked, because a paused preview can be resumed. This is also the state in
    // which the progress bar can be used to seek.
    if (m_preview->IsPlaying()) m_preview->Pause();
    sbtnPause->SetVisible(false);
    sbtnPlay->SetVisible(true);
}

void TFrmEditPhoto::PreviewStop()
{
    // Stopping can raise the event that leads back here; the check ends that round. The rest only
    // sets the controls to fixed states, so a repeated call does no harm.
    if (!m_preview->IsStopped()) m_preview->Stop();
    sbtnPause->SetVisible(false);
    sbtnPlay->SetVisible(true);
    // Moving the bar back must not be taken for a seek by the user.
    m_filling = true;
    vtbProgress->SetPosition(0);
    m_filling = false;
    pnlPlayView->SetVisible(false);
    ImgEdit->SetVisible(true);
    SetEditing(true);
    UpdateIndexLabel();
}

void TFrmEditPhoto::PreviewProgress(double position, double duration)
{
    // A progress event that arrives after the preview has stopped would overwrite the slide number
    // in the label, so it is ignored while editing.
    if (duration <= 0 || m_editing) return;
    // ClockOf cuts off fractions, so the total is rounded first: 61.7 s shows as 62 seconds.
    lblPlayedLength->SetCaption(ClockOf(position) + u" / " + ClockOf(std::round(duration)));
    m_filling = true;
    vtbProgress->SetPosition(static_cast<int>(position / duration * TrimBarUnits));
    m_filling = false;
    if (position > duration) PreviewStop();
}

// ---------------------------------------------------------------- opening

bool EditSlideshow(TMediaScrItem& row, TComponent* owner)
{
    // Returns false without opening anything unless the entry is an available slideshow. True
    // means that the dialog was shown, not that something was changed.
    TMediaSrcEntry& entry = row.Entry();
    if (entry.MediaKind != TMediaKind::Slideshow || !entry.IsSlideshowAvailable()) return false;
    IProjectData* part = WellspringMgr ? WellspringMgr->ProjectData.Get() : nullptr;
    // Declared outside the block because the dialog's handler writes to it for as long as the
    // dialog exists.
    bool changed = false;
    {
        // The block ends the dialog's life before the title is rebuilt, so its loader and players
        // are gone by then.
        std::unique_ptr<TFrmEditPhoto> editor(new TFrmEditPhoto(owner ? owner : Application(), entry));
        editor->AfterConstruction();
        editor->OnChanged = [&changed](TObject*) { changed = true; };
        editor->ShowModal();
    }
    TTitleSetItem* title = row.Title();
    // The title plays its members' tracks as they were: it is built again from them.
    if (changed && title && title->Entry.TitleSet)
        Guarded(u"ITitleSet.UpdateTitleSet", [&] { return title->Entry.TitleSet->UpdateTitleSet(1); });
    // Done even without a reported change, as closing the dialog can update the slideshow's length
    // and time text.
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
