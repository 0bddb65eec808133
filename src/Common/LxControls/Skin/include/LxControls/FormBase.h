// The form with a non-client area of its own: the form decides how thick its
// frame and caption are, answers hit tests from those numbers, keeps the
// window layer from drawing its frame and paints the frame through virtual
// operations that a skinned form fills with the look of a skin item. Without
// a skin (SkinActive false or SkinEnabled false) the custom frame is off and
// every non-client message gets the platform form's handling.
#pragma once

#include <functional>
#include <memory>

#include "LxControls/SkinObjects.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace lx {

// Frame thicknesses in pixels. CaptionHeight is the caption band below the
// top border: the client area starts Top + CaptionHeight below the window's
// top edge. The change notifications fire only while no update is open.
class TNCMetrics : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    static constexpr int kDefaultCaptionHeight = 24;
    static constexpr int kDefaultBorder = 4;

    int CaptionHeight() const { return captionHeight_; }
    int Top() const { return top_; }
    int Left() const { return left_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    void SetCaptionHeight(int value) { Set(captionHeight_, value); }
    void SetTop(int value) { Set(top_, value); }
    void SetLeft(int value) { Set(left_, value); }
    void SetRight(int value) { Set(right_, value); }
    void SetBottom(int value) { Set(bottom_, value); }
    // All five at once, between one before/after pair.
    void SetAll(int captionHeight, int top, int left, int right, int bottom);
    // The defaults again, between one before/after pair.
    void Reset();
    void Assign(vcl::TPersistent* source) override;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { --updateCount_; }

    std::function<void(TNCMetrics*)> OnBeforeChange;
    std::function<void(TNCMetrics*)> OnChange;

private:
    void Set(int& field, int value);
    void Before();
    void After();

    int captionHeight_ = kDefaultCaptionHeight;
    int top_ = kDefaultBorder, left_ = kDefaultBorder, right_ = kDefaultBorder, bottom_ = kDefaultBorder;
    int updateCount_ = 0;
};

// Where a maximized window with the given system frame goes: the frame lies
// just outside the work area (screen coordinates) on every side.
RECT MaximizedBounds(const RECT& workArea, const TNCMetrics& systemFrame);

class TBaseForm : public vcl::TForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TBaseForm(vcl::TComponent* owner, int dummy);
    ~TBaseForm() override;
    void AfterConstruction() override;
    void Loaded() override;
    void SetBounds(int left, int top, int width, int height) override;

    TNCMetrics* NCMetrics() const { return ncMetrics_.get(); }
    // The frame the window layer would give the current border style.
    TNCMetrics* SystemMetrics() const { return systemMetrics_.get(); }

    bool SkinEnabled() const { return skinEnabled_; }
    void SetSkinEnabled(bool value);
    bool SkinActive() const { return skinActive_; }
    bool NCActive() const { return ncActive_; }
    bool ShowCaptionText() const { return showCaptionText_; }
    void SetShowCaptionText(bool value) { showCaptionText_ = value; }
    bool CaptionDragMove() const { return captionDragMove_; }
    void SetCaptionDragMove(bool value) { captionDragMove_ = value; }
    TKeepingSizeType KeepingSize() const { return keepingSize_; }
    void SetKeepingSize(TKeepingSizeType value) { keepingSize_ = value; }

    // The custom frame is in force: a window that is not iconic, with skin
    // enabled and active.
    bool IsCustomFrame();
    void FrameChanged(bool recalc);
    void RedrawAll();
    void SaveSize();
    void ReadSystemMetrics();
    // Brings the kept outer or client size back after the frame changed size.
    virtual void RestoreSize(int reason);

protected:
    using TPaintProc = std::function<void()>;

    // Paints into dc over rect (window coordinates): straight on dc, or off
    // screen and copied once; excludeClient leaves the client area alone.
    virtual void PaintNonClient(HDC dc, const RECT& rect, bool excludeClient, bool buffered, const TPaintProc& paint);
    virtual void BeginNonClientPaint(HDC dc, bool excludeClient) {}
    virtual void EndNonClientPaint(HDC dc, bool excludeClient) {}
    // Draws the frame on Canvas(), which draws on the non-client DC meanwhile.
    virtual void PaintFrame() {}

    virtual void LoadSkin() {}
    // A region the frame is clipped to (owned by the caller), or nullptr.
    virtual HRGN CreateWindowRegion() { return nullptr; }
    virtual void UpdateWindowRegion(bool redraw) {}
    virtual void AdjustNCCalcSize(vcl::TMessage& message);

    // The caption buttons and their system menu live in the skinned form;
    // these are where the frame hands them their share of the messages.
    virtual void LayoutCaptionButtons() {}
    virtual void UpdateCaptionButtons() {}
    // A caption button under the window point answers hit; false when none.
    virtual bool HitTestCaptionButtons(POINT windowPoint, LRESULT& hit) { return false; }
    // A press or release offered to the caption buttons; true when taken.
    virtual bool CaptionButtonsMouseDown(vcl::TMessage& message) { return false; }
    virtual bool CaptionButtonsMouseUp(vcl::TMessage& message) { return false; }
    // The non-client scroll bars attach to the window here once it exists.
    virtual void AttachNCScrollBar() {}

    // Set by the skinned form when it has (or loses) a usable skin item;
    // a change rebuilds the frame.
    void SetSkinActive(bool value);
    // The frame metrics changed: the window takes them, keeping the size
    // KeepingSize asks for. Runs no queued messages (a skin reload calls it).
    void RebuildFrame();

    void CreateWnd() override;

    POINT ScreenToWindow(POINT screen);

private:
    void WMNCCalcSize(vcl::TMessage& m);
    void WMNCHitTest(vcl::TMessage& m);
    void WMSetCursor(vcl::TMessage& m);
    void WMNCLButtonDown(vcl::TMessage& m);
    void WMNCLButtonUp(vcl::TMessage& m);
    void WMEnterSizeMove(vcl::TMessage& m);
    void WMNCPaint(vcl::TMessage& m);
    void WMNCActivate(vcl::TMessage& m);
    void WMSetText(vcl::TMessage& m);
    void WMGetMinMaxInfo(vcl::TMessage& m);
    void WMPrint(vcl::TMessage& m);
    void CMShowingChanged(vcl::TMessage& m);
    void WMPrintClient(vcl::TMessage& m);
    void WMSettingChange(vcl::TMessage& m);
    void WMSizing(vcl::TMessage& m);
    void WMStyleChanging(vcl::TMessage& m);
    void WMStyleChanged(vcl::TMessage& m);

    LRESULT SizingHitTest(POINT p, LRESULT hit);
    void PaintWholeFrame(HRGN updateRegion);
    void LockRedraw(bool lock);
    vcl::TFormBorderStyle EffectiveBorderStyle();

    std::unique_ptr<TNCMetrics> ncMetrics_;
    std::unique_ptr<TNCMetrics> systemMetrics_;
    SIZE keptClient_{};
    bool clientKeptFromHandle_ = false;
    SIZE keptWindow_{};
    bool skinEnabled_ = true;
    bool skinActive_ = false;
    bool ncActive_ = false;
    bool showCaptionText_ = true;
    bool captionDragMove_ = true;
    bool redrawLocked_ = false;
    TKeepingSizeType keepingSize_ = kstUndefine;
};

} // namespace lx
