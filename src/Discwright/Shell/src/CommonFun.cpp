/*
 * Implements the helpers that the program's windows share, from time texts and work folders to
 * fonts and dialog set-up. The folder routines depend on each other: ForceFolder leaves a mark
 * file in the folders it makes, IsProgramFolder looks for it, and RecreateFolder deletes nothing
 * that lacks it. Font sizes go through ScaledFontSize, which reads the shared SavedPixelsPerInch,
 * so that value has to be set before a dialog is built. ReadAgentValue gives an empty text for
 * whatever it cannot read, which spares callers a separate error path.
 */
#include "Shell/CommonFun.h"

#include <sys/statvfs.h>

#include <QFontDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "LxControls/IniUtils.h"
#include "LxControls/KvLogFile.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/SkinForm.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "Veilmark.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/Time.h"
#include "base/WString.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace fs = std::filesystem;

namespace shell {

int SavedPixelsPerInch = 96;

namespace {

// The file that marks a folder as one this program made (and may empty).
constexpr char kProgramFolderMark[] = ".discwright-work";

std::string Native(const String& path)
{
    return base::Utf16ToUtf8(path);
}

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

String WithTrailingSeparator(String path)
{
    // Either kind of slash counts as a separator; an empty path becomes "/".
    if (path.empty() || !IsSeparator(path.back())) path += u'/';
    return path;
}

void MarkFolder(const fs::path& folder)
{
    // A failed write raises nothing here, which is why RecreateFolder looks for the mark once more
    // at its end.
    std::ofstream(folder / kProgramFolderMark).flush();
}

// The folder under the documents folder named after the product title.
String WorkFolder(const String& sub)
{
    const String title = lx::ProgramConfig.ReadString(u"Product", u"ProductName", kTempWorkTitle);
    return GetUserDocumentsPath() + title + sub;
}

int TwoDigits(const String& text, size_t at)
{
    // The start is clamped to the length, because substr throws its own exception beyond the end;
    // a text that is too short thus gives an empty part and EConvertError. A single last digit is
    // accepted, so "5" reads as 5.
    const String part = text.substr(std::min(at, text.size()), 2);
    if (part.empty()) throw lx::EConvertError(u"'" + part + u"' is not a valid integer value");
    int value = 0;
    for (char16_t c : part) {
        if (c < u'0' || c > u'9') throw lx::EConvertError(u"'" + part + u"' is not a valid integer value");
        value = value * 10 + (c - u'0');
    }
    return value;
}

int NumberOrZero(const String& text)
{
    std::string s = base::Utf16ToUtf8(base::Trim(text));
    if (s.empty()) return 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The number must reach the end of the text: "12" gives 12, "12x" gives 0.
    return end && *end == 0 ? static_cast<int>(v) : 0;
}

} // namespace

String SecondsToTimeText(unsigned seconds)
{
    // 3725 seconds give "01:02:05". Hours are not cut at two digits: 360000 seconds give
    // "100:00:00".
    return base::WFormat(u"%.2u:%.2u:%.2u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

int ParseTimeText(const String& text, bool inSeconds)
{
    String t = BlanksToZeros(text);
    const size_t colon = t.find(u':');
    // The parts are read at the fixed places 0, 3 and 6, so a one-digit hour needs a zero in
    // front: "1:02:03" becomes "01:02:03", which is 3723 seconds.
    if (colon == 1) t.insert(t.begin(), u'0');
    const int hours = TwoDigits(t, 0), minutes = TwoDigits(t, 3), seconds = TwoDigits(t, 6);
    if (inSeconds) return hours * 3600 + minutes * 60 + seconds;
    int msec = 0;
    // The length is taken after the zero was put in front. In "00:00:01.250" the places 9 and 10
    // give 25, times 10 is 250, and the last digit adds 0, so the result is 1250.
    if (t.size() == 12) {
        msec = TwoDigits(t, 9) * 10;
        const char16_t last = t[11];
        if (last < u'0' || last > u'9') throw lx::EConvertError(u"'" + t.substr(9) + u"' is not a valid integer value");
        msec += last - u'0';
    }
    // Each part has at most two digits, so the sum stays below 363 million and fits an int.
    return hours * 3600000 + minutes * 60000 + seconds * 1000 + msec;
}

int HmsToSeconds(const String& text)
{
    String rest = text;
    int hours = 0, minutes = 0;
    if (size_t p = rest.find(u':'); p != String::npos) {
        hours = NumberOrZero(rest.substr(0, p));
        rest = rest.substr(p + 1);
        if (size_t q = rest.find(u':'); q != String::npos) {
            minutes = NumberOrZero(rest.substr(0, q));
            rest = rest.substr(q + 1);
        }
    }
    // "1:2:3" gives 3723, while "1:30" leaves the minutes at 0 and gives 3630. After a third colon
    // the rest is no number: "1:2:3:4" gives 3720.
    return hours * 3600 + minutes * 60 + NumberOrZero(rest);
}

String BlanksToZeros(const String& text)
{
    String out = text;
    for (char16_t& c : out)
        if (c == u' ') c = u'0';
    return out;
}

String FourCCToText(uint32_t code)
{
    String out;
    // The lowest byte comes first, so 0x34333231 reads "1234".
    for (int i = 0; i < 4; ++i) out += static_cast<char16_t>((code >> (8 * i)) & 0xFF);
    return out;
}

void DelayWithMessages(unsigned milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        if (vcl::Application()) vcl::Application()->ProcessMessages();
        // Waits in steps of about 50 ms, with at least one pass even for 0. The unsigned
        // subtraction below stays right when the tick count wraps around.
        Sleep(50);
    } while (GetTickCount() - start < milliseconds);
}

void LogText(const String& text)
{
    lx::WriteLogLine(text);
}

bool TryWriteSetting(const String& what, const std::function<void()>& write)
{
    // Only exceptions derived from std::exception are turned into a log line and false; others
    // pass through to the caller.
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        LogText(base::WFormat(u"Settings: %s not written: %S", what.c_str(), e.what()));
        return false;
    }
}

String GetProductID()
{
    return lx::ProgramConfig.ReadString(u"Product", u"ProductID", u"");
}

String GetUserDocumentsPath()
{
    // Qt reads the desktop's user-dirs settings (XDG_DOCUMENTS_DIR) and falls
    // back to ~/Documents.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) return WithTrailingSeparator(base::Utf8ToUtf16(base::UserDocumentsFolder()));
    return WithTrailingSeparator(folder.toStdU16String());
}

String GetPersonalFolder()
{
    return GetUserDocumentsPath();
}

String GetUserCachePath()
{
    return lx::WideUserFolder("XDG_CACHE_HOME", ".cache");
}

String GetTempWorkFolder()
{
    return GetUserCachePath() + u"Temp/";
}
String GetDVDWorkFolder()
{
    return WorkFolder(u"/DVDFolder/");
}
String GetProductWorkFolder()
{
    return WorkFolder(u"/");
}

bool ForceFolder(const String& path)
{
    if (path.empty()) return false;
    fs::path target(Native(lx::WideExcludeTrailingBackslash(path)));
    std::error_code ec;
    // The folders that do not exist yet, outermost first, are the ones this
    // call makes and marks.
    std::vector<fs::path> missing;
    // Climbs until a folder exists. When only /a exists, the path /a/b/c gives /a/b and /a/b/c, in
    // the order they must be made. A folder that was there before gets no mark, so RecreateFolder
    // will refuse it later.
    for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        // The root is its own parent, so the climb would not end without this.
        if (p == p.parent_path()) break;
    }
    for (const fs::path& p : missing) {
        // create_directory also answers false for a folder that already exists; this is a failure
        // only when no folder is there afterwards.
        if (!fs::create_directory(p, ec) && !fs::is_directory(p, ec)) return false;
        MarkFolder(p);
    }
    return fs::is_directory(target, ec);
}

bool IsProgramFolder(const String& path)
{
    std::error_code ec;
    fs::path folder(Native(lx::WideExcludeTrailingBackslash(path)));
    return fs::is_directory(folder, ec) && fs::is_regular_file(folder / kProgramFolderMark, ec);
}

bool RecreateFolder(const String& path)
{
    String trimmed = path;
    // The separator has to go before the link test below, since a link written with a trailing
    // slash is resolved to its target. A lone "/" becomes empty and is refused.
    if (!trimmed.empty() && IsSeparator(trimmed.back())) trimmed.pop_back();
    if (trimmed.empty()) return false;
    fs::path folder(Native(trimmed));
    std::error_code ec;
    // A symbolic link is refused even when its target carries the mark, and also when its target
    // is missing, where exists alone would answer false. A path with nothing there passes and is
    // simply created.
    if (fs::is_symlink(folder, ec) || (fs::exists(folder, ec) && !IsProgramFolder(trimmed))) {
        LogText(base::WFormat(u"RecreateFolder: %s was not made by the program; left alone", trimmed.c_str()));
        return false;
    }
    fs::remove_all(folder, ec);
    if (ec) LogText(base::WFormat(u"RecreateFolder: %s could not be emptied", trimmed.c_str()));
    // The mark was deleted with the contents; ForceFolder makes the folder and the mark again, and
    // the second test confirms that the mark could be written.
    return ForceFolder(trimmed) && IsProgramFolder(trimmed);
}

int64_t GetFreeDiskSpace(const String& path)
{
    if (path.empty()) return -1;
    std::error_code ec;
    fs::path p(Native(path));
    // A folder the caller is about to create counts with the file system it
    // will be made on.
    while (!p.empty() && !fs::exists(p, ec)) {
        if (p == p.parent_path()) return -1;
        p = p.parent_path();
    }
    struct statvfs info {};
    // A relative path of which no part exists has been cut down to nothing by now, and answers -1.
    if (p.empty() || ::statvfs(p.c_str(), &info) != 0) return -1;
    // f_bavail counts the blocks open to ordinary users, without the reserved ones, in units of
    // f_frsize: 1000 blocks of 4096 bytes are 4096000. Both factors are widened first so that
    // large disks do not overflow.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

String StripFileExt(const String& text)
{
    const size_t dot = text.rfind(u'.');
    return dot == String::npos ? String() : text.substr(0, dot);
}

bool SameFirstThreeChars(const String& a, const String& b)
{
    // Texts shorter than three characters are compared whole, so "ab" does not match "abc".
    return base::WEqualsNoCase(base::ToUpper(a.substr(0, 3)), base::ToUpper(b.substr(0, 3)));
}

void GetInstalledFontNames(vcl::TStrings* names)
{
    // A family that several foundries make comes once per foundry, as
    // "Name [foundry]"; the name alone picks the family.
    std::vector<QString> seen;
    for (QString family : QFontDatabase::families()) {
        const qsizetype bracket = family.lastIndexOf(u" [");
        // The cut needs a closing bracket at the end and something before the opening one, so a
        // name is never cut down to nothing.
        if (bracket > 0 && family.endsWith(u']')) family.truncate(bracket);
        if (std::find(seen.begin(), seen.end(), family) != seen.end()) continue;
        seen.push_back(family);
        names->Add(family.toStdU16String());
    }
}

int SnapFontSize(int size)
{
    // Built once, in rising order, which the search below relies on: 8, 9, 10, then 12 to 20 by 2,
    // 24 to 48 by 4, 54 to 96 by 6 and 106 to 196 by 10. So 11 becomes 12 and 97 becomes 106,
    // while 7 and 197 fall outside and give 40.
    static const std::vector<int> sizes = [] {
        std::vector<int> s{8, 9, 10};
        for (int v = 12; v <= 20; v += 2) s.push_back(v);
        for (int v = 24; v <= 48; v += 4) s.push_back(v);
        for (int v = 54; v <= 96; v += 6) s.push_back(v);
        for (int v = 106; v <= 196; v += 10) s.push_back(v);
        return s;
    }();
    if (size < sizes.front() || size > sizes.back()) return 40;
    for (int s : sizes)
        if (s >= size) return s;
    return 40;
}

String ReadAgentValue(const String& name)
{
    const String ini = lx::WideAppFilePath(u"Agent.ini");
    const std::string stored = lx::IniReadStringA(base::Utf16ToAnsi(ini), "Agent", base::Utf16ToAnsi(name), "");
    std::array<char, 10240> plain{};
    // A missing entry and a negative result from DecryptString both end as an empty text, so
    // LinkValue and OpenLinkPage see them as not set.
    if (stored.empty() || DecryptString(stored.c_str(), plain.data(), static_cast<int>(plain.size())) < 0)
        return String();
    return base::Trim(base::AnsiToUtf16(plain.data()));
}

int ScaledFontSize(int points)
{
    // Zero or a negative value counts as 96, which keeps the division below valid.
    const int ppi = SavedPixelsPerInch > 0 ? SavedPixelsPerInch : 96;
    // At 120 pixels per inch, 8 points give 6.4 and so 6; at 192, 9 points give 4.5, which rounds
    // to the even 4.
    return static_cast<int>(std::nearbyint(96.0 / ppi * points));
}

void ScaleControlFonts(vcl::TComponent* root)
{
    const int size = ScaledFontSize(8);
    for (int i = 0; i < root->ComponentCount(); ++i) {
        vcl::TComponent* c = root->Components(i);
        if (auto* control = dynamic_cast<vcl::TControl*>(c)) {
            // Comes before the size, because a control that still follows its parent's font would
            // lose its own size when the parent's font changes.
            control->SetParentFont(false);
            control->Font()->SetSize(size);
        }
        // Follows ownership, not the visual nesting, and also goes through components that are no
        // controls themselves. The root keeps its own font.
        if (c->ComponentCount() > 0) ScaleControlFonts(c);
    }
}

void MakeLabelsTransparent(vcl::TComponent* root)
{
    for (int i = 0; i < root->ComponentCount(); ++i) {
        vcl::TComponent* c = root->Components(i);
        if (c->ComponentCount() > 0)
            MakeLabelsTransparent(c);
        else if (auto* label = dynamic_cast<lx::TLxLabel*>(c))
            label->SetTransparent(true);
    }
}

void SetUpDialog(lx::TSkinForm& form, const TDialogLook& look)
{
    form.SetName(look.name);
    // The frame's buttons follow the border and its icons when the skin is
    // applied, so these come before the skin.
    form.SetBorderStyle(look.borderStyle);
    form.SetBorderIcons((1u << vcl::biSystemMenu) | (look.minimisable ? 1u << vcl::biMinimize : 0u));
    form.SetSkinName(look.skinName);
    form.SetColor(look.color);
    form.Font()->SetName(u"Tahoma");
    form.Font()->SetSize(look.fontSize);
    // An application or null as owner is no form, so the dialog then takes unownedPosition.
    form.SetPosition(dynamic_cast<vcl::TCustomForm*>(form.Owner()) ? look.ownedPosition : look.unownedPosition);
    if (!look.caption.empty()) form.SetCaption(look.caption);
    if (look.clientWidth > 0) form.SetClientWidth(look.clientWidth);
    if (look.clientHeight > 0) form.SetClientHeight(look.clientHeight);
}

} // namespace shell
