// The source page: the first workflow step of the main window. Its title
// list shows the project's titles with their video files and slideshows
// (TitleRows.h) and carries what the person does to them (add a title,
// import files by the file dialog or by a drop, remove, move a step, drag,
// merge slideshows, rename) into the media source manager (WellspringMgr).
// Whatever a failed manager call may have left half done, the list is built
// again from the manager, so the list shows what is saved and built.
//
// Beside the list the page previews the selected row: its thumbnail (the
// artwork) while nothing plays, else the row's decoded streams in a preview
// player with play, pause, stop, previous, next, a seek bar and a volume bar.
// It opens the row's editor and its property dialog and refreshes the row
// afterwards.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "LxControls/LxButtons.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxImage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/ResTree.h"
#include "Project/MediaPlayer.h"
#include "Project/TitleRows.h"
#include "Shell/MainWindow.h"
#include "vcl/Menus.h"

namespace project {

// Posted to the page: build the list again from the manager, after the
// tree's own handling of what caused it has ended.
inline constexpr UINT WM_REBUILDSOURCES = WM_USER + 0x2A1;
// The seek bar's timer: playback resumes a moment after its thumb is let go.
inline constexpr UINT_PTR TIMER_SEEK_RELEASE = 3024;

class TFrmMediaSrc;

// The editors the page opens for a row: the video edit dialog for a video
// file, the slideshow editor for a slideshow. The page is made with the
// program's own; a test may put others in their place. Each shows its
// editor modally for the row and answers whether the person accepted it.
struct TSourceEditors {
    using TOpen = std::function<bool(TFrmMediaSrc& page, TMediaScrItem& row)>;
    TOpen EditVideo;
    TOpen EditSlideshow;
};

// The zoom in percent that fits a picture of width x height into the
// control's client area; 100 when a size is 0.
int FitZoom(int width, int height, vcl::TControl& control);

class TFrmMediaSrc : public shell::TStepPageForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TFrmMediaSrc(vcl::TComponent* owner);
    ~TFrmMediaSrc() override;

    // A new empty title at the end, selected, which receives the next import.
    TTitleSetItem* AddTitle();
    // The file dialog, then the files chosen into CurrentTitle.
    void ImportFiles();
    // Imports files into a title (the progress form runs the per-file work);
    // the files that could not be opened are listed afterwards.
    void ImportInto(TTitleSetItem* title, const std::vector<String>& files);
    void RemoveSelection();
    void MoveSelectionUp();
    void MoveSelectionDown();
    // Starts the in-place rename of the first selected row.
    void RenameSelection();
    // Brings the list in line with the media source manager (after a load,
    // an undo or a redo, or a failed call).
    void RebuildFromWellspring();
    void SelectFirstTitle();
    void ClearTitles();
    void EndRename();

    // The title under a point of the list, the title of the media row there,
    // or the last title.
    TTitleSetItem* TitleAt(POINT p);
    TTitleSetItem* Title(int index) const;
    int TitleCount() const { return MediaSrcList->ITems()->Count(); }
    // Whether some title holds a source (the later steps need one).
    bool HasTitleWithSource() const;

    lx::TResTree* MediaSrcList = nullptr;
    lx::TLxSkinButton* btnAddVideos = nullptr;
    lx::TLxSkinButton* btnMoveup = nullptr;
    lx::TLxSkinButton* btnMovedown = nullptr;
    lx::TLxSkinButton* btnRemove = nullptr;
    vcl::TPopupMenu* pmlvVideos = nullptr;

    TTitleSetItem* CurrentTitle = nullptr;
    TMediaScrItem* CurrentItem = nullptr;
    bool RebuildInProgress = false;
    // After every change the person made (Sender: the manager wrapper).
    vcl::TNotifyEvent OnSourcesChanged;

    // ---- Preview and editors ----
    // When the page is shown or a project starts: nothing plays, the
    // controls that need a row are off, the player exists.
    void ResetPlayer();
    void CreatePlayer();
    // The row's thumbnail fitted into the artwork; the default picture
    // without a row or a thumbnail.
    void ShowArtwork(TMediaScrItem* row);
    void SetMediaStreamToMediaPlay(TMediaScrItem* row);
    // Resumes a paused preview, else plays CurrentItem from its start.
    void StartPlayback();
    void PausePreview();
    // Stops and detaches; with `forget` CurrentItem is dropped too.
    void StopPreview(bool forget);
    void PlayNext();
    void PlayPrevious();
    void Mute();
    void Unmute();
    // The editor of the pressed or the one selected row.
    void EditSelection();
    void OpenEditor(TMediaScrItem* row);
    // The property dialog of the first selected row or title.
    void ShowSelectionProperties();
    // Handed to the editors.
    void SetCurrentItemTimeText(const String& text);
    void MarkContentEdited();
    void RefreshCurrentThumbnail();
    void UpdateCurrentTitleSet();
    // The row after or before CurrentItem, skipping titles without rows.
    TMediaScrItem* NextItem() const;
    TMediaScrItem* PrevItem() const;

    lx::TLxImage* imgArtWark = nullptr;
    lx::TLxPanel* pnlView = nullptr;
    lx::TLxPanel* pnlPlayer = nullptr;
    lx::TLxVideoTrackBar* vtbProgress = nullptr;
    lx::TLxLabel* lblPlayedTime = nullptr;
    lx::TLxLabel* lblSlash = nullptr;
    lx::TLxLabel* lblMovieLength = nullptr;
    lx::TLxVolumeTrackBar* vtbVol = nullptr;
    lx::TLxSkinButton* btnMute = nullptr;
    lx::TLxSkinButton* btnNoMute = nullptr;
    lx::TLxSkinButton* btnPlay = nullptr;
    lx::TLxSkinButton* btnPause = nullptr;
    lx::TLxSkinButton* BtnStop = nullptr;
    lx::TLxSkinButton* BtnPre = nullptr;
    lx::TLxSkinButton* btnNext = nullptr;

    std::unique_ptr<TMediaPlayer> Player;
    TMediaScrItem* PlayingItem = nullptr;
    bool PlayingSlideshow = false;
    int SeekSettleTicks = 0;
    bool ResumeAfterSeek = false;
    bool PreviewEnabled = true;
    TSourceEditors Editors;

protected:
    void Resize() override;

private:
    void CreateControls();
    lx::TLxSkinButton* AddButton(const String& name, const String& skin, const String& captionKey,
                                 const String& caption, void (TFrmMediaSrc::*action)());
    vcl::TMenuItem* AddMenuItem(const String& name, const String& captionKey, const String& caption,
                                void (TFrmMediaSrc::*action)());
    void LayoutControls();
    void CreatePreviewControls();
    void LayoutPreview(int left, int width);
    lx::TLxSkinButton* AddPlayerButton(const String& name, const String& skin, void (TFrmMediaSrc::*action)());
    // Runs a button's or a menu item's action once at a time, after a rename in progress ends.
    void RunAction(void (TFrmMediaSrc::*action)());
    void RunAction(const std::function<void()>& action);

    void NotifySourcesChanged();
    void UpdateMoveButtons();
    void ShowPopup(int x, int y);
    void PreparePopup();
    void ForgetRow(lx::TItem* row);
    void AddTitleAction();
    bool ListMatchesManager() const;
    void PostRebuild();
    void WMRebuildSources(vcl::TMessage& m);

    int NextTitleNumber();
    int NextSlideshowNumber();
    std::vector<TTitleSetItem*> Titles() const;
    // The selection in the tree's order.
    std::vector<lx::TItem*> SortedSelection() const;
    // Every selected media row joins its title's ItemsToRemove, every
    // selected title the manager's TitlesToDelete; then both are applied.
    void RemoveSelectedFromManager();
    void RefreshTitleTimes();

    // Tree events.
    void Selected(lx::TItem* row);
    void ClickFunButton(lx::TFun fun, vcl::TObject* row);
    void ItemRenamed(lx::TItem* row, const String& newName, const String& oldName);
    void ItemMoved(lx::TItem* row, int oldIndex, int newIndex, lx::TGroup* oldGroup, lx::TGroup* newGroup);
    void ApplyStepMoves();
    void DragStarted(lx::TItem* source, int x, int y);
    void DraggedOver(lx::TItem* source, lx::TItem* target, int x, int y);
    void Dropped(lx::TItem* source, lx::TItem* target, int x, int y, bool& accept);
    void DragFinished(vcl::TObject*);
    void FilesDropped(vcl::TMessage& message, POINT point);
    void ListMouseDown(vcl::TObject*, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    void PageKeyDown(vcl::TObject*, WORD& key, vcl::TShiftState shift);

    // Preview.
    bool Muted() const;
    void PlayButton();
    void StopButton();
    void StopPlayerBounded();
    void ReleaseSource(TMediaScrItem* row);
    void StopForSwitch();
    void SwitchTo(TMediaScrItem* row);
    void SetPlayingControls(bool playing);
    void EnableRowButtons();
    void OnPlayerProgress(double position, double duration);
    void OnPlayerStopped();
    void ProgressChanging();
    void ProgressButtonDown();
    void ProgressButtonUp();
    void WMTimer(vcl::TMessage& message);
    void OpenVideoEditor(TMediaScrItem* row);
    void OpenSlideshowEditor(TMediaScrItem* row);
    void AfterEdit();
    // A slideshow none of whose pictures is left goes from its title set and the list.
    void RemoveUnavailableSlideshow(TMediaScrItem* row);
    // A media row (or empty space: the current row) plays; a title opens or closes.
    void ListDblClick(vcl::TObject* row);

    // A move by drag: the selection leaves its titles and goes next to the target.
    void MoveSelectionTo(lx::TItem* target);
    // The selected slideshows' pictures are appended to the target's, and the
    // selected rows go; the state before and after are two undo steps.
    void MergeSelectionInto(TMediaScrItem* target);

    vcl::TMenuItem* m_miEdit = nullptr;
    vcl::TMenuItem* m_miRename = nullptr;
    vcl::TMenuItem* m_miDelete = nullptr;
    vcl::TMenuItem* m_miMoveUp = nullptr;
    vcl::TMenuItem* m_miMoveDown = nullptr;
    vcl::TMenuItem* m_miProperty = nullptr;
    bool m_movingSeekBar = false;
    bool m_switching = false;
    bool m_busy = false;
    bool m_dragActive = false;
    TDropChoice m_drop;
    lx::TItem* m_clickedRow = nullptr;
};

// The page of the running main window; null while none exists.
TFrmMediaSrc* MediaSrcPage();

} // namespace project
