// The live-update dialog as a person meets it, against nginx over https with
// a test certificate authority: what is new, the download and the
// confirmation before the installer runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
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

String W(const std::string& utf8) { return base::Utf8ToUtf16(utf8); }

std::string RandomBytes(size_t n)
{
    std::mt19937 generator(11);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

std::string Sha256Of(const std::string& bytes, const testsupport::TempFolder& folder)
{
    const std::string path = folder.File("hash-me");
    std::ofstream(path, std::ios::binary) << bytes;
    return FileSha256(path);
}

class UpdateDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The test servers write with OpenSSL to clients that may have gone.
        std::signal(SIGPIPE, SIG_IGN);
        if (!kvtest::HaveProgram("nginx"))
            return;
        server_ = new Server;
        if (!server_->pki.MakeCa(server_->pkiFolder.Path()) ||
            !server_->pki.MakeServerCert("server", "localhost", -3600, 86400) ||
            !server_->nginx.Start(server_->folder.Path(), server_->pki, "server")) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        // The workers end while the window layer they report to still exists.
        kv::GetHttpThreadPool().Clear();
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (!server_)
            GTEST_SKIP() << "nginx is not there to serve updates";
        // The installer's delayed removal is recorded in the per-user state.
        if (const char* old = std::getenv("XDG_STATE_HOME"))
            savedState_ = old;
        ::setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
        kv::SetTlsTrustFile(server_->pki.caFile);
        main_.Init(W(folder_.File("Discwright.ini")), {});
        main_.WriteString(u"Http", u"UpdateUrl", Https("offer.xml?p=%s&v=%s"));
        settings_ = std::make_unique<TUpdateSettings>(main_, W(folder_.File("LiveUpdate.ini")));
        form_ = new TUpdateMainForm(vcl::Application(), *settings_, [this](const String& file) {
            ran_.push_back(file);
            return true;
        });
        form_->OnTerminate = [this] { ++terminated_; };
        form_->Manager().DownloadFolder = W(downloads_.Path());
    }
    void TearDown() override
    {
        delete form_;
        kv::SetTlsTrustFile({});
        lx::SetBootIdReader({});
        if (savedState_)
            ::setenv("XDG_STATE_HOME", savedState_->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }

    // An offer of an installer of `size` bytes (at `url`, by default the
    // server's own copy) and what is new in two versions.
    std::string PublishOffer(size_t size, String url = {})
    {
        const std::string installer = RandomBytes(size);
        std::ofstream(server_->folder.File("www/setup.deb"), std::ios::binary) << installer;
        const std::string hash = Sha256Of(installer, folder_);
        if (url.empty())
            url = Https("setup.deb");
        std::ofstream(server_->folder.File("www/offer.xml"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Update ExeUrl=\"" +
                   base::Utf16ToUtf8(url) + "\" ExeSha256=\"" + hash +
                   "\"><WhatNews><Item Version=\"2.0.0.0\" Text=\"Faster menus&#10;Chapters &lt;b&gt;named&lt;/b&gt; "
                   "by their first frame\"/><Item Version=\"1.5.0.0\" Text=\"Fixes for PAL discs\"/></WhatNews>"
                   "</Update>\n";
        return hash;
    }
    static String Https(const std::string& path)
    {
        return W("https://localhost:" + std::to_string(server_->nginx.tlsPort) + "/" + path);
    }
    void CheckManually()
    {
        form_->Show();
        form_->StartCheck(kManualCheck, u"DW", u"1.0.0.0");
        user_.WaitUntil([&] { return form_->CurrentPanel() == 2; }, "the offer is shown");
        user_.WaitIdle();
    }

    struct Server {
        testsupport::TempFolder folder;
        testsupport::TempFolder pkiFolder;
        kvtest::TestPki pki;
        kvtest::Nginx nginx;
    };
    static Server* server_;
    testsupport::TempFolder folder_, downloads_, state_;
    std::optional<std::string> savedState_;
    lx::TConfig main_;
    std::unique_ptr<TUpdateSettings> settings_;
    testsupport::ScriptedUser user_{15s};
    TUpdateMainForm* form_ = nullptr;
    std::vector<String> ran_;
    int terminated_ = 0;
};

UpdateDialogTest::Server* UpdateDialogTest::server_ = nullptr;

TEST_F(UpdateDialogTest, ShowsWhatsNewEscapedAndRunsTheVerifiedInstallerOnlyAfterOk)
{
    const std::string hash = PublishOffer(200000);
    CheckManually();
    const String html = form_->WhatsNew()->Html();
    EXPECT_NE(html.find(u"<li>Faster menus</li>"), String::npos);
    EXPECT_NE(html.find(u"Chapters &lt;b&gt;named&lt;/b&gt;"), String::npos);
    EXPECT_EQ(html.find(u"<b>named"), String::npos);
    EXPECT_FALSE(user_.StateOf(user_.Control(*form_, u"btnSkipVersion")).showing);   // manual check

    // Cancel at the confirmation: nothing runs, the download stays recorded.
    user_.AnswerNextModal([&](vcl::TCustomForm& box) { user_.Click(user_.Control(box, u"btnCancel")); });
    user_.Click(user_.Control(*form_, u"btnSetup"));
    user_.WaitUntil([&] { return !form_->Downloading() && !form_->Visible(); }, "the download ends");
    EXPECT_TRUE(ran_.empty());
    String version, setupFile;
    ASSERT_TRUE(settings_->GetDownloadedUpdate(version, setupFile));
    EXPECT_EQ(version, u"2.0.0.0");
    EXPECT_EQ(FileSha256(base::Utf16ToUtf8(setupFile)), hash);

    // The next time the verified file is used again, and OK hands it over.
    CheckManually();
    user_.AnswerNextModal([&](vcl::TCustomForm& box) { user_.Click(user_.Control(box, u"btnOk")); });
    user_.Click(user_.Control(*form_, u"btnSetup"));
    user_.WaitIdle();
    ASSERT_EQ(ran_.size(), 1u);
    EXPECT_EQ(ran_[0], setupFile);
    EXPECT_EQ(terminated_, 1);

    // The installer is removed at the first start after the next restart.
    const std::string setupPath = base::Utf16ToUtf8(setupFile);
    struct stat st;
    lx::RunPendingFileOperations();
    EXPECT_EQ(stat(setupPath.c_str(), &st), 0);
    lx::SetBootIdReader([] { return std::string("the next boot"); });
    lx::RunPendingFileOperations();
    EXPECT_NE(stat(setupPath.c_str(), &st), 0);
}

TEST_F(UpdateDialogTest, AFailedCheckEndsOnTheInformationPanel)
{
    main_.WriteString(u"Http", u"UpdateUrl", Https("missing.xml"));
    form_->Show();
    form_->StartCheck(kManualCheck, u"DW", u"1.0.0.0");
    EXPECT_TRUE(form_->ProgressBar()->Marquee());   // how long the server takes is unknown
    user_.WaitUntil([&] { return form_->CurrentPanel() == 3; }, "the failure is shown");
    EXPECT_TRUE(user_.StateOf(user_.Control(*form_, u"lblInformation")).showing);
    EXPECT_FALSE(form_->ProgressBar()->Marquee());
}

// Sends the head of a file of `size` bytes and a first part of it, then
// stalls until the client gives up on the connection (bounded).
std::function<void(kvtest::PeerLink&)> StallingDownload(size_t size, size_t sent)
{
    return [size, sent](kvtest::PeerLink& link) {
        link.Write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(size) + "\r\n\r\n");
        link.Write(std::string(sent, 'x'));
        link.WaitForClose(20000);
    };
}

TEST_F(UpdateDialogTest, ClosingDuringADownloadAsksFirst)
{
    const kvtest::TlsIdentity identity{server_->pki.CertFile("server"), server_->pki.KeyFile("server")};
    kvtest::ScriptedServer stalling(&identity, StallingDownload(1000000, 300000));
    PublishOffer(1000, W("https://localhost:" + std::to_string(stalling.Port()) + "/setup.deb"));
    CheckManually();
    user_.Click(user_.Control(*form_, u"btnSetup"));
    user_.WaitUntil([&] { return form_->ProgressBar()->Position() > 0; }, "the download is under way");
    ASSERT_TRUE(form_->Downloading());
    EXPECT_FALSE(form_->ProgressBar()->Marquee());   // its share done is known

    // No: the dialog stays and the download goes on.
    std::u16string question;
    user_.AnswerNextModal([&](vcl::TCustomForm& box) {
        question = box.Caption();
        user_.Click(user_.Control(box, u"btnNo"));
    });
    user_.Click(user_.Control(*form_, u"btnCancel"));
    EXPECT_FALSE(question.empty()) << "the person was asked";
    EXPECT_TRUE(form_->Visible());
    EXPECT_TRUE(form_->Downloading());

    // Yes: the dialog closes and the download ends; nothing is recorded or run.
    user_.AnswerNextModal([&](vcl::TCustomForm& box) { user_.Click(user_.Control(box, u"btnYes")); });
    user_.Click(user_.Control(*form_, u"btnCancel"));
    user_.WaitIdle();
    EXPECT_FALSE(form_->Visible());
    EXPECT_FALSE(form_->Downloading());
    stalling.Join();   // the server saw the connection closed
    String version, setupFile;
    EXPECT_FALSE(settings_->GetDownloadedUpdate(version, setupFile));
    EXPECT_TRUE(ran_.empty());
}

TEST_F(UpdateDialogTest, ALongHistoryScrollsToItsLastVersion)
{
    std::string items;
    for (int v = 40; v > 0; --v)
        items += "<Item Version=\"1." + std::to_string(v) + "\" Text=\"Change one of " + std::to_string(v) +
            "&#10;Change two of " + std::to_string(v) + "\"/>";
    std::ofstream(server_->folder.File("www/offer.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Update ExeUrl=\"" << base::Utf16ToUtf8(Https("setup.deb"))
        << "\" ExeSha256=\"" << std::string(64, 'a') << "\"><WhatNews>" << items << "</WhatNews></Update>\n";
    CheckManually();
    THtmlView& view = *form_->WhatsNew();
    ASSERT_GT(view.MaxScrollTop(), view.ClientHeight()) << "forty versions are taller than the view";
    const QImage top = user_.Pixels(view);

    SendMessageW(view.Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    user_.WaitIdle();
    EXPECT_EQ(view.ScrollTop(), view.MaxScrollTop());
    SCROLLINFO info;
    info.fMask = SIF_POS;
    ASSERT_TRUE(GetScrollInfo(view.Handle(), SB_VERT, &info));
    EXPECT_EQ(info.nPos, view.ScrollTop());
    EXPECT_NE(user_.Pixels(view), top) << "the foot of the history is drawn";

    // The wheel scrolls back up, three lines a notch.
    SendMessageW(view.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(view.ScrollTop(), view.MaxScrollTop() - 48);
    SendMessageW(view.Handle(), WM_VSCROLL, SB_TOP, 0);
    user_.WaitIdle();
    EXPECT_EQ(view.ScrollTop(), 0);
    EXPECT_EQ(user_.Pixels(view), top);
}

} // namespace
