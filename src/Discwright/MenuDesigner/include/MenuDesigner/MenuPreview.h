// The menu preview's simulated DVD player, free of windows: the play control
// plays one menu phase or one title at a time through a player and reports
// when it is over; the preview manager is the disc, deciding where playback
// starts for the project's play mode, what follows an end, where a frame or
// button leads and which remote keys and chapter buttons are usable. Both
// run on the GUI thread; time reaches them only through MenuPreviewClock and
// the player's notifications, so their rules are tested without either.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "MenuDesigner/MenuPreviewPage.h"
#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "shared/MediaSource.h"

namespace menudesign {

// What the preview plays through: the frame engine switching what its two
// streams carry, and the player showing them.
class MenuPreviewPlayer {
public:
    enum State : int { Stopped = 0, Playing = 1, Paused = 2 };
    // Seek modes: exact for a chosen point, fast from a position bar.
    enum SeekMode : int { SeekExact = 0, SeekFast = 1 };

    virtual ~MenuPreviewPlayer() = default;
    // One phase of a page; an exit leads to a destination page or source
    // (startMs: the source's instant whose frame ends the exit).
    virtual bool PlayMenuPage(IMenuPage* page, MenuStateType phase, IMenuPage* destinationPage,
                              IMediaSrc* destinationSource, LONGLONG startMs) = 0;
    virtual bool PlayMediaSrc(IMediaSrc* source) = 0;
    virtual State PlayState() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual void Seek(double seconds, SeekMode mode) = 0;
    virtual void Redraw() = 0;
};

// The preview's time: a once-a-second watchdog, short deferred actions and
// a short wait.
class MenuPreviewClock {
public:
    virtual ~MenuPreviewClock() = default;
    // Calls `tick` once a second from now on; a further call changes nothing.
    virtual void StartWatchdog(std::function<void()> tick) = 0;
    // Calls `action` once, `ms` milliseconds from now, never before the
    // current call has returned.
    virtual void RunLater(int ms, std::function<void()> action) = 0;
    virtual void Wait(int ms) = 0;
};

// What is in play.
enum TPreviewItemType : int { pitNone = 0, pitMenu = 1, pitTitle = 2 };

// Project play modes.
enum TPreviewPlayMode : int {
    ppmMenuThenAll = 0,   // start with the menu, then all titles in sequence
    ppmTitlesFirst = 1,   // start with the first title, all titles in sequence
    ppmTitleThenMenu = 2, // play a title and return to its menu
};

class TMenuPlayControl {
public:
    // Without a player (no frame engine) nothing plays and every operation
    // that needs one does nothing.
    TMenuPlayControl(MenuPreviewPlayer* player, MenuPreviewClock& clock);
    TMenuPlayControl(const TMenuPlayControl&) = delete;
    TMenuPlayControl& operator=(const TMenuPlayControl&) = delete;

    // A title (item type 2, from `chapter`; -1 counts as 0) or a phase of a
    // page (item type 1; an exit needs a destination page or source, whose
    // chapter the title starts at). False when nothing new plays.
    bool MPCPlayMenuPage(IUnknown* item, IUnknown* destination, int itemType, int chapter, int phase);
    void PlayNextChapter();
    void PlayPrevChapter();
    void MPPlay();
    void MPPause();
    void StopPlayer();
    void RedrawPlayer();

    // The three ways the end of what is in play shows: the player stopping
    // at the end, a position past the duration, and two watchdog ticks
    // without progress while not paused. Whichever comes first ends it; the
    // others are ignored until something new plays.
    void RcvPlayerOverMsg();
    // The player's end notice, posted to the GUI thread, carries the
    // generation that was in play when the player raised it: a notice
    // that arrives after something new has started is not the new one's end.
    void PlayerOver(unsigned generation);
    // Counts what was started; any thread may read it.
    unsigned Generation() const { return m_generation; }
    void OnPlayerProgress(double position, double duration);
    void OnWatchdogTimer();

    LONGLONG GetChapterStartTime(IUnknown* item, int chapter) const;
    // While the last title (or any title in play mode 2) is in its last chapter.
    bool IsInLastChapter(double position) const;

    int ItemType() const { return m_itemType; }
    int Phase() const { return m_phase; }
    int ChapterIndex() const { return m_chapterIndex; }
    bool MenuFlag() const { return m_itemType == pitMenu; }
    IUnknown* CurrentItem() const { return m_currentItem.Get(); }

    int PlayMode = ppmMenuThenAll;
    bool LastTitleFlag = false;

    // item type, item, go (an exit has ended), next-chapter (Next after the
    // last chapter), value (the phase or the chapter)
    std::function<void(int, IUnknown*, bool, bool, int)> OnPlayOver;
    // item type, item, go, chapter: Previous before the first chapter.
    std::function<void(int, IUnknown*, bool, int)> OnPlayBeforeStart;
    std::function<void(int state)> OnPlayStateChanged; // 1 playing, 2 paused
    std::function<void(int oldPhase, int newPhase, bool menu)> OnPhaseChanged;
    std::function<void(IMediaSrc*, int chapter)> OnChapterChanged;
    std::function<void(double position, double duration, bool menu)> OnProgress;

private:
    bool PlayTitle(IUnknown* item, int chapter);
    bool PlayPhase(IUnknown* item, IUnknown* destination, int chapter, int phase);
    bool StartPhase(IMenuPage* page, MenuStateType phase, IMenuPage* destinationPage, IMediaSrc* destinationSource,
                    LONGLONG startMs);
    void NewGeneration();
    void EndOfPlay();
    void SeekChapter(IMediaSrc* source, int chapter);

    MenuPreviewPlayer* m_player;
    MenuPreviewClock& m_clock;
    com::ComPtr<IUnknown> m_currentItem;
    com::ComPtr<IUnknown> m_exitTarget;
    int m_phase = MST_ENTER;
    int m_itemType = pitNone;
    int m_chapterIndex = 0;
    int m_watchdogTicks = 0;
    bool m_watchdogStarted = false;
    // An end is handled once per generation.
    std::atomic<unsigned> m_generation{1};
    unsigned m_endedGeneration = 0;
    // The clock may outlive this object; its calls check that it still lives.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class TMPagePreviewMgr {
public:
    TMPagePreviewMgr(com::ComPtr<IMenuMgr> menus, com::ComPtr<IWellspring> titles, MenuPreviewPlayer* player,
                     MenuPreviewClock& clock, int aspect, int playMode, int playerWidth, int playerHeight);
    ~TMPagePreviewMgr();
    TMPagePreviewMgr(const TMPagePreviewMgr&) = delete;
    TMPagePreviewMgr& operator=(const TMPagePreviewMgr&) = delete;

    void StartPreview();
    // Stop restarts the disc.
    void MPStop();
    void GoMainMenu();
    void GoUpMenu();
    void PlayClick();
    void PauseClick();
    void NextChapter();
    void PrevChapter();
    void UpKey();
    void DownKey();
    void LeftKey();
    void RightKey();
    void EnterKey();
    // Player-view pixels; moves and releases select, presses activate.
    void HandleMouse(POINT point, bool activate);
    void HandlePlayerOver() { m_control.RcvPlayerOverMsg(); }
    // The player panel's new size; the page in play follows it.
    void SetPlayerSize(int width, int height);

    void SetPlayStateHandler(std::function<void(int)> handler) { m_control.OnPlayStateChanged = std::move(handler); }
    void SetNavigationHandler(TNavigationEvent handler);
    std::function<void(bool previous, bool next)> OnChapterButtons;

    TMenuPlayControl& Control() { return m_control; }
    TPlayingPage* Page() const { return m_page.get(); }
    IMenuPage* LastPage() const { return m_lastPage.Get(); }

private:
    void HandlePlayOver(int itemType, IUnknown* item, bool go, bool nextChapter, int value);
    void HandlePlayBeforeStart(int itemType, IUnknown* item, bool go, int chapter);
    void HandlePhaseChanged(int oldPhase, int newPhase, bool menu);
    void UpdateChapterButtons(IMediaSrc* source, int chapter);
    void QueueAction(int kind, int index);
    void OnActionTimer();

    com::ComPtr<IMenuPage> GetFirstMenuPage() const;
    bool IsFirstPage(IMenuPage* page) const;
    bool IsDeeperPage(IMenuPage* a, IMenuPage* b) const;
    void SetPlayingPage(IMenuPage* page);
    void ShowMenuPage(IMenuPage* page);
    void EnterPage(IMenuPage* page);
    int TitleCount() const;
    int TitleIndex(IUnknown* item) const;
    bool PlayTitle(int index, int chapter);
    bool PlaySource(IUnknown* source, int chapter);
    bool InMenuLoop() const;
    void Navigate(bool up, bool down, bool ok, bool left, bool right);

    com::ComPtr<IMenuMgr> m_menus;
    com::ComPtr<IWellspring> m_titles;
    MenuPreviewClock& m_clock;
    TMenuPlayControl m_control;
    int m_aspect;
    int m_playMode;
    int m_playerWidth;
    int m_playerHeight;
    com::ComPtr<IMenuPage> m_lastPage;
    std::unique_ptr<TPlayingPage> m_page;
    TNavigationEvent m_onNavigation;
    int m_pendingKind = 0;
    int m_pendingIndex = 0;
    bool m_actionQueued = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace menudesign
