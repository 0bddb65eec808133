#include "App/MainForm.h"

#include <array>

#include "App/MenuStep.h"
#include "App/Settings.h"
#include "LiveUpdate/LiveUpdateCheck.h"
#include "LiveUpdate/UpdateMainForm.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "Shell/AboutBox.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Format.h"
#include "base/Time.h"
#include "base/WString.h"

using namespace vcl;

namespace app {

namespace {

struct StepButtonLook {
    const char16_t* name;
    const char16_t* skin;
    const char16_t* pressedName;
    const char16_t* pressedSkin;
    const char16_t* caption;
};
constexpr StepButtonLook kStepLooks[kStepCount] = {
    {u"btnSource", u"BtnMediaSrcPage", u"BtnSource1", u"BtnMediaSrcPage1", u"&1. Sources"},
    {u"btnMenu", u"BtnMenuEdit", u"BtnMenu1", u"BtnMenuEdit1", u"&2. Menu"},
    {u"btnPreview", u"BtnPreview", u"BtnPreview1", u"BtnPreview1", u"&3. Preview"},
    {u"btnBurn", u"BtnBurnpreSet", u"BtnBurnpreset1", u"BtnBurnpreset1", u"&4. Burn"},
};

// Step buttons in the band below the caption.
constexpr int kStepLeft = 70, kStepTop = 36, kStepWidth = 150, kStepHeight = 34, kStepGap = 6;
constexpr int kFrameButton = 23, kFrameButtonTop = 3;
// Edges and corners of the frame that size the window.
constexpr int kCorner = 21, kEdge = 5;
// The caption text sits right of the main-menu button.
constexpr int kCaptionTextTop = 5;

std::array<TStepPage, kStepCount>& StepPages()
{
    static std::array<TStepPage, kStepCount> pages;
    return pages;
}

std::function<void()>& BurnerEnumeration()
{
    static std::function<void()> enumerate;
    return enumerate;
}

} // namespace

TClass& TDVDFrmMain::Class()
{
    static TClass cls = [] {
        TClass c(kMainWindowClass, &lx::TSkinForm::Class());
        OnMessage(c, WM_NCHITTEST, &TDVDFrmMain::WMNCHitTest);
        OnMessage(c, WM_NCLBUTTONDBLCLK, &TDVDFrmMain::WMNCLButtonDblClk);
        OnMessage(c, WM_SYSCOMMAND, &TDVDFrmMain::WMSysCommand);
        OnMessage(c, WM_GETMINMAXINFO, &TDVDFrmMain::WMGetMinMaxInfo);
        OnMessage(c, WM_OPENNEEDEDPROJECT, &TDVDFrmMain::WMOpenNeededProject);
        OnMessage(c, WM_OPENOUTERPROJ, &TDVDFrmMain::WMOpenOuterProject);
        OnMessage(c, WM_STARTUPOPEN, &TDVDFrmMain::WMStartupOpen);
        OnMessage(c, WM_CHECKUPDATE, &TDVDFrmMain::WMCheckUpdate);
        OnMessage(c, WM_DROPFILES, &TDVDFrmMain::WMDropFiles);
        return c;
    }();
    return cls;
}

void TDVDFrmMain::SetStepPage(TStep step, TStepPage page)
{
    StepPages()[step] = std::move(page);
}

void TDVDFrmMain::SetBurnerEnumeration(std::function<void()> enumerate)
{
    BurnerEnumeration() = std::move(enumerate);
}

TDVDFrmMain::TDVDFrmMain(TComponent* owner) : lx::TSkinForm(owner, 0)
{
    SetName(u"DVDFrmMain");
    SetSkinName(u"MainForm");
    // The window draws its own caption band and frame over its whole area.
    SetBorderStyle(bsNone);
    SetPosition(poScreenCenter);
    KeyPreview = true;
    SetColor(0x00F6F4F3);
    Font()->SetName(u"Tahoma");
    Font()->SetSize(8);
    SetCaption(lx::ProgramConfig.ReadString(u"Product", u"ProductName", u"Discwright"));
    SetBounds(0, 0, 1010, 705);
    CreateControls();
    Application()->OnException = [](TObject*, const std::exception& e) { shell::LogText(base::Utf8ToUtf16(e.what())); };
    lx::TranslateForm(this);
    // The language file names a step's button once; its pressed look says the same.
    for (int i = 0; i < kStepCount; ++i) m_pressedButtons[i]->SetCaption(m_stepButtons[i]->Caption());
    shell::ScaleControlFonts(this);
    StartBurnerEnumeration();
    WaitForBurnDevices();
    shell::SetMainWindow(this);
    AttachProject();
    AttachMenuStep();
    CreateHelpMenu();
    ShowStep(stSource);
}

TDVDFrmMain::~TDVDFrmMain()
{
    // The menu step's page lets go of the project's managers before they go.
    delete m_menuStep;
    m_menuStep = nullptr;
    m_pages[stMenu] = nullptr;
    if (shell::MainWindow() == this) shell::SetMainWindow(nullptr);
    if (m_burnThread.joinable()) m_burnThread.join();
    if (m_burnInitEvent) CloseHandle(m_burnInitEvent);
}

lx::TLxSkinButton* TDVDFrmMain::AddButton(const String& name, const String& skin, int width, int height)
{
    auto* button = new lx::TLxSkinButton(this);
    button->SetName(name);
    button->SetSkinName(skin);
    button->SetBounds(0, 0, width, height);
    button->SetParent(this);
    return button;
}

void TDVDFrmMain::CreateControls()
{
    for (int i = 0; i < kStepCount; ++i) {
        const StepButtonLook& look = kStepLooks[i];
        for (bool pressed : {false, true}) {
            auto* b = AddButton(pressed ? look.pressedName : look.name, pressed ? look.pressedSkin : look.skin,
                                kStepWidth, kStepHeight);
            b->SetCaption(look.caption);
            b->Font()->SetStyle(1u << fsBold);
            b->Tag = i;
            b->OnClick = [this](TObject* sender) { StepButtonClick(sender); };
            (pressed ? m_pressedButtons : m_stepButtons)[i] = b;
        }
        m_stepButtons[i]->SetEnabled(i == stSource);
    }
    m_btnMainMenu = AddButton(u"BtnMainMenu", u"BtnMainMenu", 60, 60);
    m_btnOptions = AddButton(u"btnOptions", u"BtnOption", kFrameButton, kFrameButton);
    m_btnHelp = AddButton(u"btnHelp", u"BtnHelp", kFrameButton, kFrameButton);
    m_btnMin = AddButton(u"btnMin", u"BtnMin", kFrameButton, kFrameButton);
    m_btnMax = AddButton(u"btnMax", u"BtnMax", kFrameButton, kFrameButton);
    m_btnRestore = AddButton(u"btnRestore", u"BtnRestore", kFrameButton, kFrameButton);
    m_btnClose = AddButton(u"btnClose", u"BtnClose", kFrameButton, kFrameButton);
    m_btnRestore->SetVisible(false);
    for (lx::TLxSkinButton* b : {m_btnMin, m_btnMax, m_btnRestore, m_btnClose})
        b->OnClick = [this](TObject* sender) { FrameButtonClick(sender); };
    m_btnOptions->OnClick = [this](TObject*) { OptionsClick(); };
    m_btnHelp->OnClick = [this](TObject*) {
        const POINT p = m_btnHelp->ClientToScreen(POINT{0, m_btnHelp->Height()});
        m_helpMenu->Popup(p.x, p.y);
    };
    LayoutControls();
}

void TDVDFrmMain::LayoutControls()
{
    if (!m_btnClose) return;
    const int w = ClientWidth();
    for (int i = 0; i < kStepCount; ++i) {
        const int left = kStepLeft + i * (kStepWidth + kStepGap);
        m_stepButtons[i]->SetBounds(left, kStepTop, kStepWidth, kStepHeight);
        m_pressedButtons[i]->SetBounds(left, kStepTop, kStepWidth, kStepHeight);
    }
    m_btnMainMenu->SetBounds(0, 0, 60, 60);
    int right = w - 5;
    for (lx::TLxSkinButton* b : {m_btnClose, m_btnMax, m_btnMin, m_btnHelp, m_btnOptions}) {
        right -= kFrameButton + 2;
        b->SetBounds(right, kFrameButtonTop, kFrameButton, kFrameButton);
        if (b == m_btnMax) m_btnRestore->SetBounds(right, kFrameButtonTop, kFrameButton, kFrameButton);
    }
    for (int i = 0; i < kStepCount; ++i)
        if (m_pages[i]) PlacePage(static_cast<TStep>(i));
}

void TDVDFrmMain::Resize()
{
    lx::TSkinForm::Resize();
    // However the window was maximized or restored (its buttons, a double
    // click on the caption, the desktop), the frame buttons follow.
    if (m_btnMax) {
        const bool maximized = WindowState() == wsMaximized;
        m_btnMax->SetVisible(!maximized);
        m_btnRestore->SetVisible(maximized);
    }
    LayoutControls();
    Invalidate();
}

RECT TDVDFrmMain::PageRect(TStep step)
{
    const int w = ClientWidth(), h = ClientHeight();
    // Every page reaches down to the window's frame: the output choices and
    // the capacity bar sit on the menu step's page, and nothing is left for
    // a band below the pages. The preview's page is dark, so it meets the
    // dark frame itself: a margin would show the window's light background
    // as a hairline around it.
    if (step == stPreview) return RECT{5, kBandHeight, w - 5, h - 5};
    return RECT{9, kBandHeight + 1, w - 9, h - 10};
}

void TDVDFrmMain::PlacePage(TStep step)
{
    TCustomForm* page = m_pages[step];
    const RECT r = PageRect(step);
    page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    page->SetAnchors((1u << akLeft) | (1u << akTop) | (1u << akRight) | (1u << akBottom));
}

void TDVDFrmMain::EmbedPage(TStep step)
{
    TCustomForm* page = m_pages[step];
    page->SetParent(this);
    PlacePage(step);
}

void TDVDFrmMain::HideAllPages()
{
    for (int i = 0; i < kStepCount; ++i) {
        TCustomForm*& page = m_pages[i];
        if (!page) continue;
        if (StepPages()[i].RecreateOnVisit) {
            delete page;
            page = nullptr;
        } else {
            page->Hide();
        }
    }
}

void TDVDFrmMain::ShowStepButtons(TStep step)
{
    for (int i = 0; i < kStepCount; ++i) {
        const bool current = i == step;
        m_pressedButtons[i]->SetVisible(current);
        m_stepButtons[i]->SetVisible(!current);
    }
}

void TDVDFrmMain::StepButtonClick(TObject* sender)
{
    if (auto* button = dynamic_cast<TControl*>(sender)) ShowStep(static_cast<int>(button->Tag));
}

void TDVDFrmMain::ShowStep(int value)
{
    if (value < stSource || value > stBurn) return;
    const TStep step = static_cast<TStep>(value);
    if (step != stSource && !m_stepButtons[step]->Enabled() && !m_pressedButtons[step]->Visible()) return;
    SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    try {
        HideAllPages();
        ShowStepButtons(step);
        DragAcceptFiles(Handle(), step == stSource);
        m_step = step;
        if (step == stSource) m_project->Ledgerly().Document().MenuStepActive = false;
        const TStepPage& factory = StepPages()[step];
        if (!m_pages[step] && factory.Create) {
            m_pages[step] = factory.Create(this);
            if (m_pages[step]) EmbedPage(step);
        }
        if (TCustomForm* page = m_pages[step]) {
            if (factory.BeforeShow) factory.BeforeShow(page);
            page->Show();
            page->BringToFront();
        }
    } catch (...) {
        SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
        throw;
    }
    SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
    RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool TDVDFrmMain::UpdateStepButtons()
{
    const bool ready = HasTitleWithSource && HasTitleWithSource();
    for (int i = stMenu; i < kStepCount; ++i) {
        m_stepButtons[i]->SetEnabled(ready);
        m_pressedButtons[i]->SetEnabled(ready);
    }
    // Without a menu there are no pages to put a label on.
    if (m_menuStep) m_menuStep->btnAddLabel->SetEnabled(ready && !m_menuStep->NoMenu());
    return ready;
}

void TDVDFrmMain::ProjectPartChanged()
{
    UpdateStepButtons();
}

void TDVDFrmMain::FrameButtonClick(TObject* sender)
{
    if (sender == m_btnMin)
        ShowWindow(Handle(), SW_MINIMIZE);
    else if (sender == m_btnMax)
        SetMaximized(true);
    else if (sender == m_btnRestore)
        SetMaximized(false);
    else if (sender == m_btnClose)
        Close();
}

void TDVDFrmMain::SetMaximized(bool maximized)
{
    SetWindowState(maximized ? wsMaximized : wsNormal);
}

// ---- Settings ----

void TDVDFrmMain::OptionsClick()
{
    if (ShowSettings(*this) && OnSettingsApplied) OnSettingsApplied();
}

// ---- The project ----

void TDVDFrmMain::AttachProject()
{
    m_project = std::make_unique<TProjectHost>(*this);
    if (!StepPages()[stSource].Create)
        StepPages()[stSource] = {[](TCustomForm* window) {
                                     auto* main = dynamic_cast<TDVDFrmMain*>(window);
                                     return main ? main->m_project->CreateSourcePage(window) : nullptr;
                                 },
                                 false,
                                 [](TCustomForm* page) {
                                     if (auto* main = dynamic_cast<TDVDFrmMain*>(page->Owner()))
                                         main->m_project->FillSourcePage();
                                 }};
    if (!HasTitleWithSource) HasTitleWithSource = [this] { return m_project->HasTitleWithSource(); };
    OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
        if (m_project->HandleUndoKeys(key, shift) || WindowKey(key, shift)) key = 0;
    };
}

bool TDVDFrmMain::WindowKey(WORD key, TShiftState shift)
{
    if (shift & ((1u << ssCtrl) | (1u << ssShift) | (1u << ssAlt))) return false;
    // The window has no menu bar: F10 opens the main menu the round button
    // opens, with its access letters; F1 is the help menu's first item.
    if (key == VK_F10) {
        m_btnMainMenu->Click();
        return true;
    }
    if (key == VK_F1) {
        if (auto* help = dynamic_cast<TMenuItem*>(m_helpMenu->FindComponent(u"miHelp"))) help->Click();
        return true;
    }
    return false;
}

// ---- Burners ----

void TDVDFrmMain::StartBurnerEnumeration()
{
    m_burnInitDone = false;
    m_burnInitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::function<void()> enumerate = BurnerEnumeration();
    m_burnThread = std::thread([this, enumerate, event = m_burnInitEvent] {
        try {
            if (enumerate) enumerate();
            m_burnInitDone = true;
        } catch (const std::exception& e) {
            shell::LogText(base::WFormat(u"Burner list: %S", e.what()));
        }
        SetEvent(event);
    });
}

void TDVDFrmMain::WaitForBurnDevices()
{
    // Messages keep flowing while the list is made (the splash repaints);
    // after each kBurnerWaitMs the person chooses between waiting again and
    // going on without burners, which the burn page lists later from the
    // live list.
    while (!Application()->Terminated()) {
        const DWORD start = GetTickCount();
        for (DWORD waited = 0; waited < kBurnerWaitMs; waited = GetTickCount() - start) {
            const DWORD r = MsgWaitForMultipleObjects(1, &m_burnInitEvent, FALSE, kBurnerWaitMs - waited, QS_ALLINPUT);
            if (r == WAIT_OBJECT_0) return;
            Application()->ProcessMessages();
            shell::RepaintSplash();
        }
        const int answer = shell::AnswerOf(shell::ShowMsgBox(
            lx::TranslateDef(u"INF_INFO", u"Information"),
            lx::TranslateDef(u"FrmMain_BadTips", u"The disc drives are still being searched.\nRetry to wait longer, "
                                                 u"Cancel to go on without them for now."),
            shell::mkRetryCancel, 3, 3));
        if (answer != IDRETRY) {
            shell::LogText(u"Burner list: not ready; going on without burners for now");
            return;
        }
    }
}

// ---- Painting and the frame ----

void TDVDFrmMain::Paint()
{
    // The skin draws the frame and bands over the whole window; the caption
    // text goes right of the main-menu button, cut with "..." before the
    // buttons on the right.
    lx::TSkinForm::Paint();
    TCanvas* c = Canvas();
    const int left = m_btnMainMenu->Left() + m_btnMainMenu->Width() + 5;
    const int room = m_btnOptions->Left() - left - 10;
    c->Font()->Assign(Font());
    c->Font()->SetColor(clWhite);
    c->Font()->SetStyle(1u << fsBold);
    c->Brush()->SetStyle(bsClear);
    String text = Caption();
    if (c->TextWidth(text) > room) {
        while (!text.empty() && c->TextWidth(text + u"...") > room) text.pop_back();
        text += u"...";
    }
    c->TextOut(left, kCaptionTextTop, text);
}

void TDVDFrmMain::WMNCHitTest(TMessage& m)
{
    DispatchInherited(lx::TSkinForm::Class(), m);
    POINT p = MAKEPOINT(m.LParam);
    ::ScreenToClient(Handle(), &p);
    if (WindowState() != wsMaximized) {
        if (const LRESULT edge = FrameEdgeAt(p); edge != HTNOWHERE) {
            m.Result = edge;
            return;
        }
    }
    // The buttons in the band of the caption and the steps are the window's
    // own controls; the rest of the band moves the window.
    if (ControlAtPos(p, true, true))
        m.Result = HTCLIENT;
    else if (p.y >= 0 && p.y < kBandHeight)
        m.Result = HTCAPTION;
}

LRESULT TDVDFrmMain::FrameEdgeAt(POINT p)
{
    const int w = Width(), h = Height();
    const bool left = p.x < kEdge, right = p.x >= w - kEdge, top = p.y < kEdge, bottom = p.y >= h - kEdge;
    const bool nearLeft = p.x < kCorner, nearRight = p.x >= w - kCorner;
    const bool nearTop = p.y < kCorner, nearBottom = p.y >= h - kCorner;
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    return HTNOWHERE;
}

void TDVDFrmMain::WMNCLButtonDblClk(TMessage& m)
{
    // The state before the frame's own handling decides: it may restore a
    // maximized window by itself.
    const bool maximizable = m_btnMax->Visible();
    DispatchInherited(lx::TSkinForm::Class(), m);
    POINT p = MAKEPOINT(m.LParam);
    ::ScreenToClient(Handle(), &p);
    // Left of the band lies the main menu's corner; a double click on an
    // edge brings the window back to its normal size.
    const bool inBand = p.x >= kCorner && p.x <= ClientWidth() && p.y >= 0 && p.y <= kBandHeight;
    SetMaximized(inBand && maximizable);
}

void TDVDFrmMain::WMSysCommand(TMessage& m)
{
    if ((m.WParam & 0xFFF0) != SC_CLOSE) {
        DispatchInherited(lx::TSkinForm::Class(), m);
        return;
    }
    // A second close while the first one still asks whether to save (the
    // window manager's close pressed again) would ask again inside the
    // first question.
    m.Result = 0;
    if (m_sysCloseBusy) return;
    m_sysCloseBusy = true;
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{m_sysCloseBusy};
    DispatchInherited(lx::TSkinForm::Class(), m);
}

void TDVDFrmMain::WMGetMinMaxInfo(TMessage& m)
{
    DispatchInherited(lx::TSkinForm::Class(), m);
    auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
    info->ptMinTrackSize = POINT{kMinWidth, kMinHeight};
}

// ---- Start-up and hand-over ----

void TDVDFrmMain::DoShow()
{
    lx::TSkinForm::DoShow();
    // Builds whose agent settings allow no update check offer none.
    if (TMenuItem* item = CheckForUpdateItem()) item->SetVisible(shell::LinkValue());
    shell::CloseSplash();
    if (m_showCount++ <= 0) PostMessageW(Handle(), WM_STARTUPOPEN, 0, 0);
}

void TDVDFrmMain::WMStartupOpen(TMessage&)
{
    const String first = lx::WideParamStr(1);
    if (OnStartupOpen)
        OnStartupOpen(first);
    else if (!first.empty() && lx::WideFileExists(first) && OnOpenProject)
        OnOpenProject(first);
    PostMessageW(Handle(), WM_CHECKUPDATE, 0, 0);
}

void TDVDFrmMain::WMCheckUpdate(TMessage&)
{
    // Whatever the start-up left disabled is usable now; the menu step and
    // the step buttons then take away what the project does not allow yet.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(Components(i))) control->SetEnabled(true);
    if (m_menuStep) m_menuStep->StartupDone();
    // The automatic check runs only in builds whose agent settings allow it
    // and while the settings have not switched the update off; switched off,
    // the update is not offered by hand either.
    if (!lx::ProgramConfig.ReadBool(u"System", u"UpdateFlag", true)) {
        if (TMenuItem* item = CheckForUpdateItem()) {
            item->SetEnabled(false);
            item->SetVisible(false);
        }
    } else if (shell::LinkValue()) {
        CheckForUpdate(liveupdate::kAutomaticCheck);
    }
    UpdateStepButtons();
}

void TDVDFrmMain::CheckForUpdate(int mode)
{
    if (!m_updateChecker) {
        m_updateSettings = std::make_unique<liveupdate::TUpdateSettings>(liveupdate::TUpdateSettings::ForProgram());
        m_updateChecker = std::make_unique<liveupdate::TUpdateChecker>(*m_updateSettings, [this](int checkMode) {
            auto dialog = std::make_unique<liveupdate::TUpdateMainForm>(nullptr, *m_updateSettings, nullptr);
            if (checkMode == liveupdate::kManualCheck) {
                dialog->Show();
                dialog->Update();
            } else {
                dialog->HandleNeeded();
            }
            return std::unique_ptr<liveupdate::IUpdateDialog>(std::move(dialog));
        });
    }
    m_updateChecker->CheckForUpdate(mode, shell::GetProductID());
}

void TDVDFrmMain::EndLiveUpdate()
{
    if (m_updateChecker) m_updateChecker->CloseDialog();
}

void TDVDFrmMain::WMOpenNeededProject(TMessage&)
{
    const String path = lx::ProgramConfig.ReadString(u"Product", u"NeedOpenProjectName", u"");
    shell::TryWriteSetting(u"NeedOpenProjectName",
                           [] { lx::ProgramConfig.DeleteKey(u"Product", u"NeedOpenProjectName"); });
    if (path.empty() || !lx::WideFileExists(path)) return;
    // The same start posts the path as an atom too; that copy is not opened again.
    m_lastHandedOver = path;
    if (OnOpenProject) OnOpenProject(path);
}

void TDVDFrmMain::WMOpenOuterProject(TMessage& m)
{
    const ATOM atom = static_cast<ATOM>(m.LParam);
    std::vector<WCHAR> name(32768);
    const UINT length = GlobalGetAtomNameW(atom, name.data(), static_cast<int>(name.size()));
    GlobalDeleteAtom(atom);
    const String path(name.data(), length);
    const bool again = path == m_lastHandedOver;
    m_lastHandedOver.clear();
    if (!path.empty() && !again && OnOpenProject) OnOpenProject(path);
}

// ---- Files dropped on the window ----

namespace {

std::vector<String> DroppedFiles(HDROP drop)
{
    std::vector<String> files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::vector<WCHAR> name(length + 1);
        DragQueryFileW(drop, i, name.data(), length + 1);
        files.emplace_back(name.data(), length);
    }
    return files;
}

} // namespace

void TDVDFrmMain::WMDropFiles(TMessage& m)
{
    const auto drop = reinterpret_cast<HDROP>(m.WParam);
    POINT point{};
    const bool inClient = DragQueryPoint(drop, &point);
    const std::vector<String> files = DroppedFiles(drop);
    DragFinish(drop);
    project::TFrmMediaSrc* page = m_project->SourcePage();
    if (m_step != stSource || !page || !page->Visible()) return;
    page->StopPreview(false);
    page->EndRename();
    std::vector<String> media;
    for (const String& file : files) {
        const String ext = base::ToLower(lx::WideExtractFileExt(file));
        if (ext == u".vdw") {
            // A project replaces everything; what was dropped with it is not imported.
            if (OnDropProject) OnDropProject(file);
            return;
        }
        if (ext == u".dwo")
            shell::ShowMsgBox(lx::Translate(u"INF_FullName"), lx::Translate(u"INF_ProjectDocNotSupport"), shell::mkInfo,
                              1, 2);
        else
            media.push_back(file);
    }
    if (!media.empty()) ImportDropped(media, inClient ? std::optional<POINT>(point) : std::nullopt);
}

void TDVDFrmMain::ImportDropped(const std::vector<String>& files, std::optional<POINT> point)
{
    project::TFrmMediaSrc* page = m_project->SourcePage();
    if (point) {
        MapWindowPoints(Handle(), page->MediaSrcList->Handle(), &*point, 1);
        page->CurrentTitle = page->TitleAt(*point);
    }
    if (page->CurrentTitle) page->ImportInto(page->CurrentTitle, files);
    page->MediaSrcList->Invalidate();
}

} // namespace app
