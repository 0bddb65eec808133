// The video service's settings, read from "Skyloft.ini" beside the library.
#pragma once

#include <string>

namespace skyloft {

struct ServiceSettings {
    std::u16string signInHost = u"www.google.com";            // host[:port]
    std::u16string uploadHost = u"uploads.gdata.youtube.com"; // host[:port]
    std::u16string developerKey;                              // none built in
    std::u16string trustFile;                                 // full path, or empty
};

// The settings file's values over the defaults above; a missing file leaves
// the defaults.
ServiceSettings LoadServiceSettings();

} // namespace skyloft
