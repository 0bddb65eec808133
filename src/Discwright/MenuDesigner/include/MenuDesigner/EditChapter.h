// The chapter editor: a modal dialog of the menu step that sets the chapters
// of the disc's titles. It edits the chapter list of the title that the menu
// manager's title page shows (the menu editor's focused frame), previews the
// title in a preview player, inserts chapters at the play position or makes
// them by count, by length or from the title's files, shows a thumbnail per
// chapter and marks every chapter on the seek bar. OK writes the list to the
// title's source.
//
// Thumbnail files: each inserted chapter gets a picture file of its own in
// the chapter thumbnail folder. A file that leaves the saved list (its
// chapter deleted or replaced) is deleted when the list is written, and a
// file made here that was never saved is deleted when the dialog discards it.
#pragma once

#include <memory>
#include <vector>

#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/SkinForm.h"
#include "MenuDesigner/MenuAudio.h"
#include "MenuDesigner/MenuMgr.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace project {
class TMediaPlayer;
}

namespace menudesign {

using lx::String;

// Whether a chapter may start at `position` (milliseconds) of a title of
// `durationMs`: free, one starts there already, the title is below 2 s, it
// is less than a second from an end or from another chapter, or the title
// already has as many chapters as a DVD title holds.
enum class TInsertCheck { Free = 0, Taken = 1, TooShort = 2, TooClose = 3, Full = 4 };
TInsertCheck CanInsertAt(const TMediaSrcXDataList& chapters, LONGLONG position, LONGLONG durationMs);
// Starts of `count` chapters spread over the title (milliseconds).
std::vector<LONGLONG> StartsByCount(double durationSeconds, int count);
// Starts every `interval` milliseconds; a rest under a second gets no
// chapter. Empty when the interval is 0 or longer than the title less a
// second; `tooMany` when 100 or more chapters would result.
std::vector<LONGLONG> StartsByInterval(double durationSeconds, LONGLONG interval, bool& tooMany);
// The chapter thumbnail folder ([Temp] ChapterThumbnail, else under the
// personal folder), with a trailing separator, made when missing.
String ChapterThumbnailFolder();

class TFrmEditChapter : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TFrmEditChapter(vcl::TComponent* owner, TMenuMgr* menu);
    ~TFrmEditChapter() override;

    // The focused title's chapters into the working list; false without one.
    bool LoadCurrentTitle();
    void ShowTitle();
    void AddChapterAt(LONGLONG start);
    void ClearChapters();
    void DeleteSelected();
    void InsertAtBar();
    void AutoCreate();
    void ChaptersByFiles();
    // True when the working list may be left (saved, discarded, or unchanged).
    bool ConfirmSaveIfChanged();
    // Writes the working list when it differs from the saved one.
    void SaveIfChanged();
    double Duration() const;
    // Handlers for a previous-frame button (back one second), a mute button
    // and a volume bar (0..100) of a layout that places them.
    void PrevFrameClick();
    void MuteClick();
    void VolumeChanged(int volume);

    TMenuMgr* MenuManager;
    TMediaSrcX* SourceChapters = nullptr;
    TMediaSrcXDataList Chapters;
    std::unique_ptr<project::TMediaPlayer> Player;
    bool Busy = false;
    bool ChaptersSaved = false;
    bool ChaptersWrittenEarly = false;

    lx::TLxSkinButton* btnPreTitle = nullptr;
    lx::TLxSkinButton* btnNextTitle = nullptr;
    lx::TLxLabel* lblTitlePage = nullptr;
    lx::TLxPanel* Panel1 = nullptr;
    lx::TLxVideoTrackBar* vtbProgress = nullptr;
    lx::TLxSkinButton* sbtnPlay = nullptr;
    lx::TLxSkinButton* sbtnPause = nullptr;
    lx::TLxSkinButton* sbtnStop = nullptr;
    lx::TLxSkinButton* sbtnNextFrame = nullptr;
    lx::TLxLabel* lblPlayedLength = nullptr;
    lx::TLxLabel* lblMoiveLength = nullptr;
    lx::TLxButton* btnAddChapter = nullptr;
    lx::TLxLabel* lblTotalChapters = nullptr;
    lx::TLxListBox* lbChapters = nullptr;
    lx::TLxButton* btnRemove = nullptr;
    lx::TLxButton* btnReset = nullptr;
    lx::TLxRadioButton* rbDefault = nullptr;
    lx::TLxRadioButton* rbSeg = nullptr;
    lx::TLxRadioButton* rbTime = nullptr;
    lx::TLxEdit* edtSeg = nullptr;
    lx::TLxMaskEdit* meTime = nullptr;
    lx::TLxButton* btnAutoCreateChapter = nullptr;
    lx::TLxButton* btnOk = nullptr;
    lx::TLxButton* btnCancel = nullptr;

protected:
    void DoShow() override;
    void DoClose(vcl::TCloseAction& action) override;

private:
    void CreateControls();
    void WMLoadTitle(vcl::TMessage& message);
    void WMEndBusy(vcl::TMessage& message);
    void AttachSourceStreams();
    void RefillList();
    void UpdateTotal();
    void SortChapters();
    void ModeClicked();
    // The count field: empty or below 2 becomes 2.
    void CorrectCount();
    // The length field's keys, before the mask edit handles them.
    void LengthKey(WORD& key);
    // The bar and the played time from the player's position.
    void ShowPlayerPosition();
    void StepTitle(bool next);
    void CreateByCount(int count);
    void CreateByInterval(LONGLONG interval);
    // Runs a creation with Busy set and playback paused, then ends Busy a moment later.
    void Creating(const std::function<void()>& create);
    void PlayClick();
    void PauseClick();
    void StopClick();
    void NextFrameClick();
    void OnPlayerProgress(double position, double duration);
    void ProgressChanging();
    void RefreshPlayedLabel();
    bool DrawMarks(lx::TLxVideoTrackBar* bar);
    void DrawChapter(int index, const RECT& rect, vcl::TOwnerDrawState state);
    // Deletes the thumbnail files of `gone` that `kept` does not name.
    void DropThumbnails(const TMediaSrcXDataList& gone, const TMediaSrcXDataList& kept) const;
    // Writes the working list to the source; the saved list's files that left it go.
    bool WriteChapters();
    // The working list's unsaved files go.
    void DiscardWorkingThumbnails();

    String m_chapterCaption;
    String m_startTimeCaption;
    String m_thumbnailFolder;
    std::unique_ptr<vcl::TTimer> m_busyTimer;
    int m_progressSkips = 0;
    bool m_pausedHere = false;
    bool m_barMarked = false;
    bool m_settingBar = false;
    bool m_closed = false;
};

// Shows the dialog for the menu manager's titles; true when chapters were written.
bool ShowChapterEditor(vcl::TComponent* owner, TMenuMgr* menu);

} // namespace menudesign
