// The About box, the splash and the web links read from the agent settings
// (written in their scrambled form by scripts/scramble-value).
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LxControls/LxExtCtrls.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/WideFileUtils.h"
#include "ScriptedUser.h"
#include "Shell/AboutBox.h"
#include "Shell/CommonFun.h"
#include "Shell/Version.h"
#include "base/Path.h"
#include "base/WString.h"

namespace fs = std::filesystem;

namespace {

// Runs the script through the shell and returns what it printed, without the line ends. The text
// goes between single quotes, so it must not hold a single quote itself. If the pipe cannot be
// opened, the result is empty.
std::string Scrambled(const std::string& text)
{
    const std::string command = "python3 '" DW_SOURCE_DIR "/scripts/scramble-value' --agent '" + text + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        // fgets hands over at most 511 characters at a time, so a longer line comes in pieces that
        // the loop joins again.
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A program folder of the test's own with an "Agent.ini".
class AgentFolder {
public:
    // The process id in the folder's name keeps test processes that run side by side apart. Within
    // one process the name is the same for two objects, so one must be gone before the next is
    // made. The stream closes when the constructor ends, so the file is complete before a test
    // reads it.
    explicit AgentFolder(const std::vector<std::pair<std::string, std::string>>& values)
    {
        m_folder = fs::temp_directory_path() / ("about-test-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        std::ofstream ini(m_folder / "Agent.ini");
        ini << "[Agent]\n";
        for (const auto& [name, value] : values) ini << name << "=" << Scrambled(value) << "\n";
        m_previous = base::ProgramFolder();
        base::SetProgramFolder(m_folder.string());
    }
    ~AgentFolder()
    {
        base::SetProgramFolder(m_previous);
        // The error_code form does not report a failed removal by throwing, which would end the
        // program from within a destructor.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

private:
    fs::path m_folder;
    std::string m_previous;
};

TEST(Version, ThreeNumbersAreShown)
{
    EXPECT_EQ(shell::ShortVersionText(u"3.5.0.12"), u"3.5.0");
    // Only one dot here: the search for the second one fails and gives the empty text.
    EXPECT_EQ(shell::ShortVersionText(u"3.5"), u"");
    EXPECT_EQ(shell::VersionText(), shell::ShortVersionText(shell::FileVersionText()));
    // Counting the dots keeps the test true for whatever version is being built.
    const std::u16string full = shell::FileVersionText();
    EXPECT_EQ(std::count(full.begin(), full.end(), u'.'), 3);
}

TEST(WebLinks, OnlyHttpAndHttpsAddresses)
{
    const struct {
        const char16_t* address;
        bool web;
    } cases[] = {{u"https://example.org/help", true},
                 {u"http://example.org", true},
                 {u" HTTPS://x.org ", true},
                 {u"file:///etc/passwd", false},
                 {u"mailto:a@b.org", false},
                 {u"/usr/bin/xterm", false},
                 {u"https://", false},
                 {u"https:///etc", false},
                 {u"", false},
                 {u"javascript:alert(1)", false}};
    for (const auto& c : cases) EXPECT_EQ(shell::IsWebAddress(c.address), c.web) << base::Utf16ToUtf8(c.address);
}

TEST(WebLinks, OpenLinkPageOpensOnlyWebValues)
{
    // HelpPage is present but no web address, while ContactPage is left out, so both reasons for a
    // refusal are tried. The blanks around the 1 must not keep LinkValue from reading it as on.
    AgentFolder agent(
        {{"SupportPage", "https://example.org/support"}, {"HelpPage", "file:///etc/passwd"}, {"AutoUpdate", " 1 "}});
    std::vector<std::u16string> opened;
    // Records the address in place of opening a browser. It holds a reference to the local list,
    // so it must not outlive this test.
    lx::TUrlOpener previous = lx::SetUrlOpener([&](const std::u16string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_EQ(shell::ReadAgentValue(u"SupportPage"), u"https://example.org/support");
    EXPECT_TRUE(shell::OpenLinkPage(u"open:SupportPage"));
    EXPECT_FALSE(shell::OpenLinkPage(u"open:HelpPage"));
    EXPECT_FALSE(shell::OpenLinkPage(u"open:ContactPage")); // missing
    EXPECT_FALSE(shell::OpenLinkPage(u"SupportPage"));
    // Put back before the ASSERT, which leaves the test on failure and would otherwise leave the
    // recording opener in place.
    lx::SetUrlOpener(previous);
    ASSERT_EQ(opened.size(), 1u);
    // rfind from position 0 compares only the start, so the opened address may carry something
    // after the page's own.
    EXPECT_EQ(opened[0].rfind(u"https://example.org/support", 0), 0u);
    EXPECT_TRUE(shell::LinkValue());
}

TEST(WebLinks, UpdateSwitchOffWhenZeroOrMissing)
{
    {
        // The inner block removes this folder before the next one is made under the same path.
        AgentFolder agent({{"AutoUpdate", "0"}, {"HomePage", "https://example.org"}});
        EXPECT_FALSE(shell::LinkValue());
    }
    AgentFolder empty(std::vector<std::pair<std::string, std::string>>{});
    EXPECT_FALSE(shell::LinkValue());
}

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
        for (const char16_t* file : {u"Controls.xml", u"CommonFrm.xml"}) lx::SkinEngine()->LoadSkinFile(file);
    }
    testsupport::ScriptedUser m_user;
};

TEST_F(AboutTest, ShowsTheVersionAndTheSupportLink)
{
    AgentFolder agent({{"SupportPage", "https://example.org/support"}, {"HomePage", "file:///home"}});
    // ShowAbout returns only once the box is answered, so the answer is set up first. The labels
    // are checked while the box is open, and the click on btnOK then ends it.
    m_user.AnswerNextModal([&](vcl::TCustomForm& about) {
        EXPECT_EQ(m_user.Control(about, u"lblVersion").Caption(), u"Version: " + shell::VersionText());
        EXPECT_EQ(m_user.Control(about, u"lblSupurl").Caption(), u"https://example.org/support");
        EXPECT_EQ(m_user.Control(about, u"lblHPurl").Caption(), u""); // not a web address
        m_user.Click(m_user.Control(about, u"btnOK"));
    });
    EXPECT_TRUE(shell::ShowAbout(nullptr));
}

TEST_F(AboutTest, SplashShowsUntilClosed)
{
    shell::ShowSplash();
    ASSERT_NE(shell::SplashForm(), nullptr);
    // The splash is not modal: ShowSplash has already returned, and pending events get their turn
    // here before the form is looked at.
    m_user.WaitIdle();
    EXPECT_TRUE(shell::SplashForm()->Visible());
    EXPECT_EQ(shell::SplashForm()->ClientWidth(), 523);
    EXPECT_NE(m_user.Control(*shell::SplashForm(), u"lblVersion").Caption().find(shell::VersionText()),
              std::u16string::npos);
    shell::CloseSplash();
    EXPECT_EQ(shell::SplashForm(), nullptr);
}

} // namespace
