// The video edit dialog: edits one video source of a title through the
// editing platform's objects of the source (its video clip with the video
// clip processor, its audio clip with the audio clip processor). Every change
// is applied at once and shown on the output view; OK keeps the changes and
// writes the trim, Cancel puts back the values the source had when the
// dialog opened.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "Corvanta.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/SkinForm.h"
#include "Project/MediaPlayer.h"
#include "Project/VideoEditRules.h"
#include "com/ComPtr.h"
#include "shared/MediaSource.h"

namespace vcl {
class TFontDialog;
class TOpenDialog;
} // namespace vcl
namespace lx {
class TLxButton;
class TLxButtonEdit;
class TLxCheckBox;
class TLxComboBox;
class TLxEdit;
class TLxLabel;
class TLxMaskEdit;
class TLxPageControl;
class TLxPanel;
class TLxRadioButton;
class TLxSkinButton;
class TLxSpinEdit;
class TLxTabSheet;
} // namespace lx

namespace project {

// Posted to the dialog once it is shown: playback starts then.
inline constexpr UINT WM_VIDEOEDIT_START = WM_USER + 1;

class TVideoEditForm : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TVideoEditForm(vcl::TComponent* owner);
    ~TVideoEditForm() override;

    // What the opener hands over before showing the dialog.
    void SetVideoClip(IClip* clip);
    // May be left out (a source without sound).
    void SetAudioClip(IClip* clip);
    void SetFileName(const String& name);
    void SetMediaSrc(IMediaSrc* source);

    // At OK: the kept length as "hh:mm:ss", then whether anything changed.
    std::function<void(const String&)> OnTrimLengthText;
    std::function<void(bool)> OnModified;

    // The trim markers in units of the position bar (1/100 s).
    double CutStart() const { return m_cutStart; }
    double CutEnd() const { return m_cutEnd; }
    bool Modified() const { return m_modified; }
    bool Accepted() const { return m_accepted; }
    TMediaPlayer* Player() const { return m_player.get(); }
    // The picture size of the processed stream (the watermark's pixels).
    int VideoWidth() const { return m_videoW; }
    int VideoHeight() const { return m_videoH; }

protected:
    void DoShow() override;
    void DoClose(vcl::TCloseAction& action) override;

private:
    struct TWatermarkSaved {
        INT Kind = WATERMARK_NONE;
        FLOAT Rect[4] = {};
        String Path;
        String Face;
        INT Colour = 0;
        INT Size = 0;
        INT Style = 0;
        String Text;
        INT Opacity = 100;
    };
    struct TSaved {
        INT Zoom = ZOOM_FIT;
        INT Crop[4] = {};
        INT Effect = EFFECT_NONE;
        INT Interlacing = INTERLACE_NONE;
        INT Brightness = 0, Contrast = 0, Saturation = 0;
        INT Volume = 100;
        INT Mirror = MIRROR_NONE;
        INT Rotation[3] = {0, 1, 1};
        TWatermarkSaved Watermark;
    };
    // A clip with its section as the dialog found it.
    struct TClipTimes {
        com::ComPtr<IClip> Clip;
        LONGLONG Start = 0;
        LONGLONG End = 0;
        INT TimeScale = 0;
    };
    // A stream the dialog moves, with the place (seconds) it goes back to.
    struct TStreamPlace {
        com::ComPtr<IMediaStream> Stream;
        double Seconds = 0;
    };

    void CreateControls();
    void CreateFramePart();
    void CreateCropPage(vcl::TWinControl* page);
    void CreateEffectPage(vcl::TWinControl* page);
    void CreateTrimPage(vcl::TWinControl* page);
    void CreateWatermarkPage(vcl::TWinControl* page);
    lx::TLxLabel* Label(vcl::TWinControl* parent, const String& name, int x, int y, int w, const String& text);
    lx::TLxVideoTrackBar* Bar(vcl::TWinControl* parent, const String& name, int x, int y, int w);
    lx::TLxSkinButton* SkinButton(vcl::TWinControl* parent, const String& name, const String& skin, int x, int y, int w,
                                  int h, void (TVideoEditForm::*action)());
    lx::TLxButton* Button(vcl::TWinControl* parent, const String& name, const String& caption, int x, int y, int w,
                          void (TVideoEditForm::*action)());
    lx::TLxComboBox* Combo(vcl::TWinControl* parent, const String& name, int x, int y, int w,
                           std::initializer_list<const char16_t*> items);
    lx::TLxSpinEdit* Spin(vcl::TWinControl* parent, const String& name, int x, int y, int w);
    void WMStart(vcl::TMessage& message);

    // ---- frame, playback and trim ----
    void AttachStreams();
    void LoadTrim();
    void Play();
    void Pause();
    void StopPlay();
    void ShowPlaying(bool playing);
    void Progress(double position, double duration);
    void MediaEnded();
    void PositionBarChanging();
    void TrackButtonDown();
    void TrackButtonUp();
    void CutRangeChanging(lx::TCutPointer pointer);
    void CutRangeChange(lx::TCutPointer pointer);
    void SetCutStartFromEdit();
    void SetCutEndFromEdit();
    void ResetTrim();
    void PlaySection();
    void Ok();
    void Cancel();
    void RefreshTrimEdits();
    String CutText(double cut) const;
    double Duration();
    double BarMax() const;
    void ShowMessageKey(const String& key);
    void WriteTrim(TClipTimes& clip, INT freshTimeScale);
    void RestoreSaved();

    // ---- crop, effects, orientation ----
    void LoadCropAndEffects();
    void RefreshCropRanges();
    void SetCropBarsFromOverlay();
    void RefreshValueLabels();
    void WriteCropRect();
    void Render();
    void RenderWhenNotPlaying();
    void CropBarChanging(int which);
    void CropBarButtonUp();
    void CropOverlayChanging();
    void CropOverlayChange();
    void ResetCrop();
    void ZoomChanged();
    void EffectChanged();
    void InterlacingChanged();
    void ApplyCombo(lx::TLxComboBox* combo, bool& busy, int (*valueOf)(int), int (*indexOf)(int),
                    HRESULT (IVideoClipProcessor::*set)(INT), HRESULT (IVideoClipProcessor::*get)(INT*),
                    const char16_t* what);
    void EffectBarChanging(int which);
    void VolumeChanging();
    void ResetEffects();
    void Orient(TOrientationButton button);
    void RotateClockwise() { Orient(TOrientationButton::Clockwise); }
    void RotateCounterClockwise() { Orient(TOrientationButton::CounterClockwise); }
    void MirrorHorizontally() { Orient(TOrientationButton::HorizontalMirror); }
    void MirrorVertically() { Orient(TOrientationButton::VerticalMirror); }

    // ---- watermark ----
    void LoadWatermark();
    int WatermarkKind() const;
    com::ComPtr<IKvTextArtLayer> WatermarkLayer();
    void RebuildWatermark(bool recreate);
    void ApplyWatermark();
    void SetWatermarkPosition(int x, int y);
    void SetWatermarkSize(int w, int h);
    void SetTransparency(int t);
    void WriteWatermarkRect();
    void ReloadWatermarkOverlay(bool store);
    void SetPositionControls(int x, int y);
    void WatermarkOverlayChanging();
    void WatermarkCheckClicked();
    void UpdateWatermarkEnabling();
    void WatermarkKindClicked();
    void ChooseWatermarkPicture();
    void WatermarkPictureChanged();
    void ChooseWatermarkFont();
    void WatermarkTextChanged();
    void WatermarkSizeEdited(lx::TLxSpinEdit* edit);
    void WatermarkPositionEdited(lx::TLxSpinEdit* edit, lx::TLxVideoTrackBar* bar);
    void TransparencyEdited();
    void WatermarkPositionBarChanging();
    void ResetWatermark();
    void UpdateHoverFlag();
    void RestoreWatermark();
    void HideWatermarkOverlay();

    // The objects of the source.
    TClipTimes m_video;
    TClipTimes m_audio;
    com::ComPtr<IVideoClipProcessor> m_vproc;
    com::ComPtr<IAudioClipProcessor> m_aproc;
    com::ComPtr<IMediaSrc> m_source;
    TStreamPlace m_sourceStream;
    TStreamPlace m_audioStream;
    TStreamPlace m_clipStream;
    std::unique_ptr<TMediaPlayer> m_player;
    int m_videoW = 0;
    int m_videoH = 0;
    TSaved m_saved;
    double m_cutStart = 0;
    double m_cutEnd = 0;
    bool m_accepted = false;
    bool m_modified = false;
    bool m_sectionPlay = false;
    bool m_resumeAfterDrag = false;
    bool m_stoppedByUser = false;
    bool m_barBusy = false;
    bool m_zoomBusy = false;
    bool m_effectBusy = false;
    bool m_interlacingBusy = false;
    bool m_restored = false;

    // Watermark state: per kind (none, picture, text) a position and a size in video pixels.
    std::array<POINT, 3> m_wmPos{};
    std::array<SIZE, 3> m_wmSize{};
    com::ComPtr<IKvTextArtLayer> m_layer;
    bool m_recreateLayer = false;
    bool m_resetRequested = false;
    bool m_rebuilding = false;
    bool m_wmControlsBusy = false;

public:
    // Controls, by their component names.
    lx::TLxPanel* pnlView1 = nullptr;
    lx::TLxPanel* pnlView2 = nullptr;
    lx::TLxLabel* lblPlayingFileName = nullptr;
    lx::TLxVideoTrackBar* vtbPlayProgress = nullptr;
    lx::TLxLabel* lblPlayedTime = nullptr;
    lx::TLxLabel* lblMovieLength = nullptr;
    lx::TLxSkinButton* btnPlay = nullptr;
    lx::TLxSkinButton* btnPause = nullptr;
    lx::TLxSkinButton* btnStop = nullptr;
    lx::TLxSkinButton* btnPlaySect = nullptr;
    lx::TLxSkinButton* btnCounterclockwise = nullptr;
    lx::TLxSkinButton* btnClockwise = nullptr;
    lx::TLxSkinButton* btnHorzFlip = nullptr;
    lx::TLxSkinButton* btnVertFlip = nullptr;
    lx::TLxPageControl* pcEdit = nullptr;
    lx::TLxTabSheet* tsCrop = nullptr;
    lx::TLxTabSheet* tsEffect = nullptr;
    lx::TLxTabSheet* tsTrim = nullptr;
    lx::TLxTabSheet* tsWaterMark = nullptr;
    lx::TLxButton* btnOk = nullptr;
    lx::TLxButton* btnCancel = nullptr;
    // Trim.
    lx::TLxMaskEdit* meCutStart = nullptr;
    lx::TLxMaskEdit* meCutEnd = nullptr;
    lx::TLxMaskEdit* meCutLength = nullptr;
    lx::TLxButton* btnSetCutStart = nullptr;
    lx::TLxButton* btnSetCutEnd = nullptr;
    lx::TLxButton* btnResetTrim = nullptr;
    // Crop.
    lx::TLxComboBox* cbZoom = nullptr;
    std::array<lx::TLxVideoTrackBar*, 4> cropBars{}; // vtbLeft, vtbTop, vtbWidth, vtbHeight
    std::array<lx::TLxLabel*, 4> cropLabels{};
    lx::TLxButton* btnCropReset = nullptr;
    // Effects.
    lx::TLxComboBox* cbEffect = nullptr;
    lx::TLxComboBox* cbInterlacing = nullptr;
    std::array<lx::TLxVideoTrackBar*, 4> effectBars{}; // brightness, contrast, saturation, VtbVolume
    std::array<lx::TLxLabel*, 4> effectLabels{};
    lx::TLxButton* btnEffectReset = nullptr;
    // Watermark.
    lx::TLxCheckBox* chbWatermark = nullptr;
    lx::TLxRadioButton* rbImageWM = nullptr;
    lx::TLxRadioButton* rbTextWM = nullptr;
    lx::TLxLabel* lbImage = nullptr;
    lx::TLxLabel* lbText = nullptr;
    lx::TLxButtonEdit* edtMarkImage = nullptr;
    lx::TLxEdit* edtImgFile = nullptr;
    lx::TLxButtonEdit* edtMarkText = nullptr;
    lx::TLxVideoTrackBar* tbMarkTrans = nullptr;
    lx::TLxSpinEdit* sedMarkTrans = nullptr;
    lx::TLxVideoTrackBar* tbMarkTop = nullptr;
    lx::TLxSpinEdit* sedMarkTop = nullptr;
    lx::TLxVideoTrackBar* tbMarkLeft = nullptr;
    lx::TLxSpinEdit* sedMarkLeft = nullptr;
    lx::TLxSpinEdit* sedMarkImageWidth = nullptr;
    lx::TLxSpinEdit* sedMarkImageHeight = nullptr;
    lx::TLxButton* btnResetWatermark = nullptr;
    vcl::TOpenDialog* OpenMarkDialog = nullptr;
    vcl::TFontDialog* MarkFontDialog = nullptr;
};

// The dialog for a video file source of a title (its clips on the source's
// own tracks), filled and not shown; the caller owns it. Null when the
// source is no file source with a video clip.
TVideoEditForm* CreateVideoEditForm(IMediaSrc* source, vcl::TComponent* owner);

// Opens the dialog modally for a video file source of a title (its clips on
// the source's own tracks) with `owner` (the main form when null) as owner.
// True when it was closed with OK; `trimLengthText` then holds the kept
// length and `modified` whether anything changed.
bool EditVideoSource(IMediaSrc* source, vcl::TCustomForm* owner = nullptr, String* trimLengthText = nullptr,
                     bool* modified = nullptr);

} // namespace project
