// Renders one phase of a menu page as video frames: the composer paints the
// page's elements for each frame; in the enter and exit phases a transition
// blends that picture with a target picture; the result is scaled to the
// output size and handed out as a YUV 4:2:0 sample.
#pragma once

#include <vector>

#include "EngineStream.h"
#include "Layerloom.h"
#include "Reelforge.h"
#include "TransitionPlugin.h"
#include "com/ComPtr.h"
#include "shared/StreamInfo.h"

// A 32-bit ARGB GDI+ bitmap over memory of its own (rows top-down).
class CanvasBitmap {
public:
    CanvasBitmap(int width, int height);
    CanvasBitmap(const CanvasBitmap&) = delete;
    CanvasBitmap& operator=(const CanvasBitmap&) = delete;
    ~CanvasBitmap();

    BYTE* Pixels() { return m_pixels.data(); }
    GpImage* Image() const { return reinterpret_cast<GpImage*>(m_bitmap); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t Bytes() const { return m_pixels.size(); }
    TransitionFrame Frame() { return {m_pixels.data(), m_width, m_height, m_width * 4, 0, 0}; }
    // The whole of `image` scaled over this bitmap.
    void DrawScaled(GpImage* image, int imageWidth, int imageHeight);

private:
    std::vector<BYTE> m_pixels;
    GpBitmap* m_bitmap = nullptr;
    int m_width;
    int m_height;
};

class CMenuSrcVDecoder final : public CEngineStream {
public:
    // The output size follows the standard; Valid() is false for an unknown
    // standard, a size that is not positive or an output above
    // REELFORGE_MAX_OUTPUT_PIXELS.
    CMenuSrcVDecoder(int width, int height, double frameRate, DVDVideoStandardType standard);
    static bool OutputSizeFor(int width, int height, DVDVideoStandardType standard, int* outWidth, int* outHeight);

    // 1, or 0 for a null page. The phase starts at its first frame;
    // startTime (ms) is the destination source's instant whose frame ends an
    // exit transition.
    int PlayMenuPage(IMenuPage* page, MenuStateType state, IMenuPage* destinationPage, IMediaSrc* destinationSource,
                     LONGLONG startTime);

    HRESULT GetStreamInfo(IStreamInfo** info) override;
    HRESULT Request(LONG value) override;
    double Seek(double seconds, int flag) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override;

    int FrameCount() const { return m_format.frameCount; }

protected:
    ~CMenuSrcVDecoder() override;

private:
    void FillComposerJob(IComposerJob* job, IMenuPage* page, bool logged);
    void PrepareTransition();
    // The page's own play look, frame 1, into the target picture.
    void TargetFromComposer(IComposerJob* job, MenuStateType state);
    // The destination source's frame at the start time over the target.
    void TargetFromSource();
    MediaSample* GenerateFrame(int n);

    int m_position = 0;
    VideoFormat m_format{};
    MediaSample* m_sample = nullptr;
    MenuStateType m_state = MST_ENTER;
    com::ComPtr<IMenuPage> m_page;
    com::ComPtr<IMenuPage> m_destinationPage;
    com::ComPtr<IMediaSrc> m_destinationSource;
    LONGLONG m_startTime = 0;
    com::ComPtr<IComposerJob> m_composer;
    TransitionFrameSet m_frames{};
    TransitionParam m_param{-1, 0, 1};
    int m_transitionId = -1;
    int m_width;
    int m_height;
    double m_frameRate;
    double m_phaseLength = 0.0;
    CanvasBitmap m_composerFrame;
    CanvasBitmap m_target;
    CanvasBitmap m_transitionOut;
    CanvasBitmap m_canvas;
    com::ComPtr<CStreamInfo> m_info;
    int m_readIndex = 0;
    bool m_crosswayHeld = false;
};
