// The Thumbnail tab of the customize-menu dialog: what a frame of the page
// shows — a portion or one frame of its title's own video, of a video file,
// or a picture file — with Previous and Next stepping to the neighbouring
// title's frame on a title page.
#pragma once

#include <functional>
#include <memory>

#include "CustomizeVideo.h"
#include "LxControls/LxImage.h"
#include "MenuDesigner/MenuEditor.h"

namespace menudesign::customize {

class TThumbTab {
public:
    TThumbTab(vcl::TComponent* owner, vcl::TWinControl* sheet);
    ~TThumbTab();
    TThumbTab(const TThumbTab&) = delete;
    TThumbTab& operator=(const TThumbTab&) = delete;

    // The target as the dialog opens: the editor's focused frame (mode 2)
    // or a frame bound to its focused picture (mode 1); false when there is
    // none (the tab is then hidden).
    bool Init(TMenuEditor* editor, TMenuMgr* manager, int focusKind);
    bool HasTarget() const { return m_target != nullptr; }
    // Loads the target's thumbnail as the dialog opens.
    void Load();
    // Writes the thumbnail to the target (nothing without one).
    void Write();
    void StopIfEnabled() { m_video->StopIfEnabled(); }
    void PauseIfPlaying() { m_video->PauseIfPlaying(); }
    // Brings the video view to the front once the dialog shows.
    void ShowVideoView();

    TDVDMenuFrameEx2* Target() const { return m_target; }
    project::TMediaPlayer* Player() const { return m_video->Player(); }
    // After a step to another title (the dialog runs its tab change).
    std::function<void()> OnStepped;

private:
    void Build(vcl::TComponent* owner, vcl::TWinControl* sheet);
    void Reset();
    bool AttachTitleVideo(LONGLONG& start, LONGLONG& end, int& flags, bool linkPortion);
    void LoadVideoFile(const String& file, LONGLONG start, LONGLONG end);
    void LoadChosenVideo(const String& file);
    void ShowPicture();
    void SetVideoMode(bool video);
    void ChoosePicture();
    void ChooseVideo();
    void VideoRadioClicked();
    void UseFrameClicked();
    void DefaultClicked();
    void RestoreDefault();
    void Step(int direction);
    void UpdateSteps();
    // (position, position) with "Use the frame of the video", else the portion.
    std::pair<LONGLONG, LONGLONG> ChosenPortion() const;

    vcl::TComponent* m_owner;
    std::unique_ptr<TVideoPortion> m_video;
    project::TSourceFactory m_factory;
    TMenuEditor* m_editor = nullptr;
    TMenuMgr* m_manager = nullptr;
    TDVDMenuFrameEx2* m_target = nullptr;
    // The frame bound to a focused picture's element (mode 1).
    std::unique_ptr<TDVDMenuFrameEx2> m_pictureFrame;
    int m_mode = 0;
    int m_linkFlags = 1;
    // The video file last chosen; empty stands for the title's own video.
    String m_chosenVideo;

    lx::TLxPanel* m_pictureHolder = nullptr;
    lx::TLxImage* m_picture = nullptr;
    lx::TLxRadioButton* m_videoRadio = nullptr;
    lx::TLxButtonEdit* m_videoPath = nullptr;
    lx::TLxRadioButton* m_pictureRadio = nullptr;
    lx::TLxButtonEdit* m_picturePath = nullptr;
    lx::TLxSkinButton* m_prev = nullptr;
    lx::TLxSkinButton* m_next = nullptr;
};

} // namespace menudesign::customize
