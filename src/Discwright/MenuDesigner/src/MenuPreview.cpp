#include "MenuDesigner/MenuPreview.h"

#include "LxControls/KvLogFile.h"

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

int ChapterCount(IMediaSrc* source)
{
    INT n = 0;
    return source && SUCCEEDED(source->GetChapterCount(&n)) ? n : 0;
}

void Log(const char16_t* text)
{
    lx::WriteLogLine(vcl::String(text));
}

} // namespace

// ---------------------------------------------------------------- TMenuPlayControl

TMenuPlayControl::TMenuPlayControl(MenuPreviewPlayer* player, MenuPreviewClock& clock)
    : player_(player), clock_(clock)
{
}

LONGLONG TMenuPlayControl::GetChapterStartTime(IUnknown* item, int chapter) const
{
    com::ComPtr<IMediaSrc> source = AsSource(item);
    if (!source || chapter < 0 || chapter >= ChapterCount(source.Get())) return 0;
    LONGLONG start = 0;
    return SUCCEEDED(source->GetChapterInfo(chapter, &start, nullptr, nullptr)) ? start : 0;
}

bool TMenuPlayControl::IsInLastChapter(double position) const
{
    if (PlayMode != ppmTitleThenMenu && !LastTitleFlag) return false;
    com::ComPtr<IMediaSrc> source = AsSource(currentItem_.Get());
    const int n = ChapterCount(source.Get());
    LONGLONG start = 0;
    if (n < 1 || FAILED(source->GetChapterInfo(n - 1, &start, nullptr, nullptr))) return false;
    return start / 1000.0 < position;
}

void TMenuPlayControl::NewGeneration()
{
    ++generation_;
    watchdogTicks_ = 0;
}

bool TMenuPlayControl::MPCPlayMenuPage(IUnknown* item, IUnknown* destination, int itemType, int chapter, int phase)
{
    if (!player_ || !item) return false;
    if (itemType == pitTitle) return PlayTitle(item, chapter);
    if (itemType == pitMenu) return PlayPhase(item, destination, chapter, phase);
    return false;
}

bool TMenuPlayControl::PlayTitle(IUnknown* item, int chapter)
{
    com::ComPtr<IMediaSrc> source = AsSource(item);
    if (!source || !player_->PlayMediaSrc(source.Get())) {
        // The streams still carry what played before; showing that as the
        // title would be wrong, so nothing is in play until the user picks
        // something else, and no end is awaited.
        StopPlayer();
        itemType_ = pitNone;
        currentItem_.Reset();
        endedGeneration_ = generation_;
        if (OnPhaseChanged) OnPhaseChanged(phase_, MST_EXIT, false);
        return false;
    }
    itemType_ = pitTitle;
    currentItem_ = com::ComPtr<IUnknown>(item);
    chapterIndex_ = chapter < 0 ? 0 : chapter;
    const LONGLONG start = GetChapterStartTime(item, chapter);
    NewGeneration();
    MPPlay();
    player_->Seek(start / 1000.0, MenuPreviewPlayer::SeekFast);
    if (OnChapterChanged) OnChapterChanged(source.Get(), chapterIndex_);
    if (OnPhaseChanged) OnPhaseChanged(phase_, MST_EXIT, false);
    return true;
}

bool TMenuPlayControl::StartPhase(IMenuPage* page, MenuStateType phase, IMenuPage* destinationPage,
                                  IMediaSrc* destinationSource, LONGLONG startMs)
{
    MPPause();
    if (!player_->PlayMenuPage(page, phase, destinationPage, destinationSource, startMs)) return false;
    itemType_ = pitMenu;
    currentItem_ = com::ComPtr<IUnknown>(page);
    NewGeneration();
    MPPlay();
    player_->Seek(0, MenuPreviewPlayer::SeekFast);
    return true;
}

bool TMenuPlayControl::PlayPhase(IUnknown* item, IUnknown* destination, int chapter, int phase)
{
    com::ComPtr<IMenuPage> page = AsPage(item);
    if (!page) return false;
    bool played = false;
    if (phase == MST_ENTER || phase == MST_PLAY) {
        played = StartPhase(page.Get(), static_cast<MenuStateType>(phase), nullptr, nullptr, 0);
    } else if (phase == MST_EXIT && destination) {
        exitTarget_.Reset();
        if (com::ComPtr<IMenuPage> target = AsPage(destination)) {
            played = StartPhase(page.Get(), MST_EXIT, target.Get(), nullptr, 0);
        } else if (com::ComPtr<IMediaSrc> source = AsSource(destination)) {
            played = StartPhase(page.Get(), MST_EXIT, nullptr, source.Get(), GetChapterStartTime(destination, chapter));
            if (played) chapterIndex_ = chapter;
        }
        if (played) exitTarget_ = com::ComPtr<IUnknown>(destination);
    }
    if (!played) return false;
    const int old = phase_;
    phase_ = phase;
    if (OnPhaseChanged) OnPhaseChanged(old, phase, true);
    return true;
}

void TMenuPlayControl::RcvPlayerOverMsg()
{
    if (!player_ || !currentItem_ || endedGeneration_ == generation_) return;
    endedGeneration_ = generation_;
    EndOfPlay();
}

void TMenuPlayControl::PlayerOver(unsigned generation)
{
    if (generation == generation_) RcvPlayerOverMsg();
}

void TMenuPlayControl::EndOfPlay()
{
    if (itemType_ == pitTitle) {
        if (OnPlayOver) OnPlayOver(pitTitle, currentItem_.Get(), false, false, 0);
        return;
    }
    if (itemType_ != pitMenu) return;
    if (phase_ == MST_ENTER) {
        com::ComPtr<IMenuPage> page = AsPage(currentItem_.Get());
        if (page && StartPhase(page.Get(), MST_PLAY, nullptr, nullptr, 0)) {
            phase_ = MST_PLAY;
            if (OnPhaseChanged) OnPhaseChanged(MST_ENTER, MST_PLAY, true);
        }
    } else if (phase_ == MST_PLAY) {
        if (OnPlayOver) OnPlayOver(pitMenu, currentItem_.Get(), false, false, phase_);
    } else if (phase_ == MST_EXIT && exitTarget_) {
        // Hold the target: the owner may start something else meanwhile.
        com::ComPtr<IUnknown> target = exitTarget_;
        if (AsPage(target.Get())) {
            if (OnPlayOver) OnPlayOver(pitMenu, target.Get(), true, false, 0);
        } else if (OnPlayOver) {
            OnPlayOver(pitTitle, target.Get(), true, false, chapterIndex_);
        }
    }
}

void TMenuPlayControl::OnPlayerProgress(double position, double duration)
{
    if (OnProgress) OnProgress(position, duration, MenuFlag());
    if (position > duration) RcvPlayerOverMsg();
    if (!watchdogStarted_) {
        watchdogStarted_ = true;
        clock_.StartWatchdog([this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) OnWatchdogTimer();
        });
    }
    watchdogTicks_ = 0;
}

void TMenuPlayControl::OnWatchdogTimer()
{
    ++watchdogTicks_;
    if (watchdogTicks_ > 1 && player_ && player_->PlayState() != MenuPreviewPlayer::Paused) RcvPlayerOverMsg();
}

void TMenuPlayControl::SeekChapter(IMediaSrc* source, int chapter)
{
    player_->Seek(GetChapterStartTime(source, chapter) / 1000.0, MenuPreviewPlayer::SeekExact);
    chapterIndex_ = chapter;
    if (OnChapterChanged) OnChapterChanged(source, chapterIndex_);
}

void TMenuPlayControl::PlayNextChapter()
{
    if (!player_ || itemType_ != pitTitle) return;
    com::ComPtr<IMediaSrc> source = AsSource(currentItem_.Get());
    if (!source) {
        Log(u"<TMenuPlayControl> Query IID_IMediaSrc interface Failed! ");
        return;
    }
    MPPlay();
    const int n = ChapterCount(source.Get());
    if (n > 0 && chapterIndex_ + 1 < n) {
        SeekChapter(source.Get(), chapterIndex_ + 1);
        return;
    }
    StopPlayer();
    // This ends the title; the player's own end notices must not end it again.
    endedGeneration_ = generation_;
    if (OnPlayOver) OnPlayOver(pitTitle, source.Get(), false, true, 0);
}

void TMenuPlayControl::PlayPrevChapter()
{
    if (!player_ || itemType_ != pitTitle) return;
    com::ComPtr<IMediaSrc> source = AsSource(currentItem_.Get());
    if (!source) {
        Log(u"<TMenuPlayControl.PlayPrevChapter> Query IID_IMediaSrc interface Failed! ");
        return;
    }
    MPPlay();
    const int n = ChapterCount(source.Get());
    if (n < 1 || chapterIndex_ - 1 < 0) {
        StopPlayer();
        endedGeneration_ = generation_;
        if (OnPlayBeforeStart) OnPlayBeforeStart(pitTitle, source.Get(), false, 0);
        return;
    }
    SeekChapter(source.Get(), chapterIndex_ - 1);
}

void TMenuPlayControl::MPPlay()
{
    // With nothing in play the streams carry nothing worth showing.
    if (!player_ || itemType_ == pitNone) return;
    const auto state = player_->PlayState();
    if (state == MenuPreviewPlayer::Playing) return;
    if (state == MenuPreviewPlayer::Stopped)
        player_->Play();
    else
        player_->Resume();
    if (OnPlayStateChanged) OnPlayStateChanged(MenuPreviewPlayer::Playing);
}

void TMenuPlayControl::MPPause()
{
    if (!player_ || player_->PlayState() != MenuPreviewPlayer::Playing) return;
    player_->Pause();
    if (OnPlayStateChanged) OnPlayStateChanged(MenuPreviewPlayer::Paused);
}

void TMenuPlayControl::StopPlayer()
{
    if (player_ && player_->PlayState() != MenuPreviewPlayer::Stopped) player_->Stop();
}

void TMenuPlayControl::RedrawPlayer()
{
    if (player_) player_->Redraw();
}

// ---------------------------------------------------------------- TMPagePreviewMgr

TMPagePreviewMgr::TMPagePreviewMgr(com::ComPtr<IMenuMgr> menus, com::ComPtr<IWellspring> titles,
                                   MenuPreviewPlayer* player, MenuPreviewClock& clock, int aspect, int playMode,
                                   int playerWidth, int playerHeight)
    : menus_(std::move(menus)), titles_(std::move(titles)), clock_(clock), control_(player, clock), aspect_(aspect),
      playMode_(playMode), playerWidth_(playerWidth), playerHeight_(playerHeight)
{
    control_.PlayMode = playMode;
    control_.OnPlayOver = [this](int type, IUnknown* item, bool go, bool next, int value) {
        HandlePlayOver(type, item, go, next, value);
    };
    control_.OnPlayBeforeStart = [this](int type, IUnknown* item, bool go, int chapter) {
        HandlePlayBeforeStart(type, item, go, chapter);
    };
    control_.OnPhaseChanged = [this](int oldPhase, int newPhase, bool menu) {
        HandlePhaseChanged(oldPhase, newPhase, menu);
    };
    control_.OnChapterChanged = [this](IMediaSrc* source, int chapter) { UpdateChapterButtons(source, chapter); };
}

TMPagePreviewMgr::~TMPagePreviewMgr()
{
    if (page_) page_->Reset();
}

void TMPagePreviewMgr::SetNavigationHandler(TNavigationEvent handler)
{
    onNavigation_ = std::move(handler);
}

void TMPagePreviewMgr::Navigate(bool up, bool down, bool ok, bool left, bool right)
{
    if (onNavigation_) onNavigation_(up, down, ok, left, right);
}

int TMPagePreviewMgr::TitleCount() const
{
    INT n = 0;
    return titles_ && SUCCEEDED(titles_->GetMediaSrcCount(&n)) ? n : 0;
}

int TMPagePreviewMgr::TitleIndex(IUnknown* item) const
{
    com::ComPtr<IMediaSrc> source = AsSource(item);
    INT index = -1;
    if (!titles_ || !source || FAILED(titles_->GetMediaSrcIndex(source.Get(), &index))) return -1;
    return index;
}

bool TMPagePreviewMgr::PlaySource(IUnknown* source, int chapter)
{
    const int index = TitleIndex(source);
    control_.LastTitleFlag = index >= 0 && index == TitleCount() - 1;
    if (control_.MPCPlayMenuPage(source, nullptr, pitTitle, chapter, MST_ENTER)) return true;
    if (OnChapterButtons) OnChapterButtons(false, false);
    return false;
}

bool TMPagePreviewMgr::PlayTitle(int index, int chapter)
{
    com::ComPtr<IMediaSrc> source;
    if (!titles_ || index < 0 || FAILED(titles_->GetMediaSrc(index, source.Out())) || !source) return false;
    return PlaySource(source.Get(), chapter);
}

com::ComPtr<IMenuPage> TMPagePreviewMgr::GetFirstMenuPage() const
{
    com::ComPtr<IMenuPage> page;
    if (!menus_) return nullptr;
    INT exists = 0;
    if (FAILED(menus_->GetMainPage(&exists, page.Out()))) {
        Log(u"<TFrmMenuPreview> Get main page failed!");
        return nullptr;
    }
    if (exists && page) return page;
    INT count = 0;
    if (SUCCEEDED(menus_->GetTitlePageCount(&count)) && count > 0 && SUCCEEDED(menus_->GetTitlePage(0, page.Out())))
        return page;
    if (TitleCount() > 0 && SUCCEEDED(menus_->GetChapterPageCount(0, &count)) && count > 0 &&
        SUCCEEDED(menus_->GetChapterPage(0, 0, page.Out())))
        return page;
    return nullptr;
}

bool TMPagePreviewMgr::IsFirstPage(IMenuPage* page) const
{
    INT number = -1;
    return page && SUCCEEDED(page->GetPageNumber(&number)) && number == 0;
}

bool TMPagePreviewMgr::IsDeeperPage(IMenuPage* a, IMenuPage* b) const
{
    INT ta = 0, tb = 0;
    return a && b && SUCCEEDED(a->GetPageType(&ta)) && SUCCEEDED(b->GetPageType(&tb)) && ta < tb;
}

void TMPagePreviewMgr::SetPlayingPage(IMenuPage* page)
{
    if (page_) {
        page_->Reset();
        page_.reset();
    }
    page_ = std::make_unique<TPlayingPage>(com::ComPtr<IMenuPage>(page), aspect_, playerHeight_);
    page_->OnAction = [this](int kind, int index) { QueueAction(kind, index); };
    page_->OnNavigation = [this](bool up, bool down, bool ok, bool left, bool right) {
        Navigate(up, down, ok, left, right);
    };
    lastPage_ = com::ComPtr<IMenuPage>(page);
}

void TMPagePreviewMgr::EnterPage(IMenuPage* page)
{
    if (control_.MPCPlayMenuPage(page, nullptr, pitMenu, 0, MST_ENTER)) SetPlayingPage(page);
}

void TMPagePreviewMgr::ShowMenuPage(IMenuPage* page)
{
    if (!page) return;
    if (IsFirstPage(page)) {
        EnterPage(page);
        return;
    }
    if (!control_.MPCPlayMenuPage(page, nullptr, pitMenu, 0, MST_PLAY)) return;
    SetPlayingPage(page);
    page_->SelectDefault();
}

void TMPagePreviewMgr::StartPreview()
{
    if (!menus_) return;
    if (playMode_ == ppmTitlesFirst) {
        PlayTitle(0, 0);
        return;
    }
    if (playMode_ != ppmMenuThenAll && playMode_ != ppmTitleThenMenu) return;
    if (com::ComPtr<IMenuPage> first = GetFirstMenuPage())
        EnterPage(first.Get());
    else
        PlayTitle(0, 0);
}

void TMPagePreviewMgr::HandlePlayOver(int itemType, IUnknown* item, bool go, bool nextChapter, int value)
{
    if (playMode_ > ppmTitleThenMenu) return;
    if (itemType == pitMenu) {
        com::ComPtr<IMenuPage> page = AsPage(item);
        if (go && value == MST_ENTER)
            EnterPage(page.Get());
        else if (value == MST_PLAY)
            // A menu loops its play phase until the user acts.
            control_.MPCPlayMenuPage(page.Get(), nullptr, pitMenu, 0, MST_PLAY);
        return;
    }
    if (itemType != pitTitle) return;
    if (go) {
        PlaySource(item, value);
        return;
    }
    const int count = TitleCount();
    const int index = TitleIndex(item);
    const bool titleFollows = index >= 0 && index + 1 <= count - 1;
    if (playMode_ != ppmTitleThenMenu) {
        if (titleFollows) {
            PlayTitle(index + 1, 0);
        } else if (lastPage_) {
            ShowMenuPage(com::ComPtr<IMenuPage>(lastPage_).Get());
        } else if (com::ComPtr<IMenuPage> first = GetFirstMenuPage()) {
            ShowMenuPage(first.Get());
        } else {
            PlayTitle(0, 0);
        }
        return;
    }
    if (nextChapter) {
        if (titleFollows) PlayTitle(index + 1, 0);
        return;
    }
    com::ComPtr<IMenuPage> titlePage;
    INT frame = 0;
    if (menus_ && SUCCEEDED(menus_->FindTitlePage(index, titlePage.Out(), &frame)) && titlePage)
        EnterPage(titlePage.Get());
    else if (com::ComPtr<IMenuPage> first = GetFirstMenuPage())
        ShowMenuPage(first.Get());
}

void TMPagePreviewMgr::HandlePlayBeforeStart(int itemType, IUnknown* item, bool go, int chapter)
{
    if (itemType != pitTitle || playMode_ > ppmTitleThenMenu) return;
    if (go) {
        PlaySource(item, chapter);
        return;
    }
    const int index = TitleIndex(item);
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
    if (newPhase == MST_PLAY && oldPhase != MST_PLAY && page_) page_->SelectDefault();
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
        next = chapter <= n - 1;
        prev = chapter > 0 && n > 1;
    }
    if (index > 0 && count > 0) prev = true;
    if (count - 1 > index && count > 1) next = true;
    if (n > 0 && chapter == n - 1 && (playMode_ == ppmTitleThenMenu || index == count - 1)) next = false;
    if (OnChapterButtons) OnChapterButtons(prev, next);
}

void TMPagePreviewMgr::QueueAction(int kind, int index)
{
    pendingKind_ = kind;
    pendingIndex_ = index;
    if (actionQueued_) return;
    actionQueued_ = true;
    // The action runs once the highlight's activation has returned, as it
    // may replace the page that highlight belongs to.
    clock_.RunLater(10, [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) OnActionTimer();
    });
}

void TMPagePreviewMgr::OnActionTimer()
{
    actionQueued_ = false;
    if (!menus_ || !lastPage_) return;
    com::ComPtr<IMenuPage> from = lastPage_;
    com::ComPtr<IMenuPage> targetPage;
    com::ComPtr<IMediaSrc> targetSource;
    INT chapter = -1;
    const HRESULT hr = pendingKind_ == hkFrame
                           ? menus_->GetFrameTarget(from.Get(), pendingIndex_, targetPage.Out(), targetSource.Out(),
                                                    &chapter)
                           : menus_->GetButtonTarget(from.Get(), pendingIndex_, targetPage.Out(),
                                                     targetSource.Out(), &chapter);
    if (FAILED(hr)) return;
    if (targetPage) {
        if (IsDeeperPage(from.Get(), targetPage.Get())) {
            // The target's enter phase follows when the exit has played.
            if (control_.MPCPlayMenuPage(from.Get(), targetPage.Get(), pitMenu, 0, MST_EXIT))
                SetPlayingPage(targetPage.Get());
        } else {
            ShowMenuPage(targetPage.Get());
        }
    } else if (targetSource) {
        control_.MPCPlayMenuPage(from.Get(), targetSource.Get(), pitMenu, chapter, MST_EXIT);
    }
}

bool TMPagePreviewMgr::InMenuLoop() const
{
    return control_.ItemType() == pitMenu && control_.Phase() == MST_PLAY && page_;
}

void TMPagePreviewMgr::UpKey()
{
    if (InMenuLoop()) page_->MoveUp();
}

void TMPagePreviewMgr::DownKey()
{
    if (InMenuLoop()) page_->MoveDown();
}

void TMPagePreviewMgr::LeftKey()
{
    if (InMenuLoop()) page_->MoveLeft();
}

void TMPagePreviewMgr::RightKey()
{
    if (InMenuLoop()) page_->MoveRight();
}

void TMPagePreviewMgr::EnterKey()
{
    if (InMenuLoop()) page_->ActivateSelected();
}

void TMPagePreviewMgr::HandleMouse(POINT point, bool activate)
{
    if (InMenuLoop()) page_->HitTest(point, activate);
}

void TMPagePreviewMgr::PlayClick()
{
    control_.MPPlay();
    if (control_.ItemType() == pitMenu && page_)
        page_->AnnounceNavigation();
    else
        Navigate(false, false, false, false, false);
}

void TMPagePreviewMgr::PauseClick()
{
    control_.MPPause();
    Navigate(false, false, false, false, false);
}

void TMPagePreviewMgr::NextChapter()
{
    if (control_.ItemType() == pitTitle) control_.PlayNextChapter();
}

void TMPagePreviewMgr::PrevChapter()
{
    if (control_.ItemType() == pitTitle) control_.PlayPrevChapter();
}

void TMPagePreviewMgr::GoMainMenu()
{
    if (com::ComPtr<IMenuPage> first = GetFirstMenuPage()) ShowMenuPage(first.Get());
}

void TMPagePreviewMgr::GoUpMenu()
{
    if (control_.ItemType() == pitMenu && lastPage_) {
        com::ComPtr<IMenuPage> parent;
        if (menus_ && SUCCEEDED(menus_->GetParentPage(lastPage_.Get(), parent.Out())) && parent)
            ShowMenuPage(parent.Get());
        return;
    }
    if (control_.ItemType() == pitTitle && lastPage_) {
        ShowMenuPage(com::ComPtr<IMenuPage>(lastPage_).Get());
        return;
    }
    GoMainMenu();
}

void TMPagePreviewMgr::MPStop()
{
    if (com::ComPtr<IMenuPage> first = GetFirstMenuPage()) {
        EnterPage(first.Get());
        return;
    }
    control_.StopPlayer();
    control_.RedrawPlayer();
    clock_.Wait(100);
    PlayTitle(0, 0);
}

void TMPagePreviewMgr::SetPlayerSize(int width, int height)
{
    playerWidth_ = width;
    playerHeight_ = height;
    if (!page_) return;
    page_->SetScale(static_cast<double>(height) / MenuFrameHeight(aspect_));
    page_->Rebuild();
}

} // namespace menudesign
