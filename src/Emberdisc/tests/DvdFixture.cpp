#include "DvdFixture.h"

#include <cstdlib>
#include <fstream>
#include <memory>

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "testing/TestSupport.h"

namespace fixture {

const std::string& TinyDvdFolder()
{
    static testsupport::TempFolder temp;
    static const std::string folder = [] {
        std::string mpg = temp.File("title.mpg");
        std::string out = temp.File("dvd");
        bool ok = testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x240:rate=30000/1001", "-f", "lavfi",
                                       "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-target", "ntsc-dvd",
                                       "-s", "352x240", "-b:v", "800k", "-aspect", "4:3", mpg});
        setenv("VIDEO_FORMAT", "NTSC", 1);
        ok = ok && testsupport::Run({"dvdauthor", "-o", out, "-t", "-c", "0,0.5", mpg});
        ok = ok && testsupport::Run({"dvdauthor", "-o", out, "-T"});
        return ok ? out : std::string();
    }();
    return folder;
}

std::vector<int> TitleChapters(const std::string& path)
{
    std::vector<int> out;
    dvd_reader_t* dvd = DVDOpen(path.c_str());
    if (!dvd) return out;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        for (int i = 0; i < vmg->tt_srpt->nr_of_srpts; ++i) out.push_back(vmg->tt_srpt->title[i].nr_of_ptts);
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return out;
}

int NavTitleCount(const std::string& path)
{
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, path.c_str()) != DVDNAV_STATUS_OK) return -1;
    int32_t titles = -1;
    if (dvdnav_get_number_of_titles(nav, &titles) != DVDNAV_STATUS_OK) titles = -1;
    dvdnav_close(nav);
    return titles;
}

std::string TitleVobBytes(const std::string& path)
{
    std::string bytes;
    dvd_reader_t* dvd = DVDOpen(path.c_str());
    if (!dvd) return bytes;
    dvd_stat_t st;
    if (DVDFileStat(dvd, 1, DVD_READ_TITLE_VOBS, &st) == 0) {
        if (dvd_file_t* f = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS)) {
            size_t blocks = static_cast<size_t>(st.size / 2048);
            bytes.resize(blocks * 2048);
            if (DVDReadBlocks(f, 0, blocks, reinterpret_cast<unsigned char*>(bytes.data())) !=
                static_cast<ssize_t>(blocks)) {
                bytes.clear();
            }
            DVDCloseFile(f);
        }
    }
    DVDClose(dvd);
    return bytes;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace fixture
