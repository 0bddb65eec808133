// The preview step of the main window over the program folder's servers: the
// page is made on every visit while the titles' files exist and freed when
// another step is chosen; a title whose file is gone keeps it closed.
#include <gtest/gtest.h>

#include <filesystem>

#include "App/MainForm.h"
#include "App/PreviewStep.h"
#include "MenuDesigner/MenuPreviewEngine.h"
#include "MenuDesigner/MenuPreviewForm.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "com/Module.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"

namespace {

// Checks the preview step against title objects created from the Wellspring module, with clips
// that ffmpeg renders into a temporary folder. AddTitle is the common path: it loads each clip
// into a file source, gathers the sources in a title and appends that title to a manager. The
// first test passes its own manager straight to MissingSourceFiles, while the window test fills
// the manager of the window's project and then works the step buttons as a user would.
base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

template <typename T>
com::ComPtr<T> FromSources(REFCLSID clsid, REFIID iid)
{
    com::ComPtr<T> out;
    EXPECT_EQ(
        com::CreateFromModule(testsupport::ProgramFolder() + "/Wellspring.so", clsid, nullptr, iid, out.OutVoid()),
        S_OK);
    return out;
}

// A title of the file sources of `paths`, appended to the manager's list.
void AddTitle(IWellspring* sources, const std::vector<std::string>& paths)
{
    // The function returns void because the ASSERT macros below leave it with a plain return. A
    // failed step ends only this helper, and the calling test goes on with the title missing from
    // the manager.
    auto title = FromSources<ITitleSet>(CLSID_TitleSet, IID_ITitleSet);
    for (const std::string& path : paths) {
        auto source = FromSources<IMediaSrc>(CLSID_FileSrcObj, IID_IMediaSrc);
        com::ComPtr<IFileSrc> file;
        ASSERT_EQ(source.As(IID_IFileSrc, file), S_OK);
        ASSERT_EQ(file->LoadFile(Text(path).Get()), S_OK);
        IMediaSrc* one = source.Get();
        ASSERT_EQ(title->InsertMediaSrc(nullptr, &one, 1, 1), S_OK);
    }
    com::ComPtr<IMediaSrc> asSource;
    ASSERT_EQ(title.As(IID_IMediaSrc, asSource), S_OK);
    IMediaSrc* one = asSource.Get();
    ASSERT_EQ(sources->AddMediaSrc(&one, 1), S_OK);
}

std::string Clip(const testsupport::TempFolder& folder, const std::string& name)
{
    const std::string path = folder.File(name);
    // One second at 25 frames per second, so 25 frames of 160x120, which keeps the encoding short.
    EXPECT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-pix_fmt", "yuv420p", path}));
    return path;
}

TEST(PreviewStep, MissingFilesAreListedInTitleOrder)
{
    testsupport::TempFolder folder;
    const std::string a = Clip(folder, "a.mp4"), b = Clip(folder, "b.mp4"), c = Clip(folder, "c.mp4");
    auto sources = FromSources<IWellspring>(CLSID_WellspringObj, IID_IWellspring);
    ASSERT_EQ(sources->SetTempPath(Text(folder.Path() + "/").Get()), S_OK);
    AddTitle(sources.Get(), {a, b});
    AddTitle(sources.Get(), {c});
    EXPECT_TRUE(app::MissingSourceFiles(sources.Get()).empty());
    // The clips are removed in the order c, a, yet the expected list is a, c, so the result has to
    // follow the titles. The first title keeps b, which shows that a partly missing title reports
    // just its lost file.
    std::filesystem::remove(c);
    std::filesystem::remove(a);
    EXPECT_EQ(app::MissingSourceFiles(sources.Get()),
              (std::vector<std::u16string>{base::Utf8ToUtf16(a), base::Utf8ToUtf16(c)}));
    EXPECT_TRUE(app::MissingSourceFiles(nullptr).empty());
}

class PreviewStepWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::RunStartupHook();
        app::RegisterPreviewStep();
        m_window = vcl::New<app::TDVDFrmMain>(vcl::Application());
        // Stands in for the project's own answer, so the step buttons open even without a title.
        // The window takes up the answer at ProjectPartChanged below.
        m_window->HasTitleWithSource = [] { return true; };
        m_window->Show();
        m_window->ProjectPartChanged();
        m_user.WaitIdle();
    }
    void TearDown() override
    {
        delete m_window;
        // The step pages are static to the window class and outlive the window, so they are
        // emptied for the next test.
        for (int i = 0; i < app::kStepCount; ++i) app::TDVDFrmMain::SetStepPage(static_cast<app::TStep>(i), {});
    }

    apptest::ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{std::chrono::seconds(10)};
    app::TDVDFrmMain* m_window = nullptr;
    testsupport::TempFolder m_folder;
};

TEST_F(PreviewStepWindow, PageIsMadeOnEachVisitAndFreedOnLeaving)
{
    AddTitle(m_window->Project().Sources().SourceManager.Get(), {Clip(m_folder, "clip.mp4")});
    m_user.Click(m_user.Control(*m_window, u"btnPreview"));
    m_user.WaitIdle();
    ASSERT_EQ(m_window->CurrentStep(), app::stPreview);
    menudesign::TFrmMenuPreview* first = menudesign::FrmMenuPreview();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_window->StepPage(app::stPreview), first);
    const RECT expected = m_window->PageRect(app::stPreview);
    EXPECT_EQ(first->Left(), expected.left);
    EXPECT_EQ(first->Top(), expected.top);

    m_user.Click(m_user.Control(*m_window, u"btnSource"));
    m_user.WaitIdle();
    EXPECT_EQ(menudesign::FrmMenuPreview(), nullptr);
    // Leaving the step must end the engine too, not just the form.
    EXPECT_FALSE(menudesign::MenuPreviewEngineAlive());
    m_user.Click(m_user.Control(*m_window, u"btnPreview"));
    m_user.WaitIdle();
    EXPECT_NE(menudesign::FrmMenuPreview(), nullptr);
}

} // namespace
