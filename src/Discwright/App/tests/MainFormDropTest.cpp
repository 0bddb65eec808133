// Files dropped on the main window beside the source list, as a person drags
// them in from a file manager: media go into the source title, a project
// file replaces the open project after the save question, and a project of
// the older format is refused without stopping the rest of the drop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "App/MainForm.h"
#include "App/ProjectCommands.h"
#include "ProgramEnvironment.h"
#include "Project/LedgerlyMgr.h"
#include "Project/TitleRows.h"
#include "ScriptedUser.h"
#include "Shell/CommonFun.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;
using apptest::ProgramSession;

// A point of the window's step band, outside the source page.
constexpr POINT kBesideTheList{20, 50};

class MainFormDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_docs = base::Utf16ToUtf8(shell::GetUserDocumentsPath());
        fs::create_directories(m_docs);
        for (const char* name : {"one.png", "two.png"})
            ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=1:duration=1", "-frames:v",
                                             "1", (m_docs / name).string()}));
        m_session.Show();
        ASSERT_EQ(app::stSource, m_session.m_window->CurrentStep());
    }
    project::TFrmMediaSrc& Page() { return *m_session.m_window->Project().SourcePage(); }
    int Rows() { return Page().TitleCount() ? Page().Title(0)->GetItemCount() : 0; }
    // The message box the drop brings up is answered with `button`.
    void Answer(const char16_t* button)
    {
        m_user.AnswerNextModal([this, button](vcl::TCustomForm& box) {
            ++m_answered;
            m_user.Click(m_user.Control(box, button));
        });
    }
    void Drop(const std::vector<fs::path>& files)
    {
        std::vector<std::string> paths;
        for (const fs::path& file : files) paths.push_back(file.string());
        m_user.DropFiles(*m_session.m_window, paths, kBesideTheList);
        m_user.WaitIdle();
    }

    ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{30s};
    ProgramSession m_session{m_user, 3600};
    fs::path m_docs;
    int m_answered = 0;
};

TEST_F(MainFormDrop, MediaGoIntoTheSourceTitleAndAnOldProjectIsRefusedOnTheWay)
{
    std::ofstream(m_docs / "Old.dwo") << "old";
    Answer(u"btnOk");
    Drop({m_docs / "Old.dwo", m_docs / "one.png", m_docs / "two.png"});
    ASSERT_EQ(1, m_answered);
    m_user.WaitUntil([&] { return Rows() > 0; }, "the dropped pictures in the title");
    EXPECT_EQ(u"", m_session.ProjectPath());
}

TEST_F(MainFormDrop, AProjectReplacesTheOpenOneAfterTheQuestionAndEndsTheDrop)
{
    const fs::path saved = m_docs / "Saved.vdw";
    m_session.AnswerFile(u"SaveFile", saved);
    m_session.ChooseMain({u"Save Project As..."});
    ASSERT_TRUE(fs::exists(saved));
    m_session.ChooseMain({u"New Project"});
    project::LedgerlyMgr->Options().SetAspect(0);
    ASSERT_TRUE(m_session.m_commands->IsProjectModified());

    // Cancel keeps the open project and imports nothing.
    Answer(u"btnCancel");
    Drop({saved, m_docs / "one.png"});
    EXPECT_EQ(u"", m_session.ProjectPath());
    EXPECT_TRUE(m_session.m_commands->IsProjectModified());

    Answer(u"btnNo");
    Drop({saved, m_docs / "one.png"});
    EXPECT_EQ(2, m_answered);
    EXPECT_EQ(base::Utf8ToUtf16(saved.string()), m_session.ProjectPath());
    EXPECT_FALSE(m_session.m_commands->IsProjectModified());
    EXPECT_EQ(0, Rows());
    EXPECT_EQ(base::Utf8ToUtf16(saved.string()), app::TRecentProjects::Entry(0));
}

} // namespace
