/*
 * Reads the INI file line by line and lays the values found in its [Service] section over the
 * defaults of ServiceSettings. Section and key names are compared without regard to case, unknown
 * keys are skipped, and a later duplicate replaces an earlier one.
 */
#include "ServiceSettings.h"

#include <sstream>

#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"

namespace skyloft {
namespace {

std::string Trimmed(const std::string& s)
{
    // The carriage return is trimmed too, so files with Windows line ends work. For "  a b\r" the
    // first kept index is 2 and the last 4, giving the 3 characters "a b".
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

} // namespace

ServiceSettings LoadServiceSettings()
{
    ServiceSettings settings;
    const std::string folder = base::ModuleFolder(reinterpret_cast<const void*>(&LoadServiceSettings));
    std::string text;
    if (!base::ReadFileText(base::JoinPath(folder, "Skyloft.ini"), text)) return settings;

    std::istringstream lines(text);
    std::string line;
    bool inService = false;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            inService = base::WEqualsNoCase(base::Utf8ToUtf16(line), u"[Service]");
            continue;
        }
        // Only the first equals sign splits the line, so a value may contain more of them.
        size_t equals = line.find('=');
        if (!inService || equals == std::string::npos) continue;
        const std::u16string key = base::Utf8ToUtf16(Trimmed(line.substr(0, equals)));
        const std::string value = Trimmed(line.substr(equals + 1));
        if (base::WEqualsNoCase(key, u"SignInHost") && !value.empty())
            settings.signInHost = base::Utf8ToUtf16(value);
        else if (base::WEqualsNoCase(key, u"UploadHost") && !value.empty())
            settings.uploadHost = base::Utf8ToUtf16(value);
        else if (base::WEqualsNoCase(key, u"DeveloperKey"))
            settings.developerKey = base::Utf8ToUtf16(value);
        else if (base::WEqualsNoCase(key, u"TrustFile") && !value.empty())
            settings.trustFile = base::Utf8ToUtf16(base::IsAbsolutePath(value) ? value : base::JoinPath(folder, value));
    }
    return settings;
}

} // namespace skyloft
