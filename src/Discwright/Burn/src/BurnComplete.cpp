#include "Burn/BurnComplete.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "FormParts.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinForm.h"
#include "LxControls/SysConfigs.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Process.h"
#include "base/WString.h"
#include "vcl/Graphics.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace burn {

namespace {

constexpr TColor kRed = 0x000000FF;
// The desktop's opener could not show a folder.
constexpr UINT WM_OPENFAILED = WM_USER + 0x2B1;

class TFrmBurnComplete final : public lx::TSkinForm {
public:
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TFrmBurnComplete", &lx::TSkinForm::Class());
            OnMessage(c, WM_OPENFAILED, &TFrmBurnComplete::WMOpenFailed);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    TFrmBurnComplete(TComponent* owner, bool showIso, bool showDvdFolder, IBurnProject& project)
        : lx::TSkinForm(owner, 0), m_project(project)
    {
        // Each hidden row takes its height off the dialog, so nothing gapes
        // between the heading and the choices.
        const int rows = int(showIso) + int(showDvdFolder);
        // A single border shows the minimise button that a dialog's border hides.
        shell::SetUpDialog(*this, {.name = u"FrmBurnComplete",
                                   .caption = TextOf(u"FrmBurn_Caption", u"Burn"),
                                   .clientWidth = 460,
                                   .clientHeight = kChoicesTop + kRowHeight * rows + 72,
                                   .borderStyle = bsSingle,
                                   .minimisable = true});
        // The dialog stays up for the person's choice: minimising puts the
        // whole program away, and the dialog with it.
        MinButton()->OnClick = [](lx::TBaseForm* self) {
            TCustomForm* main = Application()->MainForm();
            ShowWindow((main ? main : self)->Handle(), SW_MINIMIZE);
        };
        auto* done = PlaceLabel(this, this, u"lblComplete", Box(20, 16, 420, 34),
                                TextOf(u"FrmBurnComplete_Completed", u"Burning Completed!"));
        done->Font()->SetStyle(1u << fsBold);
        done->Font()->SetSize(shell::ScaledFontSize(16));
        // Where this burn put its outputs, as the settings page stored them
        // before it: the image's folder and the folder of the DVD folders.
        const String isoCaption = TextOf(u"FrmBurnComplete_ISOPath", u"ISO Path:");
        const String folderCaption = TextOf(u"FrmBurnComplete_DVDFolderPath", u"DVD Folder Path:");
        // The paths' fields begin where the longer caption ends, in every language.
        const int labelWidth = std::max(
            {kLabelWidth, TextWidthIn(isoCaption, *Font()) + 4, TextWidthIn(folderCaption, *Font()) + 4});
        int top = kRowsTop;
        Row(u"lblISO", u"edtISO", u"btnOpenISO", showIso ? &top : nullptr, labelWidth, isoCaption,
            OutputPath(u"ISOPath"));
        Row(u"lblDVDFolder", u"edtDVDFolder", u"btnOpenFolder", showDvdFolder ? &top : nullptr, labelWidth,
            folderCaption, OutputPath(u"DVDFolderPath"));
        const int choices = kChoicesTop + kRowHeight * rows;
        Choice(u"btnNewProj", u"lblNewProj", u"BtnNewPrj", 40, choices,
               TextOf(u"FrmBurnComplete_NewProject", u"New Project"), [this] {
                   m_project.NewProject();
                   SetModalResult(mrOk);
               });
        Choice(u"btnSaveProj", u"lblSaveProj", u"BtnSavePrj", 180, choices,
               TextOf(u"FrmBurnComplete_SaveProject", u"Save Project"), [this] {
                   m_project.SaveProject();
                   SetModalResult(mrOk);
               });
        Choice(u"btnClose", u"lblClose", u"BtnClosePrj", 320, choices, TextOf(u"FrmBurnComplete_Close", u"Close"),
               [this] { SetModalResult(mrCancel); });
        lx::TranslateForm(this);
    }

private:
    static constexpr int kRowsTop = 62, kRowHeight = 32, kChoicesTop = 72;
    static constexpr int kLabelLeft = 20, kLabelWidth = 104, kOpenLeft = 374;

    static String OutputPath(const char16_t* key) { return lx::ProgramConfig.ReadString(u"Output", key, u""); }

    // A row shown takes the place `top` points to and moves it down; without
    // a place the row is hidden.
    void Row(const String& labelName, const String& editName, const String& buttonName, int* top, int labelWidth,
             const String& caption, const String& path)
    {
        const int y = top ? *top : kRowsTop;
        auto* label = PlaceLabel(this, this, labelName, Box(kLabelLeft, y + 4, labelWidth, 18), caption);
        const int editLeft = kLabelLeft + labelWidth + 2;
        auto* edit = Place<lx::TLxEdit>(this, this, editName, Box(editLeft, y, kOpenLeft - 8 - editLeft, 22));
        edit->SetSkinName(u"ButtonEdit");
        edit->SetReadOnly(true);
        // The start of a path tells where it is, so a long one loses its
        // middle; the hint holds it whole.
        edit->SetText(ElideMiddle(path, edit->ClientWidth() - 6, *edit->Font()));
        edit->SetHint(path);
        edit->SetShowHint(true);
        auto* open = Place<lx::TLxButton>(this, this, buttonName, Box(kOpenLeft, y - 1, 66, 24));
        open->SetCaption(TextOf(u"FrmBurnComplete_Open", u"Open"));
        open->OnClick = [this, path](TObject*) { OpenInFileManager(path, Handle(), WM_OPENFAILED); };
        for (TControl* c : std::initializer_list<TControl*>{label, edit, open}) c->SetVisible(top != nullptr);
        if (top) *top += kRowHeight;
    }

    // Keeps as many characters as fit `width` in `font` with "..." in place
    // of the rest: two thirds of them from the start, which tells where the
    // path is, one third from the end, which names what is there.
    static String ElideMiddle(const String& text, int width, TFont& font)
    {
        if (TextWidthIn(text, font) <= width) return text;
        for (size_t keep = text.size() - 1; keep > 0; --keep) {
            const size_t head = (keep * 2 + 2) / 3;
            const String shown = text.substr(0, head) + u"..." + text.substr(text.size() - (keep - head));
            if (TextWidthIn(shown, font) <= width) return shown;
        }
        return u"...";
    }

    static int TextWidthIn(const String& text, TFont& font)
    {
        TBitmap measure;
        measure.Canvas()->Font()->Assign(&font);
        return measure.Canvas()->TextWidth(text);
    }

    void Choice(const String& buttonName, const String& labelName, const String& skin, int left, int top,
                const String& caption, std::function<void()> action)
    {
        auto* button = Place<lx::TLxSkinButton>(this, this, buttonName, Box(left + 34, top, 32, 32));
        button->SetSkinName(skin);
        button->OnClick = [action](TObject*) { action(); };
        // Centred under its button, with the room of the whole column between
        // the neighbours for the longer captions of other languages.
        auto* label = PlaceLabel(this, this, labelName, Box(left - 18, top + 38, 136, 18), caption);
        label->SetAlignment(taCenter);
    }

    // The opener may fail after the dialog has gone; then nobody is told.
    void WMOpenFailed(TMessage&)
    {
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"),
                             TextOf(u"FrmBurnComplete_NoOpener",
                                    u"No program to open folders with could be started. Install xdg-utils and a file "
                                    u"manager, or open the folder yourself."),
                             shell::mkInfo, 1, 2);
    }

    IBurnProject& m_project;
};

class TFrmCloseComputer final : public lx::TSkinForm {
public:
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TFrmCloseComputer", &lx::TSkinForm::Class());
            OnMessage(c, WM_TIMER, &TFrmCloseComputer::WMTimer);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    TFrmCloseComputer(TComponent* owner, TPowerOff& powerOff) : lx::TSkinForm(owner, 0), m_countdown(powerOff)
    {
        shell::SetUpDialog(*this, {.name = u"FrmCloseComputer",
                                   .caption = TextOf(u"FrmCloseComputer_Caption", u"Mission Completed !"),
                                   .clientWidth = 460,
                                   .clientHeight = 150});
        auto* image = Place<lx::TLxSkinImage>(this, this, u"LxSkinImage1", Box(20, 20, 32, 32));
        image->SetSkinName(u"NoteImage");
        PlaceLabel(this, this, u"LxLabel2", Box(66, 22, 380, 18),
                   TextOf(u"FrmCloseComputer_WillShutDown", u"Your computer will shut down automatically in"));
        m_seconds = PlaceLabel(this, this, u"LxLabel1", Box(66, 44, 24, 18), u"");
        m_seconds->SetAutoSize(true);
        m_seconds->Font()->SetColor(kRed);
        m_seconds->Font()->SetStyle(1u << fsBold);
        m_secondsText = PlaceLabel(this, this, u"LxLabel3", Box(94, 44, 200, 18),
                                   TextOf(u"FrmCloseComputer_Seconds", u"seconds."));
        PlaceLabel(this, this, u"LxLabel4", Box(66, 70, 380, 18),
                   TextOf(u"FrmCloseComputer_CancelHint", u"Click Cancel and continue to use Discwright."));
        auto* cancel = Place<lx::TLxButton>(this, this, u"LxButton1", Box(270, 108, 80, 25));
        cancel->SetCaption(TextOf(u"FrmCloseComputer_Cancel", u"Cancel"));
        cancel->SetCancel(true);
        cancel->OnClick = [this](TObject*) {
            m_countdown.Cancel();
            SetModalResult(mrCancel);
        };
        auto* now = Place<lx::TLxButton>(this, this, u"LxButton2", Box(358, 108, 80, 25));
        now->SetCaption(TextOf(u"FrmCloseComputer_ShutDown", u"Shut Down"));
        now->OnClick = [this](TObject*) {
            m_countdown.ShutDownNow();
            ShowCount();
        };
        lx::TranslateForm(this);
        ShowCount();
    }

    bool ShutDown() const { return m_countdown.ShutDown(); }

protected:
    void DoShow() override
    {
        lx::TSkinForm::DoShow();
        if (m_countdown.Running()) SetTimer(Handle(), TIMER_SHUTDOWN_COUNTDOWN, 1000, nullptr);
    }

private:
    void WMTimer(TMessage& m)
    {
        if (m.WParam != TIMER_SHUTDOWN_COUNTDOWN) return;
        m_countdown.Tick();
        ShowCount();
    }

    // A refused power-off leaves the dialog open at 0; Cancel still closes it.
    void ShowCount()
    {
        if (!m_countdown.Running() && HandleAllocated()) KillTimer(Handle(), TIMER_SHUTDOWN_COUNTDOWN);
        m_seconds->SetCaption(base::Utf8ToUtf16(std::to_string(m_countdown.SecondsLeft())));
        m_secondsText->SetLeft(m_seconds->Left() + m_seconds->Width() + 4);
    }

    TShutdownCountdown m_countdown;
    lx::TLxLabel* m_seconds = nullptr;
    lx::TLxLabel* m_secondsText = nullptr;
};

} // namespace

TCustomForm* CreateBurnCompleteForm(TComponent* owner, bool showIso, bool showDvdFolder, IBurnProject& project)
{
    auto* form = new TFrmBurnComplete(owner ? owner : Application(), showIso, showDvdFolder, project);
    form->AfterConstruction();
    return form;
}

TCustomForm* CreateShutdownForm(TComponent* owner, TPowerOff& powerOff)
{
    auto* form = new TFrmCloseComputer(owner ? owner : Application(), powerOff);
    form->AfterConstruction();
    return form;
}

bool ShowBurnComplete(TCustomForm* owner, bool showIso, bool showDvdFolder, IBurnProject& project)
{
    std::unique_ptr<TCustomForm> form(CreateBurnCompleteForm(owner, showIso, showDvdFolder, project));
    return form->ShowModal() == mrOk;
}

bool ShowShutdownCountdown(TCustomForm* owner, TPowerOff& powerOff)
{
    std::unique_ptr<TCustomForm> form(CreateShutdownForm(owner, powerOff));
    form->ShowModal();
    return static_cast<TFrmCloseComputer*>(form.get())->ShutDown();
}

void OpenInFileManager(const String& path, HWND notify, UINT failedMessage)
{
    std::error_code ec;
    fs::path target(base::Utf16ToUtf8(path));
    // A file shows its folder; the desktop has no common way to select it there.
    if (!fs::is_directory(target, ec)) target = target.parent_path();
    // The opener says by its exit code whether it found a program for folders.
    const bool started = base::StartProcess({"xdg-open", target.string()}, [notify, failedMessage](int exitCode) {
        if (exitCode != 0) PostMessageW(notify, failedMessage, 0, 0);
    });
    if (!started) PostMessageW(notify, failedMessage, 0, 0);
}

} // namespace burn
