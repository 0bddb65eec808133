/*
 * Shows a small modal progress form while a worker thread imports files, loads a project or reads
 * discs. RunProgress creates the form, lets its caller fill in Work and blocks in ShowModal; a
 * timer set when the form appears starts the thread about a second later. The worker reports
 * through posted messages, so labels and bar change on the GUI thread, and its last message leads
 * to the form closing. The destructor joins the thread, so what Work wrote is complete when
 * RunProgress returns.
 */
#include "Shell/ProcessForm.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "LxControls/LxButtons.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/WideFileUtils.h"
#include "Pixelry.h"
#include "Shell/MsgBox.h"
#include "ShellDialog.h"
#include "base/WString.h"

using namespace vcl;

namespace shell {

namespace {

// A file's name and the position reached, from the loader thread.
constexpr UINT WM_PROCESSSTEP = 0xBA9;
constexpr UINT kStartDelayMs = 1000, kPulseMs = 100, kDotsMs = 1000;

// The entries are lower case and have no dot, which is the shape HasPictureExtension looks up.
const std::set<String>& PictureExtensions()
{
    static const std::set<String> extensions = {
        u"bmp",  u"jpg", u"jpeg",  u"jp2",  u"gif", u"png",  u"ico",   u"html", u"info", u"miff",  u"m2v",  u"mpc",
        u"mtv",  u"pdb", u"rgb",   u"sfw",  u"sgi", u"tif",  u"tiff",  u"uyvy", u"viff", u"ycbcr", u"yuv",  u"emf",
        u"cmyk", u"dot", u"fax",   u"art",  u"jng", u"pcl",  u"map",   u"win",  u"logo", u"rose",  u"app1", u"icc",
        u"tile", u"vid", u"picon", u"scan", u"cur", u"wmf",  u"avs",   u"cgm",  u"cin",  u"crw",   u"cut",  u"dcm",
        u"dcr",  u"dcx", u"dng",   u"dpx",  u"epi", u"eps",  u"ept",   u"msl",  u"mvg",  u"man",   u"mat",  u"mng",
        u"sun",  u"svg", u"tga",   u"tim",  u"vmf", u"pict", u"print", u"pnm",  u"ppm",  u"fig",   u"epdf", u"pbm",
        u"pcx",  u"ps",  u"cr2",   u"djvu", u"exr", u"fits", u"fpx",   u"gplt", u"gray", u"jpc",   u"mrw",  u"otb",
        u"pam",  u"pef", u"pfm",   u"pxi",  u"psd", u"pwp",  u"raf",   u"rl"};
    return extensions;
}

TCustomForm* openForm = nullptr;

String TextOr(const char16_t* key, const char16_t* fallback)
{
    const String text = lx::Translate(key);
    return text.empty() ? String(fallback) : text;
}

class TFrmProcess : public TShellDialog {
public:
    static TClass& Class()
    {
        // The message table is built once, on first use. A new message needs a line here as well
        // as its handler.
        static TClass cls = [] {
            TClass c(u"TFrmProcess", &lx::TSkinForm::Class());
            OnMessage(c, WM_TIMER, &TFrmProcess::WMTimer);
            OnMessage(c, WM_PROCESSSTEP, &TFrmProcess::WMProcessStep);
            OnMessage(c, WM_FILESLOADED, &TFrmProcess::WMFilesLoaded);
            OnMessage(c, WM_PROJECTLOADED, &TFrmProcess::WMProjectLoaded);
            OnMessage(c, WM_CLOSEPROCESS, &TFrmProcess::WMCloseProcess);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    TFrmProcess(TComponent* owner, TProcessMode mode) : TShellDialog(owner, u"FrmProcess"), m_mode(mode)
    {
        SetBorderStyle(bsSingle);
        SetBorderIcons(0);
        SetCaption(u"Discwright");
        SetClientWidth(269);
        SetClientHeight(85);
        m_lbl1 = Label(u"lbl1", Rect(8, 10, 253, 16));
        m_lbl2 = Label(u"lbl2", Rect(8, 30, 253, 16));
        m_lbl3 = Label(u"lbl3", Rect(60, 34, 200, 16));
        m_pb1 = Place<lx::TLxProgressBar>(this, u"pb1", Rect(35, 34, 200, 18));
        m_cancel = Place<lx::TLxButton>(this, u"BtnCancel", Rect(95, 58, 80, 22));
        m_cancel->SetCaption(TextOr(u"INF_BtnCancel", u"Cancel"));
        // Only raises a flag. The import loop looks at it between files, so the file in progress
        // is finished first and the form stays until the worker reports back.
        m_cancel->OnClick = [this](TObject*) { m_cancelled = true; };
        m_pb1->SetVisible(false);
        m_cancel->SetVisible(false);
        m_lbl3->SetVisible(false);
        const String loadProject = lx::Translate(u"FrmProcess_LoadProject");
        m_projectText = loadProject.empty() ? String(u"Loading project,Please wait") : loadProject;
        m_waitText = TextOr(u"FrmProcess_PleaseWait", u"Please wait");
        lx::TranslateForm(this);
    }
    ~TFrmProcess() override
    {
        // Must come before the members go, since the worker uses them, and destroying a joinable
        // std::thread ends the program. If the form closes before the start timer fires, there is
        // no thread to wait for.
        if (m_worker.joinable()) m_worker.join();
    }

    std::function<void(TFrmProcess&)> Work; // runs on the loader thread
    std::function<void()> OnFilesLoaded;    // GUI thread
    // Filled by the worker and read by WMProjectLoaded. No lock is needed, as the worker posts its
    // message only after the loading call has returned.
    std::vector<String> LostSources;
    std::atomic<bool> m_cancelled{false};
    bool Result = false;

    // From the loader thread: the file's name and the bar's position.
    void Step(const String& name, int position, int maximum)
    {
        {
            // The name is shared under the lock while the numbers travel in the message. If the
            // GUI thread falls behind, an older message may therefore show a newer name.
            std::lock_guard lock(m_stepMutex);
            m_stepName = name;
        }
        PostMessageW(Handle(), WM_PROCESSSTEP, static_cast<WPARAM>(position), static_cast<LPARAM>(maximum));
    }

protected:
    void DoShow() override
    {
        TShellDialog::DoShow();
        switch (m_mode) {
        case pmLoadDiscs: m_lbl1->SetCaption(TextOr(u"FrmProcess_LoadCDROM", u"Reading the discs")); break;
        case pmImportFiles:
            m_pb1->SetVisible(true);
            m_lbl2->SetVisible(false);
            m_cancel->SetVisible(true);
            m_lbl1->SetCaption(TextOr(u"FrmProcess_LoadVideo", u"Importing files"));
            break;
        case pmLoadProject:
            m_lbl1->SetVisible(false);
            m_lbl2->SetVisible(false);
            m_lbl3->SetVisible(true);
            m_lbl3->SetCaption(m_projectText);
            break;
        }
        m_lbl2->SetCaption(m_waitText);
        // Work starts from a timer instead of here, so the form is visible and its modal loop can
        // run before the job begins.
        SetTimer(Handle(), TIMER_PROCESS_START, kStartDelayMs, nullptr);
        SetTimer(Handle(), kDotsTimer, kDotsMs, nullptr);
    }

private:
    static constexpr UINT_PTR kDotsTimer = 1;

    lx::TLxLabel* Label(const String& name, const RECT& r)
    {
        auto* label = PlaceLabel(this, name, r, u"");
        label->SetWordWrap(false);
        label->SetAlignment(taCenter);
        return label;
    }

    void WMTimer(TMessage& m)
    {
        if (m.WParam == TIMER_PROCESS_START) {
            // Windows timers repeat, so this one is stopped at its first tick; a second would
            // assign to a running std::thread, which ends the program.
            KillTimer(Handle(), TIMER_PROCESS_START);
            m_worker = std::thread([this] { Work(*this); });
        } else if (m.WParam == TIMER_PROCESS_PROGRESS) {
            // One file: the bar pulses until it is done.
            m_pb1->SetPosition(std::min(m_pb1->Position() + 5, 95));
        } else if (m.WParam == kDotsTimer) {
            lx::TLxLabel* label = m_mode == pmLoadProject ? m_lbl3 : m_lbl2;
            const String& base = m_mode == pmLoadProject ? m_projectText : m_waitText;
            // The caption itself holds the count: "Please wait..." is 3 longer than its base, so
            // the next tick shows 4 dots. At 6 dots for a project, or 15 otherwise, it starts
            // again from none. The min keeps the unsigned subtraction from wrapping when the
            // caption is shorter than the base.
            const size_t dots = label->Caption().size() - std::min(label->Caption().size(), base.size());
            label->SetCaption(base + String(dots >= (m_mode == pmLoadProject ? 6u : 15u) ? 0 : dots + 1, u'.'));
        }
    }

    void WMProcessStep(TMessage& m)
    {
        {
            std::lock_guard lock(m_stepMutex);
            m_lbl1->SetCaption(m_stepName);
        }
        const int maximum = static_cast<int>(m.LParam);
        // A maximum of 1 means a single file with no steps to count, so the scale becomes 100 and
        // the timer adds 5 per tick up to 95; from 0 that takes 19 ticks, about 1.9 seconds. With
        // 4 files the bar goes from 1 to 4, moving as each file starts.
        m_pb1->SetMax(maximum == 1 ? 100 : maximum);
        if (maximum == 1) {
            SetTimer(Handle(), TIMER_PROCESS_PROGRESS, kPulseMs, nullptr);
            return;
        }
        m_pb1->SetPosition(static_cast<int>(m.WParam));
    }

    void WMFilesLoaded(TMessage&)
    {
        // Hidden first, so a message box from OnFilesLoaded does not stand beside a finished
        // progress form. The modal loop is ended by the message posted afterwards.
        Hide();
        if (OnFilesLoaded) OnFilesLoaded();
        PostMessageW(Handle(), WM_CLOSEPROCESS, 0, 0);
    }

    void WMProjectLoaded(TMessage&)
    {
        Hide();
        KillTimer(Handle(), TIMER_PROCESS_PROGRESS);
        if (!LostSources.empty()) ShowErrorList(nullptr, LostSources, u"INF_LostSource");
        LogText(u"LoadProjectFinish -> OK");
        SetModalResult(mrOk);
    }

    void WMCloseProcess(TMessage&)
    {
        KillTimer(Handle(), TIMER_PROCESS_PROGRESS);
        SetModalResult(mrOk);
    }

    TProcessMode m_mode;
    lx::TLxLabel* m_lbl1 = nullptr;
    lx::TLxLabel* m_lbl2 = nullptr;
    lx::TLxLabel* m_lbl3 = nullptr;
    lx::TLxProgressBar* m_pb1 = nullptr;
    lx::TLxButton* m_cancel = nullptr;
    String m_projectText, m_waitText;
    std::thread m_worker;
    std::mutex m_stepMutex;
    String m_stepName;
};

// Runs the form modally; nothing when a progress form is already open.
template <typename Prepare>
bool RunProgress(TComponent* owner, TProcessMode mode, Prepare prepare)
{
    if (openForm) return false;
    std::unique_ptr<TFrmProcess> form(new TFrmProcess(owner ? owner : Application(), mode));
    form->AfterConstruction();
    // Has to run before ShowModal, because the start timer calls Work.
    prepare(*form);
    openForm = form.get();
    // Destroyed before form, so openForm is already null while the form's destructor waits for the
    // worker.
    struct Clear {
        ~Clear() { openForm = nullptr; }
    } clear;
    form->ShowModal();
    return true;
}

} // namespace

void RegisterProcessFormResource()
{
    lx::RegisterFormResource(u"TFrmProcess", [] { return lx::FormResourceOfNew<TFrmProcess>(nullptr, pmLoadDiscs); });
}

bool HasPictureExtension(const String& path)
{
    // The extension comes with its dot: "Photo.JPG" gives ".JPG", which becomes "jpg" and is
    // found. A path without an extension looks up an empty string and gives false.
    String ext = lx::WideExtractFileExt(path);
    if (!ext.empty() && ext.front() == u'.') ext.erase(0, 1);
    return PictureExtensions().count(base::ToLower(ext)) > 0;
}

bool IsPictureFile(const String& path)
{
    // The cheap name test comes first, so the picture library is not started for other files. A
    // matching name is not enough: the file must also load as a picture that is not empty.
    if (!HasPictureExtension(path)) return false;
    PixelryStartup();
    PixelrySetPictureFile(path.c_str());
    std::unique_ptr<PixelryPicture> picture(PixelryLoadPicture());
    PixelrySetPictureFile(nullptr);
    PixelryShutdown();
    return picture && !picture->IsEmpty();
}

// Calls perFile on the loader thread, not on the caller's. When another progress form is open
// nothing is imported, and the result comes back as constructed.
TImportResult ShowImportProgress(TCustomForm* owner, const std::vector<String>& files, const TImportFileEvent& perFile)
{
    TImportResult result;
    RunProgress(owner ? owner : Application()->MainForm(), pmImportFiles, [&](TFrmProcess& form) {
        form.Work = [&](TFrmProcess& f) {
            const int n = static_cast<int>(files.size());
            bool pictureCounted = false;
            for (int i = 0; i < n; ++i) {
                if (f.m_cancelled) {
                    result.Cancelled = true;
                    break;
                }
                // Checked before each file, so OverLimit is set only when the limit is reached and
                // a further file is still waiting.
                if (result.Items >= kImportItemLimit) {
                    result.OverLimit = true;
                    break;
                }
                f.Step(lx::WideExtractFileName(files[i]), std::min(i + 1, n), n);
                const bool picture = IsPictureFile(files[i]);
                try {
                    perFile(files[i], picture);
                } catch (const std::exception& e) {
                    LogText(u"Import: " + base::Utf8ToUtf16(e.what()));
                }
                // Counts files tried, including those whose perFile threw. Three pictures and two
                // videos give Files = 5 but Items = 3, as only the first picture adds an item.
                ++result.Files;
                // All pictures of an import go into one slideshow: one item.
                if (!picture || !pictureCounted) ++result.Items;
                pictureCounted = pictureCounted || picture;
            }
            // Posted after a cancel or a full import as well, since the form waits for it to
            // close.
            PostMessageW(f.Handle(), WM_FILESLOADED, 0, 0);
        };
        form.OnFilesLoaded = [&] {
            if (result.OverLimit)
                ShowMsgBox(TextOr(u"INF_INFO", u"Information"),
                           TextOr(u"INF_OverLimit", u"No more than 98 items can be imported at once."), mkInfo, 1, 2);
        };
    });
    return result;
}

// Returns what load returned, or false if it threw or another progress form was open. After a
// standard exception the completion message is still posted, so the form closes.
bool ShowLoadProjectProgress(const String& path, const TLoadProjectJob& load)
{
    bool loaded = false;
    RunProgress(nullptr, pmLoadProject, [&](TFrmProcess& form) {
        form.Work = [&, path](TFrmProcess& f) {
            try {
                loaded = load(path, f.LostSources);
                LogText(u"LoadProjectFinishUpdateUI -> finished");
            } catch (const std::exception& e) {
                LogText(u"LoadProjectThread.Execute - except: " + base::Utf8ToUtf16(e.what()));
            }
            PostMessageW(f.Handle(), WM_PROJECTLOADED, 0, 0);
        };
    });
    return loaded;
}

// Runs the jobs one after another on the loader thread. The first standard exception is logged and
// the remaining jobs are skipped; the caller is not told.
void ShowDiscLoadProgress(TCustomForm* owner, const std::vector<std::function<void()>>& jobs)
{
    RunProgress(owner ? owner : Application()->MainForm(), pmLoadDiscs, [&](TFrmProcess& form) {
        form.Work = [&](TFrmProcess& f) {
            for (const auto& job : jobs) {
                try {
                    job();
                } catch (const std::exception& e) {
                    LogText(u"BurnDevice.ptLoadDisc - >  Failed  " + base::Utf8ToUtf16(e.what()));
                    break;
                }
            }
            PostMessageW(f.Handle(), WM_CLOSEPROCESS, 0, 0);
        };
    });
}

TCustomForm* OpenProgressForm()
{
    return openForm;
}

} // namespace shell
