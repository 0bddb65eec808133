/*
 * Shows disc menus in play, with a remote control, a transport bar and a volume slider below the
 * video panel. The constructor creates the controls, then the clock, the engine on the video
 * panel, and the manager that uses both; showing the page starts a timer whose tick begins
 * playback. Navigation and transport clicks go to the manager, which answers through handlers that
 * switch buttons and move the bar. Player events reach the manager through HookPlayer. The mute
 * flag and the slider decide the player's volume, and the last slider position outlives the page.
 */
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

// The page built last. The destructor clears it only if it still points to the page being
// destroyed, so an older page that closes does not wipe out a newer one.
TFrmMenuPreview* thePreview = nullptr;
// -1 means that no volume is stored yet; 0 is a real setting and is kept for the next page.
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

// Drops the fraction and counts anything not above zero as 0: 75.9 becomes 75 seconds, -3 becomes
// 0. The test comes before the cast because a negative number does not fit an unsigned.
String TimeText(double seconds)
{
    return shell::SecondsToTimeText(seconds > 0 ? static_cast<unsigned>(std::trunc(seconds)) : 0u);
}

} // namespace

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

TFrmMenuPreview::TFrmMenuPreview(TComponent* owner, bool noMenu, int aspect, int playMode, IWellspring* sources,
                                 IMenuMgr* menus)
    : shell::TStepPageForm(owner, 0), m_aspect(aspect)
{
    SetName(u"FrmMenuPreview");
    // Inside the main window the page is a child window from the start.
    if (auto* window = dynamic_cast<TWinControl*>(owner)) SetParent(window);
    SetColor(cl3DDkShadow);
    SetClientWidth(kFormWidth);
    SetClientHeight(kFormHeight);
    KeyPreview = true;
    OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { RemoteKeyDown(key, shift); };
    // The engine needs m_pnlPlayer as its host, so the controls come first. A resize can therefore
    // arrive before m_engine and m_mgr exist, which is why PlayerOutResize tests both.
    CreateControls();
    lx::TranslateForm(this);
    shell::MakeLabelsTransparent(this);
    shell::ScaleControlFonts(this);

    // These buttons rest until SetRemoteKeys and SetChapterButtons enable them. RemoteKeyDown
    // reads the state of the arrows and OK, so the keyboard rests with them.
    for (TControl* key :
         std::initializer_list<TControl*>{m_sbtnPre, m_sbtnNext, m_btnUp, m_btnDown, m_btnLeft, m_btnRight, m_btnOK})
        key->SetEnabled(false);
    m_sbtnMainMenu->SetEnabled(!noMenu);
    m_sbtnTopMain->SetEnabled(!noMenu);

    // The manager is given a reference to the clock and a raw pointer to the engine, so both are
    // made before it, and the destructor removes it before them.
    m_clock = std::make_unique<TTimerPreviewClock>();
    m_engine = std::make_unique<TMenuPreviewEngine>(m_pnlPlayer, aspect);
    if (menus) {
        MenuPreviewPlayer* player = m_engine->Available() ? m_engine.get() : nullptr;
        m_mgr = std::make_unique<TMPagePreviewMgr>(com::ComPtr<IMenuMgr>(menus), com::ComPtr<IWellspring>(sources),
                                                   player, *m_clock, aspect, playMode, m_pnlPlayer->Width(),
                                                   m_pnlPlayer->Height());
        m_mgr->SetPlayStateHandler([this](int state) { ShowPlayState(state); });
        m_mgr->OnChapterButtons = [this](bool previous, bool next) { SetChapterButtons(previous, next); };
        m_mgr->Control().OnProgress = [this](double position, double duration, bool menu) {
            ShowProgress(position, duration, menu);
        };
        HookPlayer();
    } else {
        lx::WriteLogLine(u"<MenuPreview>: FMPagePreviewMgr Initialization Fail!");
    }
    m_sbtnNoMute->SetVisible(true);
    m_sbtnMute->SetVisible(false);
    // The slider may move only now, because VolumeChanging uses m_engine without a test. A stored
    // 0 is taken as it is; just the -1 falls back to the default.
    m_vtbVol->SetPosition(lastVolume >= 0 ? lastVolume : kDefaultPreviewVolume);
    // Setting a position equal to the current one raises no change.
    VolumeChanging();
    // Playback begins from the timer's tick, after the show handler has returned, and not inside
    // it.
    OnShow = [this](TObject*) { m_previewTimer->SetEnabled(true); };
    thePreview = this;
}

TFrmMenuPreview::~TFrmMenuPreview()
{
    lx::WriteLogLine(u"<MenuPreview>: UnInitialization successful!");
    if (thePreview == this) thePreview = nullptr;
    // The hooks carry a raw pointer to the manager, so they are cut before m_mgr goes; otherwise a
    // late player event would call into a destroyed object.
    if (project::TMediaPlayer* player = m_engine->Player()) {
        player->OnProgress = nullptr;
        player->OnPlayStopped = nullptr;
        player->OnViewMouseDown = player->OnViewMouseMove = player->OnViewMouseUp = nullptr;
    }
    m_mgr.reset();
    m_engine.reset();
    m_clock.reset();
}

// ---- Controls ----

void TFrmMenuPreview::CreateControls()
{
    m_pnlOut = new lx::TLxPanel(this);
    m_pnlOut->SetName(u"pnlOut");
    m_pnlOut->SetSkinName(u"Panel2");
    m_pnlOut->SetBounds(9, 13, 841, 491);
    m_pnlOut->SetParent(this);
    m_pnlOut->SetAnchors(kAllSides);
    m_pnlOut->OnResize = [this](TObject*) { PlayerOutResize(); };

    m_pnlPlayer = new lx::TLxPanel(this);
    m_pnlPlayer->SetName(u"pnlPlayer");
    m_pnlPlayer->SetSkinName(u"Panel2");
    m_pnlPlayer->SetBounds(32, 19, 776, 446);
    m_pnlPlayer->SetParent(m_pnlOut);

    m_pnlBottom = new lx::TLxPanel(this);
    m_pnlBottom->SetName(u"pnlbottom");
    m_pnlBottom->SetSkinName(u"Panel4");
    m_pnlBottom->SetBounds(-8, 506, 865 + 8, 97);
    m_pnlBottom->SetParent(this);
    m_pnlBottom->SetAnchors((1u << akLeft) | (1u << akRight) | (1u << akBottom));

    // The remote control on the left: the arrows around OK.
    m_btnUp = AddRemoteKey(u"btnUP", u"BtnUpArrow", 60, 6, &TMPagePreviewMgr::UpKey);
    m_btnLeft = AddRemoteKey(u"btnLeft", u"BtnLeftArrow", 30, 34, &TMPagePreviewMgr::LeftKey);
    m_btnOK = AddRemoteKey(u"btnOK", u"BtnEnterArrow", 60, 34, &TMPagePreviewMgr::EnterKey);
    m_btnRight = AddRemoteKey(u"btnRight", u"BtnRightArrow", 90, 34, &TMPagePreviewMgr::RightKey);
    m_btnDown = AddRemoteKey(u"btnDown", u"BtnDownArrow", 60, 62, &TMPagePreviewMgr::DownKey);
    // The menu buttons beside it.
    m_sbtnMainMenu = AddSkinButton(m_pnlBottom, u"sbtnMainMenu", u"BtnHome", 150, 34, &TFrmMenuPreview::HomeClick);
    m_sbtnTopMain = AddSkinButton(m_pnlBottom, u"sbtnTopMain", u"BtnBackupArrow", 186, 34, &TFrmMenuPreview::BackClick);
    m_sbtnMainMenu->SetHint(lx::TranslateDef(u"MenuPreview_Home", u"Main menu"));
    m_sbtnTopMain->SetHint(lx::TranslateDef(u"MenuPreview_Back", u"Back"));

    // The transport bar.
    m_vtbProgress = new lx::TLxVideoTrackBar(this);
    m_vtbProgress->SetName(u"vtbProgress");
    m_vtbProgress->SetBounds(272, 16, 587, 19);
    m_vtbProgress->SetMax(kPreviewProgressMax);
    m_vtbProgress->SetParent(m_pnlBottom);
    m_vtbProgress->SetAnchors((1u << akLeft) | (1u << akTop) | (1u << akRight));
    m_vtbProgress->OnChanging = [this](TObject*) { SeekFromBar(); };
    // Pausing on mouse down brings SeekFromBar into the branch that seeks, so the picture follows
    // the drag; mouse up resumes playback.
    m_vtbProgress->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
        if (project::TMediaPlayer* player = m_engine->Player()) player->Pause();
    };
    m_vtbProgress->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        if (project::TMediaPlayer* player = m_engine->Player()) player->Resume();
    };
    m_sbtnPlay = AddSkinButton(m_pnlBottom, u"sbtnPlay", u"BtnPlay", 284, 40, &TFrmMenuPreview::PlayClick);
    // Lies on the same spot as Play; ShowPlayState keeps one of the two visible.
    m_sbtnPause = AddSkinButton(m_pnlBottom, u"sbtnPause", u"BtnPause", 284, 40, &TFrmMenuPreview::PauseClick);
    m_sbtnPause->SetVisible(false);
    m_sbtnStop = AddSkinButton(m_pnlBottom, u"sbtnStop", u"BtnStop", 318, 40, &TFrmMenuPreview::StopClick);
    m_sbtnPre = AddSkinButton(m_pnlBottom, u"sbtnPre", u"BtnPre", 352, 40, &TFrmMenuPreview::PreviousClick);
    m_sbtnNext = AddSkinButton(m_pnlBottom, u"sbtnNext", u"BtnNext", 386, 40, &TFrmMenuPreview::NextClick);
    // The first time spans 430 to 482, the slash 484 to 494 and the second time 494 to 546.
    m_lblPlayedLength = AddTimeLabel(u"lblPlayedLength", kZeroTime, 430, kTimeWidth);
    m_lblSlash = AddTimeLabel(u"lblSlash", u"/", 430 + kTimeWidth + 2, kSlashWidth);
    m_lblMovieLength = AddTimeLabel(u"lblMoiveLength", kZeroTime, 430 + kTimeWidth + 2 + kSlashWidth, kTimeWidth);

    m_sbtnNoMute = AddSkinButton(m_pnlBottom, u"sbtnNoMute", u"BtnMute", 729, 40, &TFrmMenuPreview::MuteClick);
    m_sbtnMute = AddSkinButton(m_pnlBottom, u"sbtnMute", u"BtnUnMute", 729, 40, &TFrmMenuPreview::UnmuteClick);
    m_sbtnNoMute->SetAnchors(kRightTop);
    m_sbtnMute->SetAnchors(kRightTop);
    m_vtbVol = new lx::TLxVolumeTrackBar(this);
    m_vtbVol->SetName(u"vtbVol");
    m_vtbVol->SetSkinName(u"VolTrackBar");
    m_vtbVol->SetBounds(759, 47, 97, 14);
    m_vtbVol->SetMax(100);
    m_vtbVol->SetParent(m_pnlBottom);
    m_vtbVol->SetAnchors(kRightTop);
    m_vtbVol->SetShowHint(true);
    m_vtbVol->OnChanging = [this](TObject*) { VolumeChanging(); };
    m_vtbVol->OnMouseEnter = [this](TObject*) { UpdateVolumeHint(); };

    m_previewTimer = new TTimer(this);
    m_previewTimer->SetEnabled(false);
    m_previewTimer->SetInterval(100);
    m_previewTimer->OnTimer = [this](TObject*) { StartPlayback(); };
}

lx::TLxSkinButton* TFrmMenuPreview::AddSkinButton(TWinControl* parent, const String& name, const String& skin, int left,
                                                  int top, void (TFrmMenuPreview::*action)())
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

// The keyboard works the remote as its buttons do: the arrows and Enter,
// Home for the main menu, Backspace and Escape for back. The key of a button
// that rests (no menu in play) goes on as any other key.
void TFrmMenuPreview::RemoteKeyDown(WORD& key, TShiftState shift)
{
    // With a modifier held the key does not count as a remote key, so Alt+Left, for example, goes
    // on untouched.
    if (shift & ((1u << ssShift) | (1u << ssAlt) | (1u << ssCtrl))) return;
    TControl* button = nullptr;
    switch (key) {
    case VK_UP: button = m_btnUp; break;
    case VK_DOWN: button = m_btnDown; break;
    case VK_LEFT: button = m_btnLeft; break;
    case VK_RIGHT: button = m_btnRight; break;
    case VK_RETURN: button = m_btnOK; break;
    case VK_HOME: button = m_sbtnMainMenu; break;
    case VK_BACK:
    case VK_ESCAPE: button = m_sbtnTopMain; break;
    default: return;
    }
    if (!button->Enabled()) return;
    button->Click();
    // A zero key tells the VCL that it is used up. Without this the focused control would get it
    // as well, and Enter could press a focused button on top of OK.
    key = 0;
}

lx::TLxButton* TFrmMenuPreview::AddRemoteKey(const String& name, const String& skin, int left, int top,
                                             void (TMPagePreviewMgr::*action)())
{
    auto* key = new lx::TLxButton(this);
    key->SetName(name);
    key->SetSkinName(skin);
    key->SetBounds(left, top, kIcon, kIcon);
    key->SetParent(m_pnlBottom);
    key->OnClick = [this, action](TObject*) {
        // Tested at click time, since the keys are created before the manager and there is none
        // when the page got no menus.
        if (m_mgr) (m_mgr.get()->*action)();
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
    label->SetParent(m_pnlBottom);
    return label;
}

// Needs m_mgr set, as its raw pointer is copied into each hook. HandleMouse gets true for a press
// only; moves and releases both pass false. HandlePlayerOver is reached from two sides, the stop
// event here and the message in WMPlayerEvent.
void TFrmMenuPreview::HookPlayer()
{
    project::TMediaPlayer* player = m_engine->Player();
    if (!player) return;
    TMPagePreviewMgr* mgr = m_mgr.get();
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
    // Switching the timer off first makes it one-shot; left on, it would start the preview again
    // every 100 ms.
    m_previewTimer->SetEnabled(false);
    m_pnlPlayer->SetVisible(true);
    // Runs before StartPreview, so that with a player present the manager has the panel's real
    // size when playback begins, not the designed one.
    PlayerOutResize();
    if (!m_mgr) return;
    m_mgr->StartPreview();
    m_mgr->SetNavigationHandler(
        [this](bool up, bool down, bool ok, bool left, bool right) { SetRemoteKeys(up, down, ok, left, right); });
    TakeKeyboard();
}

// The page's own keys work the remote (RemoteKeyDown).
void TFrmMenuPreview::TakeKeyboard()
{
    // The page may be hidden or disabled when this is called; the keyboard then stays where it is.
    if (CanFocus()) SetFocus();
}

// ---- The disc logic's events ----

void TFrmMenuPreview::SetChapterButtons(bool previous, bool next)
{
    m_sbtnPre->SetEnabled(previous);
    m_sbtnNext->SetEnabled(next);
}

void TFrmMenuPreview::SetRemoteKeys(bool up, bool down, bool ok, bool left, bool right)
{
    // A remote key that comes to rest while it has the keyboard would leave
    // the keyboard nowhere: the page takes it.
    const bool remoteHadKeyboard = IsChild(m_pnlBottom->Handle(), GetFocus());
    m_btnUp->SetEnabled(up);
    m_btnDown->SetEnabled(down);
    m_btnOK->SetEnabled(ok);
    m_btnLeft->SetEnabled(left);
    m_btnRight->SetEnabled(right);
    // The second look comes after all five calls, when it is clear whether the keyboard was lost.
    // If another control of the bottom panel still has it, it stays there.
    if (remoteHadKeyboard && !IsChild(m_pnlBottom->Handle(), GetFocus())) TakeKeyboard();
}

void TFrmMenuPreview::ShowPlayState(int state)
{
    // Any other state, a stop included, leaves the pair as it is, so the button shown last
    // remains.
    if (state != MenuPreviewPlayer::Playing && state != MenuPreviewPlayer::Paused) return;
    const bool playing = state == MenuPreviewPlayer::Playing;
    m_sbtnPause->SetVisible(playing);
    m_sbtnPlay->SetVisible(!playing);
}

void TFrmMenuPreview::ShowProgress(double position, double duration, bool menu)
{
    if (menu) {
        // The bar's enabled state marks whether the reset was already done: the first report from
        // a menu clears the bar and the times, later ones skip the work.
        if (m_vtbProgress->Enabled()) {
            m_vtbProgress->SetPosition(0);
            m_vtbProgress->SetEnabled(false);
            m_lblPlayedLength->SetCaption(kZeroTime);
            m_lblMovieLength->SetCaption(kZeroTime);
        }
        return;
    }
    if (!m_vtbProgress->Enabled()) m_vtbProgress->SetEnabled(true);
    // Next goes off as soon as the position lies in the last chapter, even while paused. Nothing
    // here turns it on again; SetChapterButtons does that.
    if (m_mgr && m_mgr->Control().IsInLastChapter(position) && m_sbtnNext->Enabled()) m_sbtnNext->SetEnabled(false);
    // While paused or stopped the times and the bar are left to SeekFromBar, so a report cannot
    // pull the bar away during a drag.
    if (m_engine->PlayState() != MenuPreviewPlayer::Playing) return;
    m_lblPlayedLength->SetCaption(TimeText(position));
    m_lblMovieLength->SetCaption(TimeText(duration));
    // Guards the division. At 30 of 120 seconds the bar stands at a quarter of
    // kPreviewProgressMax.
    if (duration > 0)
        m_vtbProgress->SetPosition(static_cast<int>(std::trunc(position / duration * kPreviewProgressMax)));
}

void TFrmMenuPreview::WMPlayerEvent(TMessage& message)
{
    if (message.WParam == PLAYER_POSITION_END && m_mgr) m_mgr->HandlePlayerOver();
}

// ---- Layout, progress and volume ----

void TFrmMenuPreview::PlayerOutResize()
{
    project::TMediaPlayer* player = m_engine ? m_engine->Player() : nullptr;
    if (!player || !m_mgr) return;
    const int width = m_pnlOut->Width(), height = m_pnlOut->Height();
    const int frameHeight = MenuFrameHeight(m_aspect);
    const double ratio = static_cast<double>(kFrameWidth) / frameHeight;
    int w = width, h = height;
    // Fits the frame into the outer panel without distortion: the side with the smaller scale sets
    // the size and the other follows from the ratio. With a frame height of 576, say, a panel of
    // 841 by 491 gives scales of about 0.82 and 0.85, so the width stays 841, the height becomes
    // 473 and the top moves to 9. With 768 the height limits: 655 by 491, left at 93.
    if (static_cast<double>(width) / kFrameWidth >= static_cast<double>(height) / frameHeight)
        w = static_cast<int>(std::lround(height * ratio));
    else
        h = static_cast<int>(std::lround(width / ratio));
    m_pnlPlayer->SetBounds((width - w) / 2, (height - h) / 2, w, h);
    player->ResizeVideo(w, h);
    player->Redraw(-1);
    m_mgr->SetPlayerSize(w, h);
}

void TFrmMenuPreview::SeekFromBar()
{
    project::TMediaPlayer* player = m_engine->Player();
    if (!player) return;
    const double share = static_cast<double>(m_vtbProgress->Position()) / kPreviewProgressMax;
    // Paused, the player seeks at once: the middle of the bar in a 100-second film means 50
    // seconds. Stopped, only the label shows the chosen time. Playing, nothing happens, and it
    // must stay so: ShowProgress moves the bar itself during playback, and each move would
    // otherwise seek.
    if (player->IsPaused()) {
        player->Seek(player->GetDuration() * share, MenuPreviewPlayer::SeekFast);
        // Read back from the player, so the label gives its reported position and not the
        // requested one.
        m_lblPlayedLength->SetCaption(TimeText(player->GetPosition()));
    } else if (player->IsStopped() && player->GetDuration() > 0) {
        m_lblPlayedLength->SetCaption(TimeText(player->GetDuration() * share));
    }
}

void TFrmMenuPreview::VolumeChanging()
{
    // While muted the slider moves without touching the player. Its position is still stored in
    // lastVolume, and UnmuteClick later applies it through ApplyVolume.
    if (!m_muted)
        if (project::TMediaPlayer* player = m_engine->Player()) player->SetVolume(m_vtbVol->Position());
    UpdateVolumeHint();
    lastVolume = m_vtbVol->Position();
}

void TFrmMenuPreview::UpdateVolumeHint()
{
    m_vtbVol->SetHint(lx::FillPlaceholder(lx::TranslateDef(u"INF_Volume", u"Volume: %s"),
                                          base::Utf8ToUtf16(std::to_string(m_vtbVol->Position()))) +
                      u"%");
}

void TFrmMenuPreview::ApplyVolume()
{
    if (project::TMediaPlayer* player = m_engine->Player()) player->SetVolume(m_muted ? 0 : m_vtbVol->Position());
}

// ---- Buttons ----

void TFrmMenuPreview::PlayClick()
{
    // The Play and Pause buttons do not swap here; that waits until the manager reports the new
    // state to ShowPlayState.
    if (m_mgr) m_mgr->PlayClick();
}

void TFrmMenuPreview::PauseClick()
{
    if (m_mgr) m_mgr->PauseClick();
}

void TFrmMenuPreview::StopClick()
{
    // ProcessMessages can deliver another click while this one is still at work; the disabled
    // button and this test keep it from stopping twice. Both ways out enable the button again, as
    // an exception would otherwise leave Stop dead.
    if (!m_sbtnStop->Enabled() || !m_mgr) return;
    m_sbtnStop->SetEnabled(false);
    try {
        Application()->ProcessMessages();
        m_mgr->MPStop();
    } catch (...) {
        m_sbtnStop->SetEnabled(true);
        throw;
    }
    m_sbtnStop->SetEnabled(true);
}

void TFrmMenuPreview::StepChapter(void (TMPagePreviewMgr::*step)())
{
    if (!m_mgr) return;
    // Borrows the mute flag for the length of the step: a slider move meanwhile does not reach the
    // player, and ApplyVolume would set 0. The player's own volume is not changed at this point.
    m_muted = true;
    const auto restore = [this] {
        // The flag was overwritten above, so the user's choice is read from the button: Mute is
        // visible only after MuteClick. With the slider at 70 the player gets 70 if sound was on,
        // and 0 if it was muted. This runs after an exception too, or the flag would stay set.
        m_muted = m_sbtnMute->Visible();
        ApplyVolume();
    };
    try {
        (m_mgr.get()->*step)();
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
    if (m_mgr) m_mgr->GoMainMenu();
}

void TFrmMenuPreview::BackClick()
{
    if (m_mgr) m_mgr->GoUpMenu();
}

void TFrmMenuPreview::MuteClick()
{
    // The flag must change before ApplyVolume, which reads it. The slider keeps its position, so
    // the old level is there for UnmuteClick.
    m_muted = true;
    ApplyVolume();
    m_sbtnNoMute->SetVisible(false);
    m_sbtnMute->SetVisible(true);
}

void TFrmMenuPreview::UnmuteClick()
{
    m_muted = false;
    ApplyVolume();
    // Hiding this button also records that sound is on, which StepChapter relies on.
    m_sbtnMute->SetVisible(false);
    m_sbtnNoMute->SetVisible(true);
}

} // namespace menudesign
