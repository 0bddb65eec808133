#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LxControls/KvLogFile.h"
#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

using namespace lx;

namespace {

// Another process holding `path` the way a running copy holds its log.
class Holder {
public:
    explicit Holder(const std::string& path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        m_pid = fork();
        if (m_pid == 0) {
            int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
            flock(fd, LOCK_EX);
            char c = 1;
            (void)!write(ready[1], &c, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
    }
    ~Holder()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid;
};

TEST(KvLogFile, PicksTheFirstNameNoOtherProcessHolds)
{
    testsupport::TempFolder folder;
    std::string saved = base::ProgramFolder();
    base::SetProgramFolder(folder.Path());
    std::string log = folder.File("Log");

    // No folder and no file yet: Log.txt.
    EXPECT_EQ(StartLogFile(-1, 0, 0), u"Log.txt");
    WriteLogLine(u"first line");
    KvLogClose();
    std::string text;
    base::ReadFileText(log + "/Log.txt", text);
    EXPECT_NE(text.find("first line"), std::string::npos);

    // A second program folder: this run still holds the first one's log.
    testsupport::TempFolder second;
    base::SetProgramFolder(second.Path());
    std::string log2 = second.File("Log");
    base::CreateDirectories(log2);
    {
        Holder one(log2 + "/Log.txt");
        Holder two(log2 + "/Log(1).txt");
        EXPECT_EQ(StartLogFile(-1, 0, 0), u"Log(2).txt");
        KvLogClose();
    }
    // Once the others are gone the plain name is free again.
    EXPECT_EQ(StartLogFile(-1, -1, 0), u"Log.txt");
    KvLogClose();
    base::SetProgramFolder(saved);
}

} // namespace
