/*
 * Runs a modal dialog that edits one video clip: crop, effects, orientation, trim and watermark,
 * with the source and the result previewed side by side. Picture, volume and watermark changes go
 * to the clip's processors as the controls move, while the trim is held in bar units and written
 * on OK. DoShow opens the clips to full length and saves the values it finds; closing without OK
 * writes them back. Busy flags and the overlays' Updating flags keep controls and overlays from
 * answering each other's updates. The clips must be set before the form is shown.
 */
#include "Project/VideoEditForm.h"

#include <algorithm>
#include <cmath>

#include "Bindery.h"
#include "Guarded.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxCommon.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/WideFileUtils.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

using namespace vcl;

namespace project {

namespace {

constexpr int kViewWidth = 360, kViewHeight = 270;
// The smallest watermark side: text and pictures.
constexpr int kMinTextMarkSize = 30, kMinPictureMarkSize = 14;
// Kept in two places: as the edit's maximum length and again in WatermarkLayer, which makes no
// layer for a longer text.
constexpr int kMaxMarkText = 100;
// Zeros are digits here, shown as such; blanks read as zeros.
constexpr char16_t kTimeMask[] = u"!99:99:99;1;_";

String TextOf(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

String Number(int value)
{
    return base::Utf8ToUtf16(std::to_string(value));
}

// Callers that ignore the result go on with what the out-parameter held before the call, so such
// variables should start out as zero or null.
template <typename Call>
bool Succeeded(const char16_t* what, Call&& call)
{
    return SUCCEEDED(Guarded(what, std::forward<Call>(call)));
}

String FromBstr(BSTR text)
{
    // The length comes from the BSTR itself, so a text with a zero character inside is kept whole;
    // null gives an empty text.
    return text ? String(text, SysStringLen(text)) : String();
}

// Reads a text out-parameter and frees it.
template <typename Call>
String ReadText(const char16_t* what, Call&& call)
{
    // Starts as null, so a call that fails gives an empty text, and SysFreeString accepts null.
    BSTR text = nullptr;
    Succeeded(what, [&] { return call(&text); });
    String result = FromBstr(text);
    SysFreeString(text);
    return result;
}

// std::stoi reads leading digits and ignores the rest, so "12px" gives 12. Text without a number
// at its start, and numbers too large for an int, throw and end as the fallback.
int IntOf(const String& text, int fallback)
{
    try {
        size_t used = 0;
        const int value = std::stoi(base::Utf16ToUtf8(text), &used);
        return used ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

// The text-art object through the creation stand-in; null when it cannot be made.
com::ComPtr<IKvTextArt> NewTextArt()
{
    com::ComPtr<IKvTextArt> art;
    Succeeded(u"KvCreateInstance(KvTextArt)", [&] {
        return KvCreateInstance(CLSID_KvTextArt, nullptr, 0, IID_IKvTextArt, reinterpret_cast<void**>(art.Out()));
    });
    return art;
}

} // namespace

// ---- the text-art helpers ----

INT TextArtStyleBits(TFontStyles style)
{
    // Keeps the lowest four style bits; LoadWatermark masks the style it reads from the clip in
    // the same way.
    return static_cast<INT>(style & 0x0F);
}

// Callers fill this by position, as text, face, colour, size and style, so the order of the fields
// is part of the contract.
struct TTextArtRecord {
    String Text;
    String Face;
    INT Colour = 0;
    INT Size = 0;
    INT Style = 0;
};

// Null stands for a failed creation as well as a picture that could not be loaded; WatermarkLayer
// passes it on and the mark is then cleared.
com::ComPtr<IKvTextArtLayer> CreateTextArtImageLayer(const String& path)
{
    com::ComPtr<IKvTextArtLayer> layer;
    com::ComPtr<IKvTextArt> art = NewTextArt();
    if (!art) return layer;
    base::Bstr bpath(path);
    Succeeded(u"IKvTextArt.CreateImageLayer", [&] { return art->CreateImageLayer(bpath.Get(), layer.Out()); });
    return layer;
}

// The form reads only the width and height of the layer it gets back. The video receives the mark
// separately, through SetTextWatermark, so both must be given the same font, size, style and
// colour.
com::ComPtr<IKvTextArtLayer> CreateTextArtTextLayer(const TTextArtRecord& record)
{
    com::ComPtr<IKvTextArtLayer> layer;
    com::ComPtr<IKvTextArt> art = NewTextArt();
    com::ComPtr<IKvTextSettings> settings;
    if (!art || !Succeeded(u"IKvTextArt.GetTextSettings", [&] { return art->GetTextSettings(settings.Out()); }) ||
        !settings)
        return layer;
    // Cuts the text to 1024 and the face name to 128 UTF-16 units; a shorter string passes
    // unchanged.
    base::Bstr text(record.Text.substr(0, 1024)), face(record.Face.substr(0, 128));
    settings->SetText(text.Get());
    settings->SetFontName(face.Get());
    settings->SetColor(record.Colour);
    settings->SetSize(record.Size);
    settings->SetStyle(record.Style);
    settings->SetAlignment(0);
    settings->SetShadow(0, 0, 0, 0, 0);
    settings->SetOutline(0, 0);
    settings->SetOpacity(0);
    settings->SetMargins(0, 0);
    Succeeded(u"IKvTextArt.CreateTextLayer",
              [&] { return art->CreateTextLayer(settings.Get(), nullptr, nullptr, nullptr, layer.Out()); });
    return layer;
}

// ---------------------------------------------------------------- the form

TClass& TVideoEditForm::Class()
{
    // Built on the first call and then shared. The start message is tied to WMStart here, without
    // which the message posted by DoShow would not start playback.
    static TClass cls = [] {
        TClass c(u"TVideoEditForm", &lx::TSkinForm::Class());
        OnMessage(c, WM_VIDEOEDIT_START, &TVideoEditForm::WMStart);
        return c;
    }();
    return cls;
}

TVideoEditForm::TVideoEditForm(TComponent* owner) : lx::TSkinForm(owner, 0)
{
    shell::SetUpDialog(*this, {.name = u"VideoEditForm",
                               .caption = TextOf(u"VideoEditForm_Caption", u"Video Edit"),
                               .clientWidth = 760,
                               .clientHeight = 600,
                               .skinName = u"VideoEditFrm"});
    // The controls must exist before the labels are made transparent and the form is translated,
    // and before the player is given the two view panels.
    CreateControls();
    shell::MakeLabelsTransparent(this);
    lx::TranslateForm(this);

    // The left panel shows the source with the crop frame, the right one the processed output with
    // the watermark frame.
    m_player = std::make_unique<TMediaPlayer>(pnlView1->ClientRect(), pnlView1);
    m_player->CreateOutputView(pnlView2->ClientRect(), pnlView2);
    m_player->AllowFullScreenToggle = false;
    m_player->OnProgress = [this](TObject*, double position, double duration) { Progress(position, duration); };
    m_player->OnMediaEnd = [this](TObject*) { MediaEnded(); };
    // The crop handlers are wired only when the overlay exists, which is why CropOverlayChanging
    // and CropOverlayChange use it without a null test.
    if (TMPVCroper* crop = m_player->Croper()) {
        crop->OnChanging = [this](TObject*) { CropOverlayChanging(); };
        crop->OnChange = [this](TObject*) { CropOverlayChange(); };
    }
    if (TMPVCroper* mark = m_player->OutputCroper()) {
        mark->MinViewSize = 16;
        mark->OnChanging = [this](TObject*) { WatermarkOverlayChanging(); };
    }
    // Leaving the output view hides the watermark's frame again.
    OnMouseMove = [this](TObject*, TShiftState, int, int) { HideWatermarkOverlay(); };
    pcEdit->OnMouseMove = [this](TObject*, TShiftState, int, int) { HideWatermarkOverlay(); };
    pcEdit->SetActivePageIndex(0);
}

TVideoEditForm::~TVideoEditForm()
{
    // The player goes first, so it no longer works on the streams when they are put back to the
    // positions they had before the dialog opened.
    m_player.reset();
    for (TStreamPlace* place : {&m_sourceStream, &m_audioStream, &m_clipStream})
        if (place->Stream)
            GuardedValue(u"IMediaStream.Seek", 0.0, [&] { return place->Stream->Seek(place->Seconds, 0); });
}

// ---- building ----

lx::TLxLabel* TVideoEditForm::Label(TWinControl* parent, const String& name, int x, int y, int w, const String& text)
{
    auto* label = new lx::TLxLabel(this);
    label->SetName(name);
    // With auto-size off, the width given below holds when the caption changes, as it does for the
    // time and value labels.
    label->SetAutoSize(false);
    label->SetTransparent(true);
    label->SetParent(parent);
    label->SetBounds(x, y, w, 18);
    label->SetCaption(text);
    return label;
}

lx::TLxVideoTrackBar* TVideoEditForm::Bar(TWinControl* parent, const String& name, int x, int y, int w)
{
    auto* bar = new lx::TLxVideoTrackBar(this);
    bar->SetName(name);
    bar->SetSkinName(u"vTrackBar");
    bar->SetParent(parent);
    bar->SetBounds(x, y, w, 20);
    return bar;
}

lx::TLxSkinButton* TVideoEditForm::SkinButton(TWinControl* parent, const String& name, const String& skin, int x, int y,
                                              int w, int h, void (TVideoEditForm::*action)())
{
    auto* button = new lx::TLxSkinButton(this);
    button->SetName(name);
    button->SetSkinName(skin);
    button->SetParent(parent);
    button->SetBounds(x, y, w, h);
    // The member pointer is captured by value, so the click can call it long after this helper has
    // returned.
    button->OnClick = [this, action](TObject*) { (this->*action)(); };
    return button;
}

lx::TLxButton* TVideoEditForm::Button(TWinControl* parent, const String& name, const String& caption, int x, int y,
                                      int w, void (TVideoEditForm::*action)())
{
    auto* button = new lx::TLxButton(this);
    button->SetName(name);
    button->SetSkinName(u"BtnReset");
    button->SetParent(parent);
    button->SetBounds(x, y, w, 25);
    button->SetCaption(caption);
    button->OnClick = [this, action](TObject*) { (this->*action)(); };
    return button;
}

lx::TLxComboBox* TVideoEditForm::Combo(TWinControl* parent, const String& name, int x, int y, int w,
                                       std::initializer_list<const char16_t*> items)
{
    auto* combo = new lx::TLxComboBox(this);
    combo->SetName(name);
    combo->SetParent(parent);
    combo->SetBounds(x, y, w, 24);
    combo->SetStyle(csDropDownList);
    for (const char16_t* item : items) combo->Items()->Add(item);
    // The first item is chosen before the caller assigns OnChange, so building the form does not
    // run a change handler.
    combo->SetItemIndex(0);
    return combo;
}

lx::TLxSpinEdit* TVideoEditForm::Spin(TWinControl* parent, const String& name, int x, int y, int w)
{
    auto* spin = new lx::TLxSpinEdit(this);
    spin->SetName(name);
    spin->SetParent(parent);
    spin->SetBounds(x, y, w, 24);
    // As in Combo, the value is set while no handler is attached yet.
    spin->SetValue(0);
    return spin;
}

void TVideoEditForm::CreateControls()
{
    CreateFramePart();
    pcEdit = new lx::TLxPageControl(this);
    pcEdit->SetName(u"pcEdit");
    pcEdit->SetSkinName(u"VTabControl");
    pcEdit->SetParent(this);
    pcEdit->SetBounds(12, 372, 736, 182);
    // The sheets join the page control in the order of these calls, and the constructor then opens
    // the page at index 0, the crop page.
    auto page = [this](const String& name, const String& caption) {
        auto* sheet = new lx::TLxTabSheet(this);
        sheet->SetName(name);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pcEdit);
        return sheet;
    };
    tsCrop = page(u"tsCrop", TextOf(u"VideoEditForm_Crop", u"Crop "));
    tsEffect = page(u"tsEffect", TextOf(u"VideoEditForm_Effect", u"Effect"));
    tsTrim = page(u"tsTrim", TextOf(u"VideoEditForm_Trim", u"Trim"));
    tsWaterMark = page(u"tsWaterMark", TextOf(u"VideoEditForm_WaterMark", u"WaterMark"));
    CreateCropPage(tsCrop);
    CreateEffectPage(tsEffect);
    CreateTrimPage(tsTrim);
    CreateWatermarkPage(tsWaterMark);
    btnOk = Button(this, u"btnOk", TextOf(u"VideoEditForm_Ok", u"OK"), 588, 564, 76, &TVideoEditForm::Ok);
    btnCancel = Button(this, u"btnCancel", TextOf(u"VideoEditForm_Cancel", u"Cancel"), 672, 564, 76,
                       &TVideoEditForm::Cancel);
    // Makes the Escape key press this button.
    btnCancel->SetCancel(true);
}

void TVideoEditForm::CreateFramePart()
{
    lblPlayingFileName = Label(this, u"lblPlayingFileName", 12, 8, 736, u"");
    lblPlayingFileName->SetAlignment(taCenter);
    auto view = [this](const String& name, int x) {
        auto* panel = new lx::TLxPanel(this);
        panel->SetName(name);
        panel->SetParent(this);
        panel->SetBounds(x, 30, kViewWidth, kViewHeight);
        panel->SetColor(clBlack);
        return panel;
    };
    pnlView1 = view(u"pnlView1", 12);
    pnlView2 = view(u"pnlView2", 388);
    vtbPlayProgress = Bar(this, u"vtbPlayProgress", 12, 308, 736);
    vtbPlayProgress->SetSkinName(u"VideoTrackBar_ForCut");
    // The markers hang below the thumb: their lower edge stays free to grab.
    vtbPlayProgress->SetHeight(26);
    vtbPlayProgress->SetShowCuts(true);
    // Stays disabled until Play or PlaySection starts the player.
    vtbPlayProgress->SetEnabled(false);
    vtbPlayProgress->OnChanging = [this](TObject*) { PositionBarChanging(); };
    vtbPlayProgress->OnCutRangeChanging = [this](lx::TLxVideoTrackBar*, lx::TCutPointer p) { CutRangeChanging(p); };
    vtbPlayProgress->OnCutRangeChange = [this](lx::TLxVideoTrackBar*, lx::TCutPointer p) { CutRangeChange(p); };
    vtbPlayProgress->OnTrackButtonDown = [this](TObject*) { TrackButtonDown(); };
    vtbPlayProgress->OnTrackButtonUp = [this](TObject*) { TrackButtonUp(); };
    // Play and Pause lie in the same place and ShowPlaying shows one of them at a time. Progress
    // also reads the visibility of the Pause button as its sign that playback is on.
    btnPlay = SkinButton(this, u"btnPlay", u"VBtnPlay", 12, 336, 28, 28, &TVideoEditForm::Play);
    btnPause = SkinButton(this, u"btnPause", u"vBtnPause", 12, 336, 28, 28, &TVideoEditForm::Pause);
    btnPause->SetVisible(false);
    btnStop = SkinButton(this, u"btnStop", u"vBtnStop", 44, 336, 28, 28, &TVideoEditForm::StopPlay);
    btnStop->SetEnabled(false);
    btnPlaySect = SkinButton(this, u"btnPlaySect", u"vBtnPlaySet", 76, 336, 28, 28, &TVideoEditForm::PlaySection);
    lblPlayedTime = Label(this, u"lblPlayedTime", 116, 342, 56, u"00:00:00");
    Label(this, u"lblTimeSlash", 172, 342, 10, u"/");
    lblMovieLength = Label(this, u"lblMovieLength", 184, 342, 56, u"00:00:00");
    btnCounterclockwise = SkinButton(this, u"btnCounterclockwise", u"btnCounterclockwise", 624, 336, 28, 28,
                                     &TVideoEditForm::RotateCounterClockwise);
    btnClockwise = SkinButton(this, u"btnClockwise", u"btnClockwise", 656, 336, 28, 28,
                              &TVideoEditForm::RotateClockwise);
    btnHorzFlip = SkinButton(this, u"btnHorzFlip", u"btnHorzFlip", 688, 336, 28, 28,
                             &TVideoEditForm::MirrorHorizontally);
    btnVertFlip = SkinButton(this, u"btnVertFlip", u"btnVertFlip", 720, 336, 28, 28, &TVideoEditForm::MirrorVertically);
}

void TVideoEditForm::CreateCropPage(TWinControl* page)
{
    Label(page, u"lblZoom", 12, 14, 80, TextOf(u"VideoEditForm_Zoom", u"Zoom:"));
    cbZoom = Combo(
        page, u"cbZoom", 96, 10, 180,
        {u"Stretch", u"Fit (keep aspect)", u"Fill (cut the overflow)", u"Fit width", u"Fit height", u"Original size"});
    cbZoom->OnChange = [this](TObject*) { ZoomChanged(); };
    Label(page, u"lblPosition", 12, 46, 80, TextOf(u"VideoEditForm_Position", u"Position:"));
    Label(page, u"lblSize", 372, 46, 80, TextOf(u"VideoEditForm_Size", u"Size:"));
    // The order left, top, width, height is fixed: CropBarChanging, SetCropBarsFromOverlay and
    // LoadCropAndEffects address the bars by these indexes.
    static constexpr const char16_t* names[] = {u"vtbLeft", u"vtbTop", u"vtbWidth", u"vtbHeight"};
    static constexpr const char16_t* captions[] = {u"Left:", u"Top:", u"Width:", u"Height:"};
    for (int i = 0; i < 4; ++i) {
        // Two columns of two rows: bars 0 and 1 stand at x 12, bars 2 and 3 at x 372, with y 72
        // for even and 106 for odd indexes.
        const int x = i < 2 ? 12 : 372, y = 72 + (i % 2) * 34;
        // Adding 3 skips the "vtb" prefix, so "vtbLeft" gives the label name "lblLeft" and, below,
        // "lblValueLeft".
        Label(page, String(u"lbl") + (names[i] + 3), x, y, 56, captions[i]);
        Label(page, String(u"lblMinus") + Number(i), x + 60, y, 10, u"-");
        cropBars[i] = Bar(page, names[i], x + 72, y - 1, 200);
        Label(page, String(u"lblPlus") + Number(i), x + 276, y, 10, u"+");
        cropLabels[i] = Label(page, String(u"lblValue") + (names[i] + 3), x + 290, y, 48, u"0");
        // The index is captured by value, since the loop variable is gone when the handler runs.
        cropBars[i]->OnChanging = [this, i](TObject*) { CropBarChanging(i); };
        cropBars[i]->OnTrackButtonUp = [this](TObject*) { CropBarButtonUp(); };
    }
    btnCropReset = Button(page, u"btnCropReset", TextOf(u"VideoEditForm_Reset", u"Reset"), 632, 10, 80,
                          &TVideoEditForm::ResetCrop);
}

void TVideoEditForm::CreateEffectPage(TWinControl* page)
{
    Label(page, u"lblEffect", 12, 14, 80, TextOf(u"VideoEditForm_EffectKind", u"Effect:"));
    cbEffect = Combo(page, u"cbEffect", 96, 10, 180, {u"None", u"Black and white", u"Sepia", u"Negative", u"Emboss"});
    cbEffect->OnChange = [this](TObject*) { EffectChanged(); };
    Label(page, u"lblInterlacing", 372, 14, 104, TextOf(u"VideoEditForm_Interlacing", u"Interlacing:"));
    cbInterlacing = Combo(page, u"cbInterlacing", 480, 10, 180,
                          {u"None", u"Blend fields", u"Top field", u"Bottom field", u"Top field doubled"});
    cbInterlacing->OnChange = [this](TObject*) { InterlacingChanged(); };
    struct Row {
        const char16_t* name;
        const char16_t* caption;
        const char16_t* low;
        const char16_t* high;
    };
    // The first three rows must stay in the order of the setters in EffectBarChanging, and the
    // volume must stay at index 3, which other methods use as a fixed number. The icon names serve
    // both as control name and as skin name.
    static constexpr Row rows[] = {{u"vtbBrightness", u"Brightness:", u"pnlBrightness", u"pnlBrightness_100"},
                                   {u"vtbContrast", u"Contrast:", u"pnlConTrast_0", u"pnlContrast_100"},
                                   {u"vtbSaturation", u"Saturation:", u"pnlSaturation", u"pnlSaturation_100"},
                                   {u"VtbVolume", u"Volume:", u"pnlVolume", u"pnlVolume_100"}};
    for (int i = 0; i < 4; ++i) {
        const int x = i < 2 ? 12 : 372, y = 54 + (i % 2) * 34;
        Label(page, String(u"lbl") + (rows[i].name + 3), x, y, 80, rows[i].caption);
        auto icon = [&](const char16_t* skin, int left) {
            auto* panel = new lx::TLxPanel(this);
            panel->SetName(skin);
            panel->SetSkinName(skin);
            panel->SetTransparent(true);
            panel->SetParent(page);
            panel->SetBounds(left, y, 16, 16);
        };
        icon(rows[i].low, x + 82);
        effectBars[i] = Bar(page, rows[i].name, x + 100, y - 2, 180);
        icon(rows[i].high, x + 284);
        effectLabels[i] = Label(page, String(u"lblValue") + (rows[i].name + 3), x + 306, y, 40, u"0");
        // Brightness, contrast and saturation run from -100 to 100 around a neutral 0; the volume
        // only has its maximum set, to 100.
        if (i < 3) {
            effectBars[i]->SetMin(-100);
            effectBars[i]->SetMax(100);
        } else {
            effectBars[i]->SetMax(100);
        }
        // The volume takes its own path because it belongs to the audio processor and to the
        // player, not to the video processor.
        effectBars[i]->OnChanging = [this, i](TObject*) {
            if (i < 3)
                EffectBarChanging(i);
            else
                VolumeChanging();
        };
    }
    btnEffectReset = Button(page, u"btnEffectReset", TextOf(u"VideoEditForm_Reset", u"Reset"), 632, 122, 80,
                            &TVideoEditForm::ResetEffects);
}

void TVideoEditForm::CreateTrimPage(TWinControl* page)
{
    auto mask = [&](const String& name, int y) {
        auto* edit = new lx::TLxMaskEdit(this);
        edit->SetName(name);
        edit->SetParent(page);
        edit->SetBounds(176, y, 90, 24);
        edit->SetEditMask(kTimeMask);
        edit->SetText(u"00:00:00");
        return edit;
    };
    Label(page, u"lblCutStart", 12, 16, 160, TextOf(u"VideoEditForm_SetStart", u"Set start time:"));
    meCutStart = mask(u"meCutStart", 12);
    btnSetCutStart = Button(page, u"btnSetCutStart", u"OK", 274, 11, 56, &TVideoEditForm::SetCutStartFromEdit);
    Label(page, u"lblCutEnd", 12, 50, 160, TextOf(u"VideoEditForm_SetEnd", u"Set end time:"));
    meCutEnd = mask(u"meCutEnd", 46);
    btnSetCutEnd = Button(page, u"btnSetCutEnd", u"OK", 274, 45, 56, &TVideoEditForm::SetCutEndFromEdit);
    Label(page, u"lblCutLength", 12, 84, 160, TextOf(u"VideoEditForm_Length", u"Selected length:"));
    meCutLength = mask(u"meCutLength", 80);
    // The length is worked out from the two cut positions and only shown, so it cannot be edited.
    meCutLength->SetEnabled(false);
    btnResetTrim = Button(page, u"btnResetTrim", TextOf(u"VideoEditForm_Reset", u"Reset"), 176, 116, 90,
                          &TVideoEditForm::ResetTrim);
}

void TVideoEditForm::CreateWatermarkPage(TWinControl* page)
{
    chbWatermark = new lx::TLxCheckBox(this);
    chbWatermark->SetName(u"chbWatermark");
    chbWatermark->SetParent(page);
    chbWatermark->SetBounds(12, 10, 200, 18);
    chbWatermark->SetCaption(TextOf(u"VideoEditForm_ShowWatermark", u"Show a watermark"));
    chbWatermark->OnClick = [this](TObject*) { WatermarkCheckClicked(); };
    auto radio = [&](const String& name, int y) {
        auto* button = new lx::TLxRadioButton(this);
        button->SetName(name);
        button->SetParent(page);
        // The button is just 18 wide and has no caption; the label beside it checks the button and
        // runs the same handler, so a click on the text works as well.
        button->SetBounds(12, y, 18, 18);
        button->OnClick = [this](TObject*) { WatermarkKindClicked(); };
        return button;
    };
    rbImageWM = radio(u"rbImageWM", 44);
    lbImage = Label(page, u"lbImage", 32, 44, 150, TextOf(u"VideoEditForm_ImageMark", u"Image Watermark:"));
    lbImage->OnClick = [this](TObject*) {
        rbImageWM->SetChecked(true);
        WatermarkKindClicked();
    };
    edtMarkImage = new lx::TLxButtonEdit(this);
    edtMarkImage->SetName(u"edtMarkImage");
    edtMarkImage->SetSkinName(u"ButtonEdit");
    edtMarkImage->SetParent(page);
    edtMarkImage->SetBounds(186, 40, 170, 24);
    edtMarkImage->OnButtonClick = [this](TObject*) { ChooseWatermarkPicture(); };
    // Setting the text from code can arrive here too; WatermarkPictureChanged leaves at once while
    // m_wmControlsBusy is set.
    edtMarkImage->OnChange = [this](TObject*) { WatermarkPictureChanged(); };
    // Mirrors the picture's path for readers of the form; the button edit shows it.
    edtImgFile = new lx::TLxEdit(this);
    edtImgFile->SetName(u"edtImgFile");
    edtImgFile->SetSkinName(u"vEdit");
    edtImgFile->SetReadOnly(true);
    edtImgFile->SetParent(page);
    edtImgFile->SetBounds(186, 40, 170, 24);
    edtImgFile->SetVisible(false);
    rbTextWM = radio(u"rbTextWM", 78);
    lbText = Label(page, u"lbText", 32, 78, 150, TextOf(u"VideoEditForm_TextMark", u"Text Watermark:"));
    lbText->OnClick = [this](TObject*) {
        rbTextWM->SetChecked(true);
        WatermarkKindClicked();
    };
    edtMarkText = new lx::TLxButtonEdit(this);
    edtMarkText->SetName(u"edtMarkText");
    edtMarkText->SetSkinName(u"vButtonEdit");
    edtMarkText->SetParent(page);
    edtMarkText->SetBounds(186, 74, 170, 24);
    edtMarkText->SetMaxLength(kMaxMarkText);
    edtMarkText->OnButtonClick = [this](TObject*) { ChooseWatermarkFont(); };
    edtMarkText->OnChange = [this](TObject*) { WatermarkTextChanged(); };
    btnResetWatermark = Button(page, u"btnResetWatermark", TextOf(u"VideoEditForm_Reset", u"Reset"), 186, 116, 90,
                               &TVideoEditForm::ResetWatermark);

    // The bar and the spin edit are passed as references to the form's pointers, so the helper
    // also fills in the members the handlers use later.
    auto row = [&](const String& label, const char16_t* caption, const String& barName, const String& spinName, int y,
                   lx::TLxVideoTrackBar*& bar, lx::TLxSpinEdit*& spin) {
        Label(page, label, 380, y + 4, 150, caption);
        bar = Bar(page, barName, 532, y + 2, 112);
        spin = Spin(page, spinName, 652, y, 64);
    };
    row(u"lblMarkTrans", u"Transparency:", u"tbMarkTrans", u"sedMarkTrans", 8, tbMarkTrans, sedMarkTrans);
    row(u"lblMarkTop", u"Vertical space:", u"tbMarkTop", u"sedMarkTop", 40, tbMarkTop, sedMarkTop);
    row(u"lblMarkLeft", u"Horizontal space:", u"tbMarkLeft", u"sedMarkLeft", 72, tbMarkLeft, sedMarkLeft);
    // The transparency range is fixed at 100, whereas the ranges of the two position rows depend
    // on the video size and are set in LoadWatermark.
    tbMarkTrans->SetMax(100);
    sedMarkTrans->SetMaxValue(100);
    Label(page, u"lblMarkSize", 380, 110, 150, TextOf(u"VideoEditForm_MarkSize", u"Watermark Size:"));
    sedMarkImageWidth = Spin(page, u"sedMarkImageWidth", 532, 106, 70);
    Label(page, u"lblMarkX", 608, 110, 12, u"X");
    sedMarkImageHeight = Spin(page, u"sedMarkImageHeight", 624, 106, 70);

    // The handlers are attached after the ranges above are set. A moving bar applies its value at
    // once; its OnChange only marks the form as modified.
    tbMarkTrans->OnChanging = [this](TObject*) { SetTransparency(tbMarkTrans->Position()); };
    for (lx::TLxVideoTrackBar* bar : {tbMarkTop, tbMarkLeft}) {
        bar->OnChanging = [this](TObject*) { WatermarkPositionBarChanging(); };
    }
    for (lx::TLxVideoTrackBar* bar : {tbMarkTrans, tbMarkTop, tbMarkLeft})
        bar->OnChange = [this](TObject*) { m_modified = true; };
    sedMarkTrans->OnChange = [this](TObject*) { TransparencyEdited(); };
    sedMarkTop->OnChange = [this](TObject*) { WatermarkPositionEdited(sedMarkTop, tbMarkTop); };
    sedMarkLeft->OnChange = [this](TObject*) { WatermarkPositionEdited(sedMarkLeft, tbMarkLeft); };
    sedMarkImageWidth->OnChange = [this](TObject*) { WatermarkSizeEdited(sedMarkImageWidth); };
    sedMarkImageHeight->OnChange = [this](TObject*) { WatermarkSizeEdited(sedMarkImageHeight); };

    OpenMarkDialog = new TOpenDialog(this);
    OpenMarkDialog->SetName(u"OpenMarkDialog");
    OpenMarkDialog->Filter = u"Pictures|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff|All files|*.*";
    // The options are a bit set, so each enumerator is a bit position and has to be shifted.
    OpenMarkDialog->Options = (1u << ofHideReadOnly) | (1u << ofNoChangeDir) | (1u << ofFileMustExist);
    MarkFontDialog = new TFontDialog(this);
    // Start values for a new text mark; LoadWatermark replaces them when the clip already has a
    // text. The negative height asks for a character height instead of a cell height.
    MarkFontDialog->Font()->SetName(u"Tahoma");
    MarkFontDialog->Font()->SetColor(clWhite);
    MarkFontDialog->Font()->SetHeight(-51);
}

// ---- the opener's calls ----

void TVideoEditForm::SetVideoClip(IClip* clip)
{
    // Wipes what an earlier clip left behind. With a null clip there is no processor either, and
    // the handlers that need one return early.
    m_video = {};
    m_video.Clip = com::ComPtr<IClip>(clip);
    m_vproc.Reset();
    if (!clip) return;
    Succeeded(u"IClip.QueryInterface(IVideoClipProcessor)",
              [&] { return clip->QueryInterface(IID_IVideoClipProcessor, reinterpret_cast<void**>(m_vproc.Out())); });
    // These are the range to return to: AttachStreams opens the clip to its full length, and
    // RestoreSaved writes these values back.
    Succeeded(u"IClip.GetStart", [&] { return clip->GetStart(&m_video.Start); });
    Succeeded(u"IClip.GetEnd", [&] { return clip->GetEnd(&m_video.End); });
    Succeeded(u"IClip.GetTimeScale", [&] { return clip->GetTimeScale(&m_video.TimeScale); });
}

void TVideoEditForm::SetAudioClip(IClip* clip)
{
    // The audio clip may be null, since the source need not have an audio track. Then the volume
    // bar is disabled in AttachStreams and the trim loops skip this clip.
    m_audio = {};
    m_audio.Clip = com::ComPtr<IClip>(clip);
    m_aproc.Reset();
    if (!clip) return;
    Succeeded(u"IClip.QueryInterface(IAudioClipProcessor)",
              [&] { return clip->QueryInterface(IID_IAudioClipProcessor, reinterpret_cast<void**>(m_aproc.Out())); });
    Succeeded(u"IClip.GetStart", [&] { return clip->GetStart(&m_audio.Start); });
    Succeeded(u"IClip.GetEnd", [&] { return clip->GetEnd(&m_audio.End); });
    Succeeded(u"IClip.GetTimeScale", [&] { return clip->GetTimeScale(&m_audio.TimeScale); });
}

void TVideoEditForm::SetFileName(const String& name)
{
    lblPlayingFileName->SetCaption(name);
}

void TVideoEditForm::SetMediaSrc(IMediaSrc* source)
{
    m_source = com::ComPtr<IMediaSrc>(source);
}

// ---- showing ----

void TVideoEditForm::DoShow()
{
    lx::TSkinForm::DoShow();
    // AttachStreams has to come first: it finds the video size that LoadWatermark needs and sets
    // the bar's maximum, which LoadTrim uses to place the cut markers.
    AttachStreams();
    LoadCropAndEffects();
    LoadWatermark();
    LoadTrim();
    // Posted instead of called, so playback begins from the message loop after this method has
    // returned.
    PostMessageW(Handle(), WM_VIDEOEDIT_START, 0, 0);
}

void TVideoEditForm::AttachStreams()
{
    for (TClipTimes* clip : {&m_video, &m_audio}) {
        if (!clip->Clip) continue;
        // Both clips are opened from 0 to their full length, so that the person can also move the
        // cuts outward. The earlier range is still held in m_video and m_audio.
        const LONGLONG length = GuardedValue(u"IClip.GetFullLength", LONGLONG{0},
                                             [&] { return clip->Clip->GetFullLength(); });
        Succeeded(u"IClip.SetStart", [&] { return clip->Clip->SetStart(0, nullptr); });
        Succeeded(u"IClip.SetEnd", [&] { return clip->Clip->SetEnd(length, nullptr); });
    }
    // Without an audio processor there is nothing to set, so the bar is disabled and shows 0.
    if (!m_aproc) {
        effectBars[3]->SetEnabled(false);
        effectBars[3]->SetPosition(0);
        effectLabels[3]->SetCaption(u"0");
    }
    if (m_vproc)
        Succeeded(u"IClipProcessor.GetSourceStream",
                  [&] { return m_vproc->GetSourceStream(m_sourceStream.Stream.Out()); });
    if (m_source && m_audio.Clip)
        Succeeded(u"IMediaSrc.GetADecoder", [&] { return m_source->GetADecoder(m_audioStream.Stream.Out()); });
    // The streams' own places, in their own seconds, are where they go back to.
    for (TStreamPlace* place : {&m_sourceStream, &m_audioStream}) {
        if (!place->Stream) continue;
        place->Seconds = GuardedValue(u"IMediaStream.GetPosition", 0.0, [&] { return place->Stream->GetPosition(); });
        GuardedValue(u"IMediaStream.Seek", 0.0, [&] { return place->Stream->Seek(0, 0); });
    }
    // A stream that could not be had is passed as null, so this call is made even for a clip
    // without sound.
    m_player->SetSourceStreams(m_sourceStream.Stream.Get(), m_audioStream.Stream.Get());
    if (m_video.Clip &&
        Succeeded(u"IClip.QueryInterface(IMediaStream)",
                  [&] {
                      return m_video.Clip->QueryInterface(IID_IMediaStream,
                                                          reinterpret_cast<void**>(m_clipStream.Stream.Out()));
                  }) &&
        m_clipStream.Stream) {
        m_clipStream.Seconds = GuardedValue(u"IMediaStream.GetPosition", 0.0,
                                            [&] { return m_clipStream.Stream->GetPosition(); });
        com::ComPtr<IStreamInfo> info;
        // Only a stream that reports a video format sets the size. ApplyWatermark tests for a size
        // above zero before it places a mark.
        if (SUCCEEDED(m_clipStream.Stream->GetStreamInfo(info.Out())) && info && info->GetVideoFormat()) {
            m_videoW = info->GetVideoFormat()->width;
            m_videoH = info->GetVideoFormat()->height;
        }
        GuardedValue(u"IMediaStream.Seek", 0.0, [&] { return m_clipStream.Stream->Seek(0, 0); });
        m_player->SetOutputStream(m_clipStream.Stream.Get());
    }
    if (TMPVCroper* crop = m_player->Croper()) crop->SetVisible(true);
    // The bar counts hundredths of a second: 12.34 seconds give a maximum of 1234.
    vtbPlayProgress->SetMax(static_cast<int>(std::lround(Duration() * 100)));
}

void TVideoEditForm::LoadTrim()
{
    const double duration = Duration(), max = BarMax();
    // Clip time goes to seconds and then to the bar: 2500 at a time scale of 1000 is 2.5 seconds.
    // The min calls below hold the result within the bar.
    auto cutOf = [&](LONGLONG time) {
        return m_video.TimeScale > 0 ? CutOfSeconds(static_cast<double>(time) / m_video.TimeScale, duration, max) : max;
    };
    m_cutStart = std::min(cutOf(m_video.Start), max);
    // A clip without an end time keeps all of its source.
    m_cutEnd = m_video.End > 0 ? std::min(cutOf(m_video.End), max) : max;
    vtbPlayProgress->SetCutEndPos(static_cast<int>(std::lround(m_cutEnd)));
    vtbPlayProgress->SetCutStartPos(static_cast<int>(std::lround(m_cutStart)));
    RefreshTrimEdits();
}

void TVideoEditForm::WMStart(TMessage&)
{
    Play();
    // Playing alone need not repaint what was drawn while the form opened, so both views are told
    // to draw themselves again.
    InvalidateRect(m_player->GetViewHandle(), nullptr, TRUE);
    InvalidateRect(m_player->GetOutputViewHandle(), nullptr, TRUE);
}

double TVideoEditForm::Duration()
{
    return m_player->GetDuration();
}

double TVideoEditForm::BarMax() const
{
    return vtbPlayProgress->Max();
}

// ---- playback ----

void TVideoEditForm::ShowPlaying(bool playing)
{
    // Exactly one of the two buttons is visible. Progress depends on this, so playback that starts
    // without this call would leave the position bar standing still.
    btnPlay->SetVisible(!playing);
    btnPause->SetVisible(playing);
}

void TVideoEditForm::Play()
{
    // A stopped player starts again from 0, except after a section: Progress leaves m_sectionPlay
    // set when it stops at the cut end, so playback goes on from there. The flag is cleared next,
    // and the second stop therefore does not happen.
    if (m_player->IsStopped() && !m_sectionPlay) m_player->Seek(0, PLAYER_SEEK_EXACT);
    if (m_player->IsStopped()) {
        m_sectionPlay = false;
        if (m_player->Play()) {
            ShowPlaying(true);
            vtbPlayProgress->SetEnabled(true);
            btnStop->SetEnabled(true);
        }
    } else {
        // A paused player continues where it is, and a section that was being played is still a
        // section.
        m_player->Resume();
        ShowPlaying(true);
    }
}

void TVideoEditForm::Pause()
{
    if (m_player->Pause()) ShowPlaying(false);
}

void TVideoEditForm::StopPlay()
{
    // Nothing is left to do once the player is stopped and the thumb is at the start.
    if (m_player->IsStopped() && vtbPlayProgress->Position() == 0) return;
    // While m_barBusy is set, PositionBarChanging ignores the move, so resetting the thumb does
    // not become a seek.
    m_barBusy = true;
    vtbPlayProgress->SetPosition(0);
    m_barBusy = false;
    m_player->Stop();
    ShowPlaying(false);
    // From here on a dragged cut marker takes the thumb along, just as it does in a paused player.
    m_stoppedByUser = true;
}

void TVideoEditForm::Progress(double position, double duration)
{
    // The busy flag matters in both directions: it skips this update while another method is
    // moving the thumb, and it keeps the update itself from seeking the player.
    if (btnPause->Visible() && !m_barBusy) {
        m_barBusy = true;
        // Seconds become hundredths, as in AttachStreams: at 3.257 seconds the thumb stands at
        // 325, because the position is cut and not rounded.
        vtbPlayProgress->SetMax(static_cast<int>(std::lround(duration * 100)));
        vtbPlayProgress->SetPosition(static_cast<int>(position * 100));
        m_barBusy = false;
        // The player stops where it is: a following Play goes on from there.
        if (m_sectionPlay && position * 100 >= m_cutEnd) {
            m_player->Stop();
            ShowPlaying(false);
        }
    }
    // The labels are updated even when the thumb is not, so they stay right after a seek in a
    // paused player.
    lblPlayedTime->SetCaption(shell::SecondsToTimeText(static_cast<unsigned>(std::lround(position))));
    lblMovieLength->SetCaption(shell::SecondsToTimeText(static_cast<unsigned>(std::lround(duration))));
}

void TVideoEditForm::MediaEnded()
{
    // Puts the thumb, the time label and the player back to 0 together, with the busy flag up so
    // that the thumb's move is not taken for a drag.
    m_barBusy = true;
    vtbPlayProgress->SetPosition(0);
    m_barBusy = false;
    lblPlayedTime->SetCaption(shell::SecondsToTimeText(0));
    m_player->Seek(0, PLAYER_SEEK_EXACT);
    ShowPlaying(false);
    btnStop->SetEnabled(false);
}

void TVideoEditForm::PositionBarChanging()
{
    // During playback the thumb belongs to Progress. A drag still seeks, because TrackButtonDown
    // pauses a playing player first. An empty bar has no position to convert and is left out.
    if (m_barBusy || m_player->IsPlaying() || BarMax() <= 0) return;
    m_barBusy = true;
    m_player->Seek(SecondsOfCut(vtbPlayProgress->Position(), Duration(), BarMax()), PLAYER_SEEK_EXACT);
    m_barBusy = false;
}

void TVideoEditForm::TrackButtonDown()
{
    // Taking the thumb while the player is stopped gives up a finished section, so the next Play
    // starts from 0 instead of going on from the cut end.
    if (m_player->IsStopped()) m_sectionPlay = false;
    if (m_player->IsPlaying()) {
        // Remembers that the drag itself made the pause; TrackButtonUp resumes only in that case
        // and leaves a player the person had paused alone.
        m_player->Pause();
        m_resumeAfterDrag = true;
    }
}

void TVideoEditForm::TrackButtonUp()
{
    if (m_resumeAfterDrag) m_player->Resume();
    if (m_player->IsPlaying()) ShowPlaying(true);
    m_resumeAfterDrag = false;
}

// ---- trim ----

String TVideoEditForm::CutText(double cut) const
{
    // Takes a position or a length in bar units. RefreshTrimEdits passes the difference of the two
    // cuts, which is right only while the conversion is proportional and has no offset.
    const double duration = m_player->GetDuration(), max = BarMax();
    return shell::SecondsToTimeText(static_cast<unsigned>(std::lround(SecondsOfCut(cut, duration, max))));
}

void TVideoEditForm::RefreshTrimEdits()
{
    meCutStart->SetText(CutText(m_cutStart));
    meCutEnd->SetText(CutText(m_cutEnd));
    meCutLength->SetText(CutText(m_cutEnd - m_cutStart));
}

void TVideoEditForm::CutRangeChanging(lx::TCutPointer pointer)
{
    // Runs while a marker is being dragged and only changes what is shown. The kept cuts
    // m_cutStart and m_cutEnd change in CutRangeChange, once the move is complete.
    const int marker = pointer == lx::cpCutStart ? vtbPlayProgress->CutStartPos() : vtbPlayProgress->CutEndPos();
    // The thumb follows the marker only when playback is not using it: in a paused player or after
    // the person pressed Stop.
    if (m_player->IsPaused() || m_stoppedByUser) vtbPlayProgress->SetPosition(marker);
    lblPlayedTime->SetCaption(CutText(vtbPlayProgress->Position()));
    const double start = vtbPlayProgress->CutStartPos(), end = vtbPlayProgress->CutEndPos();
    meCutStart->SetText(CutText(start));
    meCutEnd->SetText(CutText(end));
    meCutLength->SetText(CutText(end - start));
}

void TVideoEditForm::CutRangeChange(lx::TCutPointer pointer)
{
    const double start = vtbPlayProgress->CutStartPos(), end = vtbPlayProgress->CutEndPos();
    // The marker that was moved is the one corrected; the other is taken as the bar has it.
    // KeptCutStart and KeptCutEnd decide where the moved marker may stay.
    if (pointer == lx::cpCutStart) {
        m_cutStart = std::max(0.0, KeptCutStart(start, end));
        // Only a corrected cut is written back to the bar, and the thumb goes with it, so the bar
        // shows the place that was really kept.
        if (m_cutStart != start) {
            vtbPlayProgress->SetCutStartPos(static_cast<int>(std::lround(m_cutStart)));
            vtbPlayProgress->SetPosition(static_cast<int>(std::lround(m_cutStart)));
        }
        m_cutEnd = end;
    } else {
        m_cutEnd = KeptCutEnd(start, end, BarMax());
        if (m_cutEnd != end) {
            vtbPlayProgress->SetCutEndPos(static_cast<int>(std::lround(m_cutEnd)));
            vtbPlayProgress->SetPosition(static_cast<int>(std::lround(m_cutEnd)));
        }
        m_cutStart = start;
    }
    lblPlayedTime->SetCaption(CutText(vtbPlayProgress->Position()));
    RefreshTrimEdits();
    m_modified = true;
}

void TVideoEditForm::ShowMessageKey(const String& key)
{
    shell::ShowMsgBoxFor(this, lx::Translate(u"Info_Title"), lx::Translate(key), 2, 1, 9);
}

void TVideoEditForm::SetCutStartFromEdit()
{
    const int start = shell::HmsToSeconds(shell::BlanksToZeros(meCutStart->Text()));
    const int end = shell::HmsToSeconds(shell::BlanksToZeros(meCutEnd->Text()));
    // Compares whole seconds, so equal times are refused as well: 00:00:10 to 00:00:10 would keep
    // nothing. The edit then returns to the last accepted cut.
    if (start >= end) {
        ShowMessageKey(u"CutStartOverCutEnd");
        meCutStart->SetText(CutText(m_cutStart));
        return;
    }
    vtbPlayProgress->SetCutStartPos(static_cast<int>(std::lround(CutOfSeconds(start, Duration(), BarMax()))));
    // The typed time takes the same way as a dragged marker, so it gets the same correction,
    // refreshes the edits and marks the form as modified.
    CutRangeChange(lx::cpCutStart);
}

void TVideoEditForm::SetCutEndFromEdit()
{
    const int start = shell::HmsToSeconds(shell::BlanksToZeros(meCutStart->Text()));
    const int end = shell::HmsToSeconds(shell::BlanksToZeros(meCutEnd->Text()));
    const char16_t* refusal = nullptr;
    // The duration is rounded as in the length label: a film of 61.6 seconds is shown as 00:01:02,
    // and that very time can be typed as the end.
    if (end > std::lround(Duration()))
        refusal = u"CutEndOverAll";
    else if (end <= start)
        refusal = u"CutEndOverStart";
    // One of two refusals at most applies; an end past the film is reported before an end at or
    // before the start.
    if (refusal) {
        ShowMessageKey(refusal);
        meCutEnd->SetText(CutText(m_cutEnd));
        return;
    }
    vtbPlayProgress->SetCutEndPos(static_cast<int>(std::lround(CutOfSeconds(end, Duration(), BarMax()))));
    CutRangeChange(lx::cpCutEnd);
}

void TVideoEditForm::ResetTrim()
{
    // The whole bar is kept again. The clips themselves are not touched here; WriteTrim carries
    // the cuts over on OK.
    m_cutEnd = BarMax();
    m_cutStart = 0;
    vtbPlayProgress->SetCutEndPos(static_cast<int>(m_cutEnd));
    vtbPlayProgress->SetCutStartPos(0);
    RefreshTrimEdits();
    m_modified = true;
}

void TVideoEditForm::PlaySection()
{
    const double duration = Duration();
    // Without a duration the cut cannot be turned into a place to seek to.
    if (duration <= 0) return;
    // Playback is halted before the seek, so the section starts from the cut and not from wherever
    // the player had got to.
    if (m_player->IsPlaying()) m_player->Pause();
    m_player->Seek(SecondsOfCut(m_cutStart, duration, BarMax()), PLAYER_SEEK_EXACT);
    shell::DelayWithMessages(100);
    if (m_player->IsPaused())
        m_player->Resume();
    else
        m_player->Play();
    // The player is driven directly because the form's own Play would clear the section flag and
    // could seek to 0. The button states that Play sets are therefore set here.
    ShowPlaying(true);
    vtbPlayProgress->SetEnabled(true);
    btnStop->SetEnabled(true);
    // From now on Progress stops the player when the position reaches m_cutEnd.
    m_sectionPlay = true;
}

// The kept section in the clip's own time. The time scale is asked again; when
// that fails, the one the clip gave when the dialog opened serves, so the
// person's trim is never dropped for a read that failed once.
void TVideoEditForm::WriteTrim(TClipTimes& clip, INT freshTimeScale)
{
    const INT scale = freshTimeScale > 0 ? freshTimeScale : clip.TimeScale;
    if (!clip.Clip) return;
    // With no usable scale the cuts cannot be expressed in clip time, so the clip gets back the
    // range it came with in place of the full length AttachStreams gave it.
    if (scale <= 0) {
        Succeeded(u"IClip.SetEnd", [&] { return clip.Clip->SetEnd(clip.End, nullptr); });
        Succeeded(u"IClip.SetStart", [&] { return clip.Clip->SetStart(clip.Start, nullptr); });
        return;
    }
    const double duration = Duration(), max = BarMax();
    // Bar units become seconds and then clip units, rounded to the nearest: a cut at 2.5 seconds
    // with a scale of 1000 is written as 2500.
    const auto units = [&](double cut) {
        return static_cast<LONGLONG>(std::llround(SecondsOfCut(cut, duration, max) * scale));
    };
    Succeeded(u"IClip.SetEnd", [&] { return clip.Clip->SetEnd(units(m_cutEnd), nullptr); });
    Succeeded(u"IClip.SetStart", [&] { return clip.Clip->SetStart(units(m_cutStart), nullptr); });
}

void TVideoEditForm::Ok()
{
    // Tells DoClose to leave the edited values in the clip.
    m_accepted = true;
    for (TClipTimes* clip : {&m_video, &m_audio}) {
        if (!clip->Clip) continue;
        INT scale = 0;
        // A failed read counts as 0, which makes WriteTrim use the scale stored when the clip was
        // set.
        if (FAILED(Guarded(u"IClip.GetTimeScale", [&] { return clip->Clip->GetTimeScale(&scale); }))) scale = 0;
        WriteTrim(*clip, scale);
    }
    const double kept = SecondsOfCut(m_cutEnd - m_cutStart, Duration(), BarMax());
    // The callback gets the length that is kept, not the end time: cuts at 10 and 25 seconds give
    // the text for 15.
    if (OnTrimLengthText) OnTrimLengthText(shell::SecondsToTimeText(static_cast<unsigned>(std::lround(kept))));
    // Not called when nothing changed, so a listener has to start from "not modified".
    if (m_modified && OnModified) OnModified(true);
    SetModalResult(mrOk);
}

void TVideoEditForm::Cancel()
{
    // Only the result is set. The old values are put back in DoClose, so closing the window in
    // another way undoes the edits as well.
    SetModalResult(mrCancel);
}

void TVideoEditForm::DoClose(TCloseAction& action)
{
    // The player stops before the processors get their old values back, so it does not play while
    // they change.
    m_player->Stop();
    if (!m_accepted && !m_restored) RestoreSaved();
    lx::TSkinForm::DoClose(action);
}

void TVideoEditForm::RestoreSaved()
{
    // Set before the work begins, so a second close does not restore again.
    m_restored = true;
    if (m_vproc) {
        const TSaved& s = m_saved;
        m_vproc->SetZoomMode(s.Zoom);
        m_vproc->SetCropRect(s.Crop[0], s.Crop[1], s.Crop[2], s.Crop[3]);
        m_vproc->SetEffect(s.Effect);
        m_vproc->SetBrightness(s.Brightness);
        m_vproc->SetSaturation(s.Saturation);
        m_vproc->SetContrast(s.Contrast);
        m_vproc->SetInterlacing(s.Interlacing);
    }
    if (m_aproc) m_aproc->SetVolume(m_saved.Volume);
    if (m_vproc) {
        m_vproc->SetMirror(m_saved.Mirror);
        m_vproc->SetRotation(m_saved.Rotation[0], m_saved.Rotation[1], m_saved.Rotation[2]);
        // RestoreWatermark calls the video processor without testing it, so it has to stay inside
        // this check.
        RestoreWatermark();
    }
    // Takes back the full-length range from AttachStreams, for the audio clip as well as for the
    // video clip.
    for (TClipTimes* clip : {&m_video, &m_audio}) {
        if (!clip->Clip) continue;
        Succeeded(u"IClip.SetEnd", [&] { return clip->Clip->SetEnd(clip->End, nullptr); });
        Succeeded(u"IClip.SetStart", [&] { return clip->Clip->SetStart(clip->Start, nullptr); });
    }
}

// ---------------------------------------------------------------- crop, effects, orientation

void TVideoEditForm::Render()
{
    m_player->Redraw(-1);
}

void TVideoEditForm::RenderWhenNotPlaying()
{
    // A playing video draws new frames by itself, and those already show the change; a still one
    // has to be redrawn.
    if (!m_player->IsPlaying()) Render();
}

void TVideoEditForm::LoadCropAndEffects()
{
    if (!m_vproc) return;
    TMPVCroper* crop = m_player->Croper();
    TSaved& s = m_saved;
    // ApplyCombo returns at once while its flag is set, so filling the three combos does not write
    // to the processor.
    m_zoomBusy = m_effectBusy = m_interlacingBusy = true;
    if (crop) crop->Updating = true;
    m_vproc->GetZoomMode(&s.Zoom);
    cbZoom->SetItemIndex(ZoomIndexOfValue(s.Zoom));
    // The bars need their ranges before they are given positions, or a stored value could fall
    // outside the range they still have.
    RefreshCropRanges();
    m_vproc->GetCropRect(&s.Crop[0], &s.Crop[1], &s.Crop[2], &s.Crop[3]);
    cropBars[0]->SetPosition(s.Crop[0]);
    cropBars[1]->SetPosition(s.Crop[1]);
    if (crop) {
        crop->SetLeft(cropBars[0]->Position());
        crop->SetTop(cropBars[1]->Position());
        // Asked again now that the overlay has its corner, so the width and height below are set
        // against ranges that fit it.
        RefreshCropRanges();
    }
    // The processor keeps edges while the bars show sizes: left 40 and right 680 give a width of
    // 640. A right edge of 0 is taken as no stored crop, and the bars go to their maximum.
    if (s.Crop[2] != 0) {
        cropBars[2]->SetPosition(s.Crop[2] - s.Crop[0]);
        cropBars[3]->SetPosition(s.Crop[3] - s.Crop[1]);
    } else {
        cropBars[2]->SetPosition(cropBars[2]->Max());
        cropBars[3]->SetPosition(cropBars[3]->Max());
    }
    if (crop) {
        crop->SetWidth(cropBars[2]->Position());
        crop->SetHeight(cropBars[3]->Position());
        crop->Updating = false;
    }
    m_vproc->GetEffect(&s.Effect);
    cbEffect->SetItemIndex(EffectIndexOfValue(s.Effect));
    m_vproc->GetInterlacing(&s.Interlacing);
    cbInterlacing->SetItemIndex(InterlacingIndexOfValue(s.Interlacing));
    m_zoomBusy = m_effectBusy = m_interlacingBusy = false;
    m_vproc->GetBrightness(&s.Brightness);
    m_vproc->GetContrast(&s.Contrast);
    m_vproc->GetSaturation(&s.Saturation);
    // Loading is no change of the person's: the bars' handlers would write
    // the same values back.
    const bool wasModified = m_modified;
    effectBars[0]->SetPosition(s.Brightness);
    effectBars[1]->SetPosition(s.Contrast);
    effectBars[2]->SetPosition(s.Saturation);
    if (m_aproc) {
        m_aproc->GetVolume(&s.Volume);
        effectBars[3]->SetPosition(s.Volume);
    }
    m_modified = wasModified;
    m_vproc->GetMirror(&s.Mirror);
    m_vproc->GetRotation(&s.Rotation[0], &s.Rotation[1], &s.Rotation[2]);
    RefreshValueLabels();
}

void TVideoEditForm::RefreshCropRanges()
{
    TMPVCroper* crop = m_player->Croper();
    if (!crop) return;
    crop->Updating = true;
    cropBars[0]->SetMin(0);
    // Held at 0 or above, so the range cannot turn negative when the overlay leaves no room to
    // move.
    cropBars[0]->SetMax(std::max(crop->MaxLeft(), 0));
    cropBars[1]->SetMin(0);
    cropBars[1]->SetMax(std::max(crop->MaxTop(), 0));
    // The maximum is raised to at least the minimum and set first, so the minimum that follows
    // does not lie above it.
    cropBars[2]->SetMax(std::max(crop->MaxWidth(), crop->MinWidth()));
    cropBars[2]->SetMin(crop->MinWidth());
    cropBars[3]->SetMax(std::max(crop->MaxHeight(), crop->MinHeight()));
    cropBars[3]->SetMin(crop->MinHeight());
    crop->Updating = false;
}

void TVideoEditForm::SetCropBarsFromOverlay()
{
    TMPVCroper* crop = m_player->Croper();
    // Keeps the flag's earlier state and puts it back, so the method can be called both inside and
    // outside a larger update.
    const bool was = crop->Updating;
    crop->Updating = true;
    // Reads back what the overlay really took, so a value it limited shows up in the bars.
    cropBars[0]->SetPosition(crop->CropLeft());
    cropBars[1]->SetPosition(crop->CropTop());
    cropBars[2]->SetPosition(crop->CropWidth());
    cropBars[3]->SetPosition(crop->CropHeight());
    crop->Updating = was;
}

void TVideoEditForm::RefreshValueLabels()
{
    for (int i = 0; i < 4; ++i) {
        cropLabels[i]->SetCaption(Number(cropBars[i]->Position()));
        effectLabels[i]->SetCaption(Number(effectBars[i]->Position()));
    }
}

void TVideoEditForm::WriteCropRect()
{
    TMPVCroper* crop = m_player->Croper();
    if (!m_vproc || !crop) return;
    // The overlay's rectangle goes over as left, top, right and bottom edges, the same form
    // LoadCropAndEffects reads.
    const RECT r = crop->GetCropRect();
    Succeeded(u"IVideoClipProcessor.SetCropRect",
              [&] { return m_vproc->SetCropRect(r.left, r.top, r.right, r.bottom); });
}

void TVideoEditForm::CropBarChanging(int which)
{
    TMPVCroper* crop = m_player->Croper();
    // Done before the return below, so the numbers also follow a bar that is moved from code.
    RefreshValueLabels();
    if (!crop || crop->Updating) return;
    crop->Updating = true;
    // Keeps the overlay's own events quiet while one side is set; the other bars, the processor
    // and the picture are brought up to date once, further down.
    crop->EventsEnabled = false;
    const int value = cropBars[which]->Position();
    switch (which) {
    case 0: crop->SetLeft(value); break;
    case 1: crop->SetTop(value); break;
    case 2: crop->SetWidth(value); break;
    default: crop->SetHeight(value); break;
    }
    crop->EventsEnabled = true;
    // One side changes the room left for the others, so the ranges are renewed, then the bars read
    // from the overlay, and last the rectangle written.
    RefreshCropRanges();
    SetCropBarsFromOverlay();
    WriteCropRect();
    RenderWhenNotPlaying();
    m_modified = true;
    crop->Updating = false;
    RefreshValueLabels();
}

void TVideoEditForm::CropBarButtonUp()
{
    // On release the rectangle is written once more and the picture is drawn whether or not the
    // video plays, unlike the redraw during the drag.
    WriteCropRect();
    Render();
}

void TVideoEditForm::CropOverlayChanging()
{
    TMPVCroper* crop = m_player->Croper();
    // Skips changes that come from the bars or from loading; only a frame moved by the person goes
    // on from here.
    if (crop->Updating) return;
    RefreshCropRanges();
    SetCropBarsFromOverlay();
    WriteCropRect();
    RenderWhenNotPlaying();
    RefreshValueLabels();
    m_modified = true;
}

void TVideoEditForm::CropOverlayChange()
{
    if (m_player->Croper()->Updating) return;
    // The end of a drag on the frame: the final rectangle is written and drawn without regard to
    // playback, and then the bars are lined up with it.
    WriteCropRect();
    Render();
    RefreshCropRanges();
    SetCropBarsFromOverlay();
    RefreshValueLabels();
}

void TVideoEditForm::ResetCrop()
{
    TMPVCroper* crop = m_player->Croper();
    if (!crop) return;
    crop->Updating = true;
    m_zoomBusy = true;
    // Selects "Fit (keep aspect)" with the flag up, so that the zoom is applied just once, by the
    // direct call below.
    cbZoom->SetItemIndex(1);
    m_zoomBusy = false;
    ZoomChanged();
    // The corner goes to 0 before the largest width and height are asked for, so these are
    // measured for a frame that starts at the top left.
    crop->SetLeft(0);
    crop->SetTop(0);
    crop->SetWidth(crop->MaxWidth());
    crop->SetHeight(crop->MaxHeight());
    RefreshCropRanges();
    SetCropBarsFromOverlay();
    crop->Updating = false;
    WriteCropRect();
    Render();
    RefreshValueLabels();
    m_modified = true;
}

// A value the processor refuses is shown as refused: the combo goes back
// to the value the processor keeps.
void TVideoEditForm::ApplyCombo(lx::TLxComboBox* combo, bool& busy, int (*valueOf)(int), int (*indexOf)(int),
                                HRESULT (IVideoClipProcessor::*set)(INT), HRESULT (IVideoClipProcessor::*get)(INT*),
                                const char16_t* what)
{
    // The flag belongs to one combo and is passed by reference. Setting the item index below can
    // raise the change event again, and the flag ends that second call here.
    if (busy || !m_vproc) return;
    busy = true;
    const int value = valueOf(combo->ItemIndex());
    if (Succeeded(what, [&] { return (m_vproc.Get()->*set)(value); })) {
        // The value is turned back into an index, so the combo shows the item that belongs to what
        // was written.
        combo->SetItemIndex(indexOf(value));
        Render();
    } else {
        INT kept = 0;
        // When the kept value cannot be read either, the combo stays as the person left it.
        if (SUCCEEDED((m_vproc.Get()->*get)(&kept))) combo->SetItemIndex(indexOf(kept));
    }
    busy = false;
    RenderWhenNotPlaying();
    m_modified = true;
}

void TVideoEditForm::ZoomChanged()
{
    ApplyCombo(cbZoom, m_zoomBusy, &ZoomValueOfIndex, &ZoomIndexOfValue, &IVideoClipProcessor::SetZoomMode,
               &IVideoClipProcessor::GetZoomMode, u"IVideoClipProcessor.SetZoomMode");
}

void TVideoEditForm::EffectChanged()
{
    ApplyCombo(cbEffect, m_effectBusy, &EffectValueOfIndex, &EffectIndexOfValue, &IVideoClipProcessor::SetEffect,
               &IVideoClipProcessor::GetEffect, u"IVideoClipProcessor.SetEffect");
}

void TVideoEditForm::InterlacingChanged()
{
    ApplyCombo(cbInterlacing, m_interlacingBusy, &InterlacingValueOfIndex, &InterlacingIndexOfValue,
               &IVideoClipProcessor::SetInterlacing, &IVideoClipProcessor::GetInterlacing,
               u"IVideoClipProcessor.SetInterlacing");
}

void TVideoEditForm::EffectBarChanging(int which)
{
    if (!m_vproc) return;
    // Indexed with the number of the bar: 0 brightness, 1 contrast, 2 saturation. The volume bar
    // at 3 must not come here, since the table ends at 2.
    static constexpr HRESULT (IVideoClipProcessor::*setters[])(INT) = {
        &IVideoClipProcessor::SetBrightness, &IVideoClipProcessor::SetContrast, &IVideoClipProcessor::SetSaturation};
    const int value = effectBars[which]->Position();
    Succeeded(u"IVideoClipProcessor.SetEffectValue", [&] { return (m_vproc.Get()->*setters[which])(value); });
    RefreshValueLabels();
    RenderWhenNotPlaying();
    m_modified = true;
}

void TVideoEditForm::VolumeChanging()
{
    if (!m_aproc) return;
    const int value = effectBars[3]->Position();
    Succeeded(u"IAudioClipProcessor.SetVolume", [&] { return m_aproc->SetVolume(value); });
    // The clip's processor keeps the volume for the result; the player is set separately, so the
    // change can be heard in the preview.
    m_player->SetVolume(value);
    RefreshValueLabels();
    m_modified = true;
}

void TVideoEditForm::ResetEffects()
{
    cbEffect->SetItemIndex(0);
    // The handlers are called by hand so that the reset does not depend on a combo raising its
    // event when set from code.
    EffectChanged();
    cbInterlacing->SetItemIndex(0);
    InterlacingChanged();
    for (int i = 0; i < 3; ++i) effectBars[i]->SetPosition(0);
    // Full volume is the neutral value here, unlike the 0 of the other bars. Without an audio
    // processor the disabled bar keeps its 0.
    if (m_aproc) effectBars[3]->SetPosition(100);
    m_modified = true;
}

void TVideoEditForm::Orient(TOrientationButton button)
{
    if (!m_vproc) return;
    // These stand in when a read fails: no mirroring, no rotation.
    INT mirror = 0, angle = 0, a = 1, b = 1;
    m_vproc->GetMirror(&mirror);
    m_vproc->GetRotation(&angle, &a, &b);
    // NextOrientation works on mirror and angle together and may give no result, in which case
    // nothing is written. Otherwise only the part that differs from the current state goes to the
    // processor.
    if (const auto next = NextOrientation({mirror, angle}, button)) {
        if (next->Mirror != mirror)
            Succeeded(u"IVideoClipProcessor.SetMirror", [&] { return m_vproc->SetMirror(next->Mirror); });
        if (next->Angle != angle)
            Succeeded(u"IVideoClipProcessor.SetRotation", [&] { return m_vproc->SetRotation(next->Angle, 1, 1); });
    }
    Render();
}

// ---------------------------------------------------------------- watermark

int TVideoEditForm::WatermarkKind() const
{
    // The result also serves as the index into m_wmPos and m_wmSize, so pictures and texts each
    // keep a place and size of their own. Code that runs with neither button checked uses the
    // "none" value as an index too.
    if (rbImageWM->Checked()) return WATERMARK_IMAGE;
    if (rbTextWM->Checked()) return WATERMARK_TEXT;
    return WATERMARK_NONE;
}

void TVideoEditForm::UpdateHoverFlag()
{
    const int kind = WatermarkKind();
    // The frame may appear under the mouse only when the chosen kind has content, that is a
    // picture path or a text.
    m_player->ShowOutputCropOnHover = (kind == WATERMARK_IMAGE && !edtMarkImage->Text().empty()) ||
                                      (kind == WATERMARK_TEXT && !edtMarkText->Text().empty());
}

void TVideoEditForm::HideWatermarkOverlay()
{
    if (TMPVCroper* mark = m_player->OutputCroper()) mark->SetVisible(false);
}

void TVideoEditForm::LoadWatermark()
{
    TMPVCroper* mark = m_player->OutputCroper();
    if (!m_vproc || !mark) return;
    // Keeps the edits' handlers from rebuilding the mark or marking the form as modified while the
    // stored values are filled in.
    m_wmControlsBusy = true;
    const int minW = mark->MinWidth(), minH = mark->MinHeight();
    sedMarkImageWidth->SetMaxValue(m_videoW);
    sedMarkImageHeight->SetMaxValue(m_videoH);
    // The furthest place still leaves room for the smallest mark: in a video 720 wide with a
    // minimum of 16, the left edge may go up to 704. A video smaller than the mark gives 0.
    sedMarkTop->SetMaxValue(std::max(m_videoH - minH, 0));
    sedMarkLeft->SetMaxValue(std::max(m_videoW - minW, 0));
    tbMarkTop->SetMax(sedMarkTop->MaxValue());
    tbMarkLeft->SetMax(sedMarkLeft->MaxValue());
    TWatermarkSaved& s = m_saved.Watermark;
    m_vproc->GetWatermarkKind(&s.Kind);
    if (s.Kind != WATERMARK_NONE) {
        chbWatermark->SetChecked(true);
        (s.Kind == WATERMARK_IMAGE ? rbImageWM : rbTextWM)->SetChecked(true);
    }
    m_vproc->GetWatermarkRect(&s.Rect[0], &s.Rect[1], &s.Rect[2], &s.Rect[3]);
    s.Path = ReadText(u"IVideoClipProcessor.GetImageWatermark", [&](BSTR* p) { return m_vproc->GetImageWatermark(p); });
    edtMarkImage->SetText(s.Path);
    edtImgFile->SetText(s.Path);
    // Both texts belong to this method once the call returns and are freed after copying. They
    // start as null in case the call fails.
    BSTR face = nullptr, text = nullptr;
    Succeeded(u"IVideoClipProcessor.GetTextWatermark",
              [&] { return m_vproc->GetTextWatermark(&face, &s.Colour, &s.Size, &s.Style, &text); });
    s.Face = FromBstr(face);
    s.Text = FromBstr(text);
    SysFreeString(face);
    SysFreeString(text);
    s.Style &= 0x0F;
    edtMarkText->SetText(s.Text);
    // Without a stored text the font dialog keeps the defaults from CreateWatermarkPage.
    if (!s.Text.empty()) {
        TFont* font = MarkFontDialog->Font();
        font->SetName(s.Face);
        font->SetColor(static_cast<TColor>(s.Colour));
        font->SetSize(s.Size);
        font->SetStyle(static_cast<TFontStyles>(s.Style));
    }
    // The processor's opacity as it is: 0 is a watermark the person made invisible.
    m_vproc->GetWatermarkOpacity(&s.Opacity);
    // The controls show transparency, the processor keeps opacity: an opacity of 80 appears as 20.
    tbMarkTrans->SetPosition(100 - s.Opacity);
    sedMarkTrans->SetValue(100 - s.Opacity);
    m_wmControlsBusy = false;
    UpdateHoverFlag();
    if (s.Kind != WATERMARK_NONE) {
        // The rectangle the clip keeps stays: the layer is only made again
        // when the person changes the watermark.
        UpdateWatermarkEnabling();
        ReloadWatermarkOverlay(true);
    } else {
        // Takes the same way as clearing the check box, which disables the controls and clears the
        // mark.
        WatermarkCheckClicked();
    }
}

com::ComPtr<IKvTextArtLayer> TVideoEditForm::WatermarkLayer()
{
    // No layer means no mark: ApplyWatermark then clears the one in the clip.
    if (!chbWatermark->Checked()) return {};
    // A new layer is made only on request; otherwise the one from the last time is handed back.
    if (m_recreateLayer) {
        const int kind = WatermarkKind();
        com::ComPtr<IKvTextArtLayer> layer;
        // A path that is still being typed names no file yet, so it gives no layer and the mark is
        // cleared until the file exists.
        if (kind == WATERMARK_IMAGE && lx::WideFileExists(edtMarkImage->Text())) {
            layer = CreateTextArtImageLayer(edtMarkImage->Text());
        } else if (kind == WATERMARK_TEXT && !edtMarkText->Text().empty() &&
                   static_cast<int>(edtMarkText->Text().size()) <= kMaxMarkText) {
            TFont* font = MarkFontDialog->Font();
            layer = CreateTextArtTextLayer({edtMarkText->Text(), font->Name(),
                                            static_cast<INT>(ColorToRGB(font->Color())), font->Size(),
                                            TextArtStyleBits(font->Style())});
        }
        // Replaced even when the new layer is null, so an emptied text or a lost picture does not
        // leave the old layer in use.
        m_layer = layer;
        if (m_layer) {
            // The reset happens only after a layer could be made; with no picture or text the
            // place and transparency stay as they are.
            if (m_resetRequested) {
                SetWatermarkPosition(0, 0);
                SetTransparency(0);
            }
            // A new layer brings its own size, so a size the person had set before is replaced
            // whenever the picture or text changes.
            SetWatermarkSize(m_layer->GetWidth(), m_layer->GetHeight());
        }
    }
    return m_layer;
}

void TVideoEditForm::RebuildWatermark(bool recreate)
{
    // Building the mark sets edits and bars, and their handlers could lead back here; the flag
    // cuts such a nested call off.
    if (m_rebuilding) return;
    m_rebuilding = true;
    // Valid only for the ApplyWatermark call that follows; it tells WatermarkLayer to make the
    // layer anew.
    m_recreateLayer = recreate;
    ApplyWatermark();
    m_recreateLayer = false;
    if (!m_player->IsStopped()) m_player->Redraw(-1);
    m_rebuilding = false;
}

void TVideoEditForm::ApplyWatermark()
{
    TMPVCroper* mark = m_player->OutputCroper();
    // Fetched before anything else because making the layer also updates m_wmPos and m_wmSize,
    // which are read below.
    const com::ComPtr<IKvTextArtLayer> layer = WatermarkLayer();
    if (!m_vproc) return;
    // The mark needs a layer to exist, a known video size to work out fractions, and an overlay to
    // show. Lacking one of these, it is cleared from the clip.
    if (layer && m_videoW > 0 && m_videoH > 0 && mark) {
        const int kind = WatermarkKind();
        const POINT pos = m_wmPos[kind];
        const SIZE size = kind == WATERMARK_NONE ? SIZE{0, 0} : m_wmSize[kind];
        // Without the flag each of the four setters could reach WatermarkOverlayChanging, which
        // would store a half-updated frame.
        mark->Updating = true;
        mark->SetLeft(pos.x);
        mark->SetTop(pos.y);
        mark->SetWidth(size.cx);
        mark->SetHeight(size.cy);
        mark->Updating = false;
        if (kind == WATERMARK_IMAGE) {
            base::Bstr path(edtMarkImage->Text());
            Succeeded(u"IVideoClipProcessor.SetImageWatermark", [&] { return m_vproc->SetImageWatermark(path.Get()); });
        } else if (kind == WATERMARK_TEXT) {
            TFont* font = MarkFontDialog->Font();
            base::Bstr face(font->Name()), text(edtMarkText->Text());
            // The colour the layer was measured with, not the font's system colour.
            Succeeded(u"IVideoClipProcessor.SetTextWatermark", [&] {
                return m_vproc->SetTextWatermark(face.Get(), static_cast<INT>(ColorToRGB(font->Color())), font->Size(),
                                                 TextArtStyleBits(font->Style()), text.Get());
            });
        }
        // The content is set first, then its place and its opacity, the same order
        // RestoreWatermark uses.
        WriteWatermarkRect();
        m_vproc->SetWatermarkOpacity(100 - tbMarkTrans->Position());
        mark->SetVisible(true);
        Render();
    } else {
        m_vproc->ClearWatermark();
        Render();
        HideWatermarkOverlay();
    }
}

void TVideoEditForm::WriteWatermarkRect()
{
    const int kind = WatermarkKind();
    // Pixels become fractions of the video size, which is the form the processor keeps;
    // ReloadWatermarkOverlay turns them back.
    const TFractionRect r = WatermarkFractions(m_wmPos[kind].x, m_wmPos[kind].y, m_wmSize[kind].cx, m_wmSize[kind].cy,
                                               m_videoW, m_videoH);
    Succeeded(u"IVideoClipProcessor.SetWatermarkRect",
              [&] { return m_vproc->SetWatermarkRect(r.Left, r.Top, r.Right, r.Bottom); });
}

void TVideoEditForm::SetPositionControls(int x, int y)
{
    // The flag may already be set by a caller such as LoadWatermark, so its earlier state is
    // restored instead of simply clearing it.
    const bool was = m_wmControlsBusy;
    m_wmControlsBusy = true;
    sedMarkLeft->SetValue(x);
    sedMarkTop->SetValue(y);
    tbMarkLeft->SetPosition(x);
    tbMarkTop->SetPosition(y);
    m_wmControlsBusy = was;
}

void TVideoEditForm::SetWatermarkPosition(int x, int y)
{
    const int kind = WatermarkKind();
    // Stored first, since WriteWatermarkRect takes the position from here and not from the
    // controls.
    m_wmPos[kind] = {x, y};
    SetPositionControls(x, y);
    if (!m_vproc) return;
    WriteWatermarkRect();
    // False, because the position is already stored; reading it back from fractions could shift it
    // by rounding.
    ReloadWatermarkOverlay(false);
    Render();
}

void TVideoEditForm::SetWatermarkSize(int w, int h)
{
    const int kind = WatermarkKind();
    // Works like SetWatermarkPosition: the size is stored, shown in the edits, written as
    // fractions, and then the frame is set from the clip.
    m_wmSize[kind] = {w, h};
    const bool was = m_wmControlsBusy;
    m_wmControlsBusy = true;
    sedMarkImageWidth->SetValue(w);
    sedMarkImageHeight->SetValue(h);
    m_wmControlsBusy = was;
    if (!m_vproc) return;
    WriteWatermarkRect();
    ReloadWatermarkOverlay(false);
    Render();
}

void TVideoEditForm::SetTransparency(int t)
{
    const bool was = m_wmControlsBusy;
    m_wmControlsBusy = true;
    // Both controls are set under the flag, so whichever one started the change, the other follows
    // without starting a change of its own.
    sedMarkTrans->SetValue(t);
    tbMarkTrans->SetPosition(t);
    m_wmControlsBusy = was;
    if (!m_vproc) return;
    m_vproc->SetWatermarkOpacity(100 - t);
    Render();
}

void TVideoEditForm::ReloadWatermarkOverlay(bool store)
{
    TMPVCroper* mark = m_player->OutputCroper();
    if (!m_vproc || !mark) return;
    FLOAT l = 0, t = 0, r = 0, b = 0;
    m_vproc->GetWatermarkRect(&l, &t, &r, &b);
    mark->MinViewSize = 16;
    // Fractions become pixels: in a video 720 wide, 0.1 and 0.3 give x 72 and w 216 - 72 = 144.
    // The size is the difference of two rounded edges, so it can be a pixel off the size once
    // written.
    const int x = static_cast<int>(std::lround(m_videoW * l)), y = static_cast<int>(std::lround(m_videoH * t));
    const int w = static_cast<int>(std::lround(m_videoW * r)) - x, h = static_cast<int>(std::lround(m_videoH * b)) - y;
    // With store set, the clip's rectangle replaces the remembered place and size of the current
    // kind. This is how LoadWatermark takes over a mark the clip already has.
    if (store) {
        const int kind = WatermarkKind();
        m_wmPos[kind] = {x, y};
        m_wmSize[kind] = {w, h};
        SetPositionControls(x, y);
        const bool was = m_wmControlsBusy;
        m_wmControlsBusy = true;
        sedMarkImageWidth->SetValue(w);
        sedMarkImageHeight->SetValue(h);
        m_wmControlsBusy = was;
    }
    // An empty or negative rectangle, as when all fractions are 0, leaves the frame as it was and
    // does not show it.
    if (x >= 0 && y >= 0 && w > 0 && h > 0) {
        mark->Updating = true;
        mark->SetLeft(x);
        mark->SetTop(y);
        mark->SetWidth(w);
        mark->SetHeight(h);
        mark->Updating = false;
        mark->SetVisible(true);
    }
}

void TVideoEditForm::WatermarkOverlayChanging()
{
    TMPVCroper* mark = m_player->OutputCroper();
    // Frame changes made from code have Updating set and end here, so only a drag by the person is
    // stored.
    if (mark->Updating || !m_vproc) return;
    const int kind = WatermarkKind();
    // The frame is the source now: place and size are copied from it to the stored values, then to
    // the controls, then to the clip.
    m_wmPos[kind] = {mark->CropLeft(), mark->CropTop()};
    m_wmSize[kind] = {mark->CropWidth(), mark->CropHeight()};
    SetPositionControls(mark->CropLeft(), mark->CropTop());
    const bool was = m_wmControlsBusy;
    m_wmControlsBusy = true;
    sedMarkImageWidth->SetValue(mark->CropWidth());
    sedMarkImageHeight->SetValue(mark->CropHeight());
    m_wmControlsBusy = was;
    WriteWatermarkRect();
    Render();
    m_modified = true;
}

void TVideoEditForm::UpdateWatermarkEnabling()
{
    const bool on = chbWatermark->Checked();
    // The general switch comes first, because it also turns on both content edits; the lines after
    // it turn off the one that does not fit the kind. The check box is left out so the mark can be
    // switched on again.
    lx::SetChildControlsEnabled(tsWaterMark, on, {chbWatermark, edtImgFile});
    edtMarkImage->SetEnabled(on && WatermarkKind() == WATERMARK_IMAGE);
    // With no kind chosen, the text edit is the one enabled.
    edtMarkText->SetEnabled(on && WatermarkKind() != WATERMARK_IMAGE);
}

void TVideoEditForm::WatermarkCheckClicked()
{
    const bool on = chbWatermark->Checked();
    // A mark that is switched on needs a kind; text is the default when neither button is checked.
    if (on && WatermarkKind() == WATERMARK_NONE) rbTextWM->SetChecked(true);
    if (!on) {
        // Both buttons are cleared, so WatermarkKind reports none and the frame no longer appears
        // under the mouse.
        rbImageWM->SetChecked(false);
        rbTextWM->SetChecked(false);
    }
    UpdateWatermarkEnabling();
    // Goes back to the text minimum of 30, which ChooseWatermarkPicture may have lowered to 14.
    sedMarkImageWidth->SetMinValue(kMinTextMarkSize);
    sedMarkImageHeight->SetMinValue(kMinTextMarkSize);
    edtMarkText->SetMaxLength(kMaxMarkText);
    UpdateHoverFlag();
    RebuildWatermark(true);
}

void TVideoEditForm::WatermarkKindClicked()
{
    // The layer is made for the new kind. Place and size are kept per kind, so a change from text
    // to picture finds the picture's own position again.
    RebuildWatermark(true);
    UpdateWatermarkEnabling();
    UpdateHoverFlag();
    m_modified = true;
}

void TVideoEditForm::ChooseWatermarkPicture()
{
    if (!OpenMarkDialog->Execute()) return;
    // Lowered before the path is set: the new path builds the layer and puts its size into these
    // edits, and a picture 20 pixels wide would lie below the text minimum of 30.
    sedMarkImageWidth->SetMinValue(kMinPictureMarkSize);
    sedMarkImageHeight->SetMinValue(kMinPictureMarkSize);
    edtMarkImage->SetText(OpenMarkDialog->FileName);
    m_modified = true;
}

void TVideoEditForm::WatermarkPictureChanged()
{
    if (m_wmControlsBusy) return;
    RebuildWatermark(true);
    // The hidden edit is brought up to date here, so both edits hold the same path after each
    // change.
    edtImgFile->SetText(edtMarkImage->Text());
    UpdateHoverFlag();
}

void TVideoEditForm::ChooseWatermarkFont()
{
    if (MarkFontDialog->Execute()) {
        TFont* font = MarkFontDialog->Font();
        const String text = edtMarkText->Text();
        // Without a text there is nothing to measure or write yet; the chosen font stays in the
        // dialog and is used when a text is typed.
        if (!text.empty() && m_vproc) {
            // ColorToRGB turns a system colour into plain red, green and blue, which is what the
            // layer and the processor are given.
            const INT colour = static_cast<INT>(ColorToRGB(font->Color()));
            if (auto layer = CreateTextArtTextLayer(
                    {text, font->Name(), colour, font->Size(), TextArtStyleBits(font->Style())})) {
                m_layer = layer;
                // A different font changes the size of the text, so the mark takes the new layer's
                // size. When no layer could be made, the old size stays.
                SetWatermarkSize(layer->GetWidth(), layer->GetHeight());
            }
            base::Bstr face(font->Name()), btext(text);
            m_vproc->SetTextWatermark(face.Get(), colour, font->Size(), TextArtStyleBits(font->Style()), btext.Get());
            WriteWatermarkRect();
            ReloadWatermarkOverlay(false);
            Render();
        }
    }
    m_modified = true;
}

void TVideoEditForm::WatermarkTextChanged()
{
    if (m_wmControlsBusy) return;
    // Each change of the text makes a new layer, because the size of the mark depends on it. An
    // empty text gives no layer and so clears the mark.
    RebuildWatermark(true);
    UpdateHoverFlag();
    m_modified = true;
}

// A size is taken from the edits' own minimum on (30 for text, 14 for a
// picture); a text that is no number counts as that minimum.
void TVideoEditForm::WatermarkSizeEdited(lx::TLxSpinEdit* edit)
{
    if (m_wmControlsBusy) return;
    m_modified = true;
    const String text = edit->Text();
    if (!chbWatermark->Checked() || text.empty()) return;
    // Lets a number grow while it is typed: with a minimum of 30, the 3 on the way to 300 is left
    // alone and the mark keeps its size.
    if (IntOf(text, edit->MinValue()) < edit->MinValue()) return;
    // Both sides are passed even when only one was edited, since the size is stored as a pair.
    SetWatermarkSize(IntOf(sedMarkImageWidth->Text(), sedMarkImageWidth->MinValue()),
                     IntOf(sedMarkImageHeight->Text(), sedMarkImageHeight->MinValue()));
}

void TVideoEditForm::WatermarkPositionEdited(lx::TLxSpinEdit* edit, lx::TLxVideoTrackBar* bar)
{
    if (m_wmControlsBusy) return;
    const String text = edit->Text();
    int value = text.empty() ? 0 : IntOf(text, 0);
    // A value past the bar's end is cut to it: with a maximum of 704, a typed 900 becomes 704. The
    // flag keeps the corrected text from coming back here as a new edit.
    if (value > bar->Max()) {
        value = bar->Max();
        m_wmControlsBusy = true;
        edit->SetText(Number(value));
        m_wmControlsBusy = false;
    }
    // The edit only moves its bar; the clip is written from the bar's handler,
    // WatermarkPositionBarChanging, and not here.
    bar->SetPosition(value);
    m_modified = true;
}

void TVideoEditForm::TransparencyEdited()
{
    if (m_wmControlsBusy) return;
    const String text = sedMarkTrans->Text();
    // An empty or unreadable text counts as 0, and the rest is held between 0 and 100, so 250
    // becomes 100.
    const int value = std::clamp(text.empty() ? 0 : IntOf(text, 0), 0, 100);
    tbMarkTrans->SetPosition(value);
    m_modified = true;
}

void TVideoEditForm::WatermarkPositionBarChanging()
{
    if (m_wmControlsBusy) return;
    // Both bars are read whichever one moved, because the position is stored and written as a
    // pair.
    SetWatermarkPosition(tbMarkLeft->Position(), tbMarkTop->Position());
    if (TMPVCroper* mark = m_player->OutputCroper()) {
        const bool was = m_wmControlsBusy;
        m_wmControlsBusy = true;
        // The size edits are filled from the frame, so they show the size it really has after the
        // move.
        sedMarkImageWidth->SetValue(mark->CropWidth());
        sedMarkImageHeight->SetValue(mark->CropHeight());
        m_wmControlsBusy = was;
    }
}

void TVideoEditForm::ResetWatermark()
{
    // Read by WatermarkLayer while it makes the new layer: position and transparency then go to 0
    // and the size to the layer's own. It is cleared right after, so later rebuilds keep the
    // person's place.
    m_resetRequested = true;
    RebuildWatermark(true);
    m_resetRequested = false;
    m_modified = true;
}

void TVideoEditForm::RestoreWatermark()
{
    const TWatermarkSaved& s = m_saved.Watermark;
    // A clip that came without a mark loses the one added in the dialog; there is no rectangle or
    // opacity to put back.
    if (s.Kind == WATERMARK_NONE) {
        m_vproc->ClearWatermark();
        return;
    }
    if (s.Kind == WATERMARK_IMAGE) {
        base::Bstr path(s.Path);
        m_vproc->SetImageWatermark(path.Get());
    } else {
        base::Bstr face(s.Face), text(s.Text);
        m_vproc->SetTextWatermark(face.Get(), s.Colour, s.Size, s.Style, text.Get());
    }
    // The rectangle goes back as the fractions that were read, without a turn through pixels, so
    // it is exactly the one the clip had.
    m_vproc->SetWatermarkRect(s.Rect[0], s.Rect[1], s.Rect[2], s.Rect[3]);
    m_vproc->SetWatermarkOpacity(s.Opacity);
}

// ---------------------------------------------------------------- the opener

namespace {

// The member pointer chooses the video or the audio track. A missing track, a failed call or a
// track without clips gives null, and further clips on the track are not looked at.
com::ComPtr<IClip> FirstClip(ISlideShow* show, HRESULT (ISlideShow::*track)(ITrack**))
{
    com::ComPtr<ITrack> t;
    com::ComPtr<IClip> clip;
    INT count = 0;
    if (SUCCEEDED((show->*track)(t.Out())) && t && SUCCEEDED(t->GetClipCount(&count)) && count > 0)
        t->GetClip(0, clip.Out());
    return clip;
}

} // namespace

TVideoEditForm* CreateVideoEditForm(IMediaSrc* source, TComponent* owner)
{
    com::ComPtr<ISlideShow> show;
    com::ComPtr<IFileSrc> file;
    // The source has to offer both interfaces: the file for its path, the slideshow for its
    // tracks. Anything else is refused before a form is made.
    if (!source || FAILED(source->QueryInterface(IID_IFileSrc, reinterpret_cast<void**>(file.Out()))) ||
        FAILED(source->QueryInterface(IID_ISlideShow, reinterpret_cast<void**>(show.Out()))))
        return nullptr;
    com::ComPtr<IClip> video = FirstClip(show.Get(), &ISlideShow::GetVideoTrack);
    if (!video) return nullptr;
    // May be null; unlike the video clip, a missing audio clip does not keep the dialog from
    // opening.
    com::ComPtr<IClip> audio = FirstClip(show.Get(), &ISlideShow::GetAudioTrack);
    const String path = ReadText(u"IFileSrc.GetFilePath", [&](BSTR* p) { return file->GetFilePath(p); });
    auto* form = new TVideoEditForm(owner);
    form->AfterConstruction();
    // The clips, the name and the source are handed over before the form is returned, because
    // DoShow reads them when the caller shows it.
    form->SetVideoClip(video.Get());
    form->SetAudioClip(audio.Get());
    form->SetFileName(lx::WideExtractFileName(path));
    form->SetMediaSrc(source);
    return form;
}

bool EditVideoSource(IMediaSrc* source, TCustomForm* owner, String* trimLengthText, bool* modified)
{
    // The pointer deletes the form when this function ends, also when the dialog is cancelled.
    // Without an owner the main form takes that part.
    std::unique_ptr<TVideoEditForm> form(CreateVideoEditForm(source, owner ? owner : Application()->MainForm()));
    if (!form) return false;
    String length;
    bool changed = false;
    // Both callbacks write into local variables, which works because ShowModal returns before
    // these go out of use.
    form->OnTrimLengthText = [&](const String& text) { length = text; };
    form->OnModified = [&](bool value) { changed = value; };
    const bool ok = form->ShowModal() == mrOk;
    // After a cancel the outputs are still written, with an empty text and false. When no form
    // could be made they are not touched.
    if (trimLengthText) *trimLengthText = length;
    if (modified) *modified = changed;
    return ok;
}

} // namespace project
