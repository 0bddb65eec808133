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
    // pages show); the page control keeps its own background element.
    void Write(IMenuMgr* model);
    void StopIfEnabled();
    void PauseIfPlaying();
    // Hides the cover shown until the first paint.
    void Uncover();

    project::TMediaPlayer* Player() const { return m_video->Player(); }
    // "Apply to all" of the background, remembered between openings while the program runs.
    static bool RememberApplyAll;

private:
    struct TInitial {
        int Kind = -1; // 0 picture, 1 video
        std::u16string File;
        LONGLONG Start = 0, End = 0;
        int Value = 1;
    };
    void Build(vcl::TComponent* owner, vcl::TWinControl* sheet);
    bool InitialVideoLoaded() const { return m_loadedVideo == m_initial.File; }
    // What OK writes: the page's own video (re-applied unchanged), a video
    // file with its portion, or a picture.
    struct TChoice {
        enum { None, Picture, Video } Kind = None;
        bool PagesOwnVideo = false;
        std::u16string File;
        int Value = 1;
        LONGLONG Start = 0, End = 0;
    };
    TChoice Choice() const;
    void WriteToPage(const TChoice& choice);
    static bool WriteToElement(IMenuVisionElement* element, const TChoice& choice);
    void WriteToAll(IMenuMgr* model, const TChoice& choice);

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

    vcl::TComponent* m_owner;
    std::unique_ptr<TVideoPortion> m_video;
    project::TSourceFactory m_factory;
    TDVDMenuPageEx2* m_page = nullptr;
    com::ComPtr<IMenuVisionElement> m_ownBackground;
    TInitial m_initial;
    String m_loadedVideo;
    int m_writeValue = 1;
    bool m_pictureFailed = true;

    lx::TLxPanel* m_pictureHolder = nullptr;
    lx::TLxImage* m_picture = nullptr;
    lx::TLxPanel* m_cover = nullptr;
    lx::TLxRadioButton* m_videoRadio = nullptr;
    lx::TLxButtonEdit* m_videoPath = nullptr;
    lx::TLxRadioButton* m_pictureRadio = nullptr;
    lx::TLxButtonEdit* m_picturePath = nullptr;
    lx::TLxCheckBox* m_applyAll = nullptr;
};

} // namespace menudesign::customize
