#include "Burn/BurnComplete.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "FormParts.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxEdits.h"
#include "LxControls/SkinForm.h"
#include "Shell/CommonFun.h"
#include "base/WString.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace burn {

namespace {

constexpr TColor kRed = 0x000000FF;

class TFrmBurnComplete final : public lx::TSkinForm {
public:
    static TClass& Class()
    {
        static TClass cls(u"TFrmBurnComplete", &lx::TSkinForm::Class());
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    TFrmBurnComplete(TComponent* owner, bool showIso, bool showDvdFolder, const TBurnParam& param,
                     IBurnProject& project)
        : lx::TSkinForm(owner, 0), m_project(project)
    {
        // A single border shows the minimise button that a dialog's border hides.
        shell::SetUpDialog(*this, {.name = u"FrmBurnComplete",
                                   .caption = TextOf(u"FrmBurn_Caption", u"Burn"),
                                   .clientWidth = 460,
                                   .clientHeight = 208,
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
        // The outputs as this burn made them: the image file and the DVD folder.
        Row(u"lblISO", u"edtISO", u"btnOpenISO", 62, TextOf(u"FrmBurnComplete_ISOPath", u"ISO Path:"), param.ISOFile,
            showIso);
        Row(u"lblDVDFolder", u"edtDVDFolder", u"btnOpenFolder", 94,
            TextOf(u"FrmBurnComplete_DVDFolderPath", u"DVD Folder Path:"), param.DVDFolder, showDvdFolder);
        Choice(u"btnNewProj", u"lblNewProj", u"BtnNewPrj", 40, TextOf(u"FrmBurnComplete_NewProject", u"New Project"),
               [this] {
                   m_project.NewProject();
                   SetModalResult(mrOk);
               });
        Choice(u"btnSaveProj", u"lblSaveProj", u"BtnSavePrj", 180,
               TextOf(u"FrmBurnComplete_SaveProject", u"Save Project"), [this] {
                   m_project.SaveProject();
                   SetModalResult(mrOk);
               });
        Choice(u"btnClose", u"lblClose", u"BtnClosePrj", 320, TextOf(u"FrmBurnComplete_Close", u"Close"),
               [this] { SetModalResult(mrCancel); });
        lx::TranslateForm(this);
    }

private:
    void Row(const String& labelName, const String& editName, const String& buttonName, int top, const String& caption,
             const String& path, bool visible)
    {
        auto* label = PlaceLabel(this, this, labelName, Box(20, top + 4, 124, 18), caption);
        auto* edit = Place<lx::TLxEdit>(this, this, editName, Box(146, top, 220, 22));
        edit->SetSkinName(u"ButtonEdit");
        edit->SetReadOnly(true);
        edit->SetText(path);
        auto* open = Place<lx::TLxButton>(this, this, buttonName, Box(374, top - 1, 66, 24));
        open->SetCaption(TextOf(u"FrmBurnComplete_Open", u"Open"));
        open->OnClick = [edit](TObject*) { OpenInFileManager(edit->Text()); };
        for (TControl* c : std::initializer_list<TControl*>{label, edit, open}) c->SetVisible(visible);
    }

    void Choice(const String& buttonName, const String& labelName, const String& skin, int left, const String& caption,
                std::function<void()> action)
    {
        auto* button = Place<lx::TLxSkinButton>(this, this, buttonName, Box(left + 34, 136, 32, 32));
        button->SetSkinName(skin);
        button->OnClick = [action](TObject*) { action(); };
        // Centred under the button, wider than the button's column for the longer languages.
        auto* label = PlaceLabel(this, this, labelName, Box(left - 15, 174, 130, 18), caption);
        label->SetAlignment(taCenter);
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

TCustomForm* CreateBurnCompleteForm(TComponent* owner, bool showIso, bool showDvdFolder, const TBurnParam& param,
                                    IBurnProject& project)
{
    auto* form = new TFrmBurnComplete(owner ? owner : Application(), showIso, showDvdFolder, param, project);
    form->AfterConstruction();
    return form;
}

TCustomForm* CreateShutdownForm(TComponent* owner, TPowerOff& powerOff)
{
    auto* form = new TFrmCloseComputer(owner ? owner : Application(), powerOff);
    form->AfterConstruction();
    return form;
}

bool ShowBurnComplete(TCustomForm* owner, bool showIso, bool showDvdFolder, const TBurnParam& param,
                      IBurnProject& project)
{
    std::unique_ptr<TCustomForm> form(CreateBurnCompleteForm(owner, showIso, showDvdFolder, param, project));
    return form->ShowModal() == mrOk;
}

bool ShowShutdownCountdown(TCustomForm* owner, TPowerOff& powerOff)
{
    std::unique_ptr<TCustomForm> form(CreateShutdownForm(owner, powerOff));
    form->ShowModal();
    return static_cast<TFrmCloseComputer*>(form.get())->ShutDown();
}

void OpenInFileManager(const String& path)
{
    std::error_code ec;
    fs::path target(base::Utf16ToUtf8(path));
    // A file shows its folder; the desktop has no common way to select it there.
    if (!fs::is_directory(target, ec)) target = target.parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(target.string())));
}

} // namespace burn
