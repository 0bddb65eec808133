/*
 * Previews menus and titles: pages run through enter, play and exit phases, titles play by
 * chapter, and the end of one item decides what follows. TMenuPlayControl drives the player and
 * tracks the current item, phase and chapter. TMPagePreviewMgr holds that control, receives its
 * callbacks and picks the next page or title by play mode. An end can arrive from the player, from
 * progress past the duration or from the watchdog, and a generation number lets each play end
 * once. Input goes to the current page object, whose actions are queued and then become new play
 * calls.
 */
#include "MenuDesigner/MenuPreview.h"

#include "LxControls/KvLogFile.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace menudesign {

namespace {

template <typename I>
com::ComPtr<I> QueryAs(IUnknown* item, REFIID iid)
{
    com::ComPtr<I> out;
    if (!item || FAILED(item->QueryInterface(iid, out.OutVoid()))) out.Reset();
    return out;
}

com::ComPtr<IMenuPage> AsPage(IUnknown* item)
{
    return QueryAs<IMenuPage>(item, IID_IMenuPage);
}

com::ComPtr<IMediaSrc> AsSource(IUnknown* item)
{
    return QueryAs<IMediaSrc>(item, IID_IMediaSrc);
}

// A null source or a failed call reads as no chapters, so callers need just the one test on the
// count.
int ChapterCount(IMediaSrc* source)
{
    INT n = 0;
    return source && SUCCEEDED(source->GetChapterCount(&n)) ? n : 0;
}

void Log(const char16_t* text)
{
    lx::WriteLogLine(vcl::String(text));
}

void Log(const char16_t* text, int value)
{
    lx::WriteLogLine(vcl::String(text) + base::IntToWStr(value));
}

void LogChapterStep(const char16_t* step, int current, int next)
{
    lx::WriteLogLine(u"<TMenuPlayControl> " + vcl::String(step) + u"\uFF1ACurChapter=" + base::IntToWStr(current) +
                     u" --> NextChapter=" + base::IntToWStr(next));
}

// The media source manager's sources hand the label and thumbnail of a
// chapter with its start and refuse a call without somewhere to put them.
bool ChapterStart(IMediaSrc* source, int chapter, LONGLONG& start)
{
    base::Bstr label, thumbnail;
    return source && SUCCEEDED(source->GetChapterInfo(chapter, &start, label.Out(), thumbnail.Out()));
}

} // namespace

// ---------------------------------------------------------------- TMenuPlayControl

TMenuPlayControl::TMenuPlayControl(MenuPreviewPlayer* player, MenuPreviewClock& clock)
    : m_player(player), m_clock(clock)
{
}

// Returns milliseconds. An item that is no media source, a chapter out of range and a failed read
// all give 0, so a seek to the result lands at the beginning.
LONGLONG TMenuPlayControl::GetChapterStartTime(IUnknown* item, int chapter) const
{
    com::ComPtr<IMediaSrc> source = AsSource(item);
    if (!source || chapter < 0 || chapter >= ChapterCount(source.Get())) return 0;
    LONGLONG start = 0;
    return ChapterStart(source.Get(), chapter, start) ? start : 0;
}

// Outside ppmTitleThenMenu this can be true just for the last title, which LastTitleFlag marks.
// The start is in milliseconds and position in seconds: a last chapter starting at 90000 gives
// true at 95.5 and false at exactly 90.0.
bool TMenuPlayControl::IsInLastChapter(double position) const
{
    if (PlayMode != ppmTitleThenMenu && !LastTitleFlag) return false;
    com::ComPtr<IMediaSrc> source = AsSource(m_currentItem.Get());
    const int n = ChapterCount(source.Get());
    LONGLONG start = 0;
    if (n < 1 || !ChapterStart(source.Get(), n - 1, start)) return false;
    return start / 1000.0 < position;
}

// Each successful start of a title or phase takes a new number. End notices that carry an older
// number are then dropped by PlayerOver, and m_endedGeneration no longer matches, so the new play
// can end in its turn.
void TMenuPlayControl::NewGeneration()
{
    ++m_generation;
    m_watchdogTicks = 0;
}

// Entry point for starting anything. For a title, destination and phase are ignored; for a menu,
// destination and chapter matter to MST_EXIT alone. False means that nothing new was started.
bool TMenuPlayControl::MPCPlayMenuPage(IUnknown* item, IUnknown* destination, int itemType, int chapter, int phase)
{
    Log(u"<TMenuPlayControl> Enter MPCPlayMenuPage");
    if (!m_player || !item) return false;
    if (itemType == pitTitle) return PlayTitle(item, chapter);
    if (itemType == pitMenu) return PlayPhase(item, destination, chapter, phase);
    return false;
}

bool TMenuPlayControl::PlayTitle(IUnknown* item, int chapter)
{
    Log(u"MPCPlayMenuPage: Play Next MediaSrc ChapterIndex=", chapter);
    com::ComPtr<IMediaSrc> source = AsSource(item);
    if (!source || !m_player->PlayMediaSrc(source.Get())) {
        // The streams still carry what played before; showing that as the
        // title would be wrong, so nothing is in play until the user picks
        // something else, and no end is awaited.
        StopPlayer();
        m_itemType = pitNone;
        m_currentItem.Reset();
        m_endedGeneration = m_generation;
        if (OnPhaseChanged) OnPhaseChanged(m_phase, MST_EXIT, false);
        return false;
    }
    // The type must be set before MPPlay, which returns at once while it is pitNone. A negative
    // chapter is stored as 0, which agrees with the start time of 0 it gets below.
    m_itemType = pitTitle;
    m_currentItem = com::ComPtr<IUnknown>(item);
    m_chapterIndex = chapter < 0 ? 0 : chapter;
    const LONGLONG start = GetChapterStartTime(item, chapter);
    NewGeneration();
    MPPlay();
    m_player->Seek(start / 1000.0, MenuPreviewPlayer::SeekFast);
    if (OnChapterChanged) OnChapterChanged(source.Get(), m_chapterIndex);
    // A title has no phase of its own, so m_phase keeps the last menu phase; the false tells the
    // handler that no menu is playing.
    if (OnPhaseChanged) OnPhaseChanged(m_phase, MST_EXIT, false);
    return true;
}

// Switches the streams to one phase of a page. The player is paused first, and the item, type and
// generation change only after PlayMenuPage succeeds. m_phase is left to the callers, who still
// need the old value for OnPhaseChanged.
bool TMenuPlayControl::StartPhase(IMenuPage* page, MenuStateType phase, IMenuPage* destinationPage,
                                  IMediaSrc* destinationSource, LONGLONG startMs)
{
    MPPause();
    if (!m_player->PlayMenuPage(page, phase, destinationPage, destinationSource, startMs)) return false;
    m_itemType = pitMenu;
    m_currentItem = com::ComPtr<IUnknown>(page);
    NewGeneration();
    MPPlay();
    m_player->Seek(0, MenuPreviewPlayer::SeekFast);
    return true;
}

bool TMenuPlayControl::PlayPhase(IUnknown* item, IUnknown* destination, int chapter, int phase)
{
    com::ComPtr<IMenuPage> page = AsPage(item);
    if (!page) return false;
    bool played = false;
    if (phase == MST_ENTER || phase == MST_PLAY) {
        Log(phase == MST_ENTER ? u"<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_ENTER"
                               : u"<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_PLAY");
        played = StartPhase(page.Get(), static_cast<MenuStateType>(phase), nullptr, nullptr, 0);
    } else if (phase == MST_EXIT && destination) {
        // The old target is dropped before the attempt and the new one is stored only on success,
        // so a failed exit leaves no target for EndOfPlay to follow.
        m_exitTarget.Reset();
        if (com::ComPtr<IMenuPage> target = AsPage(destination)) {
            Log(u"<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_EXIT-->Menu MST_ENTER");
            played = StartPhase(page.Get(), MST_EXIT, target.Get(), nullptr, 0);
        } else if (com::ComPtr<IMediaSrc> source = AsSource(destination)) {
            Log(u"<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_EXIT --> MediaSrc");
            // The chapter's start time goes to the player with the exit phase, while the chapter
            // index is kept so that EndOfPlay can name it when the title itself is due.
            played = StartPhase(page.Get(), MST_EXIT, nullptr, source.Get(), GetChapterStartTime(destination, chapter));
            if (played) m_chapterIndex = chapter;
        }
        if (played) m_exitTarget = com::ComPtr<IUnknown>(destination);
    }
    // An exit without a destination, an unknown phase and a destination that is neither page nor
    // source all end here, with m_phase unchanged and no callback.
    if (!played) return false;
    const int old = m_phase;
    m_phase = phase;
    if (OnPhaseChanged) OnPhaseChanged(old, phase, true);
    return true;
}

// Several sources can report the same end, and the first one wins: once the generation is marked,
// further calls return early until something new starts.
void TMenuPlayControl::RcvPlayerOverMsg()
{
    Log(u"<TMenuPlayControl> Enter RcvPlayerOverMsg");
    if (!m_player || !m_currentItem || m_endedGeneration == m_generation) return;
    // Mark before handling: EndOfPlay may start a new play with a new generation, and marking
    // afterwards would declare that one ended before it has run.
    m_endedGeneration = m_generation;
    EndOfPlay();
}

// For end notices that carry the generation they were issued for, so a late notice from an earlier
// play can't end the current one.
void TMenuPlayControl::PlayerOver(unsigned generation)
{
    if (generation == m_generation) RcvPlayerOverMsg();
}

// Enter goes on to play right here, because the page stays the same. The other ends are passed to
// the owner through OnPlayOver, where the third argument is true when the item passed is the
// target to go to, and false when it is the one that has just ended.
void TMenuPlayControl::EndOfPlay()
{
    if (m_itemType == pitTitle) {
        Log(u"<TMenuPlayControl> RcvPlayerOverMsg: Play Media CurrentVideo-->(ask out?) ");
        if (OnPlayOver) OnPlayOver(pitTitle, m_currentItem.Get(), false, false, 0);
        return;
    }
    if (m_itemType != pitMenu) return;
    if (m_phase == MST_ENTER) {
        Log(u"<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_ENTER--->MST_PLAY ");
        com::ComPtr<IMenuPage> page = AsPage(m_currentItem.Get());
        if (page && StartPhase(page.Get(), MST_PLAY, nullptr, nullptr, 0)) {
            m_phase = MST_PLAY;
            if (OnPhaseChanged) OnPhaseChanged(MST_ENTER, MST_PLAY, true);
        }
    } else if (m_phase == MST_PLAY) {
        Log(u"<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_PLAY-->(ask Out ?) ");
        if (OnPlayOver) OnPlayOver(pitMenu, m_currentItem.Get(), false, false, m_phase);
    } else if (m_phase == MST_EXIT && m_exitTarget) {
        // Hold the target: the owner may start something else meanwhile.
        com::ComPtr<IUnknown> target = m_exitTarget;
        if (AsPage(target.Get())) {
            Log(u"<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_EXIT-->NextPage MST_ENTER ");
            if (OnPlayOver) OnPlayOver(pitMenu, target.Get(), true, false, 0);
        } else {
            Log(u"<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_EXIT-->NextMedia ChapterIndex=", m_chapterIndex);
            if (OnPlayOver) OnPlayOver(pitTitle, target.Get(), true, false, m_chapterIndex);
        }
    }
}

void TMenuPlayControl::OnPlayerProgress(double position, double duration)
{
    if (OnProgress) OnProgress(position, duration, MenuFlag());
    if (position > duration) RcvPlayerOverMsg();
    // The watchdog starts with the first progress report and is started once per control. The weak
    // pointer turns its callback into a no-op after the control is gone.
    if (!m_watchdogStarted) {
        m_watchdogStarted = true;
        m_clock.StartWatchdog([this, alive = std::weak_ptr<int>(m_alive)] {
            if (!alive.expired()) OnWatchdogTimer();
        });
    }
    m_watchdogTicks = 0;
}

// Detects an end the player did not report. Progress sets the count to 0, the first tick makes it
// 1 and is tolerated, and a second tick without progress makes it 2 and ends the play. A paused
// player sends no progress either, so it is exempt.
void TMenuPlayControl::OnWatchdogTimer()
{
    ++m_watchdogTicks;
    // Once the end is handled and nothing new plays, the ticks go on without
    // writing two lines a second to the log.
    if (m_watchdogTicks <= 1 || !m_player || m_endedGeneration == m_generation ||
        m_player->PlayState() == MenuPreviewPlayer::Paused)
        return;
    Log(u"RcvPlayerOverMsg -> Enter");
    RcvPlayerOverMsg();
}

// The index is updated before the callback, so handlers that read the control see the new chapter.
// The caller must pass a chapter in range, as the seek would otherwise go to 0 while the index
// keeps the bad value.
void TMenuPlayControl::SeekChapter(IMediaSrc* source, int chapter)
{
    m_player->Seek(GetChapterStartTime(source, chapter) / 1000.0, MenuPreviewPlayer::SeekExact);
    m_chapterIndex = chapter;
    if (OnChapterChanged) OnChapterChanged(source, m_chapterIndex);
}

void TMenuPlayControl::PlayNextChapter()
{
    Log(u"<TMenuPlayControl> Enter PlayNextChapter");
    if (!m_player || m_itemType != pitTitle) return;
    com::ComPtr<IMediaSrc> source = AsSource(m_currentItem.Get());
    if (!source) {
        Log(u"<TMenuPlayControl> Query IID_IMediaSrc interface Failed! ");
        return;
    }
    // Resumes a paused title first, so that stepping to another chapter also continues playback.
    MPPlay();
    const int n = ChapterCount(source.Get());
    // With 3 chapters, index 1 steps to 2, while index 2 falls through and ends the title. A
    // source without chapters ends at once.
    if (n > 0 && m_chapterIndex + 1 < n) {
        SeekChapter(source.Get(), m_chapterIndex + 1);
        LogChapterStep(u"PlayNextChapter", m_chapterIndex, m_chapterIndex + 1);
        return;
    }
    StopPlayer();
    // This ends the title; the player's own end notices must not end it again.
    m_endedGeneration = m_generation;
    // The fourth argument tells the owner that the user asked for the next item, which
    // HandlePlayOver treats differently from a natural end in ppmTitleThenMenu.
    if (OnPlayOver) OnPlayOver(pitTitle, source.Get(), false, true, 0);
}

void TMenuPlayControl::PlayPrevChapter()
{
    Log(u"<TMenuPlayControl> Enter PlayPrevChapter");
    if (!m_player || m_itemType != pitTitle) return;
    com::ComPtr<IMediaSrc> source = AsSource(m_currentItem.Get());
    if (!source) {
        Log(u"<TMenuPlayControl.PlayPrevChapter> Query IID_IMediaSrc interface Failed! ");
        return;
    }
    MPPlay();
    const int n = ChapterCount(source.Get());
    // At chapter 0, or without chapters, there is nothing earlier in this title. It is stopped and
    // marked as ended, and the owner chooses what comes before it.
    if (n < 1 || m_chapterIndex - 1 < 0) {
        StopPlayer();
        m_endedGeneration = m_generation;
        if (OnPlayBeforeStart) OnPlayBeforeStart(pitTitle, source.Get(), false, 0);
        return;
    }
    SeekChapter(source.Get(), m_chapterIndex - 1);
    LogChapterStep(u"PlayPrevChapter", m_chapterIndex, m_chapterIndex - 1);
}

void TMenuPlayControl::MPPlay()
{
    Log(u"<TMenuPlayControl> Enter MPPlay");
    // With nothing in play the streams carry nothing worth showing.
    if (!m_player || m_itemType == pitNone) return;
    const auto state = m_player->PlayState();
    if (state == MenuPreviewPlayer::Playing) return;
    // Stopped needs Play and paused needs Resume. The callback fires just for a real change, since
    // a player already running has returned above.
    if (state == MenuPreviewPlayer::Stopped)
        m_player->Play();
    else
        m_player->Resume();
    if (OnPlayStateChanged) OnPlayStateChanged(MenuPreviewPlayer::Playing);
}

void TMenuPlayControl::MPPause()
{
    if (!m_player || m_player->PlayState() != MenuPreviewPlayer::Playing) return;
    m_player->Pause();
    if (OnPlayStateChanged) OnPlayStateChanged(MenuPreviewPlayer::Paused);
}

// Sends no state callback and leaves the current item and generation alone, so callers that stop
// for good mark the generation as ended themselves.
void TMenuPlayControl::StopPlayer()
{
    if (m_player && m_player->PlayState() != MenuPreviewPlayer::Stopped) m_player->Stop();
}

void TMenuPlayControl::RedrawPlayer()
{
    if (m_player) m_player->Redraw();
}

// ---------------------------------------------------------------- TMPagePreviewMgr

TMPagePreviewMgr::TMPagePreviewMgr(com::ComPtr<IMenuMgr> menus, com::ComPtr<IWellspring> titles,
                                   MenuPreviewPlayer* player, MenuPreviewClock& clock, int aspect, int playMode,
                                   int playerWidth, int playerHeight)
    : m_menus(std::move(menus)), m_titles(std::move(titles)), m_clock(clock), m_control(player, clock),
      m_aspect(aspect), m_playMode(playMode), m_playerWidth(playerWidth), m_playerHeight(playerHeight)
{
    // The control keeps its own copy of the mode for IsInLastChapter. The callbacks below capture
    // this, which works because the control is a member of the manager.
    m_control.PlayMode = playMode;
    m_control.OnPlayOver = [this](int type, IUnknown* item, bool go, bool next, int value) {
        HandlePlayOver(type, item, go, next, value);
    };
    m_control.OnPlayBeforeStart = [this](int type, IUnknown* item, bool go, int chapter) {
        HandlePlayBeforeStart(type, item, go, chapter);
    };
    m_control.OnPhaseChanged = [this](int oldPhase, int newPhase, bool menu) {
        HandlePhaseChanged(oldPhase, newPhase, menu);
    };
    m_control.OnChapterChanged = [this](IMediaSrc* source, int chapter) { UpdateChapterButtons(source, chapter); };
}

TMPagePreviewMgr::~TMPagePreviewMgr()
{
    if (m_page) m_page->Reset();
}

void TMPagePreviewMgr::SetNavigationHandler(TNavigationEvent handler)
{
    m_onNavigation = std::move(handler);
}

void TMPagePreviewMgr::Navigate(bool up, bool down, bool ok, bool left, bool right)
{
    if (m_onNavigation) m_onNavigation(up, down, ok, left, right);
}

int TMPagePreviewMgr::TitleCount() const
{
    INT n = 0;
    return m_titles && SUCCEEDED(m_titles->GetMediaSrcCount(&n)) ? n : 0;
}

int TMPagePreviewMgr::TitleIndex(IUnknown* item) const
{
    com::ComPtr<IMediaSrc> source = AsSource(item);
    INT index = -1;
    if (!m_titles || !source || FAILED(m_titles->GetMediaSrcIndex(source.Get(), &index))) return -1;
    return index;
}

// Common path for starting a title. LastTitleFlag is set before playing so that it is right from
// the first progress report on.
bool TMPagePreviewMgr::PlaySource(IUnknown* source, int chapter)
{
    const int index = TitleIndex(source);
    // The test for index >= 0 matters when there are no titles: an unknown source has index -1 and
    // TitleCount() - 1 is -1 too, so the two would otherwise match.
    m_control.LastTitleFlag = index >= 0 && index == TitleCount() - 1;
    if (m_control.MPCPlayMenuPage(source, nullptr, pitTitle, chapter, MST_ENTER)) return true;
    // On failure OnChapterChanged did not fire, so the buttons would still show the state of the
    // previous item.
    if (OnChapterButtons) OnChapterButtons(false, false);
    return false;
}

bool TMPagePreviewMgr::PlayTitle(int index, int chapter)
{
    com::ComPtr<IMediaSrc> source;
    if (!m_titles || index < 0 || FAILED(m_titles->GetMediaSrc(index, source.Out())) || !source) return false;
    return PlaySource(source.Get(), chapter);
}

// Looks for the main page, then the first title page, then the first chapter page of title 0, and
// returns null when none exists. A failed GetMainPage call ends the search, unlike a call that
// succeeds and reports no main page.
com::ComPtr<IMenuPage> TMPagePreviewMgr::GetFirstMenuPage() const
{
    com::ComPtr<IMenuPage> page;
    if (!m_menus) return nullptr;
    INT exists = 0;
    if (FAILED(m_menus->GetMainPage(&exists, page.Out()))) {
        Log(u"<TFrmMenuPreview> Get main page failed!");
        return nullptr;
    }
    if (exists && page) return page;
    INT count = 0;
    if (SUCCEEDED(m_menus->GetTitlePageCount(&count)) && count > 0 && SUCCEEDED(m_menus->GetTitlePage(0, page.Out())))
        return page;
    if (TitleCount() > 0 && SUCCEEDED(m_menus->GetChapterPageCount(0, &count)) && count > 0 &&
        SUCCEEDED(m_menus->GetChapterPage(0, 0, page.Out())))
        return page;
    return nullptr;
}

bool TMPagePreviewMgr::IsFirstPage(IMenuPage* page) const
{
    INT number = -1;
    return page && SUCCEEDED(page->GetPageNumber(&number)) && number == 0;
}

// True when b has the higher page type number; equal types, a null page or a failed read give
// false. OnActionTimer uses this to decide whether the current page plays its exit phase.
bool TMPagePreviewMgr::IsDeeperPage(IMenuPage* a, IMenuPage* b) const
{
    INT ta = 0, tb = 0;
    return a && b && SUCCEEDED(a->GetPageType(&ta)) && SUCCEEDED(b->GetPageType(&tb)) && ta < tb;
}

void TMPagePreviewMgr::SetPlayingPage(IMenuPage* page)
{
    if (m_page) {
        m_page->Reset();
        m_page.reset();
    }
    m_page = std::make_unique<TPlayingPage>(com::ComPtr<IMenuPage>(page), m_aspect, m_playerHeight);
    m_page->OnAction = [this](int kind, int index) { QueueAction(kind, index); };
    m_page->OnNavigation = [this](bool up, bool down, bool ok, bool left, bool right) {
        Navigate(up, down, ok, left, right);
    };
    // m_lastPage outlives the menu's turn: it stays set while a title plays, which lets GoUpMenu
    // and HandlePlayOver return to the same page.
    m_lastPage = com::ComPtr<IMenuPage>(page);
}

// The page object is replaced after the phase has started, so a failed start keeps the old one.
// Its default selection follows later, when the enter phase ends and HandlePhaseChanged sees
// MST_PLAY.
void TMPagePreviewMgr::EnterPage(IMenuPage* page)
{
    if (m_control.MPCPlayMenuPage(page, nullptr, pitMenu, 0, MST_ENTER)) SetPlayingPage(page);
}

void TMPagePreviewMgr::ShowMenuPage(IMenuPage* page)
{
    if (!page) return;
    if (IsFirstPage(page)) {
        EnterPage(page);
        return;
    }
    if (!m_control.MPCPlayMenuPage(page, nullptr, pitMenu, 0, MST_PLAY)) return;
    SetPlayingPage(page);
    // Needed here because the phase callback ran inside MPCPlayMenuPage, before SetPlayingPage,
    // and so reached the previous page object at best.
    m_page->SelectDefault();
}

void TMPagePreviewMgr::StartPreview()
{
    if (!m_menus) return;
    if (m_playMode == ppmTitlesFirst) {
        PlayTitle(0, 0);
        return;
    }
    if (m_playMode != ppmMenuThenAll && m_playMode != ppmTitleThenMenu) return;
    // Without a menu page the preview falls back to the first title.
    if (com::ComPtr<IMenuPage> first = GetFirstMenuPage())
        EnterPage(first.Get());
    else
        PlayTitle(0, 0);
}

// Decides what follows an end. When go is set, item is the target and value its phase or chapter;
// otherwise item has just finished. The mode then chooses between running on through the titles
// and returning to a menu.
void TMPagePreviewMgr::HandlePlayOver(int itemType, IUnknown* item, bool go, bool nextChapter, int value)
{
    if (m_playMode > ppmTitleThenMenu) return;
    if (itemType == pitMenu) {
        com::ComPtr<IMenuPage> page = AsPage(item);
        if (go && value == MST_ENTER)
            EnterPage(page.Get());
        else if (value == MST_PLAY)
            // A menu loops its play phase until the user acts.
            m_control.MPCPlayMenuPage(page.Get(), nullptr, pitMenu, 0, MST_PLAY);
        return;
    }
    if (itemType != pitTitle) return;
    if (go) {
        PlaySource(item, value);
        return;
    }
    const int count = TitleCount();
    const int index = TitleIndex(item);
    // With 3 titles, index 1 gives 2 <= 2 and a title follows; index 2 gives 3 <= 2 and none does.
    // An unknown title, index -1, has no follower.
    const bool titleFollows = index >= 0 && index + 1 <= count - 1;
    if (m_playMode != ppmTitleThenMenu) {
        if (titleFollows) {
            PlayTitle(index + 1, 0);
        } else if (m_lastPage) {
            // The temporary copy holds a reference during the call, because SetPlayingPage assigns
            // m_lastPage while the page pointer is still in use.
            ShowMenuPage(com::ComPtr<IMenuPage>(m_lastPage).Get());
        } else if (com::ComPtr<IMenuPage> first = GetFirstMenuPage()) {
            ShowMenuPage(first.Get());
        } else {
            PlayTitle(0, 0);
        }
        return;
    }
    // In ppmTitleThenMenu a press of next moves to the following title, and after the last title
    // nothing more is started. A natural end goes on below to the title's own menu page, or to the
    // first page if it has none.
    if (nextChapter) {
        if (titleFollows) PlayTitle(index + 1, 0);
        return;
    }
    com::ComPtr<IMenuPage> titlePage;
    INT frame = 0;
    if (m_menus && SUCCEEDED(m_menus->FindTitlePage(index, titlePage.Out(), &frame)) && titlePage)
        EnterPage(titlePage.Get());
    else if (com::ComPtr<IMenuPage> first = GetFirstMenuPage())
        ShowMenuPage(first.Get());
}

void TMPagePreviewMgr::HandlePlayBeforeStart(int itemType, IUnknown* item, bool go, int chapter)
{
    if (itemType != pitTitle || m_playMode > ppmTitleThenMenu) return;
    if (go) {
        PlaySource(item, chapter);
        return;
    }
    const int index = TitleIndex(item);
    // Going back from title 2 starts title 1 at its first chapter. The first title, or one that
    // isn't in the list, restarts from its own beginning.
    if (index >= 1 && TitleCount() > 1)
        PlayTitle(index - 1, 0);
    else
        PlaySource(item, 0);
}

void TMPagePreviewMgr::HandlePhaseChanged(int oldPhase, int newPhase, bool menu)
{
    if (!menu) {
        Navigate(false, false, false, false, false);
        return;
    }
    // Covers the change from enter to play, where m_page already belongs to the page. A loop from
    // play to play is left out, so the user's selection survives each round.
    if (newPhase == MST_PLAY && oldPhase != MST_PLAY && m_page) m_page->SelectDefault();
    if (OnChapterButtons) OnChapterButtons(false, false);
}

void TMPagePreviewMgr::UpdateChapterButtons(IMediaSrc* source, int chapter)
{
    if (!source) return;
    const int n = ChapterCount(source);
    const int count = TitleCount();
    const int index = TitleIndex(source);
    bool prev = false, next = false;
    if (n > 0) {
        // This holds on the last chapter as well; the final test below is what turns next off
        // there. With 3 chapters, chapter 2 of the first of two titles keeps next on, except in
        // ppmTitleThenMenu.
        next = chapter <= n - 1;
        prev = chapter > 0 && n > 1;
    }
    if (index > 0 && count > 0) prev = true;
    if (count - 1 > index && count > 1) next = true;
    if (n > 0 && chapter == n - 1 && (m_playMode == ppmTitleThenMenu || index == count - 1)) next = false;
    if (OnChapterButtons) OnChapterButtons(prev, next);
}

void TMPagePreviewMgr::QueueAction(int kind, int index)
{
    // A second action before the timer fires overwrites the first, so one timer runs the latest
    // choice.
    m_pendingKind = kind;
    m_pendingIndex = index;
    if (m_actionQueued) return;
    m_actionQueued = true;
    // The action runs once the highlight's activation has returned, as it
    // may replace the page that highlight belongs to.
    m_clock.RunLater(10, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.expired()) OnActionTimer();
    });
}

void TMPagePreviewMgr::OnActionTimer()
{
    // Cleared first, so that an action raised while this one runs can schedule its own timer.
    m_actionQueued = false;
    if (!m_menus || !m_lastPage) return;
    // A local reference keeps the source page alive, as SetPlayingPage replaces m_lastPage below.
    com::ComPtr<IMenuPage> from = m_lastPage;
    com::ComPtr<IMenuPage> targetPage;
    com::ComPtr<IMediaSrc> targetSource;
    INT chapter = -1;
    const HRESULT hr =
        m_pendingKind == hkFrame
            ? m_menus->GetFrameTarget(from.Get(), m_pendingIndex, targetPage.Out(), targetSource.Out(), &chapter)
            : m_menus->GetButtonTarget(from.Get(), m_pendingIndex, targetPage.Out(), targetSource.Out(), &chapter);
    if (FAILED(hr)) return;
    if (targetPage) {
        if (IsDeeperPage(from.Get(), targetPage.Get())) {
            // The target's enter phase follows when the exit has played.
            if (m_control.MPCPlayMenuPage(from.Get(), targetPage.Get(), pitMenu, 0, MST_EXIT))
                SetPlayingPage(targetPage.Get());
        } else {
            ShowMenuPage(targetPage.Get());
        }
    } else if (targetSource) {
        // m_lastPage stays on the page being left, so the title can return to it. If no chapter
        // was filled in, the -1 becomes a start time of 0 and PlayTitle stores index 0.
        m_control.MPCPlayMenuPage(from.Get(), targetSource.Get(), pitMenu, chapter, MST_EXIT);
    }
}

bool TMPagePreviewMgr::InMenuLoop() const
{
    // The phase test keeps keys and mouse away during enter and exit, and the type test does so
    // while a title plays, when m_page may still hold the last menu.
    return m_control.ItemType() == pitMenu && m_control.Phase() == MST_PLAY && m_page;
}

void TMPagePreviewMgr::UpKey()
{
    if (InMenuLoop()) m_page->MoveUp();
}

void TMPagePreviewMgr::DownKey()
{
    if (InMenuLoop()) m_page->MoveDown();
}

void TMPagePreviewMgr::LeftKey()
{
    if (InMenuLoop()) m_page->MoveLeft();
}

void TMPagePreviewMgr::RightKey()
{
    if (InMenuLoop()) m_page->MoveRight();
}

void TMPagePreviewMgr::EnterKey()
{
    if (InMenuLoop()) m_page->ActivateSelected();
}

void TMPagePreviewMgr::HandleMouse(POINT point, bool activate)
{
    if (InMenuLoop()) m_page->HitTest(point, activate);
}

void TMPagePreviewMgr::PlayClick()
{
    m_control.MPPlay();
    // PauseClick switched the navigation flags off, so the page has to announce its own again once
    // play resumes.
    if (m_control.ItemType() == pitMenu && m_page)
        m_page->AnnounceNavigation();
    else
        Navigate(false, false, false, false, false);
}

void TMPagePreviewMgr::PauseClick()
{
    m_control.MPPause();
    Navigate(false, false, false, false, false);
}

void TMPagePreviewMgr::NextChapter()
{
    if (m_control.ItemType() == pitTitle) m_control.PlayNextChapter();
}

void TMPagePreviewMgr::PrevChapter()
{
    if (m_control.ItemType() == pitTitle) m_control.PlayPrevChapter();
}

void TMPagePreviewMgr::GoMainMenu()
{
    if (com::ComPtr<IMenuPage> first = GetFirstMenuPage()) ShowMenuPage(first.Get());
}

// From a menu this goes to the parent, and does nothing if there is none. From a title it returns
// to the last page shown, or to the first menu page if no menu has been shown yet.
void TMPagePreviewMgr::GoUpMenu()
{
    if (m_control.ItemType() == pitMenu && m_lastPage) {
        com::ComPtr<IMenuPage> parent;
        if (m_menus && SUCCEEDED(m_menus->GetParentPage(m_lastPage.Get(), parent.Out())) && parent)
            ShowMenuPage(parent.Get());
        return;
    }
    if (m_control.ItemType() == pitTitle && m_lastPage) {
        ShowMenuPage(com::ComPtr<IMenuPage>(m_lastPage).Get());
        return;
    }
    GoMainMenu();
}

// With a menu, stopping means entering the first page again. Without one, the player is stopped
// and redrawn, and the first title starts over after a short wait.
void TMPagePreviewMgr::MPStop()
{
    Log(u"<TMenuPlayControl> Enter MPStop");
    if (com::ComPtr<IMenuPage> first = GetFirstMenuPage()) {
        Log(u"<TMenuPlayControl> Enter FirstMenuPage MPCPlayMenuPage");
        EnterPage(first.Get());
        return;
    }
    m_control.StopPlayer();
    m_control.RedrawPlayer();
    m_clock.Wait(100);
    PlayTitle(0, 0);
}

void TMPagePreviewMgr::SetPlayerSize(int width, int height)
{
    m_playerWidth = width;
    m_playerHeight = height;
    if (!m_page) return;
    // The cast keeps the fraction: a player 540 high with a frame height of 1080 gives 0.5, where
    // integer division would give 0. Without a page, the stored height serves the next
    // SetPlayingPage.
    m_page->SetScale(static_cast<double>(height) / MenuFrameHeight(m_aspect));
    m_page->Rebuild();
}

} // namespace menudesign
