// The Background tab of the customize-menu dialog: the page background as a
// picture, a portion of a video (1 to 30 seconds) or one frame of a video,
// shown in the tab's own player or picture view and written on OK through the
// design page to the current page or to every page of the menu.
#pragma once

#include <memory>
#include <string>

#include "CustomizeVideo.h"
#include "LxControls/LxImage.h"
#include "MenuDesigner/DVDMenuPageEx2.h"
#include "Vistaboard.h"

namespace menudesign::customize {

// The first free element of the page's layout at drawing level 0 (the page
// background); null when there is none.
com::ComPtr<IMenuVisionElement> BackgroundElementOf(IMenuPage* page);

class TBackgroundTab {
public:
    TBackgroundTab(vcl::TComponent* owner, vcl::TWinControl* sheet);
    ~TBackgroundTab();
    TBackgroundTab(const TBackgroundTab&) = delete;
    TBackgroundTab& operator=(const TBackgroundTab&) = delete;

    // Loads the page's background as the dialog opens.
    void Load(TDVDMenuPageEx2* page);
    // Writes the choice to the page, or with "Apply to all" to every page of
    // the model (main, titles and the chapter pages of the titles the title
    // pages show); the page gets its own background element back.
    void Write(IMenuMgr* model);
    void StopIfEnabled();
    void PauseIfPlaying();
    // Hides the cover shown until the first paint.
    void Uncover();

    project::TMediaPlayer* Player() const { return video_->Player(); }
    // "Apply to all" of the background, remembered between openings while the program runs.
    static bool RememberApplyAll;

private:
    struct TInitial {
        int Kind = -1;   // 0 picture, 1 video
        std::u16string File;
        LONGLONG Start = 0, End = 0;
        int Value = 1;
    };
    void Build(vcl::TComponent* owner, vcl::TWinControl* sheet);
    bool InitialVideoLoaded() const { return loadedVideo_ == initial_.File; }
    void WriteTo(TDVDMenuPageEx2* page);
    void WriteToAll(IMenuMgr* model);
    void WriteToPageOf(IMenuPage* page);

    void ChoosePicture();
    void ChooseVideo();
    void ShowPicture();
    void LoadVideo(const String& file, LONGLONG start, LONGLONG end);
    void VideoRadioClicked();
    void SetVideoMode(bool video);
    void UseFrameClicked();
    void DefaultClicked();
    // Shows a background as the model holds it; false when its file is
    // missing or its portion cannot be read.
    bool ShowModelBackground(int kind, const std::u16string& file, bool portionRead, LONGLONG start, LONGLONG end);

    vcl::TComponent* owner_;
    std::unique_ptr<TVideoPortion> video_;
    project::TSourceFactory factory_;
    TDVDMenuPageEx2* page_ = nullptr;
    com::ComPtr<IMenuVisionElement> pageBackground_;
    TInitial initial_;
    String loadedVideo_;
    int writeValue_ = 1;
    bool pictureFailed_ = true;
    bool loading_ = false;

    lx::TLxPanel* pictureHolder_ = nullptr;
    lx::TLxImage* picture_ = nullptr;
    lx::TLxPanel* cover_ = nullptr;
    lx::TLxRadioButton* videoRadio_ = nullptr;
    lx::TLxButtonEdit* videoPath_ = nullptr;
    lx::TLxRadioButton* pictureRadio_ = nullptr;
    lx::TLxButtonEdit* picturePath_ = nullptr;
    lx::TLxCheckBox* applyAll_ = nullptr;
};

} // namespace menudesign::customize
