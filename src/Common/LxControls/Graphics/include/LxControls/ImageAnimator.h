// Animated pictures play by themselves: one shared worker thread counts time
// for every animated image in 50 ms ticks; when a frame is due it posts a
// message to its hidden window, and on the GUI thread that window selects the
// new frame in each changed image and calls the image owner's handler. Images
// are only touched on the GUI thread; the worker only counts, through atomic
// fields that the GUI thread reads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/Types.h"

namespace lx {

// What the animator asks of a picture: its frames in the time dimension, the
// frame-delay property (hundredths of a second per frame; none when the
// picture has no such property) and the selection of a frame. TGPImage
// (GdiPlusObjects.h) answers for GDI+ images.
class TAnimatedImage {
public:
    virtual ~TAnimatedImage() = default;
    virtual UINT TimeFrameCount() = 0;
    virtual std::optional<std::vector<DWORD>> FrameDelayProperty() = 0;
    virtual bool SelectActiveFrame(UINT index) = 0;
};

class TGPImageAnimator;

// Called on the GUI thread after the animator's new frame was selected.
// Owner identifies the handler (animating an image twice for one owner keeps one animator).
struct TFrameChangedHandler {
    const void* Owner = nullptr;
    std::function<void(TGPImageAnimator& sender)> Method;
};

class TGPImageList;

class TGPImageAnimator {
public:
    static constexpr int kTickHundredths = 5; // one tick is 50 ms

    // Reads frame count and delays: a delay of 0 becomes 10, and a missing or
    // short delay property leaves every delay 0 (a frame each tick).
    TGPImageAnimator(TAnimatedImage* image, TGPImageList* list = nullptr);

    // An animator of the shared worker for an animated image (replacing one of
    // the same image and owner); null, and no thread, for a still image.
    static TGPImageAnimator* Animate(TAnimatedImage* image, TFrameChangedHandler handler);
    // Removes the animators of the image (of the owner, unless it is null);
    // the worker ends at once when none is left.
    static void StopAnimate(TAnimatedImage* image, const void* owner);

    // Worker side: one 50 ms step.
    void Tick();
    void SetFrame(int index);
    // GUI side: selects the current frame in the image when it changed.
    void SelectFrame();

    TAnimatedImage* Image() const { return m_image; }
    bool Animated() const { return m_animated; }
    int FrameCount() const { return static_cast<int>(m_delays.size()); }
    int Frame() const { return m_frame; }
    int Elapsed() const { return m_elapsed; }
    const std::vector<int>& Delays() const { return m_delays; }
    bool Changed() const { return m_changed; }
    TFrameChangedHandler Handler;

private:
    TAnimatedImage* m_image;
    TGPImageList* m_list;
    bool m_animated = false;
    std::vector<int> m_delays;
    std::atomic<int> m_frame{0};
    std::atomic<int> m_elapsed{0};
    std::atomic<bool> m_changed{false};
};

// The animators (owned) under a multi-reader / single-writer lock.
class TGPImageList {
public:
    // Appends the animator, first deleting those of the same image and owner.
    void Add(std::unique_ptr<TGPImageAnimator> animator);
    // Deletes the animators of the image (and owner, when not null), last first.
    void Remove(TAnimatedImage* image, const void* owner);
    void Clear();
    int Count() const;
    // Worker: ticks every animator; stop() is asked between animators.
    void TickAll(const std::function<bool()>& stop = {});
    // GUI: selects the new frames and calls the handlers of changed animators.
    void DispatchChanges();
    void MarkChanged() { m_changed = true; }
    bool Changed() const { return m_changed; }

private:
    mutable std::shared_mutex m_lock;
    std::vector<std::unique_ptr<TGPImageAnimator>> m_items;
    std::atomic<bool> m_changed{false};
};

// Whether the shared worker exists (it ends 8 s after its list became empty,
// or at once when the last animator is stopped).
bool AnimatorThreadRunning();
// Ends the shared worker (at GDI+ shutdown); never throws.
void FreeAnimatorThread();

} // namespace lx
