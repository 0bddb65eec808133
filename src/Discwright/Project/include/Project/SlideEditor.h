// The slideshow editor: one slideshow of a title, its photos in order with
// thumbnails, their durations and transitions, rotation, a caption per photo,
// the background music and a preview of the whole slideshow. There is no
// Cancel: every change goes straight into the slideshow's tracks and clips.
#pragma once

#include <functional>
#include <memory>

#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxComboBox.h"
#include "vcl/StdCtrls.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxImageEx.h"
#include "LxControls/LxMemo.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/MediaSrcList.h"
#include "LxControls/SkinForm.h"
#include "Project/MediaPlayer.h"
#include "Project/SlideClips.h"
#include "Project/SlideMusic.h"
#include "Project/SlideTiming.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Thread.h"

namespace project {

class TMediaScrItem;

// Window messages of the editor: load the slides (posted when shown), the
// slides are read (sent by the loader thread with the track it read, whose
// items are then in the list), and one slide was read (sent by the loader
// thread with its picture: the item is made on the GUI thread).
inline constexpr UINT WM_SLIDESHOW_LOAD = 8350;
inline constexpr UINT WM_SLIDESHOW_LOADED = 8351;
inline constexpr UINT WM_SLIDESHOW_SLIDE_ADDED = 8352;

class TFrmEditPhoto : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TFrmEditPhoto(vcl::TComponent* owner, TMediaSrcEntry& source);
    ~TFrmEditPhoto() override;

    bool Loaded() const { return m_loaded; }
    std::vector<TClipItem*> Slides() const { return SlidesOf(MrPhotoClipList); }
    TPhotoClip* CurrentSlide() const { return m_current; }
    TSlideMusic& Music() { return m_music; }
    TMediaPlayer* Preview() const { return m_preview.get(); }
    TMediaPlayer* MusicPlayer() const { return m_musicPlayer.get(); }

    // The time text of the slideshow's length when the editor goes.
    std::function<void(const String& text)> OnTimeText;
    // After every change the person made.
    vcl::TNotifyEvent OnChanged;

    lx::TMediaSrcList* MrPhotoClipList = nullptr;
    lx::TLxButton* btnAddPhoto = nullptr;
    lx::TLxSkinButton *btnMoveup = nullptr, *btnMovedown = nullptr, *btnRemove = nullptr;
    lx::TLxSkinButton *btnRotationLeft = nullptr, *btnRotationRight = nullptr;
    lx::TLxLabel* lblPlayedLength = nullptr;
    vcl::TEdit *edtPhotoDuration = nullptr, *edtTransDuration = nullptr;
    lx::TLxSkinButton *btnPtDurationUp = nullptr, *btnPtDurationDown = nullptr;
    lx::TLxSkinButton *btnTsDurationUp = nullptr, *btnTsDurationDown = nullptr;
    lx::TLxComboBox* cbxTransEffect = nullptr;
    lx::TLxButton *btnApplyEffectRandom = nullptr, *btnDefault = nullptr, *BtnOk = nullptr;
    lx::TLxPageControl* pgControl = nullptr;
    lx::TLxTabSheet *tbText = nullptr, *tbTransition = nullptr, *tbMusic = nullptr;
    vcl::TTimer* SelectAllTimer = nullptr;
    lx::TLxImage* Imgload = nullptr;
    lx::TLxImageEx* ImgEdit = nullptr;
    vcl::TCustomControl* pnlPlayView = nullptr;
    vcl::TCustomControl* pnlForAudioPlayer = nullptr;
    // Captions.
    lx::TLxMemo* MmImageText = nullptr;
    lx::TLxComboBox *cbxName = nullptr, *cbxSize = nullptr;
    lx::TLxColorCombox* ccbColor = nullptr;
    // One button of each pair shows: the "No" one while the style is off.
    lx::TLxSkinButton *sbtnBlod = nullptr, *sbtnNoBlod = nullptr;
    lx::TLxSkinButton *sbtnStatic = nullptr, *sbtnNoStatic = nullptr;
    lx::TLxSkinButton *sbtnUnderline = nullptr, *sbtnNoUnderline = nullptr;
    lx::TLxButton* btnTextApplyToAll = nullptr;
    // Music.
    lx::TLxLabel *lbMusicName = nullptr, *lblPlayedTime = nullptr;
    lx::TLxSkinButton *btnAddMusic = nullptr, *btnDelMusic = nullptr;
    lx::TLxCheckBox *cbFadeIn = nullptr, *cbFadeOut = nullptr, *cbAutoRepeat = nullptr;
    lx::TLxVideoTrackBar* Music_vbMenu = nullptr;
    lx::TLxSkinButton *Music_btnPlay = nullptr, *Music_btnPause = nullptr, *Music_btnStop = nullptr;
    lx::TLxVolumeTrackBar* Music_vbVolume = nullptr;
    lx::TLxSkinImage* imgMute = nullptr;
    // Preview.
    lx::TLxSkinButton *sbtnPlay = nullptr, *sbtnPause = nullptr, *sbtnStop = nullptr;
    lx::TLxVideoTrackBar* vtbProgress = nullptr;

protected:
    void DoShow() override;
    void DoClose(vcl::TCloseAction& action) override;

private:
    void CreateControls();
    void CreateTimingControls(vcl::TWinControl* page);
    void CreateCaptionControls(vcl::TWinControl* page);
    void CreateMusicControls(vcl::TWinControl* page);
    void FillEffects();
    void Changed();

    // Loading and the current slide.
    void WMLoad(vcl::TMessage&);
    void WMSlideAdded(vcl::TMessage& message);
    void WMLoaded(vcl::TMessage& message);
    void SetEditing(bool on);
    void MakeCurrent(TPhotoClip* slide);
    void ShowCurrent();
    void ShowTiming();
    void UpdateIndexLabel();
    void UpdateButtons();

    // Slides.
    void ListMouseDown(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int);
    void ListMouseUp(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int);
    void ListKeyDown(vcl::TObject*, WORD& key, vcl::TShiftState shift);
    void AddPhotos();
    void MoveUp();
    void MoveDown();
    void RemoveSelected();
    void Rotate(int step);
    void LayOut();
    // The slide's picture and transition leave the track; the item stays.
    void TakeOffTrack(TClipItem* slide);
    void RemoveMissingSlides();

    // Timing and transitions.
    void DurationChanged();
    void DurationKeyPress(vcl::TObject* sender, WCHAR& key);
    void DurationKeyUp(vcl::TObject* sender, WORD& key, vcl::TShiftState);
    void StepDuration(vcl::TEdit* edit, double step);
    void EffectChosen();
    void RandomEffects();
    void DefaultEffects();
    double TransitionLength(TClipItem* slide);
    TTransitionResource* EffectResource(int item) const;
    void UpdateTransitionControls();

    // Captions.
    void FitPicture();
    void PlaceCaption(const TPhotoSettings& settings);
    void StoreCaption();
    bool HasCaption() const;
    void CaptionTextChanged();
    void CaptionLookChanged();
    void ApplyCaptionToAll();
    vcl::TFontStyles Styles() const;
    INT StyleBits() const;
    void ShowStyles(INT bits);
    // The music's file name, shortened when long, with Delete just after it.
    void ShowMusicName(const String& name);
    // False (and the editor empty) when the picture cannot be read.
    bool LoadEditorPicture(const String& path);

    // Music.
    void ShowMusic();
    void ShowTrim();
    void AddMusic();
    void DeleteMusic();
    void TrimChanging(lx::TLxVideoTrackBar*, lx::TCutPointer pointer);
    void FadesClicked();
    void RepeatClicked();
    void VolumeChanged();
    void MusicPlay();
    void MusicStop();
    void MusicProgress(double position, double duration);
    void SetMusicPlayerFades();
    void RebuildMusic();

    // Preview.
    void PreviewPlay();
    void PreviewPause();
    void PreviewStop();
    void PreviewProgress(double position, double duration);

    TMediaSrcEntry& m_source;
    TSlideMusic m_music;
    TMediaResourceList m_transitions;
    std::unique_ptr<TPhotoResource> m_picture;
    std::unique_ptr<TMediaPlayer> m_preview;
    std::unique_ptr<TMediaPlayer> m_musicPlayer;
    TTransitionPicker m_picker;
    TPhotoClip* m_current = nullptr;
    int m_quarter = 0;
    int m_marginX = 0, m_marginY = 0;
    bool m_loaded = false;
    // Reads the slides off the GUI thread while the dialog shows; waited for
    // before the dialog goes.
    std::unique_ptr<vcl::TThread> m_loader;
    bool m_filling = false;
    bool m_editing = false;
    bool m_closed = false;
};

// Opens the editor for a slideshow row of the source page, modal over
// `owner`; afterwards the row and its title show the new length. One undo
// step holds what the editor changed. False when the slideshow has no
// picture left on the disk (nothing opens).
bool EditSlideshow(TMediaScrItem& row, vcl::TComponent* owner);

} // namespace project
