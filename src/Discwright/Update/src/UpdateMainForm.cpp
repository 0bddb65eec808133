/*
 * Shows the update dialog: three panels of one form, for waiting, for the offer and for a closing
 * message. StartCheck asks the manager for the server's answer, ShowResult picks the panel that
 * fits it, and SetupClick reuses a recorded download or starts a new one; both ways lead to
 * RunInstaller. Progress numbers come in on a worker thread and reach the window through a posted
 * message. The panel number and m_downloading together decide whether closing needs a question
 * first. A scrolling rich-text view and a marquee progress bar serve the offer and the waiting
 * panel.
 */
#include "LiveUpdate/UpdateMainForm.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "LxControls/LxCommon.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinObjects.h"
#include "LxControls/WideFileUtils.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/WString.h"
#include "vcl/Graphics.h"

extern char** environ;

using namespace vcl;

namespace liveupdate {

namespace {

// Private to this window class; OnDownloadProgress posts it and WMDownloadProgress receives it.
constexpr UINT WM_DOWNLOADPROGRESS = WM_USER + 0x31;
constexpr int kPanelLeft = 9, kPanelTop = 13, kPanelWidth = 424, kPanelHeight = 251;

// For texts that come from the language file and are put into the page's markup. The server's
// texts are escaped in WhatsNewHtml instead.
String EscapeHtml(const String& text)
{
    String out;
    for (char16_t c : text) {
        switch (c) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// `pattern` with its first "%s" replaced by `first` and its second by
// `second`; nothing else in it is interpreted (it comes from a language file).
String FillTwo(const String& pattern, const String& first, const String& second)
{
    String out;
    int used = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The inserted values are not scanned again, so a "%s" inside `first` stays as it is. With
        // "a" and "b", "%s of %s, %s" gives "a of b, %s".
        if (used < 2 && pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's') {
            out += used++ == 0 ? first : second;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

template <typename T>
T* Place(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width, int height)
{
    // The owner deletes the control, so callers keep the plain pointer and do not free it.
    auto* control = new T(owner);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetParent(parent);
    return control;
}

// A label of fixed size that wraps its text. Fixed before it is placed: a
// label that still fits itself to its (empty) caption when it gets its
// parent shrinks to a few pixels and would keep that size.
lx::TLxLabel* PlaceWrappedLabel(TComponent* owner, TWinControl* parent, const String& name, int left, int top,
                                int width, int height)
{
    auto* label = new lx::TLxLabel(owner);
    label->SetName(name);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetBounds(left, top, width, height);
    label->SetParent(parent);
    return label;
}

} // namespace

// Starts the desktop's opener for the file without waiting for it. True says that the opener could
// be started, not that it found a program for the file.
bool OpenWithDesktop(const String& file)
{
    std::string path = base::Utf16ToUtf8(file);
    std::string program = "xdg-open";
    // posix_spawnp wants writable char pointers, hence the two local strings. The path is an
    // argument of its own and no shell reads it, so spaces and quotes in it need no escaping.
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    // Somebody has to wait for the child or it stays behind as a zombie; a detached thread does so
    // without holding up the window. It captures the pid by value because this function's locals
    // are gone by then.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

// ---- The page of what is new ----

namespace {

constexpr int kPageMargin = 4;
constexpr int kScrollLine = 16;

// The page as Qt's rich-text engine lays it out at a width. QTextDocument is
// the engine of QTextBrowser without its widget: it runs no scripts and
// loads no resource the page names.
void SetUpDocument(QTextDocument& document, const String& html, int width)
{
    document.setDefaultStyleSheet("body { font-size: 9pt; }");
    document.setHtml(QString::fromUtf16(html.data(), static_cast<qsizetype>(html.size())));
    // At least 1, because a negative width would tell Qt not to wrap the text at all, and a view
    // narrower than its two margins would give one.
    document.setTextWidth(std::max(1, width));
}

} // namespace

TClass& THtmlView::Class()
{
    // Built once, on the first call, and chained to the parent's class so that messages without a
    // handler here go on to it.
    static TClass cls = [] {
        TClass c(u"THtmlView", &TCustomControl::Class());
        OnMessage(c, WM_VSCROLL, &THtmlView::WMVScroll);
        OnMessage(c, WM_MOUSEWHEEL, &THtmlView::WMMouseWheel);
        return c;
    }();
    return cls;
}

THtmlView::THtmlView(TComponent* owner) : TCustomControl(owner) {}

void THtmlView::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.Style |= WS_VSCROLL;
}

void THtmlView::SetHtml(const String& html)
{
    m_html = html;
    // A new page starts at its top; the offset of the old page means nothing in the new one.
    m_top = 0;
    Layout();
    Invalidate();
}

void THtmlView::Resize()
{
    TCustomControl::Resize();
    // Another width breaks the lines elsewhere and so changes the height of the page; the scroll
    // range has to follow.
    Layout();
}

// Measures the page at the present width and fits the scroll position and the scroll bar to the
// result. The document is thrown away again; Paint sets up its own with the same width, which
// keeps the measured and the drawn line breaks alike.
void THtmlView::Layout()
{
    QTextDocument document;
    SetUpDocument(document, m_html, ClientWidth() - 2 * kPageMargin);
    m_contentHeight = static_cast<int>(std::ceil(document.size().height())) + 2 * kPageMargin;
    // The page may have become shorter or the view taller, which would leave the old offset past
    // the end.
    m_top = std::clamp(m_top, 0, MaxScrollTop());
    // Before the window exists there is no scroll bar to set; height and offset are kept all the
    // same.
    if (!HandleAllocated()) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range is inclusive, hence the minus one. For a page of 500 pixels in a view of 185, the
    // range ends at 499 and the last position is 499 - 185 + 1 = 315, the same as MaxScrollTop
    // gives.
    info.nMax = std::max(0, m_contentHeight - 1);
    info.nPage = static_cast<UINT>(std::max(0, ClientHeight()));
    info.nPos = m_top;
    SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

int THtmlView::MaxScrollTop()
{
    return std::max(0, m_contentHeight - ClientHeight());
}

// The scroll bar's commands and the wheel end here, so the clamping is done in one place and
// handlers may ask for positions outside the page. An unchanged position causes no repaint.
void THtmlView::ScrollTo(int top)
{
    top = std::clamp(top, 0, MaxScrollTop());
    if (top == m_top) return;
    m_top = top;
    if (HandleAllocated()) SetScrollPos(Handle(), SB_VERT, m_top, TRUE);
    Invalidate();
}

void THtmlView::WMVScroll(TMessage& m)
{
    // A page step keeps one line of the old view in sight: a height of 185 moves by 169. A very
    // low view still moves by one line.
    const int page = std::max(kScrollLine, ClientHeight() - kScrollLine);
    switch (LOWORD(m.WParam)) {
    case SB_LINEUP: ScrollTo(m_top - kScrollLine); break;
    case SB_LINEDOWN: ScrollTo(m_top + kScrollLine); break;
    case SB_PAGEUP: ScrollTo(m_top - page); break;
    case SB_PAGEDOWN: ScrollTo(m_top + page); break;
    case SB_TOP: ScrollTo(0); break;
    case SB_BOTTOM: ScrollTo(MaxScrollTop()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The message carries just 16 bits of the thumb's position; asking for nTrackPos gives the
        // full value on long pages.
        SCROLLINFO info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(Handle(), SB_VERT, &info)) ScrollTo(info.nTrackPos);
        break;
    }
    default: break;
    }
    m.Result = 0;
}

void THtmlView::WMMouseWheel(TMessage& m)
{
    // Three lines a notch, as the desktop scrolls text.
    const auto delta = static_cast<short>(HIWORD(m.WParam));
    // One notch is 120, so it moves 120 * 3 * 16 / 120 = 48 pixels. Multiplying first keeps the
    // small deltas of fine wheels: 40 still gives 16, where dividing first would give 0.
    ScrollTo(m_top - delta * 3 * kScrollLine / 120);
    m.Result = 0;
}

void THtmlView::Paint()
{
    const int w = ClientWidth(), h = ClientHeight();
    if (w <= 0 || h <= 0) return;
    // The page is drawn into an image first and copied to the canvas in one go, because Qt's
    // painter and the control's canvas are different drawing systems.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // This block ends the painter before the image is handed on; a QImage should not be used
        // elsewhere while a painter is still active on it.
        QTextDocument document;
        SetUpDocument(document, m_html, w - 2 * kPageMargin);
        QPainter painter(&image);
        // Moves the document up by the scroll offset. The rectangle of the next call is in
        // document coordinates, so it starts at m_top and limits the drawing to the visible part.
        painter.translate(kPageMargin, kPageMargin - m_top);
        document.drawContents(&painter, QRectF(0, m_top, w - 2 * kPageMargin, h));
        painter.setPen(QColor(0xA0, 0xA0, 0xA0));
        // The frame belongs to the view and not to the page, so the scroll offset is taken off
        // first.
        painter.resetTransform();
        // A one-pixel outline covers one pixel more than the given size, hence w - 1 and h - 1.
        painter.drawRect(0, 0, w - 1, h - 1);
    }
    TBitmap bitmap;
    bitmap.SetImage(image);
    Canvas()->Draw(0, 0, &bitmap);
}

// ---- The marquee ----

namespace {

constexpr UINT kMarqueeStepMs = 30;
constexpr int kMarqueeStep = 6;

} // namespace

TMarqueeBar::TMarqueeBar(TComponent* owner) : lx::TLxProgressBar(owner)
{
    m_timer = new TTimer(this);
    m_timer->SetEnabled(false);
    m_timer->SetInterval(kMarqueeStepMs);
    m_timer->OnTimer = [this](TObject*) { Step(); };
}

void TMarqueeBar::SetMarquee(bool on)
{
    // Switching it on twice does not throw the running block back to the left edge.
    if (on == m_marquee) return;
    m_marquee = on;
    m_blockLeft = 0;
    m_timer->SetEnabled(on);
    Invalidate();
}

void TMarqueeBar::Step()
{
    // The block enters from the left edge again once it has left at the right.
    const int width = ClientWidth();
    m_blockLeft += kMarqueeStep;
    // The block is a quarter of the bar wide, so it starts just out of sight. At a width of 384 it
    // goes from -96 to 384 in 80 steps of 6 pixels, about 2.4 seconds at 30 ms a step.
    if (m_blockLeft >= width) m_blockLeft = -width / 4;
    Invalidate();
}

void TMarqueeBar::Paint()
{
    if (!m_marquee) {
        lx::TLxProgressBar::Paint();
        return;
    }
    const RECT client = ClientRect();
    // The position given equals the minimum, so this draws the empty bar as the background of the
    // block.
    lx::DrawSkinProgressBar(Canvas(), client, m_skin.Part(), Min(), Min(), Max(), false);
    HDC dc = Canvas()->Handle();
    // Saved so that RestoreDC can take the clipping off again; otherwise later drawing on this
    // canvas would stay cut to the block.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, std::max<int>(client.left, m_blockLeft), client.top,
                      std::min<int>(client.right, m_blockLeft + (client.right - client.left) / 4), client.bottom);
    // Draws a completely full bar, of which the clipping lets through just the block. The skin's
    // own artwork therefore serves the marquee as well.
    lx::DrawSkinProgressBar(Canvas(), client, m_skin.Part(), Max(), Min(), Max(), false);
    RestoreDC(dc, saved);
}

// ---- The dialog ----

TClass& TUpdateMainForm::Class()
{
    static TClass cls = [] {
        TClass c(u"TUpdateMainForm", &lx::TSkinForm::Class());
        OnMessage(c, WM_DOWNLOADPROGRESS, &TUpdateMainForm::WMDownloadProgress);
        return c;
    }();
    return cls;
}

// Builds the three panels and leaves the first one showing; no request is made before StartCheck.
// Without a runner, the installer is opened through the desktop.
TUpdateMainForm::TUpdateMainForm(TComponent* owner, TUpdateSettings& settings, TInstallerRunner runner)
    : lx::TSkinForm(owner, 0), m_settings(settings), m_runner(runner ? std::move(runner) : OpenWithDesktop)
{
    shell::SetUpDialog(*this, {.name = u"UpdateMainForm",
                               .caption = lx::TranslateDef(u"FrmUpdate_Caption", u"Live Update"),
                               .clientWidth = 442,
                               .clientHeight = 274,
                               .borderStyle = bsSingle,
                               .minimisable = true,
                               .fontSize = 8,
                               .ownedPosition = poScreenCenter});

    // The order of the AddPanel calls fixes the numbers that ShowPanel takes: 1 for the check, 2
    // for the offer, 3 for the information.
    TCustomControl* check = AddPanel(u"CheckPanel");
    m_lblProgressMsg = PlaceWrappedLabel(this, check, u"lblProgressMsg", 20, 70, 384, 36);
    m_progressBar = Place<TMarqueeBar>(this, check, u"ProgressBar", 20, 112, 384, 18);
    m_progressBar->SetMax(100);
    auto* cancel = Place<lx::TLxButton>(this, check, u"btnCancel", 324, 214, 80, 25);
    cancel->SetCaption(lx::TranslateDef(u"INF_BtnCancel", u"Cancel"));
    cancel->OnClick = [this](TObject*) { Close(); };
    cancel->SetCancel(true);

    TCustomControl* offer = AddPanel(u"WhatNewPanel");
    m_whatsNew = Place<THtmlView>(this, offer, u"WhatNewWEB", 15, 12, 394, 185);
    m_btnSkipVersion = Place<lx::TLxButton>(this, offer, u"btnSkipVersion", 15, 214, 110, 25);
    m_btnSkipVersion->SetCaption(lx::TranslateDef(u"FrmUpdate_SkipVersion", u"Skip this version"));
    // This button and the update button stay hidden until ShowResult has an installer to offer.
    m_btnSkipVersion->SetVisible(false);
    m_btnSkipVersion->OnClick = [this](TObject*) {
        // Without a version in the answer there is nothing to remember, and the button simply
        // closes the dialog.
        if (const String latest = m_manager.Response().LatestVersion(); !latest.empty())
            m_settings.SetSkipVersion(latest);
        Close();
    };
    m_btnSetup = Place<lx::TLxButton>(this, offer, u"btnSetup", 238, 214, 80, 25);
    m_btnSetup->SetCaption(lx::TranslateDef(u"FrmUpdate_Setup", u"Update"));
    m_btnSetup->SetVisible(false);
    m_btnSetup->OnClick = [this](TObject*) { SetupClick(); };
    m_btnSetup->SetDefault(true);
    auto* cancel2 = Place<lx::TLxButton>(this, offer, u"btnCancel2", 324, 214, 80, 25);
    cancel2->SetCaption(lx::TranslateDef(u"INF_BtnCancel", u"Cancel"));
    cancel2->OnClick = [this](TObject*) { Close(); };
    cancel2->SetCancel(true);

    TCustomControl* info = AddPanel(u"InformationPanel");
    m_lblInformation = PlaceWrappedLabel(this, info, u"lblInformation", 35, 60, 354, 81);
    auto* close = Place<lx::TLxButton>(this, info, u"btnClose", 324, 214, 80, 25);
    close->SetCaption(lx::TranslateDef(u"INF_BtnClose", u"Close"));
    close->OnClick = [this](TObject*) { Close(); };
    close->SetCancel(true);

    OnCloseQuery = [this](TObject*, bool& canClose) { FormCloseQuery(canClose); };
    // Default way to end the program once the installer has been started; a caller may replace it.
    OnTerminate = [] {
        if (TCustomForm* main = Application()->MainForm()) main->Close();
    };
    lx::TranslateForm(this);
    ShowPanel(1);
}

TUpdateMainForm::~TUpdateMainForm()
{
    // Done in the destructor's body, while the members that the bound callbacks use still exist.
    // It can take as long as CancelAll waits for a request to end.
    m_manager.CancelAll();
}

TCustomControl* TUpdateMainForm::AddPanel(const String& name)
{
    auto* panel = Place<TCustomControl>(this, this, name, kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
    panel->SetVisible(false);
    // Takes the first free slot, so the panel's number is its place in the order of creation.
    for (TCustomControl*& slot : m_panels)
        if (!slot) {
            slot = panel;
            break;
        }
    return panel;
}

void TUpdateMainForm::ShowPanel(int number)
{
    if (number == m_panel || number < 1 || number > 3) return;
    TCustomControl* next = m_panels[number - 1];
    // The new panel is shown and raised before the old one is hidden, so the bare form does not
    // appear between them.
    next->SetVisible(true);
    next->BringToFront();
    if (m_panel) m_panels[m_panel - 1]->SetVisible(false);
    m_panel = number;
}

void TUpdateMainForm::ShowOutcome(const String& text)
{
    m_lblInformation->SetCaption(text);
    ShowPanel(3);
}

void TUpdateMainForm::StartCheck(int mode, const String& productId, const String& version)
{
    // Clears what an earlier use of the dialog left, so closing during a check asks no question.
    m_downloading = false;
    m_mode = mode;
    const String urlTemplate = m_settings.GetUpdateUrl();
    if (urlTemplate.empty()) {
        shell::ShowMsgBox(
            lx::Translate(u"INF_INFO"),
            lx::TranslateDef(u"INF_LiveUpdateConfigInvalid", u"The LiveUpdate.ini config file is incorrect."),
            shell::mkError, 2, 1);
        Close();
        return;
    }
    // SetupClick compares a recorded download with this version later on.
    m_productId = productId;
    m_version = version;
    m_lblProgressMsg->SetCaption(lx::TranslateDef(u"INF_UpdateConnectServer", u"Checking new version."));
    m_progressBar->SetPosition(0);
    ShowPanel(1);
    // How long the server takes is unknown: the bar runs as a marquee.
    m_progressBar->SetMarquee(true);
    m_manager.RequestUpdateInfo(FillUpdateUrl(urlTemplate, productId, version),
                                kv::Bind(this, &TUpdateMainForm::OnCheckDone));
}

void TUpdateMainForm::OnCheckDone(kv::THttpTask*, std::uint8_t status, TUpdateResponse* response)
{
    m_progressBar->SetMarquee(false);
    if (status == 1 && response) {
        ShowResult(*response);
        return;
    }
    ShowOutcome(lx::TranslateDef(u"INF_UpdateFaildToDownladXML",
                                 u"Update failed, Please check if the Internet connection is correct."));
}

void TUpdateMainForm::ShowResult(const TUpdateResponse& response)
{
    switch (DecideOffer(response, m_mode, m_settings.SkipVersion())) {
    case TUpdateOffer::Nothing:
        // A check whose dialog has not been shown ends without the user seeing it; if the window
        // is open, the user gets a message instead.
        if (!Showing())
            Close();
        else
            ShowOutcome(lx::TranslateDef(u"INF_UpdateLastVersion", u"Your current use is the latest version!"));
        return;
    case TUpdateOffer::LatestVersionText:
        ShowOutcome(lx::TranslateDef(u"INF_UpdateLastVersion", u"Your current use is the latest version!"));
        return;
    case TUpdateOffer::Installer: break;
    }
    // Skipping concerns the automatic check, so the button is offered there and not after a manual
    // one.
    m_btnSkipVersion->SetVisible(m_mode == kAutomaticCheck);
    m_btnSetup->SetVisible(true);
    m_btnSetup->SetEnabled(true);
    ShowPanel(2);
    Show();
    String message;
    if (response.Versions.Count() > 1)
        message = lx::TranslateDef(
            u"INF_UpdateNewVersions",
            u"New versions are available. You can update to the latest one. Would you like to update now?");
    // True for a single version, and also when the language file translates the text for several
    // versions to nothing.
    if (message.empty())
        message = lx::TranslateDef(u"INF_UpdateNewVersion",
                                   u"A new version is available, Would you like to update now?");
    // The translated message is escaped here, while WhatsNewHtml returns finished markup that must
    // not be escaped a second time.
    m_whatsNew->SetHtml(u"<p><b>" + EscapeHtml(message) + u"</b></p>" +
                        response.WhatsNewHtml(lx::TranslateDef(u"INF_WhatsNew", u"What's new"),
                                              lx::TranslateDef(u"INF_UpdateVersion", u"Version")));
}

void TUpdateMainForm::SetupClick()
{
    String recorded, setupFile;
    const String latest = m_manager.Response().LatestVersion();
    // A verified download of the version offered (or a newer one) is used
    // again instead of fetching it anew.
    if (m_settings.GetDownloadedUpdate(recorded, setupFile) && CompareVersions(recorded, m_version) > 0 &&
        CompareVersions(recorded, latest) >= 0) {
        m_progressBar->SetPosition(100);
        RunInstaller(setupFile);
        return;
    }
    StartDownload();
}

void TUpdateMainForm::StartDownload()
{
    if (!m_manager.Response().OffersInstaller()) {
        Close();
        return;
    }
    m_lblProgressMsg->SetCaption(lx::TranslateDef(u"INF_UpdateDownloading", u"Downloading update, please wait..."));
    m_progressBar->SetPosition(0);
    ShowPanel(1);
    // Progress messages wait in this thread's queue until the click has been handled, so the flag
    // is set before the first of them is looked at.
    m_downloading = m_manager.DownloadInstaller(kv::Bind(this, &TUpdateMainForm::OnDownloadDone),
                                                kv::Bind(this, &TUpdateMainForm::OnDownloadProgress));
}

void TUpdateMainForm::OnDownloadProgress(kv::THTTPClient*, std::int64_t done, std::int64_t total)
{
    // The worker thread only hands the numbers over; the window applies them.
    m_progressDone = done;
    m_progressTotal = total;
    // Posting does not wait for the window, so a busy dialog does not hold up the transfer.
    // Several messages may be waiting at once; each handler shows the newest numbers.
    PostMessageW(Handle(), WM_DOWNLOADPROGRESS, 0, 0);
}

void TUpdateMainForm::WMDownloadProgress(TMessage&)
{
    // A message still in the queue after the download has ended or been cancelled is dropped here,
    // so it cannot overwrite a later caption.
    if (m_downloading) ShowDownloadProgress(m_progressDone, m_progressTotal);
}

void TUpdateMainForm::ShowDownloadProgress(std::int64_t done, std::int64_t total)
{
    // Without a known total there is no percentage; the caption and the bar stay as they are. It
    // also keeps the division below from dividing by zero.
    if (total <= 0) return;
    const String sizes = FillTwo(lx::TranslateDef(u"INF_DownloadingPercent", u"(downloaded %s, total %s)"),
                                 lx::FileSizeToStr(static_cast<uint64_t>(done)),
                                 lx::FileSizeToStr(static_cast<uint64_t>(total)));
    m_lblProgressMsg->SetCaption(lx::TranslateDef(u"INF_UpdateDownloading", u"Downloading update, please wait...") +
                                 u" " + sizes);
    // 524288 of 2097152 bytes gives 25.
    m_progressBar->SetPosition(static_cast<int>(std::lround(100.0 * static_cast<double>(done) / total)));
}

void TUpdateMainForm::OnDownloadDone(kv::THttpTask*, std::uint8_t status, const String& path)
{
    m_downloading = false;
    if (status != 1) {
        ShowOutcome(lx::TranslateDef(u"INF_DownloadUpdateFileFail",
                                     u"Failed to download file, Please check if the Internet connection is correct."));
        return;
    }
    m_progressBar->SetPosition(100);
    // Recorded before the user is asked, so a Cancel in RunInstaller still lets a later SetupClick
    // find the file.
    m_settings.RecordDownloadedUpdate(m_manager.Response().LatestVersion(), path,
                                      base::Utf8ToUtf16(FileSha256(base::Utf16ToUtf8(path))));
    RunInstaller(path);
}

void TUpdateMainForm::RunInstaller(const String& setupFile)
{
    // Whether or not it runs now, the installer is not needed after the next restart.
    lx::WideMoveFileEx(setupFile, u"", lx::MOVEFILE_DELAY_UNTIL_REBOOT);
    Hide();
    const int answer = shell::AnswerOf(shell::ShowMsgBox(
        lx::Translate(u"INF_INFO"),
        lx::TranslateDef(
            u"INF_SetupTips",
            u"Download completed. However, the program is running.\nPlease click OK to terminate the program and "
            u"install the new version. Click Cancel to install it next time."),
        shell::mkOkCancel, 3, 1));
    // The program is ended only if the user agreed and the runner reported success; a failed start
    // leaves it running. The dialog closes in each case.
    if (answer == IDOK && m_runner(setupFile) && OnTerminate) OnTerminate();
    Close();
}

void TUpdateMainForm::FormCloseQuery(bool& canClose)
{
    // A question is due only while a download is under way; a mere check may be closed without
    // one.
    if (m_panel != 1 || !m_downloading) return;
    String question = lx::TranslateDef(u"INF_UpdateExit", u"Are you sure to cancel downloading update?");
    // Owned by the dialog, so that the dialog takes the focus back afterwards.
    const int answer = shell::AnswerOf(
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), question, shell::mkYesNo, 2, 1));
    canClose = answer == IDYES;
    if (canClose) {
        // Cancelled before the window closes, so no result of the download reaches a closing
        // dialog.
        m_manager.CancelAll();
        m_downloading = false;
    }
}

} // namespace liveupdate
