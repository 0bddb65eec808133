// The live-update dialog: checks the server, shows what is new, downloads
// the installer with its progress and hands the verified file to the
// installer runner once the person confirmed. Three panels share its place:
// 1 checking or downloading, 2 the offer, 3 an outcome text.
//
// Safe forms: the page of what is new holds only texts escaped by the answer
// (TUpdateResponse::WhatsNewHtml) and is drawn by Qt's rich-text engine, which
// runs no scripts and fetches nothing; the installer is run only after its
// SHA-256 was checked and the person said OK; closing during a download asks
// first.
#pragma once

#include <atomic>
#include <functional>

#include "LiveUpdate/LiveUpdateCheck.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/SkinForm.h"
#include "vcl/ExtCtrls.h"

namespace liveupdate {

// Opens the verified installer; true when it was started. The default opens
// it with the desktop's handler (xdg-open, no shell).
using TInstallerRunner = std::function<bool(const String& setupFile)>;
bool OpenWithDesktop(const String& file);

// A page of rich text (no scripts, no resources fetched), drawn into the
// control's surface; a page taller than the control scrolls with its
// vertical scroll bar and the mouse wheel.
class THtmlView : public vcl::TCustomControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit THtmlView(vcl::TComponent* owner);
    void SetHtml(const String& html);
    const String& Html() const { return m_html; }
    // How far the page is scrolled, in pixels, and the most it can be.
    int ScrollTop() const { return m_top; }
    int MaxScrollTop();
    void ScrollTo(int top);

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void Paint() override;
    void Resize() override;

private:
    // The page's height at the control's width; the scroll bar follows it.
    void Layout();
    void WMVScroll(vcl::TMessage& m);
    void WMMouseWheel(vcl::TMessage& m);

    String m_html;
    int m_contentHeight = 0;
    int m_top = 0;
};

// The skinned progress bar with a marquee: while it runs, a block of the
// filled look slides along the track, for work whose share done is unknown.
class TMarqueeBar : public lx::TLxProgressBar {
public:
    explicit TMarqueeBar(vcl::TComponent* owner);
    bool Marquee() const { return m_marquee; }
    void SetMarquee(bool on);
    // Where the block starts, in pixels from the bar's left edge.
    int BlockLeft() const { return m_blockLeft; }

protected:
    void Paint() override;

private:
    void Step();

    vcl::TTimer* m_timer = nullptr;
    bool m_marquee = false;
    int m_blockLeft = 0;
};

class TUpdateMainForm : public lx::TSkinForm, public IUpdateDialog {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TUpdateMainForm(vcl::TComponent* owner, TUpdateSettings& settings, TInstallerRunner runner);
    ~TUpdateMainForm() override;

    void StartCheck(int mode, const String& productId, const String& version) override;

    // Shows what the answer offers (panel 2 with what is new, or an
    // outcome), as when a check ends.
    void ShowResult(const TUpdateResponse& response);

    // Shows how far a download is, in the bar and in words ("(downloaded
    // 1.2 MB, total 3 MB)" after the downloading text); a total of 0 or less
    // changes nothing.
    void ShowDownloadProgress(std::int64_t done, std::int64_t total);
    lx::TLxLabel* ProgressMessage() const { return m_lblProgressMsg; }

    int CurrentPanel() const { return m_panel; }
    bool Downloading() const { return m_downloading; }
    TLiveUpdateMgr& Manager() { return m_manager; }
    THtmlView* WhatsNew() const { return m_whatsNew; }
    TMarqueeBar* ProgressBar() const { return m_progressBar; }
    // Ends the program after the installer was started; by default closes
    // the application's main form.
    std::function<void()> OnTerminate;

private:
    vcl::TCustomControl* AddPanel(const String& name);
    void ShowPanel(int number);
    void ShowOutcome(const String& text);
    void OnCheckDone(kv::THttpTask* task, std::uint8_t status, TUpdateResponse* response);
    void SetupClick();
    void StartDownload();
    void OnDownloadDone(kv::THttpTask* task, std::uint8_t status, const String& path);
    void OnDownloadProgress(kv::THTTPClient* client, std::int64_t done, std::int64_t total);
    void WMDownloadProgress(vcl::TMessage& m);
    void RunInstaller(const String& setupFile);
    void FormCloseQuery(bool& canClose);

    TUpdateSettings& m_settings;
    TInstallerRunner m_runner;
    TLiveUpdateMgr m_manager;
    vcl::TCustomControl* m_panels[3] = {};
    int m_panel = 0;
    int m_mode = kManualCheck;
    String m_productId, m_version;
    bool m_downloading = false;
    std::atomic<std::int64_t> m_progressDone{0}, m_progressTotal{0};

    lx::TLxLabel* m_lblProgressMsg = nullptr;
    TMarqueeBar* m_progressBar = nullptr;
    THtmlView* m_whatsNew = nullptr;
    lx::TLxButton* m_btnSkipVersion = nullptr;
    lx::TLxButton* m_btnSetup = nullptr;
    lx::TLxLabel* m_lblInformation = nullptr;
};

} // namespace liveupdate
