// The live-update dialog as a person meets it, against nginx over https with
// a test certificate authority: what is new, the download and the
// confirmation before the installer runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "KvControls/LxSockets.h"
#include "LxControls/WideFileUtils.h"
#include "LiveUpdate/UpdateMainForm.h"
#include "Peers.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

using namespace liveupdate;
using lx::String;
using namespace std::chrono_literals;

namespace {

String W(const std::string& utf8)
{
    return base::Utf8ToUtf16(utf8);
}

// The seed is fixed at 11 and each byte is the low part of one generator value, so the same size
// gives the same bytes, and so the same hash, on every run.
std::string RandomBytes(size_t n)
{
    std::mt19937 generator(11);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, before
// FileSha256 opens the file. Keep it unnamed or close it explicitly, or the hash may miss buffered
// bytes. Each call overwrites the same scratch file.
std::string Sha256Of(const std::string& bytes, const testsupport::TempFolder& folder)
{
    const std::string path = folder.File("hash-me");
    std::ofstream(path, std::ios::binary) << bytes;
    return FileSha256(path);
}

// The suite shares one nginx and one certificate authority, while settings, folders and dialog are
// new for each test. The published files under www stay on the shared server, so a test that needs
// an offer writes its own first.
class UpdateDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The test servers write with OpenSSL to clients that may have gone.
        std::signal(SIGPIPE, SIG_IGN);
        // Returning here leaves m_server null, which SetUp turns into a skip of each test instead
        // of a failure.
        if (!kvtest::HaveProgram("nginx")) return;
        m_server = new Server;
        // The order matters and || stops at the first failure: the authority must exist to sign
        // the certificate, and nginx needs that certificate to serve https.
        if (!m_server->pki.MakeCa(m_server->pkiFolder.Path()) ||
            !m_server->pki.MakeServerCert("server", "localhost", -3600, 86400) ||
            !m_server->nginx.Start(m_server->folder.Path(), m_server->pki, "server")) {
            delete m_server;
            m_server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        // The workers end while the window layer they report to still exists.
        kv::GetHttpThreadPool().Clear();
        delete m_server;
        m_server = nullptr;
    }
    void SetUp() override
    {
        if (!m_server) GTEST_SKIP() << "nginx is not there to serve updates";
        // The installer's delayed removal is recorded in the per-user state.
        if (const char* old = std::getenv("XDG_STATE_HOME")) m_savedState = old;
        ::setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
        kv::SetTlsTrustFile(m_server->pki.caFile);
        m_main.Init(W(m_folder.File("Discwright.ini")), {});
        m_main.WriteString(u"Http", u"UpdateUrl", Https("offer.xml?p=%s&v=%s"));
        m_settings = std::make_unique<TUpdateSettings>(m_main, W(m_folder.File("LiveUpdate.ini")));
        // The callback takes the place of running the installer: it only notes the file and
        // reports success, so a test can check what would have been run.
        m_form = new TUpdateMainForm(vcl::Application(), *m_settings, [this](const String& file) {
            m_ran.push_back(file);
            return true;
        });
        m_form->OnTerminate = [this] { ++m_terminated; };
        m_form->Manager().DownloadFolder = W(m_downloads.Path());
    }
    void TearDown() override
    {
        // The form goes first, because it was built on *m_settings and its callbacks capture this
        // fixture. The members are destroyed only after TearDown has returned.
        delete m_form;
        kv::SetTlsTrustFile({});
        lx::SetBootIdReader({});
        if (m_savedState)
            ::setenv("XDG_STATE_HOME", m_savedState->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }

    // An offer of an installer of `size` bytes (at `url`, by default the
    // server's own copy) and what is new in two versions.
    std::string PublishOffer(size_t size, String url = {})
    {
        const std::string installer = RandomBytes(size);
        std::ofstream(m_server->folder.File("www/setup.deb"), std::ios::binary) << installer;
        // The hash is that of the locally made bytes, even when `url` points to another server. A
        // caller that passes its own address must serve the same bytes if the download is to pass
        // a check against it.
        const std::string hash = Sha256Of(installer, m_folder);
        if (url.empty()) url = Https("setup.deb");
        std::ofstream(m_server->folder.File("www/offer.xml"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Update ExeUrl=\"" + base::Utf16ToUtf8(url) +
                   "\" ExeSha256=\"" + hash +
                   "\"><WhatNews><Item Version=\"2.0.0.0\" Text=\"Faster menus&#10;Chapters &lt;b&gt;named&lt;/b&gt; "
                   "by their first frame\"/><Item Version=\"1.5.0.0\" Text=\"Fixes for PAL discs\"/></WhatNews>"
                   "</Update>\n";
        return hash;
    }
    static String Https(const std::string& path)
    {
        // The host has to be localhost, the name the server certificate was made for.
        return W("https://localhost:" + std::to_string(m_server->nginx.tlsPort) + "/" + path);
    }
    // Needs a published offer, as it waits for panel 2, which a failed check does not reach.
    void CheckManually()
    {
        m_form->Show();
        m_form->StartCheck(kManualCheck, u"DW", u"1.0.0.0");
        m_user.WaitUntil([&] { return m_form->CurrentPanel() == 2; }, "the offer is shown");
        m_user.WaitIdle();
    }

    // Members are destroyed in reverse order, so nginx goes before the folders holding its pages
    // and keys.
    struct Server {
        testsupport::TempFolder folder;
        testsupport::TempFolder pkiFolder;
        kvtest::TestPki pki;
        kvtest::Nginx nginx;
    };
    static Server* m_server;
    testsupport::TempFolder m_folder, m_downloads, m_state;
    std::optional<std::string> m_savedState;
    lx::TConfig m_main;
    std::unique_ptr<TUpdateSettings> m_settings;
    testsupport::ScriptedUser m_user{15s};
    TUpdateMainForm* m_form = nullptr;
    std::vector<String> m_ran;
    int m_terminated = 0;
};

UpdateDialogTest::Server* UpdateDialogTest::m_server = nullptr;

TEST_F(UpdateDialogTest, ShowsWhatsNewEscapedAndRunsTheVerifiedInstallerOnlyAfterOk)
{
    const std::string hash = PublishOffer(200000);
    CheckManually();
    const String html = m_form->WhatsNew()->Html();
    EXPECT_NE(html.find(u"<li>Faster menus</li>"), String::npos);
    EXPECT_NE(html.find(u"Chapters &lt;b&gt;named&lt;/b&gt;"), String::npos);
    EXPECT_EQ(html.find(u"<b>named"), String::npos);
    EXPECT_FALSE(m_user.StateOf(m_user.Control(*m_form, u"btnSkipVersion")).showing); // manual check

    // Cancel at the confirmation: nothing runs, the download stays recorded.
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) { m_user.Click(m_user.Control(box, u"btnCancel")); });
    // The answer is queued before the click, since the modal box would otherwise wait with nobody
    // to close it.
    m_user.Click(m_user.Control(*m_form, u"btnSetup"));
    // Downloading() is also false before the download has begun, so the wait asks for the hidden
    // dialog as well.
    m_user.WaitUntil([&] { return !m_form->Downloading() && !m_form->Visible(); }, "the download ends");
    EXPECT_TRUE(m_ran.empty());
    String version, setupFile;
    ASSERT_TRUE(m_settings->GetDownloadedUpdate(version, setupFile));
    EXPECT_EQ(version, u"2.0.0.0");
    EXPECT_EQ(FileSha256(base::Utf16ToUtf8(setupFile)), hash);

    // The next time the verified file is used again, and OK hands it over.
    CheckManually();
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) { m_user.Click(m_user.Control(box, u"btnOk")); });
    m_user.Click(m_user.Control(*m_form, u"btnSetup"));
    m_user.WaitIdle();
    // An ASSERT, because the next line would read past the end of an empty vector.
    ASSERT_EQ(m_ran.size(), 1u);
    EXPECT_EQ(m_ran[0], setupFile);
    // The count runs over both rounds, so 1 also shows that the cancelled round did not end the
    // program.
    EXPECT_EQ(m_terminated, 1);

    // The installer is removed at the first start after the next restart.
    const std::string setupPath = base::Utf16ToUtf8(setupFile);
    struct stat st;
    lx::RunPendingFileOperations();
    EXPECT_EQ(stat(setupPath.c_str(), &st), 0);
    // A different boot id stands for a restart. The same call two lines earlier, under the
    // unchanged id, had to leave the file in place.
    lx::SetBootIdReader([] { return std::string("the next boot"); });
    lx::RunPendingFileOperations();
    EXPECT_NE(stat(setupPath.c_str(), &st), 0);
}

TEST_F(UpdateDialogTest, AFailedCheckEndsOnTheInformationPanel)
{
    // Replaces the address from SetUp with a file no test publishes, so the request itself fails.
    m_main.WriteString(u"Http", u"UpdateUrl", Https("missing.xml"));
    m_form->Show();
    m_form->StartCheck(kManualCheck, u"DW", u"1.0.0.0");
    EXPECT_TRUE(m_form->ProgressBar()->Marquee()); // how long the server takes is unknown
    m_user.WaitUntil([&] { return m_form->CurrentPanel() == 3; }, "the failure is shown");
    EXPECT_TRUE(m_user.StateOf(m_user.Control(*m_form, u"lblInformation")).showing);
    EXPECT_FALSE(m_form->ProgressBar()->Marquee());
}

TEST_F(UpdateDialogTest, EscapeClosesTheInformationPanel)
{
    m_main.WriteString(u"Http", u"UpdateUrl", Https("missing.xml"));
    m_form->Show();
    m_form->StartCheck(kManualCheck, u"DW", u"1.0.0.0");
    m_user.WaitUntil([&] { return m_form->CurrentPanel() == 3; }, "the failure is shown");
    m_user.Key(Qt::Key_Escape);
    m_user.WaitUntil([&] { return !m_form->Visible(); }, "the box to close");
}

// The height of a label's caption wrapped at its width, in its font.
int TextHeight(lx::TLxLabel& label)
{
    // A second label under the same parent does the measuring, leaving the real one untouched. Its
    // width is set before AutoSize, so the caption wraps at that width and only the height,
    // starting at 1, has to grow.
    const auto probe = std::make_unique<lx::TLxLabel>(nullptr);
    probe->SetWordWrap(true);
    probe->SetParent(label.Parent());
    probe->SetBounds(0, 0, label.Width(), 1);
    probe->SetCaption(label.Caption());
    probe->SetAutoSize(true);
    const int height = probe->Height();
    probe->SetParent(nullptr);
    return height;
}

// Sends the head of a file of `size` bytes and a first part of it, then
// stalls until the client gives up on the connection (bounded).
std::function<void(kvtest::PeerLink&)> StallingDownload(size_t size, size_t sent)
{
    // Both sizes are captured by value, since the returned function runs after this call has
    // ended.
    return [size, sent](kvtest::PeerLink& link) {
        // The full length is announced although less is sent, so the client knows the total and
        // keeps waiting for the rest. With 1000000 and 300000 it stalls at 30 percent.
        link.Write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(size) + "\r\n\r\n");
        link.Write(std::string(sent, 'x'));
        link.WaitForClose(20000);
    };
}

TEST_F(UpdateDialogTest, ClosingDuringADownloadAsksFirst)
{
    // The stalling server shows the same certificate as nginx, so the trust file set in SetUp
    // covers it too. The identity is passed by pointer and is declared first to outlive the
    // server.
    const kvtest::TlsIdentity identity{m_server->pki.CertFile("server"), m_server->pki.KeyFile("server")};
    kvtest::ScriptedServer stalling(&identity, StallingDownload(1000000, 300000));
    PublishOffer(1000, W("https://localhost:" + std::to_string(stalling.Port()) + "/setup.deb"));
    CheckManually();
    m_user.Click(m_user.Control(*m_form, u"btnSetup"));
    m_user.WaitUntil([&] { return m_form->ProgressBar()->Position() > 0; }, "the download is under way");
    ASSERT_TRUE(m_form->Downloading());
    EXPECT_FALSE(m_form->ProgressBar()->Marquee()); // its share done is known
    // The progress in words, whole within its label.
    lx::TLxLabel& message = *m_form->ProgressMessage();
    m_user.WaitUntil([&] { return message.Caption().find(u"total") != String::npos; }, "the sizes are shown");
    EXPECT_NE(message.Caption().find(u"Downloading update, please wait... (downloaded "), String::npos);
    EXPECT_LE(TextHeight(message), message.Height()) << base::Utf16ToUtf8(message.Caption());

    // No: the dialog stays and the download goes on.
    std::u16string question;
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) {
        question = box.Caption();
        m_user.Click(m_user.Control(box, u"btnNo"));
    });
    // The box is answered while this click is being handled, so the question can be checked
    // straight afterwards without a wait.
    m_user.Click(m_user.Control(*m_form, u"btnCancel"));
    EXPECT_FALSE(question.empty()) << "the person was asked";
    EXPECT_TRUE(m_form->Visible());
    EXPECT_TRUE(m_form->Downloading());

    // Yes: the dialog closes and the download ends; nothing is recorded or run.
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) { m_user.Click(m_user.Control(box, u"btnYes")); });
    m_user.Click(m_user.Control(*m_form, u"btnCancel"));
    m_user.WaitIdle();
    EXPECT_FALSE(m_form->Visible());
    EXPECT_FALSE(m_form->Downloading());
    stalling.Join(); // the server saw the connection closed
    String version, setupFile;
    EXPECT_FALSE(m_settings->GetDownloadedUpdate(version, setupFile));
    EXPECT_TRUE(m_ran.empty());
    const std::string part = base::Utf16ToUtf8(m_form->Manager().InstallerPath()) + ".part";
    // The file may disappear a little after the dialog has closed, hence a wait and not a single
    // check.
    m_user.WaitUntil([&] { return !std::filesystem::exists(part); }, "the partial download is deleted");
}

TEST_F(UpdateDialogTest, ALongHistoryScrollsToItsLastVersion)
{
    std::string items;
    // Counts down so the newest version comes first, from 1.40 to 1.1, all above the installed
    // 1.0.0.0. Two changes each make 80 entries.
    for (int v = 40; v > 0; --v)
        items += "<Item Version=\"1." + std::to_string(v) + "\" Text=\"Change one of " + std::to_string(v) +
                 "&#10;Change two of " + std::to_string(v) + "\"/>";
    // The hash only has the right length, 64 hex digits; this test never starts the download.
    std::ofstream(m_server->folder.File("www/offer.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Update ExeUrl=\"" << base::Utf16ToUtf8(Https("setup.deb"))
        << "\" ExeSha256=\"" << std::string(64, 'a') << "\"><WhatNews>" << items << "</WhatNews></Update>\n";
    CheckManually();
    THtmlView& view = *m_form->WhatsNew();
    // Requires more than one full view of scrolling, so the top and the foot show different parts
    // of the history.
    ASSERT_GT(view.MaxScrollTop(), view.ClientHeight()) << "forty versions are taller than the view";
    const QImage top = m_user.Pixels(view);

    SendMessageW(view.Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    m_user.WaitIdle();
    EXPECT_EQ(view.ScrollTop(), view.MaxScrollTop());
    SCROLLINFO info;
    // Only the position is asked for, to compare the scroll bar's thumb with the view's own
    // offset.
    info.fMask = SIF_POS;
    ASSERT_TRUE(GetScrollInfo(view.Handle(), SB_VERT, &info));
    EXPECT_EQ(info.nPos, view.ScrollTop());
    EXPECT_NE(m_user.Pixels(view), top) << "the foot of the history is drawn";

    // The wheel scrolls back up, three lines a notch.
    SendMessageW(view.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // The high word 120 is one wheel notch, and positive means up. Three lines of 16 pixels make
    // the 48.
    EXPECT_EQ(view.ScrollTop(), view.MaxScrollTop() - 48);
    SendMessageW(view.Handle(), WM_VSCROLL, SB_TOP, 0);
    m_user.WaitIdle();
    EXPECT_EQ(view.ScrollTop(), 0);
    // Equal pixels show that scrolling down and back leaves no stale drawing behind.
    EXPECT_EQ(m_user.Pixels(view), top);
}

} // namespace
