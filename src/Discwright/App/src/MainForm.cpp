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
    {u"btnSource", u"BtnMediaSrcPage", u"BtnSource1", u"BtnMediaSrcPage1", u"1. Sources"},
    {u"btnMenu", u"BtnMenuEdit", u"BtnMenu1", u"BtnMenuEdit1", u"2. Menu"},
    {u"btnPreview", u"BtnPreview", u"BtnPreview1", u"BtnPreview1", u"3. Preview"},
    {u"btnBurn", u"BtnBurnpreSet", u"BtnBurnpreset1", u"BtnBurnpreset1", u"4. Burn"},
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
    Application()->OnException = [](TObject*, const std::exception& e) {
        shell::LogText(base::Utf8ToUtf16(e.what()));
    };
    lx::TranslateForm(this);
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
    delete menuStep_;
    menuStep_ = nullptr;
    pages_[stMenu] = nullptr;
    if (shell::MainWindow() == this)
        shell::SetMainWindow(nullptr);
    if (burnThread_.joinable())
        burnThread_.join();
    if (burnInitEvent_)
        CloseHandle(burnInitEvent_);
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
            (pressed ? pressedButtons_ : stepButtons_)[i] = b;
        }
        stepButtons_[i]->SetEnabled(i == stSource);
    }
    btnMainMenu_ = AddButton(u"BtnMainMenu", u"BtnMainMenu", 60, 60);
    btnOptions_ = AddButton(u"btnOptions", u"BtnOption", kFrameButton, kFrameButton);
    btnHelp_ = AddButton(u"btnHelp", u"BtnHelp", kFrameButton, kFrameButton);
    btnMin_ = AddButton(u"btnMin", u"BtnMin", kFrameButton, kFrameButton);
    btnMax_ = AddButton(u"btnMax", u"BtnMax", kFrameButton, kFrameButton);
    btnRestore_ = AddButton(u"btnRestore", u"BtnRestore", kFrameButton, kFrameButton);
    btnClose_ = AddButton(u"btnClose", u"BtnClose", kFrameButton, kFrameButton);
    btnRestore_->SetVisible(false);
    for (lx::TLxSkinButton* b : {btnMin_, btnMax_, btnRestore_, btnClose_})
        b->OnClick = [this](TObject* sender) { FrameButtonClick(sender); };
    btnOptions_->OnClick = [this](TObject*) { OptionsClick(); };
    btnHelp_->OnClick = [this](TObject*) {
        const POINT p = btnHelp_->ClientToScreen(POINT{0, btnHelp_->Height()});
        helpMenu_->Popup(p.x, p.y);
    };
    LayoutControls();
}

void TDVDFrmMain::LayoutControls()
{
    if (!btnClose_)
        return;
    const int w = ClientWidth();
    for (int i = 0; i < kStepCount; ++i) {
        const int left = kStepLeft + i * (kStepWidth + kStepGap);
        stepButtons_[i]->SetBounds(left, kStepTop, kStepWidth, kStepHeight);
        pressedButtons_[i]->SetBounds(left, kStepTop, kStepWidth, kStepHeight);
    }
    btnMainMenu_->SetBounds(0, 0, 60, 60);
    int right = w - 5;
    for (lx::TLxSkinButton* b : {btnClose_, btnMax_, btnMin_, btnHelp_, btnOptions_}) {
        right -= kFrameButton + 2;
        b->SetBounds(right, kFrameButtonTop, kFrameButton, kFrameButton);
        if (b == btnMax_)
            btnRestore_->SetBounds(right, kFrameButtonTop, kFrameButton, kFrameButton);
    }
    for (int i = 0; i < kStepCount; ++i)
        if (pages_[i])
            PlacePage(static_cast<TStep>(i));
}

void TDVDFrmMain::Resize()
{
    lx::TSkinForm::Resize();
    // However the window was maximized or restored (its buttons, a double
    // click on the caption, the desktop), the frame buttons follow.
    if (btnMax_) {
        const bool maximized = WindowState() == wsMaximized;
        btnMax_->SetVisible(!maximized);
        btnRestore_->SetVisible(maximized);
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
    if (step == stPreview)
        return RECT{5, kBandHeight, w - 5, h - 5};
    return RECT{9, kBandHeight + 1, w - 9, h - 10};
}

void TDVDFrmMain::PlacePage(TStep step)
{
    TCustomForm* page = pages_[step];
    const RECT r = PageRect(step);
    page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    page->SetAnchors((1u << akLeft) | (1u << akTop) | (1u << akRight) | (1u << akBottom));
}

void TDVDFrmMain::EmbedPage(TStep step)
{
    TCustomForm* page = pages_[step];
    page->SetParent(this);
    PlacePage(step);
}

void TDVDFrmMain::HideAllPages()
{
    for (int i = 0; i < kStepCount; ++i) {
        TCustomForm*& page = pages_[i];
        if (!page)
            continue;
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
        pressedButtons_[i]->SetVisible(current);
        stepButtons_[i]->SetVisible(!current);
    }
}

void TDVDFrmMain::StepButtonClick(TObject* sender)
{
    if (auto* button = dynamic_cast<TControl*>(sender))
        ShowStep(static_cast<int>(button->Tag));
}

void TDVDFrmMain::ShowStep(int value)
{
    if (value < stSource || value > stBurn)
        return;
    const TStep step = static_cast<TStep>(value);
    if (step != stSource && !stepButtons_[step]->Enabled() && !pressedButtons_[step]->Visible())
        return;
    SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    try {
        HideAllPages();
        ShowStepButtons(step);
        DragAcceptFiles(Handle(), step == stSource);
        step_ = step;
        if (step == stSource)
            project_->Ledgerly().Document().MenuStepActive = false;
        const TStepPage& factory = StepPages()[step];
        if (!pages_[step] && factory.Create) {
            pages_[step] = factory.Create(this);
            if (pages_[step])
                EmbedPage(step);
        }
        if (TCustomForm* page = pages_[step]) {
            if (factory.BeforeShow)
                factory.BeforeShow(page);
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
        stepButtons_[i]->SetEnabled(ready);
        pressedButtons_[i]->SetEnabled(ready);
    }
    // Without a menu there are no pages to put a label on.
    if (menuStep_)
        menuStep_->btnAddLabel->SetEnabled(ready && !menuStep_->NoMenu());
    return ready;
}

void TDVDFrmMain::ProjectPartChanged()
{
    UpdateStepButtons();
}

void TDVDFrmMain::FrameButtonClick(TObject* sender)
{
    if (sender == btnMin_)
        ShowWindow(Handle(), SW_MINIMIZE);
    else if (sender == btnMax_)
        SetMaximized(true);
    else if (sender == btnRestore_)
        SetMaximized(false);
    else if (sender == btnClose_)
        Close();
}

void TDVDFrmMain::SetMaximized(bool maximized)
{
    SetWindowState(maximized ? wsMaximized : wsNormal);
}

// ---- Settings ----

void TDVDFrmMain::OptionsClick()
{
    if (ShowSettings(*this) && OnSettingsApplied)
        OnSettingsApplied();
}

// ---- The project ----

void TDVDFrmMain::AttachProject()
{
    project_ = std::make_unique<TProjectHost>(*this);
    if (!StepPages()[stSource].Create)
        StepPages()[stSource] = {[](TCustomForm* window) {
                                     auto* main = dynamic_cast<TDVDFrmMain*>(window);
                                     return main ? main->project_->CreateSourcePage(window) : nullptr;
                                 },
            false, [](TCustomForm* page) {
                if (auto* main = dynamic_cast<TDVDFrmMain*>(page->Owner()))
                    main->project_->FillSourcePage();
            }};
    if (!HasTitleWithSource)
        HasTitleWithSource = [this] { return project_->HasTitleWithSource(); };
    OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
        if (project_->HandleUndoKeys(key, shift))
            key = 0;
    };
}

// ---- Burners ----

void TDVDFrmMain::StartBurnerEnumeration()
{
    burnInitDone_ = false;
    burnInitEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::function<void()> enumerate = BurnerEnumeration();
    burnThread_ = std::thread([this, enumerate, event = burnInitEvent_] {
        try {
            if (enumerate)
                enumerate();
            burnInitDone_ = true;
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
            const DWORD r =
                MsgWaitForMultipleObjects(1, &burnInitEvent_, FALSE, kBurnerWaitMs - waited, QS_ALLINPUT);
            if (r == WAIT_OBJECT_0)
                return;
            Application()->ProcessMessages();
            shell::RepaintSplash();
        }
        const int answer = shell::AnswerOf(shell::ShowMsgBox(lx::TranslateDef(u"INF_INFO", u"Information"),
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
    const int left = btnMainMenu_->Left() + btnMainMenu_->Width() + 5;
    const int room = btnOptions_->Left() - left - 10;
    c->Font()->Assign(Font());
    c->Font()->SetColor(clWhite);
    c->Font()->SetStyle(1u << fsBold);
    c->Brush()->SetStyle(bsClear);
    String text = Caption();
    if (c->TextWidth(text) > room) {
        while (!text.empty() && c->TextWidth(text + u"...") > room)
            text.pop_back();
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
    // The buttons in the caption band are the window's own controls.
    if (ControlAtPos(p, true, true))
        m.Result = HTCLIENT;
    else if (p.y >= 0 && p.y < kCaptionHeight)
        m.Result = HTCAPTION;
}

LRESULT TDVDFrmMain::FrameEdgeAt(POINT p)
{
    const int w = Width(), h = Height();
    const bool left = p.x < kEdge, right = p.x >= w - kEdge, top = p.y < kEdge, bottom = p.y >= h - kEdge;
    const bool nearLeft = p.x < kCorner, nearRight = p.x >= w - kCorner;
    const bool nearTop = p.y < kCorner, nearBottom = p.y >= h - kCorner;
    if ((top && nearLeft) || (left && nearTop))
        return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop))
        return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom))
        return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom))
        return HTBOTTOMRIGHT;
    if (top)
        return HTTOP;
    if (bottom)
        return HTBOTTOM;
    if (left)
        return HTLEFT;
    if (right)
        return HTRIGHT;
    return HTNOWHERE;
}

void TDVDFrmMain::WMNCLButtonDblClk(TMessage& m)
{
    // The state before the frame's own handling decides: it may restore a
    // maximized window by itself.
    const bool wasMaximized = WindowState() == wsMaximized;
    DispatchInherited(lx::TSkinForm::Class(), m);
    if (m.WParam == HTCAPTION)
        SetMaximized(!wasMaximized);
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
    shell::CloseSplash();
    if (showCount_++ <= 0)
        PostMessageW(Handle(), WM_STARTUPOPEN, 0, 0);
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
    // The automatic check runs only in builds whose agent settings allow it
    // and while the settings have not switched the update off.
    if (lx::ProgramConfig.ReadBool(u"System", u"UpdateFlag", true) && shell::LinkValue())
        CheckForUpdate(liveupdate::kAutomaticCheck);
    UpdateStepButtons();
    if (menuStep_)
        menuStep_->StartupDone();
}

void TDVDFrmMain::CheckForUpdate(int mode)
{
    if (!updateChecker_) {
        updateSettings_ = std::make_unique<liveupdate::TUpdateSettings>(liveupdate::TUpdateSettings::ForProgram());
        updateChecker_ = std::make_unique<liveupdate::TUpdateChecker>(*updateSettings_, [this](int checkMode) {
            auto dialog = std::make_unique<liveupdate::TUpdateMainForm>(nullptr, *updateSettings_, nullptr);
            if (checkMode == liveupdate::kManualCheck) {
                dialog->Show();
                dialog->Update();
            } else {
                dialog->HandleNeeded();
            }
            return std::unique_ptr<liveupdate::IUpdateDialog>(std::move(dialog));
        });
    }
    updateChecker_->CheckForUpdate(mode, shell::GetProductID());
}

void TDVDFrmMain::WMOpenNeededProject(TMessage&)
{
    const String path = lx::ProgramConfig.ReadString(u"Product", u"NeedOpenProjectName", u"");
    shell::TryWriteSetting(u"NeedOpenProjectName", [] {
        lx::ProgramConfig.DeleteKey(u"Product", u"NeedOpenProjectName");
    });
    if (path.empty() || !lx::WideFileExists(path))
        return;
    // The same start posts the path as an atom too; that copy is not opened again.
    lastHandedOver_ = path;
    if (OnOpenProject)
        OnOpenProject(path);
}

void TDVDFrmMain::WMOpenOuterProject(TMessage& m)
{
    const ATOM atom = static_cast<ATOM>(m.LParam);
    std::vector<WCHAR> name(32768);
    const UINT length = GlobalGetAtomNameW(atom, name.data(), static_cast<int>(name.size()));
    GlobalDeleteAtom(atom);
    const String path(name.data(), length);
    const bool again = path == lastHandedOver_;
    lastHandedOver_.clear();
    if (!path.empty() && !again && OnOpenProject)
        OnOpenProject(path);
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
    project::TFrmMediaSrc* page = project_->SourcePage();
    if (step_ != stSource || !page || !page->Visible())
        return;
    page->StopPreview(false);
    page->EndRename();
    std::vector<String> media;
    for (const String& file : files) {
        const String ext = base::ToLower(lx::WideExtractFileExt(file));
        if (ext == u".vdw") {
            // A project replaces everything; what was dropped with it is not imported.
            if (OnDropProject)
                OnDropProject(file);
            return;
        }
        if (ext == u".dwo")
            shell::ShowMsgBox(lx::Translate(u"INF_FullName"), lx::Translate(u"INF_ProjectDocNotSupport"),
                shell::mkInfo, 1, 2);
        else
            media.push_back(file);
    }
    if (!media.empty())
        ImportDropped(media, inClient ? std::optional<POINT>(point) : std::nullopt);
}

void TDVDFrmMain::ImportDropped(const std::vector<String>& files, std::optional<POINT> point)
{
    project::TFrmMediaSrc* page = project_->SourcePage();
    if (point) {
        MapWindowPoints(Handle(), page->MediaSrcList->Handle(), &*point, 1);
        page->CurrentTitle = page->TitleAt(*point);
    }
    if (page->CurrentTitle)
        page->ImportInto(page->CurrentTitle, files);
    page->MediaSrcList->Invalidate();
}

} // namespace app
