/*
 * Shows the modal burn dialog and drives a TBurnRun from it by timers. DoShow sets a start timer,
 * WMTimer starts the build and then polls it, and when the build is complete Poll has the outputs
 * written and ends the dialog. The run reports back through the TBurnView methods, which may be
 * called on other threads: progress goes into atomics and a locked string, and a posted message
 * makes the GUI thread draw it. The dialog can close only after Finish has set m_canClose, whether
 * the run succeeded, failed or was stopped.
 */
#include "Burn/BurnForm.h"

#include "FormParts.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/SkinForm.h"
#include "Scrivel.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/WString.h"

using namespace vcl;

namespace burn {

// Reset by ShowBurnDialog before each run it opens and set from the check box only when the
// outputs were written successfully, so a stopped or failed run leaves it false.
bool ShutdownAfterBurn = false;

namespace {

// Progress from the burning server's threads, handed to the GUI thread.
constexpr UINT WM_BURNPROGRESS = WM_USER + 0x2B0;
// The erase pulse started (wParam 1) or stopped (0), from the server's threads.
constexpr UINT WM_ERASEPULSE = WM_USER + 0x2B2;
constexpr UINT kErasePulseMs = 500;
constexpr UINT kStartDelayMs = 1000, kPollMs = 200;
// Restore, move, size, minimise, maximise, the separator and close.
constexpr int kWindowCommands = 7;
// The FAQ number is appended to this by AskDiscRetry, so it has to end with "id=".
constexpr char16_t kFaqPage[] = u"index.php?module=default&submod=faq&method=show&id=";

class TFrmBurn final : public lx::TSkinForm, public TBurnView {
public:
    // The class record is built once, on first use. A message the form is to handle needs its
    // entry here; a method of the form alone does not receive it.
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TFrmBurn", &lx::TSkinForm::Class());
            OnMessage(c, WM_TIMER, &TFrmBurn::WMTimer);
            OnMessage(c, WM_BURNPROGRESS, &TFrmBurn::WMBurnProgress);
            OnMessage(c, WM_ERASEPULSE, &TFrmBurn::WMErasePulse);
            OnMessage(c, WM_SYSCOMMAND, &TFrmBurn::WMSysCommand);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    // The run receives the form as its view before the labels, the bars and even the step lock
    // exist, so its constructor must not call back into the view.
    TFrmBurn(TComponent* owner, const TBurnParam& param, TConverterMgr& converter, TBurnDevice& devices)
        : lx::TSkinForm(owner, 0), m_run(std::make_unique<TBurnRun>(param, converter, devices, *this))
    {
        shell::SetUpDialog(*this, {.name = u"FrmBurn",
                                   .caption = TextOf(u"FrmBurn_Caption", u"Burn"),
                                   .clientWidth = 420,
                                   .clientHeight = 170,
                                   .skinName = u"BurnFrm"});
        // Moving, sizing and the rest of the window commands have no place in a
        // run that ends by itself; closing goes through the stop question.
        if (HMENU menu = GetSystemMenu(Handle(), FALSE))
            for (int i = 0; i < kWindowCommands; ++i) DeleteMenu(menu, 0, MF_BYPOSITION);
        Label(u"lblStep", Box(16, 16, 60, 18), TextOf(u"FrmBurn_Step", u"Step:"));
        m_stepContent = Label(u"lblStepContent", Box(80, 16, 324, 18), u"");
        m_pbStep = Bar(u"pbStep", Box(16, 38, 388, 18));
        Label(u"lblTotal", Box(16, 66, 60, 18), TextOf(u"FrmBurn_Total", u"Total:"));
        m_totalStep = Label(u"lblTotalStep", Box(80, 66, 324, 18), u"");
        m_pbTotal = Bar(u"pbTotal", Box(16, 88, 388, 18));
        m_shutDown = Place<lx::TLxCheckBox>(this, this, u"cbxShutDown", Box(16, 126, 270, 20));
        m_shutDown->SetCaption(TextOf(u"FrmBurn_ShutDown", u"Shut down the computer when finished"));
        m_stop = Place<lx::TLxButton>(this, this, u"btnStop", Box(324, 124, 80, 25));
        m_stop->SetSkinName(u"BtnBurnStart");
        m_stop->SetCaption(TextOf(u"FrmBurn_Stop", u"Stop"));
        m_stop->OnClick = [this](TObject*) { StopClicked(); };
        // Refuses to close until Finish has allowed it, so the form cannot vanish under a running
        // build.
        OnCloseQuery = [this](TObject*, bool& canClose) { canClose = m_canClose; };
        lx::TranslateForm(this);
    }

    TBurnRun& Run() { return *m_run; }

    // ---- TBurnView ----
    // The erase reports arrive on the burning server's threads: the text, like
    // the bars, reaches the label through the GUI thread's queue.
    void ShowStep(const String& key, const String& fileName) override
    {
        {
            // A string cannot be swapped atomically like the bar positions, so the lock guards it
            // against WMBurnProgress reading half a text. It is released before the message is
            // posted.
            std::lock_guard<std::mutex> lock(m_stepLock);
            m_stepText = lx::Translate(key) + fileName;
        }
        PostMessageW(Handle(), WM_BURNPROGRESS, 0, 0);
    }
    void ShowStepProgress(int max, int position) override
    {
        // The message carries no values: the handler reads what is stored when it runs, so several
        // reports in quick succession simply end at the newest one.
        m_stepMax = max;
        m_stepPosition = position;
        PostMessageW(Handle(), WM_BURNPROGRESS, 0, 0);
    }
    // Timers belong to the GUI thread's window, so the server's thread only posts the wish and
    // WMErasePulse sets or stops the timer.
    void PulseStep(bool running) override { PostMessageW(Handle(), WM_ERASEPULSE, running ? 1 : 0, 0); }
    void ShowTotalProgress(int position) override
    {
        m_totalPosition = position;
        PostMessageW(Handle(), WM_BURNPROGRESS, 0, 0);
    }
    void ShowMessage(const String& key) override
    {
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::Translate(key), shell::mkInfo, 1, 2);
    }
    int AskRetry(const String& key, int faqId, int lines) override { return AskDiscRetry(this, key, faqId, lines); }
    int AskYesNo(const String& key) override
    {
        return shell::AnswerOf(
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::Translate(key), shell::mkYesNo, 1, 2));
    }
    int AskNextDisc(int copiesLeft) override
    {
        // The language text carries "%s" for the number; it is never used as a format.
        String left = TextOf(u"FrmBurn_LeftNum", u"Copies left: %s");
        const String number = base::Utf8ToUtf16(std::to_string(copiesLeft));
        // Only the first "%s" is replaced: with 2 copies left the English text reads "Copies left:
        // 2". A translation without the mark is shown as it is, without the number.
        if (const size_t at = left.find(u"%s"); at != String::npos) left.replace(at, 2, number);
        const String text = lx::Translate(u"FrmBurn_BurnSuccessPlaseReplaceDisc") + u"\r" + left;
        return shell::AnswerOf(shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), text, shell::mkOkCancel, 1, 2));
    }

protected:
    void DoShow() override
    {
        lx::TSkinForm::DoShow();
        // Showing the form again after the build was started must not start a second one.
        if (m_started) return;
        // Until the start timer has fired there is no build to stop, so both ways to stop are
        // disabled.
        EnableStop(false);
        SetTimer(Handle(), TIMER_START_CONVERTER, kStartDelayMs, nullptr);
    }

private:
    lx::TLxLabel* Label(const String& name, const RECT& r, const String& text)
    {
        return PlaceLabel(this, this, name, r, text);
    }
    lx::TLxProgressBar2* Bar(const String& name, const RECT& r)
    {
        auto* bar = Place<lx::TLxProgressBar2>(this, this, name, r);
        bar->SetMax(100);
        bar->SetShowPercent(true);
        return bar;
    }

    void WMTimer(TMessage& m)
    {
        if (m.WParam == TIMER_START_CONVERTER) {
            // A window timer repeats until it is killed; without this the build would be started
            // again every second.
            KillTimer(Handle(), TIMER_START_CONVERTER);
            m_started = true;
            // When the start fails no poll timer is set, and the dialog stays open until the
            // person stops it; that is why the stop button is enabled in both cases.
            if (m_run->StartBuild()) {
                m_totalStep->SetCaption(TextOf(u"FrmBurn_Convertering", u"Making the DVD"));
                SetTimer(Handle(), TIMER_POLL_CONVERTER, kPollMs, nullptr);
            }
            EnableStop(true);
        } else if (m.WParam == TIMER_POLL_CONVERTER) {
            Poll();
        } else if (m.WParam == TIMER_ERASE_PULSE) {
            // While erasing, the bar moves one step with each pulse and stays at its end: from 0
            // to a maximum of 100 it takes 100 pulses of 500 ms, or 50 seconds. A maximum of 0 or
            // less counts as 100, as in WMBurnProgress.
            const int max = m_stepMax > 0 ? m_stepMax.load() : 100;
            m_stepPosition = std::min(max, m_stepPosition + 1);
            // The handler ignores the message it is given, so the timer's own message will do.
            WMBurnProgress(m);
        }
    }

    void Poll()
    {
        const TBuildState state = m_run->Poll();
        if (state == TBuildState::Running) return;
        // The timer goes before the outputs are written; a further tick handled during
        // WriteOutputs would find the build complete and begin the outputs a second time.
        KillTimer(Handle(), TIMER_POLL_CONVERTER);
        if (state != TBuildState::Complete) {
            Finish(mrCancel);
            return;
        }
        EnableStop(false);
        // Makes WMSysCommand ignore a close request for as long as the outputs are being written,
        // also one from the keyboard, which does not pass through the disabled close button.
        m_writingOutputs = true;
        const TBurnResult result = m_run->WriteOutputs();
        m_writingOutputs = false;
        EnableStop(true);
        // The box is read only now, so the person can change their mind up to the end of the burn.
        if (result == TBurnResult::Ok) ShutdownAfterBurn = m_shutDown->Checked();
        Finish(result == TBurnResult::Ok ? mrOk : mrCancel);
    }

    // The permission to close must be given before the modal result is set, or OnCloseQuery would
    // refuse the closing.
    void Finish(int result)
    {
        m_canClose = true;
        SetModalResult(result);
    }

    // The stop button and the caption's close button go together: neither
    // can end what cannot be stopped.
    void EnableStop(bool enabled)
    {
        m_stop->SetEnabled(enabled);
        CloseButton()->SetEnabled(enabled);
    }

    // The build waits while the person decides; true when it was stopped.
    bool ConfirmStop()
    {
        // Every pause is followed by either Resume or Stop below, so the build is not left
        // waiting. Any answer other than Yes, such as closing the question, lets it go on.
        m_run->Pause();
        const int answer = shell::AnswerOf(shell::ShowMsgBoxFor(
            this, lx::Translate(u"INF_INFO"), lx::Translate(u"FrmBurn_AreYouSureToCancel"), shell::mkYesNo, 1, 2));
        if (answer != IDYES) {
            m_run->Resume();
            return false;
        }
        m_run->Stop();
        return true;
    }

    void EndStopped()
    {
        // The start timer is stopped too, because a close from the keyboard can come before the
        // build has begun.
        KillTimer(Handle(), TIMER_START_CONVERTER);
        KillTimer(Handle(), TIMER_POLL_CONVERTER);
        Finish(mrCancel);
    }

    void StopClicked()
    {
        // When the run does not report Stopped at once, the poll timer is still set and Poll ends
        // the dialog on a later tick.
        if (m_run->Burning() || !ConfirmStop()) return;
        // A build that never started has nothing to poll: end at once.
        if (m_run->Poll() == TBuildState::Stopped) EndStopped();
    }

    // The caption's close button and the window manager's close (Alt+F4)
    // both come here. Once the build is done its outputs are written to the
    // end: a disc half written or an image half made is worth nothing.
    void WMSysCommand(TMessage& m)
    {
        // Windows uses the low four bits of the command for itself, so they are masked off before
        // comparing: 0xF063 is still SC_CLOSE (0xF060).
        if ((m.WParam & 0xFFF0) != SC_CLOSE) {
            DispatchInherited(Class(), m);
            return;
        }
        // Marks the command as handled; it is not passed on, so the inherited close does not run
        // beside the stop question.
        m.Result = 0;
        if (m_run->Burning() || m_writingOutputs || m_canClose) return;
        if (ConfirmStop()) EndStopped();
    }

    void WMErasePulse(TMessage& m)
    {
        if (m.WParam)
            SetTimer(Handle(), TIMER_ERASE_PULSE, kErasePulseMs, nullptr);
        else
            KillTimer(Handle(), TIMER_ERASE_PULSE);
    }

    void WMBurnProgress(TMessage&)
    {
        {
            std::lock_guard<std::mutex> lock(m_stepLock);
            // Most progress messages leave the text as it was, and the label is then not touched.
            if (m_stepContent->Caption() != m_stepText) m_stepContent->SetCaption(m_stepText);
        }
        // The maximum is set before the position, so that the position is measured against the
        // range it was reported with.
        m_pbStep->SetMax(m_stepMax > 0 ? m_stepMax.load() : 100);
        m_pbStep->SetPosition(m_stepPosition);
        m_pbTotal->SetPosition(m_totalPosition);
    }

    std::unique_ptr<TBurnRun> m_run;
    lx::TLxLabel* m_stepContent = nullptr;
    lx::TLxLabel* m_totalStep = nullptr;
    lx::TLxProgressBar2* m_pbStep = nullptr;
    lx::TLxProgressBar2* m_pbTotal = nullptr;
    lx::TLxCheckBox* m_shutDown = nullptr;
    lx::TLxButton* m_stop = nullptr;
    // Written by the view methods on whatever thread reports and read on the GUI thread.
    std::atomic<int> m_stepMax{100}, m_stepPosition{0}, m_totalPosition{0};
    bool m_canClose = false;
    bool m_started = false;
    bool m_writingOutputs = false;
    std::mutex m_stepLock;
    String m_stepText;
};

} // namespace

int AskDiscRetry(TCustomForm* owner, const String& key, int faqId, int lines)
{
    const String link = String(kSupportSite) + kFaqPage + base::Utf8ToUtf16(std::to_string(faqId));
    return shell::AnswerOf(shell::ShowMsgBoxWithLink(owner, lx::Translate(u"INF_INFO"), lx::Translate(key), link,
                                                     lx::Translate(u"INF_FindSolutions"), shell::mkRetryCancel, 2,
                                                     lines));
}

// Without an owner the form belongs to the application. AfterConstruction is called here, once the
// object is complete, so code that makes a TFrmBurn in another way has to call it too.
TCustomForm* CreateBurnForm(TComponent* owner, const TBurnParam& param, TConverterMgr& converter, TBurnDevice& devices)
{
    auto* form = new TFrmBurn(owner ? owner : Application(), param, converter, devices);
    form->AfterConstruction();
    return form;
}

bool ShowBurnDialog(const TBurnParam& param)
{
    // False also stands for managers that do not exist yet, so the caller cannot tell this from a
    // run that was cancelled.
    if (!ConvMgr || !BurnDevice) return false;
    ShutdownAfterBurn = false;
    std::unique_ptr<TCustomForm> form(CreateBurnForm(Application()->MainForm(), param, *ConvMgr, *BurnDevice));
    return form->ShowModal() == mrOk;
}

} // namespace burn
