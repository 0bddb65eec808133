#include "MenuDesigner/MenuPreviewForm.h"

#include <cmath>

#include "Corvanta.h"
#include "LxControls/KvLogFile.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTrackBar.h"
#include "Project/MediaPlayer.h"
#include "Shell/CommonFun.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace menudesign {

namespace {

TFrmMenuPreview* thePreview = nullptr;
int lastVolume = -1;

constexpr int kFormWidth = 865, kFormHeight = 597;
constexpr int kIcon = 28;
// The frame engine's menu frame is 1024 pixels wide whatever the aspect.
constexpr int kFrameWidth = 1024;
constexpr const char16_t* kZeroTime = u"00:00:00";
// The slash sits in a gap of its own between the two times, none covering another.
constexpr int kTimeWidth = 52, kSlashWidth = 10;
constexpr TColor kTimeColor = 0x00404040;

constexpr TAnchors kAllSides = (1u << akLeft) | (1u << akTop) | (1u << akRight) | (1u << akBottom);
constexpr TAnchors kRightTop = (1u << akRight) | (1u << akTop);

String TimeText(double seconds)
{
    return shell::SecondsToTimeText(seconds > 0 ? static_cast<unsigned>(std::trunc(seconds)) : 0u);
}

} // namespace

String VolumeHint(const String& languageText, int level)
{
    String text = languageText;
    const String number = base::Utf8ToUtf16(std::to_string(level));
    if (const size_t at = text.find(u"%s"); at != String::npos)
        text.replace(at, 2, number);
    else
        text += number;
    return text + u"%";
}

TFrmMenuPreview* FrmMenuPreview()
{
    return thePreview;
}

int TFrmMenuPreview::LastVolume()
{
    return lastVolume;
}

void TFrmMenuPreview::ResetLastVolume()
{
    lastVolume = -1;
}

TClass& TFrmMenuPreview::Class()
{
    static TClass cls = [] {
        TClass c(u"TFrmMenuPreview", &shell::TStepPageForm::Class());
        OnMessage(c, PLAYER_EVENT_POSITION, &TFrmMenuPreview::WMPlayerEvent);
        return c;
    }();
    return cls;
}

TFrmMenuPreview::TFrmMenuPreview(TComponent* owner, bool noMenu, int aspect, int playMode,
                                 IWellspring* sources, IMenuMgr* menus)
    : shell::TStepPageForm(owner, 0), aspect_(aspect)
{
    SetName(u"FrmMenuPreview");
    // Inside the main window the page is a child window from the start.
    if (auto* window = dynamic_cast<TWinControl*>(owner)) SetParent(window);
    SetColor(cl3DDkShadow);
    SetClientWidth(kFormWidth);
    SetClientHeight(kFormHeight);
    KeyPreview = true;
    CreateControls();
    lx::TranslateForm(this);
    shell::MakeLabelsTransparent(this);
    shell::ScaleControlFonts(this);

    for (TControl* key :
         std::initializer_list<TControl*>{sbtnPre_, sbtnNext_, btnUp_, btnDown_, btnLeft_, btnRight_, btnOK_})
        key->SetEnabled(false);
    sbtnMainMenu_->SetEnabled(!noMenu);
    sbtnTopMain_->SetEnabled(!noMenu);

    clock_ = std::make_unique<TTimerPreviewClock>();
    engine_ = std::make_unique<TMenuPreviewEngine>(pnlPlayer_, aspect);
    if (menus) {
        MenuPreviewPlayer* player = engine_->Available() ? engine_.get() : nullptr;
        mgr_ = std::make_unique<TMPagePreviewMgr>(com::ComPtr<IMenuMgr>(menus), com::ComPtr<IWellspring>(sources),
                                                  player, *clock_, aspect, playMode, pnlPlayer_->Width(),
                                                  pnlPlayer_->Height());
        mgr_->SetPlayStateHandler([this](int state) { ShowPlayState(state); });
        mgr_->OnChapterButtons = [this](bool previous, bool next) { SetChapterButtons(previous, next); };
        mgr_->Control().OnProgress = [this](double position, double duration, bool menu) {
            ShowProgress(position, duration, menu);
        };
        HookPlayer();
    } else {
        lx::WriteLogLine(u"<MenuPreview>: FMPagePreviewMgr Initialization Fail!");
    }
    sbtnNoMute_->SetVisible(true);
    sbtnMute_->SetVisible(false);
    vtbVol_->SetPosition(lastVolume >= 0 ? lastVolume : kDefaultPreviewVolume);
    // Setting a position equal to the current one raises no change.
    VolumeChanging();
    OnShow = [this](TObject*) { previewTimer_->SetEnabled(true); };
    thePreview = this;
}

TFrmMenuPreview::~TFrmMenuPreview()
{
    lx::WriteLogLine(u"<MenuPreview>: UnInitialization successful!");
    if (thePreview == this) thePreview = nullptr;
    if (project::TMediaPlayer* player = engine_->Player()) {
        player->OnProgress = nullptr;
        player->OnPlayStopped = nullptr;
        player->OnViewMouseDown = player->OnViewMouseMove = player->OnViewMouseUp = nullptr;
    }
    mgr_.reset();
    engine_.reset();
    clock_.reset();
}

// ---- Controls ----

void TFrmMenuPreview::CreateControls()
{
    pnlOut_ = new lx::TLxPanel(this);
    pnlOut_->SetName(u"pnlOut");
    pnlOut_->SetSkinName(u"Panel2");
    pnlOut_->SetBounds(9, 13, 841, 491);
    pnlOut_->SetParent(this);
    pnlOut_->SetAnchors(kAllSides);
    pnlOut_->OnResize = [this](TObject*) { PlayerOutResize(); };

    pnlPlayer_ = new lx::TLxPanel(this);
    pnlPlayer_->SetName(u"pnlPlayer");
    pnlPlayer_->SetSkinName(u"Panel2");
    pnlPlayer_->SetBounds(32, 19, 776, 446);
    pnlPlayer_->SetParent(pnlOut_);

    pnlBottom_ = new lx::TLxPanel(this);
    pnlBottom_->SetName(u"pnlbottom");
    pnlBottom_->SetSkinName(u"Panel4");
    pnlBottom_->SetBounds(-8, 506, 865 + 8, 97);
    pnlBottom_->SetParent(this);
    pnlBottom_->SetAnchors((1u << akLeft) | (1u << akRight) | (1u << akBottom));

    // The remote control on the left: the arrows around OK.
    btnUp_ = AddRemoteKey(u"btnUP", u"BtnUpArrow", 60, 6, &TMPagePreviewMgr::UpKey);
    btnLeft_ = AddRemoteKey(u"btnLeft", u"BtnLeftArrow", 30, 34, &TMPagePreviewMgr::LeftKey);
    btnOK_ = AddRemoteKey(u"btnOK", u"BtnEnterArrow", 60, 34, &TMPagePreviewMgr::EnterKey);
    btnRight_ = AddRemoteKey(u"btnRight", u"BtnRightArrow", 90, 34, &TMPagePreviewMgr::RightKey);
    btnDown_ = AddRemoteKey(u"btnDown", u"BtnDownArrow", 60, 62, &TMPagePreviewMgr::DownKey);
    // The menu buttons beside it.
    sbtnMainMenu_ = AddSkinButton(pnlBottom_, u"sbtnMainMenu", u"BtnHome", 150, 34, &TFrmMenuPreview::HomeClick);
    sbtnTopMain_ = AddSkinButton(pnlBottom_, u"sbtnTopMain", u"BtnBackupArrow", 186, 34, &TFrmMenuPreview::BackClick);
    sbtnMainMenu_->SetHint(lx::TranslateDef(u"MenuPreview_Home", u"Main menu"));
    sbtnTopMain_->SetHint(lx::TranslateDef(u"MenuPreview_Back", u"Back"));

    // The transport bar.
    vtbProgress_ = new lx::TLxVideoTrackBar(this);
    vtbProgress_->SetName(u"vtbProgress");
    vtbProgress_->SetBounds(272, 16, 587, 19);
    vtbProgress_->SetMax(kPreviewProgressMax);
    vtbProgress_->SetParent(pnlBottom_);
    vtbProgress_->SetAnchors((1u << akLeft) | (1u << akTop) | (1u << akRight));
    vtbProgress_->OnChanging = [this](TObject*) { SeekFromBar(); };
    vtbProgress_->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
        if (project::TMediaPlayer* player = engine_->Player()) player->Pause();
    };
    vtbProgress_->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        if (project::TMediaPlayer* player = engine_->Player()) player->Resume();
    };
    sbtnPlay_ = AddSkinButton(pnlBottom_, u"sbtnPlay", u"BtnPlay", 284, 40, &TFrmMenuPreview::PlayClick);
    sbtnPause_ = AddSkinButton(pnlBottom_, u"sbtnPause", u"BtnPause", 284, 40, &TFrmMenuPreview::PauseClick);
    sbtnPause_->SetVisible(false);
    sbtnStop_ = AddSkinButton(pnlBottom_, u"sbtnStop", u"BtnStop", 318, 40, &TFrmMenuPreview::StopClick);
    sbtnPre_ = AddSkinButton(pnlBottom_, u"sbtnPre", u"BtnPre", 352, 40, &TFrmMenuPreview::PreviousClick);
    sbtnNext_ = AddSkinButton(pnlBottom_, u"sbtnNext", u"BtnNext", 386, 40, &TFrmMenuPreview::NextClick);
    lblPlayedLength_ = AddTimeLabel(u"lblPlayedLength", kZeroTime, 430, kTimeWidth);
    lblSlash_ = AddTimeLabel(u"lblSlash", u"/", 430 + kTimeWidth + 2, kSlashWidth);
    lblMovieLength_ = AddTimeLabel(u"lblMoiveLength", kZeroTime, 430 + kTimeWidth + 2 + kSlashWidth, kTimeWidth);

    sbtnNoMute_ = AddSkinButton(pnlBottom_, u"sbtnNoMute", u"BtnMute", 729, 40, &TFrmMenuPreview::MuteClick);
    sbtnMute_ = AddSkinButton(pnlBottom_, u"sbtnMute", u"BtnUnMute", 729, 40, &TFrmMenuPreview::UnmuteClick);
    sbtnNoMute_->SetAnchors(kRightTop);
    sbtnMute_->SetAnchors(kRightTop);
    vtbVol_ = new lx::TLxVolumeTrackBar(this);
    vtbVol_->SetName(u"vtbVol");
    vtbVol_->SetSkinName(u"VolTrackBar");
    vtbVol_->SetBounds(759, 47, 97, 14);
    vtbVol_->SetMax(100);
    vtbVol_->SetParent(pnlBottom_);
    vtbVol_->SetAnchors(kRightTop);
    vtbVol_->SetShowHint(true);
    vtbVol_->OnChanging = [this](TObject*) { VolumeChanging(); };
    vtbVol_->OnMouseEnter = [this](TObject*) { UpdateVolumeHint(); };

    previewTimer_ = new TTimer(this);
    previewTimer_->SetEnabled(false);
    previewTimer_->SetInterval(100);
    previewTimer_->OnTimer = [this](TObject*) { StartPlayback(); };
}

lx::TLxSkinButton* TFrmMenuPreview::AddSkinButton(TWinControl* parent, const String& name, const String& skin,
                                                  int left, int top, void (TFrmMenuPreview::*action)())
{
    auto* button = new lx::TLxSkinButton(this);
    button->SetName(name);
    button->SetSkinName(skin);
    button->SetBounds(left, top, kIcon, kIcon);
    button->SetShowHint(true);
    button->SetParent(parent);
    button->OnClick = [this, action](TObject*) { (this->*action)(); };
    return button;
}

lx::TLxButton* TFrmMenuPreview::AddRemoteKey(const String& name, const String& skin, int left, int top,
                                             void (TMPagePreviewMgr::*action)())
{
    auto* key = new lx::TLxButton(this);
    key->SetName(name);
    key->SetSkinName(skin);
    key->SetBounds(left, top, kIcon, kIcon);
    key->SetParent(pnlBottom_);
    key->OnClick = [this, action](TObject*) {
        if (mgr_) (mgr_.get()->*action)();
    };
    return key;
}

lx::TLxLabel* TFrmMenuPreview::AddTimeLabel(const String& name, const String& text, int left, int width)
{
    auto* label = new lx::TLxLabel(this);
    label->SetName(name);
    label->SetCaption(text);
    label->SetBounds(left, 48, width, 14);
    // Dark on the light transport bar of the default skin.
    label->Font()->SetColor(kTimeColor);
    label->SetParent(pnlBottom_);
    return label;
}

void TFrmMenuPreview::HookPlayer()
{
    project::TMediaPlayer* player = engine_->Player();
    if (!player) return;
    TMPagePreviewMgr* mgr = mgr_.get();
    player->OnProgress = [mgr](TObject*, double position, double duration) {
        mgr->Control().OnPlayerProgress(position, duration);
    };
    player->OnPlayStopped = [mgr](TObject*) { mgr->HandlePlayerOver(); };
    player->OnViewMouseDown = [mgr](TObject*, const POINT* point) { mgr->HandleMouse(*point, true); };
    player->OnViewMouseMove = [mgr](TObject*, const POINT* point) { mgr->HandleMouse(*point, false); };
    player->OnViewMouseUp = [mgr](TObject*, const POINT* point) { mgr->HandleMouse(*point, false); };
}

void TFrmMenuPreview::StartPlayback()
{
    previewTimer_->SetEnabled(false);
    pnlPlayer_->SetVisible(true);
    PlayerOutResize();
    if (!mgr_) return;
    mgr_->StartPreview();
    mgr_->SetNavigationHandler([this](bool up, bool down, bool ok, bool left, bool right) {
        SetRemoteKeys(up, down, ok, left, right);
    });
}

// ---- The disc logic's events ----

void TFrmMenuPreview::SetChapterButtons(bool previous, bool next)
{
    sbtnPre_->SetEnabled(previous);
    sbtnNext_->SetEnabled(next);
}

void TFrmMenuPreview::SetRemoteKeys(bool up, bool down, bool ok, bool left, bool right)
{
    btnUp_->SetEnabled(up);
    btnDown_->SetEnabled(down);
    btnOK_->SetEnabled(ok);
    btnLeft_->SetEnabled(left);
    btnRight_->SetEnabled(right);
}

void TFrmMenuPreview::ShowPlayState(int state)
{
    if (state != MenuPreviewPlayer::Playing && state != MenuPreviewPlayer::Paused) return;
    const bool playing = state == MenuPreviewPlayer::Playing;
    sbtnPause_->SetVisible(playing);
    sbtnPlay_->SetVisible(!playing);
}

void TFrmMenuPreview::ShowProgress(double position, double duration, bool menu)
{
    if (menu) {
        if (vtbProgress_->Enabled()) {
            vtbProgress_->SetPosition(0);
            vtbProgress_->SetEnabled(false);
            lblPlayedLength_->SetCaption(kZeroTime);
            lblMovieLength_->SetCaption(kZeroTime);
        }
        return;
    }
    if (!vtbProgress_->Enabled()) vtbProgress_->SetEnabled(true);
    if (mgr_ && mgr_->Control().IsInLastChapter(position) && sbtnNext_->Enabled()) sbtnNext_->SetEnabled(false);
    if (engine_->PlayState() != MenuPreviewPlayer::Playing) return;
    lblPlayedLength_->SetCaption(TimeText(position));
    lblMovieLength_->SetCaption(TimeText(duration));
    if (duration > 0)
        vtbProgress_->SetPosition(static_cast<int>(std::trunc(position / duration * kPreviewProgressMax)));
}

void TFrmMenuPreview::WMPlayerEvent(TMessage& message)
{
    if (message.WParam == PLAYER_POSITION_END && mgr_) mgr_->HandlePlayerOver();
}

// ---- Layout, progress and volume ----

void TFrmMenuPreview::PlayerOutResize()
{
    project::TMediaPlayer* player = engine_ ? engine_->Player() : nullptr;
    if (!player || !mgr_) return;
    const int width = pnlOut_->Width(), height = pnlOut_->Height();
    const int frameHeight = MenuFrameHeight(aspect_);
    const double ratio = static_cast<double>(kFrameWidth) / frameHeight;
    int w = width, h = height;
    if (static_cast<double>(width) / kFrameWidth >= static_cast<double>(height) / frameHeight)
        w = static_cast<int>(std::lround(height * ratio));
    else
        h = static_cast<int>(std::lround(width / ratio));
    pnlPlayer_->SetBounds((width - w) / 2, (height - h) / 2, w, h);
    player->ResizeVideo(w, h);
    player->Redraw(-1);
    mgr_->SetPlayerSize(w, h);
}

void TFrmMenuPreview::SeekFromBar()
{
    project::TMediaPlayer* player = engine_->Player();
    if (!player) return;
    const double share = static_cast<double>(vtbProgress_->Position()) / kPreviewProgressMax;
    if (player->IsPaused()) {
        player->Seek(player->GetDuration() * share, MenuPreviewPlayer::SeekFast);
        lblPlayedLength_->SetCaption(TimeText(player->GetPosition()));
    } else if (player->IsStopped() && player->GetDuration() > 0) {
        lblPlayedLength_->SetCaption(TimeText(player->GetDuration() * share));
    }
}

void TFrmMenuPreview::VolumeChanging()
{
    if (!muted_)
        if (project::TMediaPlayer* player = engine_->Player()) player->SetVolume(vtbVol_->Position());
    UpdateVolumeHint();
    lastVolume = vtbVol_->Position();
}

void TFrmMenuPreview::UpdateVolumeHint()
{
    vtbVol_->SetHint(VolumeHint(lx::TranslateDef(u"INF_Volume", u"Volume: %s"), vtbVol_->Position()));
}

void TFrmMenuPreview::ApplyVolume()
{
    if (project::TMediaPlayer* player = engine_->Player()) player->SetVolume(muted_ ? 0 : vtbVol_->Position());
}

// ---- Buttons ----

void TFrmMenuPreview::PlayClick()
{
    if (mgr_) mgr_->PlayClick();
}

void TFrmMenuPreview::PauseClick()
{
    if (mgr_) mgr_->PauseClick();
}

void TFrmMenuPreview::StopClick()
{
    if (!sbtnStop_->Enabled() || !mgr_) return;
    sbtnStop_->SetEnabled(false);
    try {
        Application()->ProcessMessages();
        mgr_->MPStop();
    } catch (...) {
        sbtnStop_->SetEnabled(true);
        throw;
    }
    sbtnStop_->SetEnabled(true);
}

void TFrmMenuPreview::StepChapter(void (TMPagePreviewMgr::*step)())
{
    if (!mgr_) return;
    muted_ = true;
    const auto restore = [this] {
        muted_ = sbtnMute_->Visible();
        ApplyVolume();
    };
    try {
        (mgr_.get()->*step)();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TFrmMenuPreview::NextClick()
{
    StepChapter(&TMPagePreviewMgr::NextChapter);
}

void TFrmMenuPreview::PreviousClick()
{
    StepChapter(&TMPagePreviewMgr::PrevChapter);
}

void TFrmMenuPreview::HomeClick()
{
    if (mgr_) mgr_->GoMainMenu();
}

void TFrmMenuPreview::BackClick()
{
    if (mgr_) mgr_->GoUpMenu();
}

void TFrmMenuPreview::MuteClick()
{
    muted_ = true;
    ApplyVolume();
    sbtnNoMute_->SetVisible(false);
    sbtnMute_->SetVisible(true);
}

void TFrmMenuPreview::UnmuteClick()
{
    muted_ = false;
    ApplyVolume();
    sbtnMute_->SetVisible(false);
    sbtnNoMute_->SetVisible(true);
}

} // namespace menudesign
