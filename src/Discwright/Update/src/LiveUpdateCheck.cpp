/*
 * Decides whether a check for updates should run, starts it in a dialog and keeps what must
 * survive between runs in the settings files. RunUpdateCheck first asks TUpdateSettings whether an
 * automatic check is due, then installs the trust file, replaces the dialog, starts it and records
 * the time. Settings come from two sources, the main record and "LiveUpdate.ini", and each reader
 * has its own rule for which one wins. The main record is held by reference and must outlive the
 * settings object and its copies. DecideOffer later turns a parsed answer into what the dialog
 * shows.
 */
#include "LiveUpdate/LiveUpdateCheck.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>

#include "KvControls/LxSockets.h"
#include "LxControls/KvLogFile.h"
#include "LxControls/WideFileUtils.h"
#include "Veilmark.h"
#include "base/Path.h"
#include "base/WString.h"

namespace liveupdate {
namespace {

const String kSystem = u"System";
const String kDownloaded = u"DownloadedUpdate";

// Returns at least one part: empty text gives one empty part, and "1..2" gives "1", "" and "2".
std::vector<String> VersionParts(const String& version)
{
    std::vector<String> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find(u'.', start);
        parts.push_back(version.substr(start, dot == String::npos ? String::npos : dot - start));
        if (dot == String::npos) return parts;
        start = dot + 1;
    }
}

// A part made only of digits, leading zeros dropped; none for anything else.
std::optional<String> NumericPart(const String& part)
{
    // An empty part counts as zero, which is how CompareVersions makes "1.5" equal to "1.5.0".
    if (part.empty()) return String(u"0");
    for (char16_t c : part)
        if (c < u'0' || c > u'9') return std::nullopt;
    const size_t first = part.find_first_not_of(u'0');
    return first == String::npos ? String(u"0") : part.substr(first);
}

// Numbers are compared as digit strings, first by length and then as text, so a part of any length
// cannot overflow. "10" beats "9" by having two digits; this works because NumericPart has dropped
// leading zeros.
int ComparePart(const String& a, const String& b)
{
    const auto x = NumericPart(a), y = NumericPart(b);
    if (x && y) {
        if (x->size() != y->size()) return x->size() < y->size() ? -1 : 1;
        return x->compare(*y) < 0 ? -1 : x->compare(*y) > 0 ? 1 : 0;
    }
    // Exactly one side is a number here, and it sorts first: "1.0" is below "1.beta".
    if (x || y) return x ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Works on the UTF-8 bytes, so one character may become several escapes: "é" gives "%C3%A9" and a
// space "%20".
String PercentEncoded(const String& text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    String encoded;
    for (unsigned char byte : base::Utf16ToUtf8(text)) {
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            encoded += static_cast<char16_t>(byte);
        } else {
            encoded += u'%';
            encoded += static_cast<char16_t>(kDigits[byte >> 4]);
            encoded += static_cast<char16_t>(kDigits[byte & 15]);
        }
    }
    return encoded;
}

// Values that came from a server or a user: a line break would start a new
// key in the settings file.
bool Writable(std::initializer_list<std::reference_wrapper<const String>> values, const String& where)
{
    for (const String& value : values) {
        if (value.find_first_of(u"\r\n") != String::npos) {
            lx::WriteLogLine(u"LiveUpdate: refused to write a value with a line break to " + where);
            return false;
        }
    }
    return true;
}

String RefusedUnlessHttps(const String& url)
{
    // An empty address means that none is set and passes without a log line.
    if (url.empty() || IsHttpsUrl(url)) return url;
    lx::WriteLogLine(u"LiveUpdate: refused the update address, which is not https: " + url);
    return {};
}

} // namespace

int CompareVersions(const String& a, const String& b)
{
    const std::vector<String> x = VersionParts(a), y = VersionParts(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int order = ComparePart(i < x.size() ? x[i] : String(), i < y.size() ? y[i] : String());
        if (order != 0) return order;
    }
    return 0;
}

// Values are appended and never scanned again, so a percent sign in them cannot act as a
// placeholder. "v=%s&r=%s&q=5%%" with "A B" and "2.0" becomes "v=A%20B&r=2.0&q=5%". A third "%s"
// or a lone "%" at the end is copied as it stands.
String FillUpdateUrl(const String& urlTemplate, const String& productId, const String& version)
{
    const String values[] = {PercentEncoded(productId), PercentEncoded(version)};
    size_t used = 0;
    String url;
    for (size_t i = 0; i < urlTemplate.size(); ++i) {
        const char16_t next = i + 1 < urlTemplate.size() ? urlTemplate[i + 1] : u'\0';
        if (urlTemplate[i] == u'%' && next == u'%') {
            url += u'%';
            ++i;
        } else if (urlTemplate[i] == u'%' && next == u's' && used < 2) {
            url += values[used++];
            ++i;
        } else {
            url += urlTemplate[i];
        }
    }
    return url;
}

// ---- settings --------------------------------------------------------------

TUpdateSettings::TUpdateSettings(lx::TConfig& main, String liveUpdateIni) : m_main(main)
{
    m_liveUpdate.Init(std::move(liveUpdateIni), {});
}

TUpdateSettings TUpdateSettings::ForProgram()
{
    const String path = lx::AppFilePath(u"LiveUpdate.ini");
    // In this case both records work on the same file.
    if (lx::ProgramConfig.IniFile.empty()) lx::ProgramConfig.Init(path, {});
    return TUpdateSettings(lx::ProgramConfig, path);
}

String TUpdateSettings::ReadScrambledValue(const String& section, const String& key) const
{
    const String codeKey = m_main.ReadString(kSystem, u"CodeKey2", {});
    if (codeKey.empty()) return {};
    return veilmark::DescrambleText(m_main.ReadString(section, key, {}), codeKey);
}

String TUpdateSettings::GetUpdateUrl() const
{
    // The presence of the key decides, not its value: an empty UpdateUrl in the main file still
    // keeps "LiveUpdate.ini" from being asked.
    if (!m_main.ValueExists(u"Http", u"UpdateUrl"))
        return RefusedUnlessHttps(m_liveUpdate.ReadString(kSystem, u"UpdateUrl", {}));
    const String descrambled = ReadScrambledValue(u"Http", u"UpdateUrl");
    // An address stored in plain text descrambles to something that is not https, or to nothing
    // without a code key, so the stored text is used and checked in its turn.
    return RefusedUnlessHttps(IsHttpsUrl(descrambled) ? descrambled : m_main.ReadString(u"Http", u"UpdateUrl", {}));
}

bool TUpdateSettings::GetDownloadedUpdate(String& version, String& setupFile) const
{
    const lx::TConfig* source = &m_liveUpdate;
    // The source is chosen once by its Version, so version, file and hash are not mixed from two
    // records.
    if (m_liveUpdate.ReadString(kDownloaded, u"Version", {}).empty()) source = &m_main;
    // Both output values are filled before the checks and may hold text even when the result is
    // false.
    version = source->ReadString(kDownloaded, u"Version", {});
    setupFile = source->ReadString(kDownloaded, u"SetupFile", {});
    const String sha256 = base::ToLower(source->ReadString(kDownloaded, u"SetupSha256", {}));
    if (version.empty() || setupFile.empty() || !lx::WideFileExists(setupFile)) return false;
    // The test for an empty hash is essential: FileSha256 returns empty text for an unreadable
    // file, which would otherwise equal a missing record.
    if (sha256.empty() || base::Utf8ToUtf16(FileSha256(base::Utf16ToUtf8(setupFile))) != sha256) {
        lx::WriteLogLine(u"LiveUpdate: the recorded installer is not the one downloaded and verified: " + setupFile);
        return false;
    }
    return true;
}

bool TUpdateSettings::RecordDownloadedUpdate(const String& version, const String& setupFile, const String& sha256) const
{
    // All values are checked before the first write, so a refusal leaves no half-written record.
    if (!Writable({version, setupFile, sha256}, u"[" + kDownloaded + u"]")) return false;
    m_main.WriteString(kDownloaded, u"Version", version);
    m_main.WriteInteger(kDownloaded, u"AutoInstall", 0);
    m_main.WriteString(kDownloaded, u"SetupFile", setupFile);
    m_main.WriteString(kDownloaded, u"SetupSha256", sha256);
    return true;
}

String TUpdateSettings::TrustFile() const
{
    const std::string file = base::Utf16ToUtf8(m_liveUpdate.ReadString(kSystem, u"TrustFile", {}));
    if (file.empty() || base::IsAbsolutePath(file)) return base::Utf8ToUtf16(file);
    return base::Utf8ToUtf16(base::JoinPath(base::FolderOf(base::Utf16ToUtf8(m_liveUpdate.IniFile)), file));
}

String TUpdateSettings::SkipVersion() const
{
    return m_main.ReadString(kSystem, u"SkipVersion", {});
}

bool TUpdateSettings::SetSkipVersion(const String& version) const
{
    // Empty text passes and clears the skip, since DecideOffer ignores an empty skip version.
    if (!Writable({version}, u"[System] SkipVersion")) return false;
    m_main.WriteString(kSystem, u"SkipVersion", version);
    return true;
}

bool TUpdateSettings::AutomaticCheckDue(lx::TDateTime now, const String& runningVersion) const
{
    const int period = m_main.ReadInteger(kSystem, u"UpdatePeriod", 0);
    // Without a period even a recorded newer installer does not make a check due.
    if (period <= 0 || !m_main.ReadBool(u"Option", u"AutoUpgrade", true)) return false;
    const lx::TDateTime last = m_main.ReadDateTime(kSystem, u"LastUpdateTime", 0);
    // The last time keeps its time of day while now is cut to its date. With a period of 7 and a
    // last check at 100.75, day 107 gives 6.25, rounded to 6, and is not due; day 108 gives 7.25
    // and is. Without a recorded time the difference counts from day 0, so a check is due for any
    // usual period.
    if (std::nearbyint(std::floor(now) - last) >= period) return true;
    String version, setupFile;
    // Comes last because it has to hash the whole installer file.
    return GetDownloadedUpdate(version, setupFile) && CompareVersions(version, runningVersion) > 0;
}

void TUpdateSettings::RecordAutomaticCheck(lx::TDateTime now) const
{
    m_main.WriteDateTime(kSystem, u"LastUpdateTime", now);
}

// ---- what an answer offers ---------------------------------------------------

TUpdateOffer DecideOffer(const TUpdateResponse& response, int mode, const String& skipVersion)
{
    // A manual check ignores the skipped version, so the person can still get it.
    if (mode != kManualCheck && !skipVersion.empty() && response.LatestVersion() == skipVersion)
        return TUpdateOffer::Nothing;
    if (response.OffersInstaller()) return TUpdateOffer::Installer;
    return mode == kManualCheck ? TUpdateOffer::LatestVersionText : TUpdateOffer::Nothing;
}

// ---- the check ---------------------------------------------------------------

TUpdateChecker::TUpdateChecker(TUpdateSettings settings, TUpdateDialogFactory makeDialog)
    : m_settings(std::move(settings)), m_makeDialog(std::move(makeDialog))
{
}

int TUpdateChecker::RunUpdateCheck(int mode, const String& productId, const String& version, lx::TDateTime now)
{
    // Leaves an open dialog and the recorded time untouched.
    if (mode == kAutomaticCheck && !m_settings.AutomaticCheckDue(now, version)) return 1;
    // Must come before StartCheck, so that the check's own connection already knows these
    // certificates.
    if (const String trust = m_settings.TrustFile(); !trust.empty()) kv::SetTlsTrustFile(base::Utf16ToUtf8(trust));
    // The old dialog is destroyed before the factory runs; assignment alone would build the new
    // one while the old still existed.
    m_dialog.reset();
    m_dialog = m_makeDialog(mode);
    if (m_dialog) m_dialog->StartCheck(mode, productId, version);
    // The time is recorded once the check was started, whatever its outcome, and even if the
    // factory returned no dialog. A failing check is therefore not repeated at every start.
    if (mode == kAutomaticCheck) {
        try {
            m_settings.RecordAutomaticCheck(now);
        } catch (const std::exception& e) {
            lx::WriteLogLine(u"LiveUpdate: cannot record the time of the check: " + base::Utf8ToUtf16(e.what()));
        }
    }
    return 1;
}

int TUpdateChecker::CheckForUpdate(int mode, const String& productId)
{
    return RunUpdateCheck(mode, productId, ProgramVersionText(), lx::Now());
}

String ProgramVersionText()
{
    return base::Utf8ToUtf16(DW_PROGRAM_VERSION);
}

} // namespace liveupdate
