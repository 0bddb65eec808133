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
        docs_ = base::Utf16ToUtf8(shell::GetUserDocumentsPath());
        fs::create_directories(docs_);
        for (const char* name : {"one.png", "two.png"})
            ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=1:duration=1",
                "-frames:v", "1", (docs_ / name).string()}));
        session_.Show();
        ASSERT_EQ(app::stSource, session_.window_->CurrentStep());
    }
    project::TFrmMediaSrc& Page() { return *session_.window_->Project().SourcePage(); }
    int Rows() { return Page().TitleCount() ? Page().Title(0)->GetItemCount() : 0; }
    // The message box the drop brings up is answered with `button`.
    void Answer(const char16_t* button)
    {
        user_.AnswerNextModal([this, button](vcl::TCustomForm& box) {
            ++answered_;
            user_.Click(user_.Control(box, button));
        });
    }
    void Drop(const std::vector<fs::path>& files)
    {
        std::vector<std::string> paths;
        for (const fs::path& file : files) paths.push_back(file.string());
        user_.DropFiles(*session_.window_, paths, kBesideTheList);
        user_.WaitIdle();
    }

    ProgramEnvironment env_;
    testsupport::ScriptedUser user_{30s};
    ProgramSession session_{user_, 3600};
    fs::path docs_;
    int answered_ = 0;
};

TEST_F(MainFormDrop, MediaGoIntoTheSourceTitleAndAnOldProjectIsRefusedOnTheWay)
{
    std::ofstream(docs_ / "Old.dwo") << "old";
    Answer(u"btnOk");
    Drop({docs_ / "Old.dwo", docs_ / "one.png", docs_ / "two.png"});
    ASSERT_EQ(1, answered_);
    user_.WaitUntil([&] { return Rows() > 0; }, "the dropped pictures in the title");
    EXPECT_EQ(u"", session_.ProjectPath());
}

TEST_F(MainFormDrop, AProjectReplacesTheOpenOneAfterTheQuestionAndEndsTheDrop)
{
    const fs::path saved = docs_ / "Saved.vdw";
    session_.AnswerFile(u"SaveFile", saved);
    session_.ChooseMain({u"Save Project As..."});
    ASSERT_TRUE(fs::exists(saved));
    session_.ChooseMain({u"New Project"});
    project::LedgerlyMgr->Options().SetAspect(0);
    ASSERT_TRUE(session_.commands_->IsProjectModified());

    // Cancel keeps the open project and imports nothing.
    Answer(u"btnCancel");
    Drop({saved, docs_ / "one.png"});
    EXPECT_EQ(u"", session_.ProjectPath());
    EXPECT_TRUE(session_.commands_->IsProjectModified());

    Answer(u"btnNo");
    Drop({saved, docs_ / "one.png"});
    EXPECT_EQ(2, answered_);
    EXPECT_EQ(base::Utf8ToUtf16(saved.string()), session_.ProjectPath());
    EXPECT_FALSE(session_.commands_->IsProjectModified());
    EXPECT_EQ(0, Rows());
    EXPECT_EQ(base::Utf8ToUtf16(saved.string()), app::TRecentProjects::Entry(0));
}

} // namespace
