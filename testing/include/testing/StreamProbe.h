// ffprobe's view of a media file's streams, keyed "video.width",
// "audio.codec_name" and so on (the last stream of a kind wins).
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/TestSupport.h"

namespace testsupport {

inline std::map<std::string, std::string> ProbeStreams(const std::string& path)
{
    std::string out;
    Run({"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,display_aspect_ratio,sample_rate,channels,bit_rate",
         "-of", "compact=p=1:nk=0", path},
        &out);
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field, type;
        std::vector<std::pair<std::string, std::string>> pairs;
        while (std::getline(fields, field, '|')) {
            const auto eq = field.find('=');
            if (eq == std::string::npos) continue;
            if (field.substr(0, eq) == "codec_type") type = field.substr(eq + 1);
            pairs.emplace_back(field.substr(0, eq), field.substr(eq + 1));
        }
        for (auto& [k, v] : pairs) values[type + "." + k] = v;
    }
    return values;
}

// Each named VOB of a DVD folder holds what an NTSC 4:3 DVD needs: MPEG-2
// video at 720x480 and 29.97 frames a second, AC-3 stereo sound at 48 kHz.
inline void ExpectNtscDvdStreams(const std::string& videoTs, std::initializer_list<const char*> vobs)
{
    for (const char* vob : vobs) {
        SCOPED_TRACE(vob);
        auto p = ProbeStreams(videoTs + "/" + vob);
        EXPECT_EQ(p["video.codec_name"], "mpeg2video");
        EXPECT_EQ(p["video.width"], "720");
        EXPECT_EQ(p["video.height"], "480");
        EXPECT_EQ(p["video.r_frame_rate"], "30000/1001");
        EXPECT_EQ(p["video.display_aspect_ratio"], "4:3");
        EXPECT_EQ(p["audio.codec_name"], "ac3");
        EXPECT_EQ(p["audio.sample_rate"], "48000");
        EXPECT_EQ(p["audio.channels"], "2");
    }
}

} // namespace testsupport
