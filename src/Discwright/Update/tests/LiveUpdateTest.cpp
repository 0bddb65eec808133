// The live update against nginx over https with a test certificate
// authority, its settings in real INI files, scrambled values made by
// scripts/scramble-value.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "KvControls/LxSockets.h"
#include "LiveUpdate/LiveUpdateCheck.h"
#include "LiveUpdate/LiveUpdateMgr.h"
#include "LxControls/IniUtils.h"
#include "Peers.h"
#include "base/File.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

using namespace liveupdate;
using lx::String;

namespace {

String W(const std::string& utf8)
{
    return base::Utf8ToUtf16(utf8);
}
std::string N(const String& text)
{
    return base::Utf16ToUtf8(text);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file when the next line reads it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string RandomBytes(size_t n)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 generator(7);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

// ---- the answer --------------------------------------------------------------

TUpdateResponse Parsed(const std::string& xml)
{
    TUpdateResponse response;
    kv::TXmlDocument document = kv::XMLDocumentFromUTF8(xml);
    EXPECT_TRUE(document) << xml;
    com::ComPtr<IXMLDOMElement> root;
    // If the text does not parse, the root stays null and Parse leaves the response empty; the
    // expectation above has already recorded the failure.
    if (document) document->get_documentElement(root.Out());
    response.Parse(root.Get());
    return response;
}

TEST(UpdateResponse, TakesOnlyElementsOfWhatNewsNewestFirst)
{
    // The comment and the bare text inside WhatNews are passed over, "Other" counts although its
    // name differs, and "Ignored" does not because it stands outside the list.
    TUpdateResponse r = Parsed("<Update><WhatNews><!-- newest first -->text<V Version=\"2.1\" Text=\"a\"/>\n"
                               "<Other Version=\"2.0\" Text=\"b\"/></WhatNews><Ignored Version=\"9\"/></Update>");
    EXPECT_EQ(r.ExeUrl, u"");
    ASSERT_EQ(r.Versions.Count(), 2);
    EXPECT_EQ(r.LatestVersion(), u"2.1");
    EXPECT_EQ(r.Versions.Items(1).Text, u"b");
    EXPECT_FALSE(r.OffersInstaller());
    // Clear has to drop the versions as well, not just the installer's fields.
    r.Clear();
    EXPECT_EQ(r.LatestVersion(), u"");
}

TEST(UpdateResponse, OffersAnInstallerOnlyOverHttpsWithItsSha256)
{
    // The refused cases differ from the first one in a single point: no hash, 63 digits, 64
    // characters with a "g" among them, plain http, or no address. The accepted second case shows
    // that the scheme and the digits may be in capitals.
    const std::string hash(64, 'a');
    struct Case {
        std::string attributes;
        bool offers;
    };
    const Case cases[] = {
        {"ExeUrl=\"https://u.example/setup.deb\" ExeSha256=\"" + hash + "\"", true},
        {"ExeUrl=\"HTTPS://u.example/setup.deb\" ExeSha256=\"" + std::string(64, 'F') + "\"", true},
        {"ExeUrl=\"https://u.example/setup.deb\"", false},
        {"ExeUrl=\"https://u.example/setup.deb\" ExeSha256=\"" + hash.substr(1) + "\"", false},
        {"ExeUrl=\"https://u.example/setup.deb\" ExeSha256=\"" + hash.substr(1) + "g\"", false},
        {"ExeUrl=\"http://u.example/setup.deb\" ExeSha256=\"" + hash + "\"", false},
        {"ExeSha256=\"" + hash + "\"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed("<U " + c.attributes + "/>").OffersInstaller(), c.offers) << c.attributes;
}

TEST(UpdateResponse, WhatsNewHtmlEscapesTheServersTexts)
{
    // The breaks are written as &#10; because an XML parser turns a literal line break in an
    // attribute into a space. The text holds three lines, of which the empty middle one gives no
    // list item.
    TUpdateResponse r = Parsed(
        "<U><WhatNews><V Version=\"3&lt;b&gt;\" Text=\"first&#10;&#10;it's &lt;script&gt;\"/></WhatNews></U>");
    EXPECT_EQ(r.WhatsNewHtml(),
              u"<h5><b>What's new:</b><br></h5>"
              u"<h5>Version 3&lt;b&gt;:</h5><ul><li>first</li><li>it&apos;s &lt;script&gt;</li></ul>");
}

// ---- versions and the address ---------------------------------------------------

TEST(UpdateVersions, CompareNumericallyPartByPart)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int order;
    };
    const Case cases[] = {
        {u"1.10.0.0", u"1.9.0.0", 1}, {u"1.2", u"1.2.0.0", 0}, {u"2.0.0.1", u"2.0.0.10", -1}, {u"010.1", u"10.1", 0},
        {u"1.2b", u"1.2", 1},         {u"", u"0.0", 0},        {u"1.0.0.0", u"", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << N(c.a) << " vs " << N(c.b);
        // The swapped call has to give the opposite sign, which catches a comparison that treats
        // its two sides differently.
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.order) << N(c.b) << " vs " << N(c.a);
    }
}

TEST(UpdateVersions, UrlTemplateTakesTwoValuesAndNothingElse)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* url;
    };
    // The values are escaped for an address, the space as %20 and the ampersand as %26, so a
    // product name cannot add a parameter. A third %s and other directives stay as text, and a
    // doubled percent sign comes out as one.
    const Case cases[] = {
        {u"https://u.example/check?p=%s&v=%s", u"https://u.example/check?p=DW%20Pro%26x&v=1.0.0.0"},
        {u"https://u.example/%s/%s/%s%d%n%%", u"https://u.example/DW%20Pro%26x/1.0.0.0/%s%d%n%"},
        {u"https://u.example/plain", u"https://u.example/plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(FillUpdateUrl(c.pattern, u"DW Pro&x", u"1.0.0.0"), c.url) << N(c.pattern);
}

// ---- settings ------------------------------------------------------------------

class UpdateSettingsTest : public ::testing::Test {
protected:
    UpdateSettingsTest() { m_main.Init(W(m_folder.File("Discwright.ini")), {}); }

    // A new settings object for each call, so what a test reads back has gone through the INI
    // files and was not kept in the object that wrote it.
    TUpdateSettings Settings() { return TUpdateSettings(m_main, W(LiveUpdateIni())); }
    std::string LiveUpdateIni() const { return m_folder.File("LiveUpdate.ini"); }
    void Set(const char16_t* section, const char16_t* key, const String& value)
    {
        m_main.WriteString(section, key, value);
    }
    void SetLiveUpdate(const char16_t* section, const char16_t* key, const String& value)
    {
        lx::IniWriteString(W(LiveUpdateIni()), section, key, value);
    }

    static String Scrambled(const std::string& text, const std::string& key)
    {
        // Prefers the system's interpreter and falls back on whichever python3 the search path
        // offers.
        const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::string out;
        EXPECT_TRUE(testsupport::Run(
            {python, testsupport::SourceFolder() + "/scripts/scramble-value", "--key", key, text}, &out));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return W(out);
    }

    // Declared before m_main, so the folder is there when the configuration is set up and is
    // removed after the configuration is gone.
    testsupport::TempFolder m_folder;
    lx::TConfig m_main;
};

TEST_F(UpdateSettingsTest, UpdateAddressIsHttpsOnlyFromEverySource)
{
    const String https = u"https://updates.example/check?p=%s&v=%s";
    EXPECT_EQ(Settings().GetUpdateUrl(), u""); // no source

    SetLiveUpdate(u"System", u"UpdateUrl", u"http://updates.example/check?p=%s&v=%s");
    EXPECT_EQ(Settings().GetUpdateUrl(), u"");
    SetLiveUpdate(u"System", u"UpdateUrl", https);
    EXPECT_EQ(Settings().GetUpdateUrl(), https);

    // The main file's key wins; plain, then scrambled with the key.
    Set(u"Http", u"UpdateUrl", u"https://main.example/%s/%s");
    EXPECT_EQ(Settings().GetUpdateUrl(), u"https://main.example/%s/%s");
    // LiveUpdate.ini still holds a usable https address here. The empty result shows that a
    // refused main key is not replaced by the other source.
    Set(u"Http", u"UpdateUrl", u"http://main.example/%s/%s");
    EXPECT_EQ(Settings().GetUpdateUrl(), u"");
    Set(u"Http", u"UpdateUrl", Scrambled("https://scrambled.example/%s/%s", "CodeKey"));
    EXPECT_EQ(Settings().GetUpdateUrl(), u""); // no CodeKey2: the stored digits, not an address
    Set(u"System", u"CodeKey2", u"CodeKey");
    EXPECT_EQ(Settings().GetUpdateUrl(), u"https://scrambled.example/%s/%s");
    // The scheme is tested after unscrambling: the stored digits reveal nothing of it, and the
    // last expectation reads the plain http text to prove that the value itself was readable.
    Set(u"Http", u"UpdateUrl", Scrambled("http://scrambled.example/%s/%s", "CodeKey"));
    EXPECT_EQ(Settings().GetUpdateUrl(), u"");
    EXPECT_EQ(Settings().ReadScrambledValue(u"Http", u"UpdateUrl"), u"http://scrambled.example/%s/%s");
}

TEST_F(UpdateSettingsTest, ValuesWithLineBreaksAreNotWritten)
{
    // Written as it stands, this value would end its own line and open a new [Http] section with
    // another update address. The next expectation makes sure that no such key appeared.
    EXPECT_FALSE(Settings().SetSkipVersion(u"2.0\r\n[Http]\r\nUpdateUrl=https://evil.example/"));
    EXPECT_FALSE(m_main.ValueExists(u"Http", u"UpdateUrl"));
    EXPECT_EQ(Settings().SkipVersion(), u"");
    EXPECT_TRUE(Settings().SetSkipVersion(u"2.0"));
    EXPECT_EQ(Settings().SkipVersion(), u"2.0");
    // Version and hash are fine and just the path has a line break, yet not even the version is
    // stored: the record is written whole or not at all.
    EXPECT_FALSE(Settings().RecordDownloadedUpdate(u"2.0", u"/tmp/a\nb", std::u16string(64, u'a')));
    EXPECT_FALSE(m_main.ValueExists(u"DownloadedUpdate", u"Version"));
}

TEST_F(UpdateSettingsTest, RecordedInstallerCountsOnlyWithItsHash)
{
    const std::string file = m_folder.File("DiscwrightUpdate.deb");
    WriteFile(file, "package");
    const String hash = W(FileSha256(file));
    // Asserted first, since FileSha256 gives an empty text on failure and the checks below would
    // then test something else.
    ASSERT_EQ(hash.size(), 64u);
    String version, setup;
    EXPECT_FALSE(Settings().GetDownloadedUpdate(version, setup));
    ASSERT_TRUE(Settings().RecordDownloadedUpdate(u"2.0.0.0", W(file), hash));
    EXPECT_TRUE(Settings().GetDownloadedUpdate(version, setup));
    EXPECT_EQ(version, u"2.0.0.0");
    EXPECT_EQ(setup, W(file));

    // Same path and same record, other contents: the file is hashed again at each reading, so the
    // record stops counting.
    WriteFile(file, "another package");
    EXPECT_FALSE(Settings().GetDownloadedUpdate(version, setup));

    // LiveUpdate.ini is read first, with its own hash.
    const std::string other = m_folder.File("other.deb");
    WriteFile(other, "other");
    SetLiveUpdate(u"DownloadedUpdate", u"Version", u"3.0");
    SetLiveUpdate(u"DownloadedUpdate", u"SetupFile", W(other));
    // The main file's record is already stale at this point, so false means that a version and a
    // path without a hash are not enough.
    EXPECT_FALSE(Settings().GetDownloadedUpdate(version, setup));
    SetLiveUpdate(u"DownloadedUpdate", u"SetupSha256", W(FileSha256(other)));
    EXPECT_TRUE(Settings().GetDownloadedUpdate(version, setup));
    EXPECT_EQ(version, u"3.0");
}

// ---- the check -------------------------------------------------------------------

struct DialogLog {
    std::vector<int> made;    // the mode of each dialog made
    std::vector<int> started; // the mode of each StartCheck
    int destroyed = 0;
};

// Stands in for the window and notes what the checker does with it, so the tests need no screen
// and no server.
class RecordingDialog : public IUpdateDialog {
public:
    explicit RecordingDialog(DialogLog& log) : m_log(log) {}
    ~RecordingDialog() override { ++m_log.destroyed; }
    void StartCheck(int mode, const String& productId, const String& version) override
    {
        m_log.started.push_back(mode);
        EXPECT_EQ(productId, u"DW");
        EXPECT_EQ(version, u"1.0.0.0");
    }

private:
    DialogLog& m_log;
};

class UpdateCheckTest : public UpdateSettingsTest {
protected:
    TUpdateChecker Checker()
    {
        // The factory notes the mode when the dialog is made, and StartCheck notes it again, so a
        // dialog that was made but not started shows up as a difference between the two lists.
        return TUpdateChecker(Settings(), [this](int mode) {
            m_log.made.push_back(mode);
            return std::make_unique<RecordingDialog>(m_log);
        });
    }
    // Midnight of a day, and a time of day after it.
    static constexpr lx::TDateTime kToday = 46000.0;
    // A TDateTime counts days, so 0.75 is six in the evening. The time of day matters in the
    // period table, where elapsed days are counted from midnight.
    static constexpr lx::TDateTime kNow = kToday + 0.75;
    DialogLog m_log;
};

TEST_F(UpdateCheckTest, AutomaticCheckRunsByThePeriodTable)
{
    struct Case {
        const char* what;
        int period;
        double daysSinceLast;
        bool due;
        // The default lets the other rows leave the setting out; one row turns it off.
        bool upgrade = true;
    };
    // 6.4 days before midnight rounds to 6 and is not due, while 6.6 rounds to 7 and is. Counted
    // from kNow the first would be 7.15 days and would wrongly be due. "Never checked" stores the
    // date 0, kToday days before.
    const Case cases[] = {
        {"no period", 0, 400, false},
        {"7 days, 6.4 ago", 7, 6.4, false},
        {"7 days, 6.6 ago (rounds to 7)", 7, 6.6, true},
        {"7 days, 8 ago", 7, 8, true},
        {"1 day, never checked", 1, kToday, true},
        {"the settings' check for upgrade unticked", 1, kToday, false, false},
    };
    for (const auto& c : cases) {
        m_main.WriteInteger(u"System", u"UpdatePeriod", c.period);
        m_main.WriteBool(u"Option", u"AutoUpgrade", c.upgrade);
        m_main.WriteDateTime(u"System", u"LastUpdateTime", kToday - c.daysSinceLast);
        // Emptied for each row; the checker of the previous row, and the dialog it held, are gone
        // by then.
        m_log = DialogLog{};
        TUpdateChecker checker = Checker();
        // The result is 1 whether or not a check was due, so the log has to tell the two apart.
        EXPECT_EQ(checker.RunUpdateCheck(kAutomaticCheck, u"DW", u"1.0.0.0", kNow), 1);
        EXPECT_EQ(m_log.made, c.due ? std::vector<int>{kAutomaticCheck} : std::vector<int>{}) << c.what;
        EXPECT_EQ(m_log.started.size(), m_log.made.size()) << c.what;
        const lx::TDateTime last = m_main.ReadDateTime(u"System", u"LastUpdateTime", 0);
        // A check that runs is stamped with the full time, and one that does not run leaves the
        // old stamp, so the period is not pushed back at each start of the program.
        EXPECT_DOUBLE_EQ(last, c.due ? kNow : kToday - c.daysSinceLast) << c.what;
    }
}

TEST_F(UpdateCheckTest, ManualCheckAlwaysRunsAndLeavesTheTimeAlone)
{
    // A period of 0 switches the automatic check off, as the table above shows, and must not stop
    // a manual one.
    m_main.WriteInteger(u"System", u"UpdatePeriod", 0);
    TUpdateChecker checker = Checker();
    EXPECT_EQ(checker.RunUpdateCheck(kManualCheck, u"DW", u"1.0.0.0", kNow), 1);
    EXPECT_EQ(checker.RunUpdateCheck(kManualCheck, u"DW", u"1.0.0.0", kNow), 1);
    EXPECT_EQ(m_log.made, (std::vector<int>{kManualCheck, kManualCheck}));
    // The checker holds one dialog at a time; the second is still alive here, which the next line
    // confirms.
    EXPECT_EQ(m_log.destroyed, 1); // the first dialog made way for the second
    EXPECT_NE(checker.CurrentDialog(), nullptr);
    EXPECT_FALSE(m_main.ValueExists(u"System", u"LastUpdateTime"));
}

TEST_F(UpdateCheckTest, TrustFileOfTheSettingsServesTheCheck)
{
    SetLiveUpdate(u"System", u"TrustFile", u"test-ca.crt");
    // A bare file name is looked up beside LiveUpdate.ini; the absolute path further down is taken
    // as it is.
    EXPECT_EQ(Settings().TrustFile(), W(m_folder.File("test-ca.crt")));
    Checker().RunUpdateCheck(kManualCheck, u"DW", u"1.0.0.0", kNow);
    EXPECT_EQ(kv::TlsTrustFile(), m_folder.File("test-ca.crt"));
    // The trust file is a setting of the whole process and would otherwise reach the tests that
    // run after this one.
    kv::SetTlsTrustFile({});
    SetLiveUpdate(u"System", u"TrustFile", u"/etc/ssl/extra.pem");
    EXPECT_EQ(Settings().TrustFile(), u"/etc/ssl/extra.pem");
}

TEST_F(UpdateCheckTest, NotDueButANewerVerifiedInstallerIsWaiting)
{
    m_main.WriteInteger(u"System", u"UpdatePeriod", 7);
    // One day into a period of seven, so the period alone would not start a check.
    m_main.WriteDateTime(u"System", u"LastUpdateTime", kToday - 1);
    const std::string file = m_folder.File("DiscwrightUpdate.deb");
    WriteFile(file, "package");
    struct Case {
        const char16_t* version;
        bool runs;
    };
    for (const Case& c : {Case{u"1.0.0.10", true}, Case{u"1.0.0.0", false}, Case{u"0.9", false}}) {
        ASSERT_TRUE(Settings().RecordDownloadedUpdate(c.version, W(file), W(FileSha256(file))));
        m_log = DialogLog{};
        Checker().RunUpdateCheck(kAutomaticCheck, u"DW", u"1.0.0.0", kNow);
        EXPECT_EQ(m_log.made.size(), c.runs ? 1u : 0u) << N(c.version);
        // A check that ran may have stamped the present time; the next round has to start from the
        // same state.
        m_main.WriteDateTime(u"System", u"LastUpdateTime", kToday - 1);
    }
    // The file changed since it was verified: it no longer counts.
    ASSERT_TRUE(Settings().RecordDownloadedUpdate(u"1.0.0.10", W(file), W(FileSha256(file))));
    // The record still names the newer version, so only the changed contents can keep the check
    // from running.
    WriteFile(file, "tampered");
    m_log = DialogLog{};
    Checker().RunUpdateCheck(kAutomaticCheck, u"DW", u"1.0.0.0", kNow);
    EXPECT_TRUE(m_log.made.empty());
}

// ---- against the update server ----------------------------------------------------

struct Receiver {
    std::vector<std::uint8_t> checks;
    String latest;
    TUpdateOffer automatic{}, manual{};
    String skip;
    std::vector<std::pair<std::uint8_t, String>> downloads;
    std::atomic<int> progressCalls{0};
    std::atomic<std::int64_t> lastDone{0}, lastTotal{0};

    void OnCheck(kv::THttpTask*, std::uint8_t status, TUpdateResponse* response)
    {
        checks.push_back(status);
        // Used without a null test, since the manager passes its own response even after a failed
        // check.
        latest = response->LatestVersion();
        // Both modes are decided from the same answer, so one request shows how the automatic and
        // the manual check differ.
        automatic = DecideOffer(*response, kAutomaticCheck, skip);
        manual = DecideOffer(*response, kManualCheck, skip);
    }
    void OnDownload(kv::THttpTask*, std::uint8_t status, const String& path) { downloads.emplace_back(status, path); }
    void OnProgress(kv::THTTPClient*, std::int64_t done, std::int64_t total)
    {
        ++progressCalls;
        lastDone = done;
        lastTotal = total;
    }

    template <typename P>
    bool WaitUntil(P done, int ms = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Results arrive while messages are being served, so waiting has to keep serving them; a
        // plain sleep would hold up the very callback that is waited for. False means that the
        // time ran out.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            kvtest::ServeMessages();
        }
        return true;
    }
};

class UpdateServerTest : public ::testing::Test {
protected:
    // One certificate authority and one nginx serve the whole suite, as starting them for each
    // test would be slow. If nginx is missing or any step fails, m_server stays null and SetUp
    // skips the tests.
    static void SetUpTestSuite()
    {
        // The test servers write with OpenSSL to clients that may have gone.
        std::signal(SIGPIPE, SIG_IGN);
        if (!kvtest::HaveProgram("nginx")) return;
        m_server = new Server;
        if (!m_server->pki.MakeCa(m_server->pkiFolder.Path()) ||
            !m_server->pki.MakeServerCert("server", "localhost", -3600, 86400) ||
            !m_server->nginx.Start(m_server->folder.Path(), m_server->pki, "server")) {
            delete m_server;
            m_server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete m_server;
        m_server = nullptr;
    }

    void SetUp() override
    {
        if (!m_server) GTEST_SKIP() << "nginx is not there to serve updates";
        // The test authority is unknown to the system, so https to localhost would fail without
        // this. TearDown takes it back for the other tests.
        kv::SetTlsTrustFile(m_server->pki.caFile);
        m_manager.DownloadFolder = W(m_downloads.Path());
    }
    void TearDown() override { kv::SetTlsTrustFile({}); }

    static void Publish(const std::string& name, const std::string& bytes)
    {
        WriteFile(m_server->folder.File("www/" + name), bytes);
    }
    static String Https(const std::string& path)
    {
        return W("https://localhost:" + std::to_string(m_server->nginx.tlsPort) + "/" + path);
    }
    // An answer offering `installer` with `hash` and two versions, newest first.
    static std::string Answer(const String& installer, const std::string& hash)
    {
        // An empty address or hash leaves its attribute out altogether, which is how the tests
        // make an incomplete answer.
        std::string attributes = installer.empty() ? "" : " ExeUrl=\"" + N(installer) + "\"";
        if (!hash.empty()) attributes += " ExeSha256=\"" + hash + "\"";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Update" + attributes +
               "><WhatNews><Item Version=\"2.0.0.0\" Text=\"Faster menus\"/>"
               "<Item Version=\"1.5.0.0\" Text=\"Fixes\"/></WhatNews></Update>\n";
    }

    // An https server on 127.0.0.1 that answers once with `head` and then
    // sends bytes of `piece` until the client stops taking them (up to
    // 64 MiB). `cutOff` tells whether it stopped them.
    std::unique_ptr<kvtest::ScriptedServer> Endless(std::string head, std::string piece, std::atomic<bool>& cutOff)
    {
        const kvtest::TlsIdentity identity{m_server->pki.CertFile("server"), m_server->pki.KeyFile("server")};
        // `cutOff` is captured by reference, so it has to outlive the server; tests declare it
        // before the server. A failed write means that the client has closed the connection, and
        // the 64 MiB bound ends the loop if it does not.
        return std::make_unique<kvtest::ScriptedServer>(&identity, [head, piece, &cutOff](kvtest::PeerLink& link) {
            if (!link.Write(head)) return;
            for (size_t sent = 0; sent < (64u << 20) && !cutOff; sent += piece.size()) cutOff = !link.Write(piece);
        });
    }
    static String At(const kvtest::ScriptedServer& server, const std::string& path)
    {
        return W("https://localhost:" + std::to_string(server.Port()) + "/" + path);
    }
    // The partial file of the installer's download.
    std::string PartFile() const { return N(m_manager.InstallerPath()) + ".part"; }

    bool Check(const std::string& answerName)
    {
        // Results pile up over a test, so the count before the request tells a new one from the
        // old. True says that an answer came, not that it was a good one.
        const size_t before = m_receiver.checks.size();
        if (!m_manager.RequestUpdateInfo(Https(answerName), kv::Bind(&m_receiver, &Receiver::OnCheck))) return false;
        return m_receiver.WaitUntil([&] { return m_receiver.checks.size() > before; });
    }

    struct Server {
        testsupport::TempFolder folder;
        testsupport::TempFolder pkiFolder;
        kvtest::TestPki pki;
        kvtest::Nginx nginx;
    };
    static Server* m_server;
    testsupport::TempFolder m_downloads;
    Receiver m_receiver;
    // Declared last and so destroyed first: its destructor cancels requests whose callbacks point
    // to m_receiver and whose files lie in m_downloads.
    TLiveUpdateMgr m_manager;
};

UpdateServerTest::Server* UpdateServerTest::m_server = nullptr;

TEST_F(UpdateServerTest, SkippedVersionIsOfferedOnlyToAManualCheck)
{
    // Any 64 hex digits will do here, as the test decides about the offer and downloads nothing.
    Publish("offer.xml", Answer(Https("files/setup.deb"), std::string(64, '0')));
    m_receiver.skip = u"2.0.0.0";
    ASSERT_TRUE(Check("offer.xml"));
    EXPECT_EQ(m_receiver.checks.back(), kv::htsSuccess);
    EXPECT_EQ(m_receiver.latest, u"2.0.0.0");
    EXPECT_EQ(m_receiver.automatic, TUpdateOffer::Nothing);
    EXPECT_EQ(m_receiver.manual, TUpdateOffer::Installer);

    // Skipping holds for the version that is the latest in the answer. An older skipped version
    // does not hold back 2.0.0.0.
    m_receiver.skip = u"1.5.0.0";
    ASSERT_TRUE(Check("offer.xml"));
    EXPECT_EQ(m_receiver.automatic, TUpdateOffer::Installer);
}

TEST_F(UpdateServerTest, AnswerWithoutInstallerHashOffersNothingToInstall)
{
    // The check itself succeeds and names a version; only the installer is unusable. The automatic
    // check then stays silent, the manual one shows a text, and a download does not start.
    Publish("nohash.xml", Answer(Https("files/setup.deb"), ""));
    ASSERT_TRUE(Check("nohash.xml"));
    EXPECT_EQ(m_receiver.checks.back(), kv::htsSuccess);
    EXPECT_EQ(m_receiver.latest, u"2.0.0.0");
    EXPECT_EQ(m_receiver.automatic, TUpdateOffer::Nothing);
    EXPECT_EQ(m_receiver.manual, TUpdateOffer::LatestVersionText);
    EXPECT_FALSE(m_manager.DownloadInstaller(kv::Bind(&m_receiver, &Receiver::OnDownload),
                                             kv::Bind(&m_receiver, &Receiver::OnProgress)));
}

TEST_F(UpdateServerTest, DownloadsTheInstallerWithProgressUnderOurOwnName)
{
    const std::string package = RandomBytes(600 * 1024);
    Publish("setup.deb", package);
    // Taken from the published file by the same function that the manager uses for the download,
    // so the two have to agree.
    const std::string hash = FileSha256(m_server->folder.File("www/setup.deb"));
    Publish("offer.xml", Answer(Https("setup.deb"), hash));
    ASSERT_TRUE(Check("offer.xml"));
    ASSERT_EQ(m_receiver.manual, TUpdateOffer::Installer);

    // A file of that name left by an earlier download goes first.
    const String path = m_manager.InstallerPath();
    // The base name is the manager's own; of the server's "setup.deb" just the extension is used.
    EXPECT_EQ(path, W(m_downloads.File("DiscwrightUpdate.deb")));
    // The other contents would fail the hash comparison below if the old file were kept or added
    // to.
    WriteFile(N(path), "stale");
    ASSERT_TRUE(m_manager.DownloadInstaller(kv::Bind(&m_receiver, &Receiver::OnDownload),
                                            kv::Bind(&m_receiver, &Receiver::OnProgress)));
    ASSERT_TRUE(m_receiver.WaitUntil([&] { return !m_receiver.downloads.empty(); }));
    EXPECT_EQ(m_receiver.downloads[0], std::make_pair(std::uint8_t(kv::htsSuccess), path));
    EXPECT_EQ(FileSha256(N(path)), hash);
    EXPECT_GT(m_receiver.progressCalls.load(), 0);
    // Counted in bytes as they come over the wire (the server may compress).
    EXPECT_GT(m_receiver.lastTotal.load(), 0);
    EXPECT_EQ(m_receiver.lastDone.load(), m_receiver.lastTotal.load());
}

TEST_F(UpdateServerTest, InstallerNotMatchingItsHashIsRefusedAndDeleted)
{
    Publish("tampered.deb", RandomBytes(64 * 1024));
    // The SHA-256 of nothing: a well-formed hash that no 64 KB body has.
    Publish("tampered.xml",
            Answer(Https("tampered.deb"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    ASSERT_TRUE(Check("tampered.xml"));
    ASSERT_TRUE(m_manager.DownloadInstaller(kv::Bind(&m_receiver, &Receiver::OnDownload),
                                            kv::Bind(&m_receiver, &Receiver::OnProgress)));
    ASSERT_TRUE(m_receiver.WaitUntil([&] { return !m_receiver.downloads.empty(); }));
    // The transfer itself went well; OnFileDone turns its success into a failure and removes the
    // file, which the next line looks for.
    EXPECT_EQ(m_receiver.downloads[0].first, kv::htsFailure);
    EXPECT_FALSE(std::filesystem::exists(N(m_manager.InstallerPath())));
}

TEST_F(UpdateServerTest, PlainHttpIsRefused)
{
    // nginx offers the same file over plain http, so the refusal cannot come from a missing file.
    Publish("offer.xml", Answer(Https("setup.deb"), std::string(64, '0')));
    const String plain = W("http://127.0.0.1:" + std::to_string(m_server->nginx.port) + "/offer.xml");
    EXPECT_FALSE(m_manager.RequestUpdateInfo(plain, kv::Bind(&m_receiver, &Receiver::OnCheck)));
    // Gives a callback that should not come some time to arrive; without it the empty list would
    // prove little.
    kvtest::ServeMessages(200);
    EXPECT_TRUE(m_receiver.checks.empty());

    // An https answer that names a plain http installer offers nothing.
    Publish("plain-installer.xml",
            Answer(W("http://127.0.0.1:" + std::to_string(m_server->nginx.port) + "/setup.deb"), std::string(64, '0')));
    ASSERT_TRUE(Check("plain-installer.xml"));
    EXPECT_EQ(m_receiver.manual, TUpdateOffer::LatestVersionText);
    EXPECT_FALSE(m_manager.DownloadInstaller(kv::Bind(&m_receiver, &Receiver::OnDownload),
                                             kv::Bind(&m_receiver, &Receiver::OnProgress)));
}

TEST_F(UpdateServerTest, FailedCheckLeavesAnEmptyAnswer)
{
    Publish("offer.xml", Answer(Https("setup.deb"), std::string(64, '0')));
    // Fills the response first. Without this the empty values below could simply be those of a
    // manager that was not used yet.
    ASSERT_TRUE(Check("offer.xml"));
    ASSERT_EQ(m_receiver.latest, u"2.0.0.0");
    ASSERT_TRUE(Check("missing.xml"));
    EXPECT_NE(m_receiver.checks.back(), kv::htsSuccess);
    EXPECT_EQ(m_manager.Response().LatestVersion(), u"");
    EXPECT_EQ(m_manager.Response().ExeUrl, u"");
}

TEST_F(UpdateServerTest, AnEndlessAnswerIsCutOffAtItsLimit)
{
    // An answer that would parse if the server ever ended it.
    std::atomic<bool> cutOff{false};
    // An item is 4029 characters long and is repeated until the piece has at least 65536, which
    // takes 17 copies. Whole items keep what has been sent well-formed up to that point, so the
    // size limit is what ends the answer and not a parse error.
    const std::string item = "<Item Version=\"1.0\" Text=\"" + std::string(4000, 'w') + "\"/>";
    std::string piece;
    while (piece.size() < 65536) piece += item;
    auto server = Endless("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n"
                          "<?xml version=\"1.0\"?><Update><WhatNews>",
                          piece, cutOff);
    const size_t before = m_receiver.checks.size();
    ASSERT_TRUE(m_manager.RequestUpdateInfo(At(*server, "offer.xml"), kv::Bind(&m_receiver, &Receiver::OnCheck)));
    // Longer than the usual wait, since the client may have to read up to its limit before it
    // gives up.
    ASSERT_TRUE(m_receiver.WaitUntil([&] { return m_receiver.checks.size() > before; }, 60000));
    EXPECT_EQ(m_receiver.checks.back(), kv::htsFailure);
    EXPECT_EQ(m_manager.Response().Versions.Count(), 0);
    // The server sets the flag when a write fails, which can be after the client has reported its
    // failure. Joining it first makes the value final.
    server->Join();
    EXPECT_TRUE(cutOff) << "the client read the answer to its end";
}

TEST_F(UpdateServerTest, AnEndlessInstallerStopsAtItsStatedSizeOrTheCeiling)
{
    struct Case {
        const char* what;
        std::string sizeAttribute;
        std::string head;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    // The first three rows have to stop at the stated 65536, however the server frames the body.
    // The last three stop at the ceiling: no size, "64k", which is no plain number, and a size
    // above the ceiling.
    const Case cases[] = {
        {"stated size, no length", " ExeSize=\"65536\"", ok + "Connection: close\r\n\r\n"},
        {"stated size, chunked", " ExeSize=\"65536\"", ok + "Transfer-Encoding: chunked\r\n\r\n"},
        {"stated size, a longer length", " ExeSize=\"65536\"", ok + "Content-Length: 1000000000\r\n\r\n"},
        {"no size, no length", "", ok + "Connection: close\r\n\r\n"},
        {"a size that is no number, no length", " ExeSize=\"64k\"", ok + "Connection: close\r\n\r\n"},
        {"a size above the ceiling, no length", " ExeSize=\"100000000\"", ok + "Connection: close\r\n\r\n"},
    };
    // Lowered to 1048576 bytes, far below the 64 MiB that the server is ready to send, so a client
    // without a limit would be noticed.
    m_manager.InstallerCeiling = 1 << 20;
    for (const Case& c : cases) {
        const bool chunked = c.head.find("chunked") != std::string::npos;
        const std::string data(65536, 'i');
        std::atomic<bool> cutOff{false};
        // A chunk starts with its length in hexadecimal: 10000 is 65536, the length of the data.
        auto server = Endless(c.head, chunked ? "10000\r\n" + data + "\r\n" : data, cutOff);
        std::string answer = Answer(At(*server, "setup.deb"), std::string(64, '0'));
        // Puts the attribute right after the seven characters of "<Update"; for the rows without a
        // size it inserts nothing.
        answer.replace(answer.find("<Update") + 7, 0, c.sizeAttribute);
        Publish("endless.xml", answer);
        ASSERT_TRUE(Check("endless.xml")) << c.what;
        // Emptied for each row, so the first entry below belongs to the present download.
        m_receiver.downloads.clear();
        ASSERT_TRUE(m_manager.DownloadInstaller(kv::Bind(&m_receiver, &Receiver::OnDownload),
                                                kv::Bind(&m_receiver, &Receiver::OnProgress)))
            << c.what;
        ASSERT_TRUE(m_receiver.WaitUntil([&] { return !m_receiver.downloads.empty(); }, 60000)) << c.what;
        EXPECT_EQ(m_receiver.downloads[0].first, kv::htsFailure) << c.what;
        server->Join();
        EXPECT_TRUE(cutOff) << c.what << ": the client read the installer to its end";
        // Neither the finished name nor the partial one may be left, otherwise a stopped download
        // would keep taking up room on the disk.
        EXPECT_FALSE(std::filesystem::exists(N(m_manager.InstallerPath()))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(PartFile())) << c.what;
    }
}

TEST_F(UpdateServerTest, ACancelledOrEndedDownloadLeavesNoPartialFile)
{
    // Cancelled (the person said so) or ended with its manager (the dialog
    // or the program closed).
    for (const bool cancel : {true, false}) {
        const char* what = cancel ? "cancelled" : "ended";
        // Slow enough that the download is still under way when it stops.
        std::atomic<bool> cutOff{false};
        const kvtest::TlsIdentity identity{m_server->pki.CertFile("server"), m_server->pki.KeyFile("server")};
        kvtest::ScriptedServer server(&identity, [&cutOff](kvtest::PeerLink& link) {
            link.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
            // 600 pieces of 16384 bytes are 9830400, less than a tenth of the announced length,
            // and the pauses alone take 30 seconds. The download therefore cannot finish before
            // the test stops it.
            for (int i = 0; i < 600 && !cutOff; ++i) {
                cutOff = !link.Write(std::string(16384, 's'));
                kvtest::Pause(50);
            }
        });
        Publish("slow.xml", Answer(At(server, "setup.deb"), std::string(64, '0')));
        // A manager of its own on the heap, since one of the two rounds ends it in the middle of
        // the download.
        auto manager = std::make_unique<TLiveUpdateMgr>();
        manager->DownloadFolder = W(m_downloads.Path());
        const size_t before = m_receiver.checks.size();
        ASSERT_TRUE(manager->RequestUpdateInfo(Https("slow.xml"), kv::Bind(&m_receiver, &Receiver::OnCheck)));
        ASSERT_TRUE(m_receiver.WaitUntil([&] { return m_receiver.checks.size() > before; })) << what;
        ASSERT_TRUE(manager->DownloadInstaller(kv::Bind(&m_receiver, &Receiver::OnDownload),
                                               kv::Bind(&m_receiver, &Receiver::OnProgress)))
            << what;
        // Worked out now, because in the second round the manager is gone when the file is looked
        // for.
        const std::string part = N(manager->InstallerPath()) + ".part";
        // Stopping is a real test only once bytes have reached the partial file; earlier there
        // would be nothing to clean up.
        ASSERT_TRUE(m_receiver.WaitUntil([&] { return base::FileSize(part) > 0; })) << what << ": under way";
        if (cancel)
            manager->CancelAll();
        else
            manager.reset();
        // Gone when the cancel returns: a program ending right after it finds nothing left.
        EXPECT_FALSE(std::filesystem::exists(part)) << what;
        // The server notices the closed connection at its next write, so its flag is read after it
        // has ended.
        server.Join();
        EXPECT_TRUE(cutOff) << what;
        EXPECT_TRUE(m_receiver.downloads.empty()) << what << ": nobody is told of a download stopped on purpose";
    }
}

} // namespace
