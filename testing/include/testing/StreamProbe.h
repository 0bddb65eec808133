// ffprobe's view of a media file's streams, keyed "video.width",
// "audio.codec_name" and so on (the last stream of a kind wins).
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/TestSupport.h"

namespace testsupport {

inline std::map<std::string, std::string> ProbeStreams(const std::string& path)
{
    std::string out;
    Run({"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,display_aspect_ratio,sample_rate,channels", "-of",
         "compact=p=1:nk=0", path},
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

} // namespace testsupport
