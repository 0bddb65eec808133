// The uploader against a mock video service on 127.0.0.1 (HTTPS with a
// certificate authority made for each test), through the library's exports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Skyloft/Skyloft.h"
#include "TlsTestServer.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// This address and the password below are given both to the mock service on its command line and
// to the uploader, so a sign-in with them is accepted.
const std::string kUser = "someone@example.com";
// The ampersand, equals sign and space would break a form body that was not percent-encoded, and
// the two hex escapes are one non-ASCII letter in UTF-8. The second escape ends by itself because
// the letter after it is no hex digit.
const std::string kPassword = "p&ss=w\xC3\xB6rd 1";
// Must equal the token the mock service hands out at sign-in: the upload test expects it in the
// Authorization header, and the log checks search for it.
const std::string kToken = "TOKEN-7f3a9c";
const std::string kPlayerUrl = "https://video.example.test/watch?v=vid123";

// One callback report, reduced to plain values. The byte counts default to zero, so Status{3, 1}
// equals a report that carries no progress, while Status{5, 2} does not equal {5, 2, 32768,
// 100000}.
struct Status {
    INT state;
    // Across the expected lists below, 2 opens a stage, 1 ends it well, 3 marks a failure and 4 a
    // cancellation. The retry report {7, 0} uses 0.
    INT sub;
    UINT sent = 0;
    UINT total = 0;
    bool operator==(const Status&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints statuses readably when a
// comparison fails, so it has to stay in the namespace of Status.
std::ostream& operator<<(std::ostream& os, const Status& s)
{
    return os << "{" << s.state << "," << s.sub << "," << s.sent << "," << s.total << "}";
}

// Guards g_log, which is written on whichever thread the library logs from and read by the test
// thread. Both are globals because the log function receives no user pointer.
std::mutex g_logLock;
std::vector<std::string> g_log;

// Stores the text as UTF-8, so that Logs() can be searched with ordinary narrow literals and
// paths.
void LogSink(const WCHAR* text)
{
    std::lock_guard lock(g_logLock);
    g_log.push_back(base::Utf16ToUtf8(base::View(text)));
}

// What the callback saw, with a hook that runs on the worker thread.
struct Recorder {
    // Guards seen, but not hook: set or clear the hook while no worker can report, before a start
    // or after the task has ended.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Status> seen;
    std::function<void(const Status&)> hook;

    // Returns false if the condition is not met within 30 seconds. Reports that arrived before the
    // call count too, since the condition is tested before the first wait. It runs with the lock
    // held, so it must use the vector it is given; calling All() from it would lock the same mutex
    // twice.
    bool WaitFor(const std::function<bool(const std::vector<Status>&)>& done)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 30s, [&] { return done(seen); });
    }
    // Returns a copy, so the caller can inspect it while the worker goes on adding reports.
    std::vector<Status> All()
    {
        std::lock_guard guard(lock);
        return seen;
    }
};

// Receives the Recorder that StartService passed to SetCallBack. The fields are copied out first,
// so nothing kept here points into info. The hook runs without the lock, which lets it call back
// into the uploader, or block, without stopping a test thread that reads the recorder.
void OnStatus(void* user, const UploadStatusInfo* info)
{
    auto* r = static_cast<Recorder*>(user);
    Status s{info->state, info->subState, info->bytesSent, info->bytesTotal};
    // The hook runs first, so a waiter that sees the status also sees what the hook did.
    if (r->hook) r->hook(s);
    // Notified under the lock, so a waiter that returns finds the recorder no longer in use.
    std::lock_guard guard(r->lock);
    r->seen.push_back(s);
    r->changed.notify_all();
}

// Builds a value as it stands in the record file. Quotes and backslashes get a backslash and other
// bytes pass unchanged, UTF-8 included: a "b" becomes "a \"b\"". Control characters are not
// escaped, so expected values must not contain them.
std::string Json(const std::string& value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Compares all four fields, so a progress report is found only with its exact byte counts.
bool Contains(const std::vector<Status>& seen, Status s)
{
    return std::find(seen.begin(), seen.end(), s) != seen.end();
}

// Fixture for one uploader and its mock service. There is no SetUp, because each test picks its
// scenario: it calls StartService first, then drives m_uploader and compares three kinds of
// evidence, namely the reports in m_recorder, the requests the service recorded, and the log and
// trace text.
class UploaderTest : public ::testing::Test {
protected:
    // `trustTestAuthority` false leaves the test's certificate authority out of the settings.
    void StartService(const std::string& scenario, bool trustTestAuthority = true)
    {
        const std::string certFolder = m_folder.File("certs");
        const std::string app = m_folder.File("app");
        m_store = m_folder.File("store");
        // A failing ASSERT leaves this helper but not the test that called it, so callers wrap
        // StartService in ASSERT_NO_FATAL_FAILURE. Without that they would go on with a null
        // m_uploader.
        for (const auto& f : {certFolder, app, m_store}) ASSERT_TRUE(base::CreateDirectories(f));
        ASSERT_TRUE(tlstest::MakeCertificates(certFolder, m_certs));
        m_recordFile = m_folder.File("record.txt");
        ASSERT_TRUE(m_server.Start(SKYLOFT_MOCK_SERVICE, m_certs, m_folder.Path(),
                                   {"--record", m_recordFile, "--store", m_store, "--scenario", scenario, "--user",
                                    kUser, "--password", kPassword}))
            << m_server.Output();

        // A program folder of the test's own: the library, its trace sink and its settings.
        namespace fs = std::filesystem;
        fs::copy_file(testsupport::ProgramFolder() + "/Skyloft.so", app + "/Skyloft.so");
        fs::copy_file(testsupport::TestModuleFolder() + "/SkyloftTrace.so", app + "/SkyloftTrace.so");
        // The trace sink writes into the folder it was loaded from, so the copy placed in app puts
        // its file here, apart from the traces of other tests.
        m_traceFile = app + "/trace.log";
        const std::string host = m_server.HostAndPort();
        const std::string trust = trustTestAuthority ? "TrustFile=" + m_certs.caFile + "\n" : "";
        // Both hosts name the mock service, so sign-in and upload requests end up in one record
        // file. Without the TrustFile line the service's certificate has no known issuer.
        ASSERT_TRUE(base::WriteFileText(app + "/Skyloft.ini", "[Service]\nSignInHost=" + host + "\nUploadHost=" + host +
                                                                  "\nDeveloperKey=test-developer-key\n" + trust));
        ASSERT_TRUE(m_module.Load(app + "/Skyloft.so")) << com::Module::LastError();
        // The exports are looked up by name in the copied library. The declarations serve just for
        // their types inside decltype, which does not evaluate them, so the test binary needs no
        // link to these functions.
        m_create = reinterpret_cast<decltype(&YTCreateUploader)>(m_module.Symbol("YTCreateUploader"));
        m_destroy = reinterpret_cast<decltype(&YTDestroyUploader)>(m_module.Symbol("YTDestroyUploader"));
        auto setLog = reinterpret_cast<decltype(&YTSetLogFunction)>(m_module.Symbol("YTSetLogFunction"));
        ASSERT_TRUE(m_create && m_destroy && setLog);
        {
            // g_log outlives a test and a loop round, so old messages go first; otherwise a later
            // search could match text from an earlier scenario.
            std::lock_guard lock(g_logLock);
            g_log.clear();
        }
        // Installed before the uploader is created, so messages logged during creation are caught
        // too.
        ASSERT_EQ(setLog(&LogSink), S_OK);
        ASSERT_EQ(m_create(&m_uploader), S_OK);
        m_uploader->SetCallBack(&m_recorder, &OnStatus);
        m_uploader->SetAppName(u"SkyloftTest");
        m_uploader->SetAccount(base::Utf8ToUtf16(kUser).c_str(), base::Utf8ToUtf16(kPassword).c_str());
        // The last number counts retries after the first attempt: the failure test passes 1 and
        // sees one {7, 0} report and two sessions. Tests that need other values call SetRetry
        // again after StartService.
        m_uploader->SetRetry(10000, 100, 2);
    }

    // Destroys the uploader while the library, the recorder and the service still exist. The
    // pointer is null if creation was never reached or the test destroyed the uploader itself. The
    // hook is cleared after that, since a worker may still call it until destruction returns, and
    // hooks capture the fixture or locals of a test.
    void TearDown() override
    {
        if (m_uploader) {
            EXPECT_EQ(m_destroy(m_uploader), S_OK);
        }
        m_recorder.hook = nullptr;
    }

    // The texts hold ampersands, angle brackets and both kinds of quotes, which XML treats
    // specially; the whole-file test checks that they reach the service unchanged.
    void SetVideo(const std::string& path)
    {
        m_uploader->SetFileName(base::Utf8ToUtf16(path).c_str());
        m_uploader->SetTitle(u"Tom & Jerry <live> 'at home'");
        m_uploader->SetDescription(u"A \"short\" clip > nothing");
        m_uploader->SetKeywords(u"cats, mice");
        m_uploader->SetCategory(u"Film & Animation");
        m_uploader->SetPrivate(1);
    }

    // Fills the file from a generator with a fixed seed, so each run uploads the same bytes.
    // Varied content makes a lost, repeated or shifted chunk show when the stored file is compared
    // with m_video, which a file of zeros would hide. The space in the file name is checked in the
    // Slug header.
    std::string MakeVideoFile(size_t size)
    {
        std::string bytes(size, '\0');
        std::mt19937 random(7);
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string path = m_folder.File("holiday clip.mpg");
        EXPECT_TRUE(base::WriteFileBytes(path, bytes.data(), bytes.size()));
        m_video = bytes;
        return path;
    }

    // Returns after the task has ended, so reports, records and the stored file can then be read
    // without waiting.
    void RunUpload()
    {
        m_uploader->StartUpload();
        m_uploader->WaitForTaskEnd();
    }

    // Reads the file anew on each call, so the result shows what the service has written up to
    // now, one entry per line.
    std::vector<std::string> Records()
    {
        std::string text;
        base::ReadFileText(m_recordFile, text);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Matches whole lines. An empty value is still a record: for put.content-range it looks for
    // the name followed by a pair of quotes, which differs from no record at all.
    int CountRecords(const std::string& name, const std::string& value)
    {
        const std::string line = name + ": " + Json(value);
        auto lines = Records();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    bool HasRecord(const std::string& name, const std::string& value) { return CountRecords(name, value) > 0; }
    // Counts records of a name whatever their value. The colon and space belong to the prefix, so
    // a longer name that merely starts the same way is not counted.
    int CountNamed(const std::string& name)
    {
        auto lines = Records();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.starts_with(name + ": "); }));
    }

    // Joins the messages with line breaks under the lock, so it may be called while a worker is
    // still logging.
    std::string Logs()
    {
        std::lock_guard lock(g_logLock);
        std::string all;
        for (const auto& l : g_log) all += l + "\n";
        return all;
    }
    std::string Traces()
    {
        std::string text;
        base::ReadFileText(m_traceFile, text);
        return text;
    }
    // Looks for the password whole, then for its beginning both raw and with the ampersand as %26,
    // so a shortened password or a logged form body is noticed as well. The token and a session
    // secret follow.
    void ExpectNothingSecretWritten()
    {
        for (const std::string& out : {Logs(), Traces()}) {
            EXPECT_EQ(out.find(kPassword), std::string::npos);
            EXPECT_EQ(out.find("p&ss"), std::string::npos);
            EXPECT_EQ(out.find("p%26ss"), std::string::npos);
            EXPECT_EQ(out.find(kToken), std::string::npos);
            EXPECT_EQ(out.find("sid-secret"), std::string::npos);
        }
    }

    // Members are destroyed in reverse order, so the folder goes last, after the server and the
    // library that use files in it.
    testsupport::TempFolder m_folder;
    tlstest::Certificates m_certs;
    tlstest::ScriptServer m_server;
    com::Module m_module;
    decltype(&YTCreateUploader) m_create = nullptr;
    decltype(&YTDestroyUploader) m_destroy = nullptr;
    // Null means TearDown has nothing to destroy. A test that destroys the uploader itself must
    // clear this first, as the last tests do with std::exchange.
    Skyloft* m_uploader = nullptr;
    Recorder m_recorder;
    std::string m_recordFile;
    std::string m_traceFile;
    std::string m_store;
    // The bytes last written by MakeVideoFile, kept for comparison with what the service stored.
    std::string m_video;
};

TEST_F(UploaderTest, SignInOnlySendsTheFormIntactAndKeepsSecretsOutOfLogs)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok"));
    // Calls from the callback never wait for the worker's own end.
    m_recorder.hook = [this](const Status& s) {
        if (s == Status{3, 1}) {
            m_uploader->WaitForTaskEnd();
            // The task is still running here, so a second start is refused: it leaves the
            // "Repeated calls" assertion in the log and adds no report, which is why the list
            // below holds a single sign-in.
            m_uploader->StartLogin();
        }
    };
    m_uploader->StartLogin();
    m_uploader->WaitForTaskEnd();

    EXPECT_EQ(m_recorder.All(), (std::vector<Status>{{2, 2}, {2, 1}, {3, 2}, {3, 1}}));
    EXPECT_TRUE(HasRecord("login.Email", kUser));
    EXPECT_TRUE(HasRecord("login.Passwd", kPassword));
    EXPECT_TRUE(HasRecord("login.service", "youtube"));
    EXPECT_TRUE(HasRecord("login.source", "SkyloftTest"));
    EXPECT_TRUE(HasRecord("login.content-type", "application/x-www-form-urlencoded"));
    EXPECT_NE(Logs().find("Assert failure: !\"Repeated calls\""), std::string::npos);
    // Shows that the trace library was loaded and wrote something; with an empty trace the secrecy
    // check below would pass without testing anything.
    EXPECT_NE(Traces().find("HTTP Resp Status Code = 200"), std::string::npos);
    ExpectNothingSecretWritten();
}

// Both a refused password and an answer without a user name must end in {3, 3}, told apart by the
// logged reason. Each round tears the fixture down and builds it again for its scenario.
TEST_F(UploaderTest, SignInFailures)
{
    struct Case {
        const char* scenario;
        std::string password;
        const char* logged;
    };
    for (const Case& c : {Case{"ok", "wrong", "CYouTubeHelper::Login() - Failed."},
                          Case{"no-user", kPassword, "Failed to get YouTube user name from response."}}) {
        SCOPED_TRACE(c.scenario);
        // The order matters: the uploader is destroyed while its library is loaded and its service
        // is up, and the library is unloaded before its file is removed. In the first round there
        // is no uploader yet, so this just clears the hook.
        TearDown();
        m_server.Stop();
        m_module.Unload();
        // TearDown leaves the old pointer in place. If StartService then failed before creating a
        // new uploader, the final TearDown would destroy the old one a second time.
        m_uploader = nullptr;
        m_recorder.seen.clear();
        // An empty folder is needed because copy_file fails when its target exists, and because
        // the trace is appended to.
        base::RemoveTree(m_folder.Path());
        base::CreateDirectories(m_folder.Path());
        ASSERT_NO_FATAL_FAILURE(StartService(c.scenario));
        // Replaces the account set by StartService; the service itself still expects kPassword, so
        // "wrong" is refused.
        m_uploader->SetAccount(base::Utf8ToUtf16(kUser).c_str(), base::Utf8ToUtf16(c.password).c_str());
        m_uploader->StartLogin();
        m_uploader->WaitForTaskEnd();
        EXPECT_EQ(m_recorder.All(), (std::vector<Status>{{2, 2}, {2, 1}, {3, 2}, {3, 3}}));
        EXPECT_NE(Logs().find(c.logged), std::string::npos) << Logs();
        EXPECT_NE(Logs().find("Login failed."), std::string::npos);
        ExpectNothingSecretWritten();
    }
}

TEST_F(UploaderTest, SignInRefusesAServiceItCannotVerify)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok", false));
    m_uploader->StartLogin();
    m_uploader->WaitForTaskEnd();
    EXPECT_EQ(m_recorder.All().back(), (Status{3, 3}));
    EXPECT_NE(Logs().find("SendHttpRequest failed: [12045]"), std::string::npos) << Logs();
    // The connection has to be given up before the form is sent, so the password never reaches a
    // service that could not be verified.
    EXPECT_EQ(CountNamed("login.Passwd"), 0);
}

TEST_F(UploaderTest, UploadsAWholeFileWithItsMetadata)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok"));
    const std::string path = MakeVideoFile(100000);
    SetVideo(path);
    RunUpload();

    // The order is sign-in, file check, session, data and completion. Data moves in chunks of
    // 32768 bytes with a report after each one: three chunks make 98304, and the last carries the
    // remaining 1696 to reach 100000. The first {5, 2} opens the stage and has no counts yet.
    const std::vector<Status> expected = {{2, 2},
                                          {2, 1},
                                          {3, 2},
                                          {3, 1},
                                          {1, 2},
                                          {1, 1},
                                          {4, 2},
                                          {4, 1},
                                          {5, 2},
                                          {5, 2, 32768, 100000},
                                          {5, 2, 65536, 100000},
                                          {5, 2, 98304, 100000},
                                          {5, 2, 100000, 100000},
                                          {5, 1},
                                          {6, 2},
                                          {6, 1}};
    EXPECT_EQ(m_recorder.All(), expected);
    EXPECT_STREQ(m_uploader->GetPlayerUrl(), kPlayerUrl.c_str());

    EXPECT_TRUE(HasRecord("session.Host", m_server.HostAndPort()));
    EXPECT_TRUE(HasRecord("session.Authorization", "GoogleLogin auth=" + kToken));
    EXPECT_TRUE(HasRecord("session.GData-Version", "2"));
    EXPECT_TRUE(HasRecord("session.X-GData-Key", "key=test-developer-key"));
    EXPECT_TRUE(HasRecord("session.Content-Type", "application/atom+xml; charset=UTF-8"));
    EXPECT_TRUE(HasRecord("session.Slug", "holiday clip.mpg"));
    EXPECT_TRUE(HasRecord("entry.title", "Tom & Jerry <live> 'at home'"));
    EXPECT_TRUE(HasRecord("entry.description", "A \"short\" clip > nothing"));
    EXPECT_TRUE(HasRecord("entry.keywords", "cats, mice"));
    EXPECT_TRUE(HasRecord("entry.category", "Film & Animation"));
    EXPECT_TRUE(HasRecord("entry.scheme", "http://gdata.youtube.com/schemas/2007/categories.cat"));
    EXPECT_TRUE(HasRecord("entry.private", "yes"));
    EXPECT_TRUE(HasRecord("put.content-length", "100000"));
    // A first attempt sends the whole file and therefore names no range; the service records the
    // header as empty.
    EXPECT_TRUE(HasRecord("put.content-range", ""));
    EXPECT_TRUE(HasRecord("put.content-type", "application/octet-stream"));

    std::string stored;
    ASSERT_TRUE(base::ReadFileText(m_store + "/session-1.bin", stored));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary strings on a mismatch.
    EXPECT_TRUE(stored == m_video);
    ExpectNothingSecretWritten();
}

TEST_F(UploaderTest, ResumesFromTheRangeTheServiceHoldsAfterABrokenConnection)
{
    ASSERT_NO_FATAL_FAILURE(StartService("break-once"));
    const UINT size = 200000;
    SetVideo(MakeVideoFile(size));
    RunUpload();

    std::vector<Status> seen = m_recorder.All();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Status{6, 1}));
    EXPECT_STREQ(m_uploader->GetPlayerUrl(), kPlayerUrl.c_str());
    // One session; the second attempt asked what it holds and sent the rest.
    EXPECT_EQ(CountNamed("session.Slug"), 1);
    EXPECT_EQ(CountNamed("range.query"), 1);
    // The service kept one chunk, bytes 0 to 32767, so the rest starts at 32768. The end of a
    // range is inclusive, hence 199999 for 200000 bytes, and the body is 200000 - 32768 = 167232
    // bytes long.
    EXPECT_TRUE(HasRecord("put.content-range", "bytes 32768-199999/200000"));
    EXPECT_TRUE(HasRecord("put.content-length", std::to_string(size - 32768)));
    // Progress after the retry goes on from the resumed position.
    auto retry = std::find(seen.begin(), seen.end(), Status{7, 0});
    ASSERT_NE(retry, seen.end());
    // Skips the reports without counts that open the stages after the retry. The first real
    // progress is the 32768 bytes already held plus one new chunk, 65536.
    auto progress = std::find_if(retry, seen.end(), [](const Status& s) { return s.total != 0; });
    ASSERT_NE(progress, seen.end());
    EXPECT_EQ(*progress, (Status{5, 2, 65536, size}));

    std::string stored;
    ASSERT_TRUE(base::ReadFileText(m_store + "/session-1.bin", stored));
    EXPECT_TRUE(stored == m_video);
}

TEST_F(UploaderTest, AnUploadTheServiceAlreadyHoldsEndsWithoutSendingAgain)
{
    // The service took every byte but its answer was lost; the range query finds the video made.
    ASSERT_NO_FATAL_FAILURE(StartService("lost-answer"));
    SetVideo(MakeVideoFile(50000));
    // A key set by the caller takes precedence over DeveloperKey in the settings file, as the
    // header check below shows.
    m_uploader->SetDeveloperKey(u"Discwright", u"key-from-the-caller");
    RunUpload();
    EXPECT_TRUE(HasRecord("session.X-GData-Key", "key=key-from-the-caller"));
    std::vector<Status> seen = m_recorder.All();
    auto retry = std::find(seen.begin(), seen.end(), Status{7, 0});
    ASSERT_NE(retry, seen.end());
    // After the retry there is no new sign-in or file check, and stage 5 opens and ends without
    // progress because no bytes are left to send.
    EXPECT_EQ(std::vector<Status>(retry, seen.end()),
              (std::vector<Status>{{7, 0}, {4, 2}, {4, 1}, {5, 2}, {5, 1}, {6, 2}, {6, 1}}));
    EXPECT_STREQ(m_uploader->GetPlayerUrl(), kPlayerUrl.c_str());
    EXPECT_EQ(CountNamed("session.Slug"), 1);
    EXPECT_EQ(CountNamed("range.query"), 1);
    // One recorded body for two attempts: the second attempt sent no data.
    EXPECT_EQ(CountNamed("put.content-length"), 1);
}

TEST_F(UploaderTest, PausesBetweenChunksAndResumes)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok"));
    SetVideo(MakeVideoFile(100000));
    m_recorder.hook = [this](const Status& s) {
        // Runs on the worker thread inside the report of the first chunk, so the pause is set
        // before the worker can go on to the second. Pausing from the test thread would race with
        // the upload.
        if (s == Status{5, 2, 32768, 100000}) m_uploader->Pause();
    };
    m_uploader->StartUpload();
    ASSERT_TRUE(m_recorder.WaitFor([](const auto& seen) { return Contains(seen, Status{5, 2, 32768, 100000}); }));
    // Leaves the worker time to send more if it ignored the pause; the last report must still be
    // that of the first chunk.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_recorder.All().back(), (Status{5, 2, 32768, 100000}));
    m_uploader->Resume();
    m_uploader->WaitForTaskEnd();
    EXPECT_EQ(m_recorder.All().back(), (Status{6, 1}));
    std::string stored;
    ASSERT_TRUE(base::ReadFileText(m_store + "/session-1.bin", stored));
    EXPECT_TRUE(stored == m_video);
}

TEST_F(UploaderTest, CancelDuringTheRetryWaitEndsAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(StartService("url-fails"));
    SetVideo(MakeVideoFile(1000));
    // With five retries allowed, the task cannot run out of attempts after the first failure, so
    // its end must come from Cancel.
    m_uploader->SetRetry(10000, 300, 5);
    m_recorder.hook = [this](const Status& s) {
        if (s == Status{7, 0}) m_uploader->Cancel();
    };
    RunUpload();
    std::vector<Status> seen = m_recorder.All();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], (Status{7, 0}));
    // The cancellation is reported under the retry state, and the single session counted below
    // shows that no second attempt began.
    EXPECT_EQ(seen.back(), (Status{7, 4}));
    EXPECT_EQ(CountNamed("session.Slug"), 1);
    EXPECT_NE(Logs().find("User canceled uploading."), std::string::npos);
    EXPECT_NE(Logs().find("Response Content:\n no sessions today"), std::string::npos);
}

TEST_F(UploaderTest, AttemptFailuresAreRetriedThenFailTheTask)
{
    // The expected end of one scenario: its last report, how many sessions were opened and range
    // queries made over both attempts, and a message that must be logged.
    struct Case {
        const char* scenario;
        Status last;
        int sessions;
        int rangeQueries;
        const char* logged;
    };
    // One retry makes two attempts. A bad location gives no session that could be resumed, so each
    // attempt opens its own and none asks for a range. When completion fails, the count is two
    // sessions and one range query.
    for (const Case& c : {Case{"bad-location", {4, 3}, 2, 0, "StartRequest failed."},
                          Case{"final-500", {6, 3}, 2, 1, "The uploading finished but not file created in server."}}) {
        SCOPED_TRACE(c.scenario);
        TearDown();
        m_server.Stop();
        m_module.Unload();
        m_uploader = nullptr;
        m_recorder.seen.clear();
        base::RemoveTree(m_folder.Path());
        base::CreateDirectories(m_folder.Path());
        ASSERT_NO_FATAL_FAILURE(StartService(c.scenario));
        SetVideo(MakeVideoFile(40000));
        m_uploader->SetRetry(10000, 50, 1);
        RunUpload();
        std::vector<Status> seen = m_recorder.All();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), c.last);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), Status{7, 0}), 1);
        EXPECT_EQ(CountNamed("session.Slug"), c.sessions);
        EXPECT_EQ(CountNamed("range.query"), c.rangeQueries);
        EXPECT_NE(Logs().find(c.logged), std::string::npos) << Logs();
        // After a failure the address is an empty string and not null, which EXPECT_STREQ tells
        // apart.
        EXPECT_STREQ(m_uploader->GetPlayerUrl(), "");
    }
}

// The limit is the largest value the 32-bit byte counts can hold: 4294967295 fits, while
// 4294967296 would wrap to 0. One uploader runs both tasks in turn.
TEST_F(UploaderTest, AcceptsFilesUpTo4GiBLessOneByte)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok"));
    const std::string path = m_folder.File("sparse.mpg");
    m_uploader->SetFileName(base::Utf8ToUtf16(path).c_str());
    // Accepted: the check ends with (1, 1); the task is cancelled before any data moves.
    m_recorder.hook = [this](const Status& s) {
        if (s == Status{1, 1}) m_uploader->Cancel();
    };
    {
        // resize_file needs an existing file. The stream is a temporary and is closed at the end
        // of this statement, before the size changes.
        std::ofstream(path).flush();
    }
    // Extends the file without writing its content, so on a file system with sparse files it takes
    // hardly any space.
    std::filesystem::resize_file(path, 4294967295ull);
    RunUpload();
    std::vector<Status> seen = m_recorder.All();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], (Status{1, 1}));
    EXPECT_EQ(seen.back(), (Status{1, 4}));

    m_recorder.hook = nullptr;
    // Cleared without the lock, which is fine because RunUpload has waited for the task to end and
    // no worker is reporting.
    m_recorder.seen.clear();
    std::filesystem::resize_file(path, 4294967296ull);
    RunUpload();
    EXPECT_EQ(m_recorder.All().back(), (Status{1, 3}));
    EXPECT_NE(Logs().find("File is too big.[" + path + "]"), std::string::npos);
}

TEST_F(UploaderTest, DestroyingAPausedUploaderEndsItsWorkerFirst)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok"));
    SetVideo(MakeVideoFile(100000));
    // Captures the pointer by value because m_uploader is set to null below while the worker may
    // still call this hook.
    m_recorder.hook = [u = m_uploader](const Status& s) {
        if (s == Status{5, 2, 32768, 100000}) u->Pause();
    };
    m_uploader->StartUpload();
    ASSERT_TRUE(m_recorder.WaitFor([](const auto& seen) { return Contains(seen, Status{5, 2, 32768, 100000}); }));
    // The worker holds at its pause; destruction cancels it once the grace time is over.
    EXPECT_EQ(m_destroy(std::exchange(m_uploader, nullptr)), S_OK);
    // Needs no wait: destruction returns after the worker has ended, so its cancellation report is
    // already recorded.
    EXPECT_EQ(m_recorder.All().back(), (Status{5, 4}));
    EXPECT_NE(Logs().find("User canceled uploading."), std::string::npos);
}

TEST_F(UploaderTest, DestroyFromTheCallbackCancelsTheTaskAndFreesItAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok"));
    SetVideo(MakeVideoFile(1000));
    // The worker frees the uploader on its way out, after the last report: the library stays loaded for it.
    m_module.KeepLoaded();
    // Taken from the fixture, so that TearDown does not destroy it a second time.
    Skyloft* uploader = std::exchange(m_uploader, nullptr);
    // Written on the worker thread and read by the test, hence atomic. It starts as a failure, so
    // a hook that never ran cannot pass for success.
    std::atomic<HRESULT> destroyed{E_FAIL};
    m_recorder.hook = [&, uploader](const Status& s) {
        if (s == Status{3, 1}) destroyed = m_destroy(uploader);
    };
    uploader->StartUpload();
    // WaitForTaskEnd is not an option here, since the uploader may be freed at any moment. {3, 4}
    // is the last report, so after it the hook no longer touches the locals it captured by
    // reference.
    ASSERT_TRUE(m_recorder.WaitFor([](const auto& seen) { return Contains(seen, Status{3, 4}); }));
    EXPECT_EQ(destroyed, S_OK);
    EXPECT_EQ(m_recorder.All().back(), (Status{3, 4}));
}

TEST_F(UploaderTest, ExportsRefuseMissingAndForeignPointers)
{
    ASSERT_NO_FATAL_FAILURE(StartService("ok"));
    auto setLog = reinterpret_cast<decltype(&YTSetLogFunction)>(m_module.Symbol("YTSetLogFunction"));
    EXPECT_EQ(setLog(nullptr), E_POINTER);
    EXPECT_EQ(m_create(nullptr), E_POINTER);
    EXPECT_EQ(m_destroy(nullptr), E_POINTER);
    // Any address that did not come from YTCreateUploader will do; the export has to refuse it
    // with an error and not treat it as an uploader.
    int notAnUploader = 0;
    EXPECT_EQ(m_destroy(reinterpret_cast<Skyloft*>(&notAnUploader)), E_INVALIDARG);
    EXPECT_NE(Logs().find("Assert failure: pTemp != NULL"), std::string::npos);
    // A timeout of zero is refused, which shows in the log because SetRetry's result is not
    // examined here.
    m_uploader->SetRetry(0, 1, 1);
    EXPECT_NE(Logs().find("Assert failure: nTimeout > 0"), std::string::npos);
}

} // namespace
