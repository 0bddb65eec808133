// Forms, the application object (message loop, hooks, exceptions, hints) and
// the screen (cursors, forms, work areas).
#pragma once

#include <map>

#include "vcl/Controls.h"

namespace vcl {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = unsigned;
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                              mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11;

extern const EnumInfo FormBorderStyleInfo;
extern const EnumInfo BorderIconInfo;
extern const EnumInfo WindowStateInfo;
extern const EnumInfo PositionInfo;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TMainMenu;

class TCustomForm : public TScrollingWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomForm(TComponent* owner);
    // A form without a form file (the Dummy argument of the class library's CreateNew).
    TCustomForm(TComponent* owner, int dummy);
    ~TCustomForm() override;
    void AfterConstruction() override;

    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons icons);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition p) { m_position = p; }
    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult r) { m_modalResult = r; }
    bool KeyPreview = false;
    bool AlphaBlend() const { return m_alphaBlend; }
    void SetAlphaBlend(bool on);
    BYTE AlphaBlendValue() const { return m_alphaValue; }
    void SetAlphaBlendValue(BYTE v);
    bool Active() const { return m_active; }
    bool Modal() const { return m_modal; }

    // The menu bar (not owned; a component of the form).
    TMainMenu* Menu() const { return m_menu; }
    void SetMenu(TMainMenu* menu);

    TWinControl* ActiveControl() const { return m_activeControl; }
    void SetActiveControl(TWinControl* control);
    void FocusControl(TWinControl* control);
    // Called when a control of the form gets the focus (or null when it goes away).
    void SetFocusedControl(TWinControl* control);

    void Show();
    void Close();
    bool CloseQuery();
    virtual TModalResult ShowModal();
    void Release(); // frees the form once the messages pending for it are handled
    bool Showing() const override;
    // A form always has a window to measure: asking for its client area makes it.
    RECT ClientRect() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    bool KeyDown(WORD& key, TShiftState shift) override;
    bool KeyUp(WORD& key, TShiftState shift) override;
    bool KeyPress(WCHAR& key) override;
    TCanvas* Canvas() const { return m_canvas.get(); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    virtual void Paint();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activate();
    virtual void Deactivate();
    void CloseModal();

private:
    void Init();
    void CMShowingChanged(TMessage& m);
    void CMDialogKey(TMessage& m);
    void CMRelease(TMessage& m);
    void WMClose(TMessage& m);
    void WMActivate(TMessage& m);
    void WMDestroy(TMessage& m);
    void WMMenuMessage(TMessage& m);
    void ApplyPosition();

    TFormBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
    TWindowState m_windowState = wsNormal;
    TPosition m_position = poDesigned;
    TModalResult m_modalResult = mrNone;
    bool m_alphaBlend = false;
    BYTE m_alphaValue = 255;
    bool m_active = false;
    bool m_modal = false;
    bool m_formShowing = false;
    TWinControl* m_activeControl = nullptr;
    TMainMenu* m_menu = nullptr;
    std::unique_ptr<TCanvas> m_canvas;
};

class TForm : public TCustomForm {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomForm::TCustomForm;
};

TCustomForm* GetParentForm(TControl* control);

// A small window that shows a hint text.
class THintWindow : public TCustomControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit THintWindow(TComponent* owner);
    virtual RECT CalcHintRect(int maxWidth, const String& hint);
    virtual void ActivateHint(RECT rect, const String& hint);
    // Whether the message, taken from the queue while the hint shows, ends it:
    // keys, mouse buttons, commands and the pointer over a window frame.
    virtual bool IsHintMsg(const MSG& msg);
    void ReleaseHandle();

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
};

// The class the application makes its hint window of: THintWindow unless a
// descendant was set. A hint window made of an earlier class is replaced when
// the next hint shows. Setting a class that is no creatable THintWindow
// raises EInvalidOperation.
const TClass& HintWindowClass();
void SetHintWindowClass(const TClass& cls);

class TApplication : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    HWND Handle(); // the hidden application window
    TCustomForm* MainForm() const { return m_mainForm; }
    void SetMainForm(TCustomForm* form) { m_mainForm = form; }
    // Creates a form owned by the application; the first one becomes the main form.
    template <typename T>
    T* CreateForm()
    {
        T* form = new T(this);
        if (!m_mainForm) m_mainForm = form;
        form->AfterConstruction();
        return form;
    }
    String Title;
    bool ShowMainForm = true;

    void Initialize();
    std::function<void()> OnInitialize; // runs once in Initialize (start-up hooks)
    void Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }
    void ProcessMessages();
    void HandleMessage();
    bool ProcessMessage(MSG& msg);
    std::function<void(MSG& msg, bool& handled)> OnMessage;
    TNotifyEvent OnIdle;

    // Hooks see the application window's messages first; one that answers true ends the message.
    using TWindowHook = std::function<bool(TMessage&)>;
    int HookMainWindow(TWindowHook hook);
    void UnhookMainWindow(int id);

    // The system message box over the active form (or the application window);
    // answers the button chosen (IDOK ...).
    int MessageBox(const String& text, const String& caption, UINT flags = MB_OK);

    std::function<void(TObject* sender, const std::exception& e)> OnException;
    void HandleException(TObject* sender);
    void ShowException(const std::exception& e);

    bool ShowHint = true;
    int HintPause = 500;
    int HintHidePause = 2500;
    TColor HintColor = clInfoBk;
    // The pointer is over the control (at the cursor, or at clientPos in the
    // control's client coordinates): a hint of another control, or one whose
    // cursor rectangle the pointer left, gives way and the pause starts again.
    void HintMouseMessage(TControl* control);
    void HintMouseMessage(TControl* control, POINT clientPos);
    void CancelHint();
    THintWindow* HintWindow() const { return m_hintWindow; }
    void ControlDestroyed(TControl* control);

private:
    void WndProc(TMessage& m);
    void ShowHintNow();
    HWND m_handle = nullptr;
    TCustomForm* m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_initialized = false;
    std::map<int, TWindowHook> m_hooks;
    int m_nextHook = 1;
    TControl* m_hintControl = nullptr;
    THintWindow* m_hintWindow = nullptr;
    RECT m_hintCursorRect{};
};

struct TMonitor {
    RECT BoundsRect;
    RECT WorkareaRect;
    bool Primary = false;
};

class TScreen : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TScreen(TComponent* owner);
    HCURSOR Cursors(int index);
    void SetCursors(int index, HCURSOR cursor);
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    int FormCount() const { return static_cast<int>(m_forms.size()); }
    TCustomForm* Forms(int index) const { return m_forms.at(static_cast<size_t>(index)); }
    TCustomForm* ActiveForm() const;
    int Width() const;
    int Height() const;
    RECT WorkAreaRect() const;
    TMonitor MonitorFromWindow(HWND wnd) const;
    int PixelsPerInch = 96;

private:
    friend class TCustomForm;
    std::map<int, HCURSOR> m_cursors;
    TCursor m_cursor = crDefault;
    std::vector<TCustomForm*> m_forms;
};

// The one application and screen objects (made on first use).
TApplication* Application();
TScreen* Screen();

} // namespace vcl
