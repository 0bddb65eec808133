/*
 * Turns a tree of disc objects into a dvdauthor XML project and runs dvdauthor on it. The setters
 * store values and check what can be judged alone; rules that need the whole disc wait for Build,
 * which composes the project text first and writes to disk only if that succeeds. The video
 * manager is composed before the title sets, because rewriting its chapter jumps collects the
 * chapters that each title set's angle menu must serve. Composing helpers append to one string,
 * and those that can refuse return false with a reason.
 */
#include "DvdAuthor.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "Scrivel.h"
#include "ToolLog.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/WString.h"

namespace platewright {

namespace {

constexpr size_t kMaxTitleSets = 99;
constexpr size_t kMaxPgcs = 99;
constexpr size_t kMaxButtons = 36;
// A chapter table's entries take two commands each; a program chain holds
// at most 128 commands.
constexpr size_t kChapterJumpsPerPgc = 50;

std::u16string Text(BSTR s)
{
    return std::u16string(base::View(s));
}

// Escapes byte by byte after the conversion to UTF-8: the four characters are ASCII and never
// occur inside a multi-byte sequence. The apostrophe can stay, because attributes are written in
// double quotes.
std::string XmlEscape(std::u16string_view text)
{
    std::string out;
    for (char c : base::Utf16ToUtf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// dvdauthor reads a VOB name that ends with "|" as a command to run; only
// plain existing files are taken.
bool IsPlainFile(const std::u16string& file)
{
    const std::string path = base::Utf16ToUtf8(file);
    if (path.empty() || path.find_last_not_of(" \t") == std::string::npos) return false;
    // The last character that is not a blank decides, so "menu.mpg| " is refused as well.
    if (path[path.find_last_not_of(" \t")] == '|') return false;
    // stat follows links, so a link to a regular file passes, while a folder, pipe or device does
    // not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Drops blanks and tabs: "0:00, 0:05" becomes "0:00,0:05". Text of blanks only becomes empty, and
// PgcXml then writes no chapters attribute.
std::string ChapterList(const std::u16string& chapters)
{
    std::string out;
    for (char c : base::Utf16ToUtf8(chapters))
        if (c != ' ' && c != '\t') out += c;
    return out;
}

bool VideoXml(const CDvdVideoAttributes& v, std::string* xml, std::string* reason)
{
    // All zero means that nothing was set, which is no error and writes no element. Once anything
    // is set the format is required, so an aspect alone is refused.
    if (v.format == 0 && v.aspect == 0 && v.width == 0 && v.height == 0) return true;
    const bool ntsc = v.format == DVD_VIDEO_NTSC;
    if (v.format != DVD_VIDEO_NTSC && v.format != DVD_VIDEO_PAL) {
        *reason = "video format is neither NTSC nor PAL";
        return false;
    }
    *xml += std::string("<video format=\"") + (ntsc ? "ntsc" : "pal") + "\"";
    if (v.aspect) *xml += std::string(" aspect=\"") + (v.aspect == DVD_ASPECT_16_9 ? "16:9" : "4:3") + "\"";
    if (v.width && v.height) *xml += " resolution=\"" + std::to_string(v.width) + "x" + std::to_string(v.height) + "\"";
    *xml += "/>\n";
    return true;
}

// Writes no element when nothing was set. The format is written as ac3 without a look at the
// field, because SetAudioFormat takes no other value.
void AudioXml(const CDvdAudioAttributes& a, std::string* xml)
{
    if (a.format == 0 && a.channels == 0 && a.rate == 0 && a.language.empty()) return;
    *xml += "<audio format=\"ac3\"";
    if (a.channels) *xml += " channels=\"" + std::to_string(a.channels) + "\"";
    if (a.rate) *xml += std::string(" samplerate=\"") + (a.rate == 96000 ? "96khz" : "48khz") + "\"";
    if (!a.language.empty()) *xml += " lang=\"" + a.language + "\"";
    *xml += "/>\n";
}

// A command as the project gives it, XML-escaped.
using CommandText = std::function<std::string(const std::u16string&)>;

// Appends one program chain. On a refusal the text added so far stays in xml, so the caller must
// drop it, as MakeProject does by composing into a string of its own.
bool PgcXml(const CDvdPgc& pgc, bool vmgm, bool titles, const CommandText& command, std::string* xml,
            std::string* reason)
{
    *xml += "<pgc";
    if (pgc.Entry()) {
        const char* entry = pgc.Entry() == DVD_ENTRY_TITLE ? "title" : pgc.Entry() == DVD_ENTRY_ROOT ? "root" : "ptt";
        // A title's chain takes no entry at all. Among menus, "title" belongs to the video
        // manager, "root" and "ptt" to title sets: a root entry in the video manager gives true !=
        // false and is refused.
        if (titles || (vmgm != (pgc.Entry() == DVD_ENTRY_TITLE))) {
            *reason = std::string("menu entry \"") + entry + "\" is not allowed in this domain";
            return false;
        }
        *xml += std::string(" entry=\"") + entry + "\"";
    }
    *xml += ">\n";
    if (!pgc.Pre().empty()) *xml += "<pre>" + command(pgc.Pre()) + "</pre>\n";
    for (const auto& vob : pgc.Vobs()) {
        if (!IsPlainFile(vob->File())) {
            *reason = "VOB file missing or not a plain file: " + base::Utf16ToUtf8(vob->File());
            return false;
        }
        *xml += "<vob file=\"" + XmlEscape(vob->File()) + "\"";
        const std::string chapters = ChapterList(vob->Chapters());
        if (!chapters.empty()) *xml += " chapters=\"" + XmlEscape(base::Utf8ToUtf16(chapters)) + "\"";
        *xml += "/>\n";
    }
    for (const auto& button : pgc.Buttons()) *xml += "<button>" + command(button) + "</button>\n";
    if (!pgc.Post().empty()) *xml += "<post>" + command(pgc.Post()) + "</post>\n";
    *xml += "</pgc>\n";
    return true;
}

// The chapters of each title the video manager jumps to ("jump title N
// chapter K"), by title number.
using ChapterJumps = std::map<int, std::set<int>>;

// Compiled once, at first use. The closing semicolon is part of the match, so the replacement must
// bring its own.
const std::regex& ChapterJumpPattern()
{
    static const std::regex pattern(R"(jump\s+title\s+(\d+)\s+chapter\s+(\d+)\s*;)", std::regex::icase);
    return pattern;
}

// dvdauthor reaches another title set's chapter from the video manager only
// through its jump pad, whose tables grow with every title set and pass its
// 128 commands of a program chain from 40 title sets on. The jump goes
// through the title's angle menu instead, with the chapter in g12 (see
// ChapterTableXml).
std::string RouteChapterJumps(const std::string& command, size_t titleSets, ChapterJumps* jumps)
{
    // "g1=0; jump title 2 chapter 5;" becomes "g1=0; {g12=5; jump titleset 2 menu entry angle;}",
    // and jumps[2] gains 5. The braces make the two steps one statement, so an "if" in front of
    // the jump still governs both.
    std::string out;
    auto last = command.cbegin();
    for (std::sregex_iterator it(command.begin(), command.end(), ChapterJumpPattern()), end; it != end; ++it) {
        const std::smatch& m = *it;
        const int title = std::stoi(m[1].str()), chapter = std::stoi(m[2].str());
        out.append(last, m[0].first);
        // Only a title set that exists has an angle menu to go to; a jump with other numbers stays
        // as it was written.
        if (title >= 1 && static_cast<size_t>(title) <= titleSets && chapter >= 1) {
            (*jumps)[title].insert(chapter);
            out += "{g12=" + std::to_string(chapter) + "; jump titleset " + std::to_string(title) +
                   " menu entry angle;}";
        } else {
            out += m[0].str();
        }
        last = m[0].second;
    }
    out.append(last, command.cend());
    return out;
}

// The title set's angle menu and the program chains it spreads its table
// over, numbered from `first`: each leads to the chapter in g12, or to the
// title's start for a chapter not asked for.
bool ChapterTableXml(const std::set<int>& chapters, size_t first, std::string* xml, std::string* reason)
{
    // The set is sorted, so each table holds an ascending run: chapters 1 to 120 give 1-50, 51-100
    // and 101-120.
    std::vector<std::vector<int>> tables(1);
    for (int chapter : chapters) {
        if (tables.back().size() == kChapterJumpsPerPgc) tables.emplace_back();
        tables.back().push_back(chapter);
    }
    // The number of the last chain counts. With 98 menus before it, first is 99, which leaves room
    // for one table but not for two.
    if (first + tables.size() - 1 > kMaxPgcs) {
        *reason = "the chapter jumps do not fit in the title set's menus";
        return false;
    }
    auto table = [](const std::vector<int>& entries) {
        std::string commands;
        for (int chapter : entries)
            commands += "if (g12==" + std::to_string(chapter) + ") jump title 1 chapter " + std::to_string(chapter) +
                        "; ";
        return commands;
    };
    std::string dispatch;
    // Goes from the last table down to the second, because the first test that holds wins: chapter
    // 110 must meet ">= 101" before ">= 51". With first = 4, the third table is menu 4 + 2 = 6.
    // The first table needs no test, as it sits in the angle menu itself.
    for (size_t t = tables.size(); t-- > 1;)
        dispatch += "if (g12 >= " + std::to_string(tables[t].front()) + ") jump menu " + std::to_string(first + t) +
                    "; ";
    *xml += "<pgc entry=\"angle\">\n<pre>" + dispatch + table(tables[0]) + "jump title 1;</pre>\n</pgc>\n";
    // These chains have no entry and are reached by number, so they must follow the angle menu
    // directly and in table order.
    for (size_t t = 1; t < tables.size(); ++t)
        *xml += "<pgc>\n<pre>" + table(tables[t]) + "jump title 1;</pre>\n</pgc>\n";
    return true;
}

// `chapters`: the title set's chapters the video manager jumps to, if any.
bool MenusXml(const CDvdMenuDomain& menus, bool vmgm, const CommandText& command, const std::set<int>* chapters,
              const CDvdVideoAttributes& video, std::string* xml, std::string* reason)
{
    if (menus.Pgcs().empty() && !chapters) return true;
    *xml += "<menus>\n";
    // A domain without menus of its own takes the title's video attributes for the generated angle
    // menu.
    if (!VideoXml(menus.Pgcs().empty() ? video : menus.Video(), xml, reason)) return false;
    AudioXml(menus.Audio(), xml);
    for (const auto& pgc : menus.Pgcs())
        if (!PgcXml(*pgc.Get(), vmgm, false, command, xml, reason)) return false;
    // Comes after the project's own menus, so that the numbers their commands use do not shift.
    if (chapters && !ChapterTableXml(*chapters, menus.Pgcs().size() + 1, xml, reason)) return false;
    *xml += "</menus>\n";
    return true;
}

} // namespace

// ---------------------------------------------------------------- small objects

HRESULT CDvdVob::SetChapters(BSTR chapters)
{
    m_chapters = Text(chapters);
    return S_OK;
}

void* CDvdVob::FindInterface(REFIID iid)
{
    return iid == IID_IDvdVob ? static_cast<IDvdVob*>(this) : nullptr;
}

HRESULT CDvdPgc::SetEntry(INT entry)
{
    // Checks the value only; whether the entry suits the domain is decided when PgcXml writes the
    // chain.
    if (entry != DVD_ENTRY_TITLE && entry != DVD_ENTRY_ROOT && entry != DVD_ENTRY_PTT) return E_INVALIDARG;
    m_entry = entry;
    return S_OK;
}

HRESULT CDvdPgc::SetPreCommand(BSTR command)
{
    m_pre = Text(command);
    return S_OK;
}

HRESULT CDvdPgc::SetPostCommand(BSTR command)
{
    m_post = Text(command);
    return S_OK;
}

HRESULT CDvdPgc::AddButton(INT, BSTR command, IUnknown** button)
{
    if (m_buttons.size() >= kMaxButtons) return E_FAIL;
    m_buttons.push_back(Text(command));
    // A button has no operations of its own: it lives in the PGC.
    if (button) *button = nullptr;
    return S_OK;
}

HRESULT CDvdPgc::AddVob(BSTR file, INT, IDvdVob** vob)
{
    // Only an empty name is refused here. The file may still be missing at this point, since
    // PgcXml looks for it during Build.
    if (!file || !*file) return E_INVALIDARG;
    auto made = com::MakeObject<CDvdVob>(Text(file));
    if (!made) return E_OUTOFMEMORY;
    m_vobs.push_back(made);
    if (vob) *vob = made.CopyOut();
    return S_OK;
}

void* CDvdPgc::FindInterface(REFIID iid)
{
    return iid == IID_IDvdPgc ? static_cast<IDvdPgc*>(this) : nullptr;
}

HRESULT CDvdVideoAttributes::SetVideoFormat(INT value)
{
    if (value != DVD_VIDEO_NTSC && value != DVD_VIDEO_PAL) return E_INVALIDARG;
    format = value;
    return S_OK;
}

HRESULT CDvdVideoAttributes::SetAspect(INT value)
{
    if (value != DVD_ASPECT_4_3 && value != DVD_ASPECT_16_9) return E_INVALIDARG;
    aspect = value;
    return S_OK;
}

HRESULT CDvdVideoAttributes::SetWidth(INT value)
{
    if (value != 720 && value != 704 && value != 352) return E_INVALIDARG;
    width = value;
    return S_OK;
}

HRESULT CDvdVideoAttributes::SetHeight(INT value)
{
    if (value != 480 && value != 576 && value != 240 && value != 288) return E_INVALIDARG;
    height = value;
    return S_OK;
}

void* CDvdVideoAttributes::FindInterface(REFIID iid)
{
    return iid == IID_IDvdVideoAttributes ? static_cast<IDvdVideoAttributes*>(this) : nullptr;
}

HRESULT CDvdAudioAttributes::SetAudioFormat(INT value)
{
    if (value != DVD_AUDIO_AC3) return E_INVALIDARG;
    format = value;
    return S_OK;
}

HRESULT CDvdAudioAttributes::SetChannels(INT value)
{
    if (value < 1 || value > 6) return E_INVALIDARG;
    channels = value;
    return S_OK;
}

HRESULT CDvdAudioAttributes::SetSampleRate(INT value)
{
    if (value != 48000 && value != 96000) return E_INVALIDARG;
    rate = value;
    return S_OK;
}

HRESULT CDvdAudioAttributes::SetLanguage(const WCHAR* value)
{
    // Lower-cased before the test, so "EN" is stored as "en". Two ASCII letters need no escaping,
    // and AudioXml writes them as they are.
    const std::u16string code = base::ToLower(base::View(value));
    if (code.size() != 2 || code[0] < u'a' || code[0] > u'z' || code[1] < u'a' || code[1] > u'z') return E_INVALIDARG;
    language = base::Utf16ToUtf8(code);
    return S_OK;
}

void* CDvdAudioAttributes::FindInterface(REFIID iid)
{
    return iid == IID_IDvdAudioAttributes ? static_cast<IDvdAudioAttributes*>(this) : nullptr;
}

// ---------------------------------------------------------------- domains

CDvdMenuDomain::CDvdMenuDomain()
    : m_video(com::MakeObject<CDvdVideoAttributes>()), m_audio(com::MakeObject<CDvdAudioAttributes>())
{
}

// The domain is its own chain list: the caller gets this same object under another interface, and
// the added reference keeps the whole domain alive.
HRESULT CDvdMenuDomain::GetPgcList(IDvdPgcList** list)
{
    if (!list) return E_POINTER;
    *list = static_cast<IDvdPgcList*>(this);
    AddRef();
    return S_OK;
}

HRESULT CDvdMenuDomain::GetVideoAttributes(IDvdVideoAttributes** attributes)
{
    if (!attributes) return E_POINTER;
    *attributes = m_video.CopyOut();
    return S_OK;
}

HRESULT CDvdMenuDomain::AddPgc(IDvdPgc** pgc)
{
    if (!pgc) return E_POINTER;
    if (m_pgcs.size() >= kMaxPgcs) return E_FAIL;
    auto made = com::MakeObject<CDvdPgc>();
    if (!made) return E_OUTOFMEMORY;
    m_pgcs.push_back(made);
    *pgc = made.CopyOut();
    return S_OK;
}

HRESULT CDvdMenuDomain::GetAudioAttributes(IDvdAudioAttributes** attributes)
{
    if (!attributes) return E_POINTER;
    *attributes = m_audio.CopyOut();
    return S_OK;
}

// The casts matter: the two interfaces are separate bases at different addresses, and a void
// pointer carries no type by which to adjust it later.
void* CDvdMenuDomain::FindInterface(REFIID iid)
{
    if (iid == IID_IDvdMenuDomain) return static_cast<IDvdMenuDomain*>(this);
    if (iid == IID_IDvdPgcList) return static_cast<IDvdPgcList*>(this);
    return nullptr;
}

// The one title chain is made along with the domain, so GetTitlePgc hands out the same object each
// time and cannot add a second.
CDvdTitleDomain::CDvdTitleDomain()
    : m_video(com::MakeObject<CDvdVideoAttributes>()), m_audio(com::MakeObject<CDvdAudioAttributes>()),
      m_pgc(com::MakeObject<CDvdPgc>())
{
}

HRESULT CDvdTitleDomain::GetVideoAttributes(IDvdVideoAttributes** attributes)
{
    if (!attributes) return E_POINTER;
    *attributes = m_video.CopyOut();
    return S_OK;
}

HRESULT CDvdTitleDomain::GetTitlePgc(IDvdPgc** pgc)
{
    if (!pgc) return E_POINTER;
    *pgc = m_pgc.CopyOut();
    return S_OK;
}

HRESULT CDvdTitleDomain::GetAudioAttributes(IDvdAudioAttributes** attributes)
{
    if (!attributes) return E_POINTER;
    *attributes = m_audio.CopyOut();
    return S_OK;
}

void* CDvdTitleDomain::FindInterface(REFIID iid)
{
    return iid == IID_IDvdTitleDomain ? static_cast<IDvdTitleDomain*>(this) : nullptr;
}

CDvdTitleSet::CDvdTitleSet() : m_menus(com::MakeObject<CDvdMenuDomain>()), m_titles(com::MakeObject<CDvdTitleDomain>())
{
}

HRESULT CDvdTitleSet::GetMenuDomain(IDvdMenuDomain** domain)
{
    if (!domain) return E_POINTER;
    *domain = m_menus.CopyOut();
    return S_OK;
}

HRESULT CDvdTitleSet::GetTitleDomain(IDvdTitleDomain** domain)
{
    if (!domain) return E_POINTER;
    *domain = m_titles.CopyOut();
    return S_OK;
}

void* CDvdTitleSet::FindInterface(REFIID iid)
{
    return iid == IID_IDvdTitleSet ? static_cast<IDvdTitleSet*>(this) : nullptr;
}

CDvdVmgm::CDvdVmgm() : m_menus(com::MakeObject<CDvdMenuDomain>()) {}

HRESULT CDvdVmgm::GetMenuDomain(IDvdMenuDomain** domain)
{
    if (!domain) return E_POINTER;
    *domain = m_menus.CopyOut();
    return S_OK;
}

HRESULT CDvdVmgm::GetFPCCommand(BSTR* command)
{
    if (!command) return E_POINTER;
    *command = base::AllocBstr(m_fpc);
    return S_OK;
}

HRESULT CDvdVmgm::SetFPCCommand(const WCHAR* command)
{
    m_fpc = std::u16string(base::View(command));
    return S_OK;
}

void* CDvdVmgm::FindInterface(REFIID iid)
{
    return iid == IID_IDvdVmgm ? static_cast<IDvdVmgm*>(this) : nullptr;
}

// ---------------------------------------------------------------- author

CDvdAuthor::CDvdAuthor() : m_vmgm(com::MakeObject<CDvdVmgm>()) {}

HRESULT CDvdAuthor::GetVMGM(IDvdVmgm** vmgm)
{
    if (!vmgm) return E_POINTER;
    *vmgm = m_vmgm.CopyOut();
    return S_OK;
}

HRESULT CDvdAuthor::AddTitleSet(IDvdTitleSet** titleSet)
{
    if (!titleSet) return E_POINTER;
    if (m_titleSets.size() >= kMaxTitleSets) return E_FAIL;
    auto made = com::MakeObject<CDvdTitleSet>();
    if (!made) return E_OUTOFMEMORY;
    // The place in the vector is the title set's number: the first one added is title set 1 in
    // jumps and in error texts.
    m_titleSets.push_back(made);
    *titleSet = made.CopyOut();
    return S_OK;
}

HRESULT CDvdAuthor::SetBuildEvent(IDVDBuildEvent* events)
{
    m_events = com::ComPtr<IDVDBuildEvent>(events);
    return S_OK;
}

// Does not wait for the build to end: it only sets the flag that Build tests early and the process
// run watches.
HRESULT CDvdAuthor::Stop()
{
    m_stop = true;
    return S_OK;
}

void CDvdAuthor::Progress(INT done, INT total)
{
    if (m_events) m_events->OnBuildProgress(0, done, total, 0);
}

// Fills xml only at the very end, so a refusal leaves it as it was. The order is fixed, since
// jumps must be complete before the first title set looks itself up. The map is local, so a second
// Build collects its chapters afresh.
bool CDvdAuthor::MakeProject(std::string* xml, std::string* reason) const
{
    if (m_titleSets.empty()) {
        *reason = "a disc needs at least one title";
        return false;
    }
    ChapterJumps jumps;
    const CommandText plain = [](const std::u16string& command) { return XmlEscape(command); };
    // Routing comes before escaping, because the pattern must see the command as written. Each
    // call also records the chapters it finds in jumps.
    const CommandText routed = [&](const std::u16string& command) {
        return XmlEscape(base::Utf8ToUtf16(RouteChapterJumps(base::Utf16ToUtf8(command), m_titleSets.size(), &jumps)));
    };
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dvdauthor>\n<vmgm>\n";
    if (!m_vmgm->Fpc().empty()) out += "<fpc>" + routed(m_vmgm->Fpc()) + "</fpc>\n";
    if (!MenusXml(m_vmgm->Menus(), true, routed, nullptr, m_vmgm->Menus().Video(), &out, reason)) return false;
    out += "</vmgm>\n";
    for (size_t i = 0; i < m_titleSets.size(); ++i) {
        const CDvdTitleSet& set = *m_titleSets[i].Get();
        if (set.Titles().Pgc().Vobs().empty()) {
            *reason = "title set " + std::to_string(i + 1) + " has no VOB";
            return false;
        }
        out += "<titleset>\n";
        // Index 0 looks up title 1. A title without an entry gets no angle menu.
        const auto chapters = jumps.find(static_cast<int>(i + 1));
        if (!MenusXml(set.Menus(), false, plain, chapters == jumps.end() ? nullptr : &chapters->second,
                      set.Titles().Video(), &out, reason))
            return false;
        out += "<titles>\n";
        if (!VideoXml(set.Titles().Video(), &out, reason)) return false;
        AudioXml(set.Titles().Audio(), &out);
        if (!PgcXml(set.Titles().Pgc(), false, true, plain, &out, reason)) return false;
        out += "</titles>\n</titleset>\n";
    }
    out += "</dvdauthor>\n";
    *xml = std::move(out);
    return true;
}

// What a failed or stopped dvdauthor run leaves: the disc folder it was
// writing and the AUDIO_TS folder it makes empty (one with files in it is
// not the run's).
void CDvdAuthor::RemovePartialDisc(const std::string& target)
{
    base::RemoveTree(base::JoinPath(target, "VIDEO_TS"));
    // Deletes the folder only when it is empty. With an error_code a failure is reported instead
    // of thrown, and it is ignored because a folder that is absent or has files in it may stay so.
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(target) / "AUDIO_TS", error);
}

// Refusals come first, so an empty folder name, an earlier Stop or a refused project leaves an
// existing disc untouched. After that the old VIDEO_TS is removed before dvdauthor starts, and a
// failed run does not bring it back.
HRESULT CDvdAuthor::Build(BSTR folder)
{
    if (!folder || !*folder) return E_INVALIDARG;
    if (m_stop) return E_ABORT;
    std::string xml, reason;
    if (!MakeProject(&xml, &reason)) {
        KvLogF(u"[Platewright] DVD project refused: %S", reason.c_str());
        return E_INVALIDARG;
    }
    const std::string target = base::Utf16ToUtf8(base::View(folder));
    const std::string work = base::MakeTempFolder("platewright");
    if (work.empty()) return E_FAIL;
    const std::string project = base::JoinPath(work, "dvdauthor.xml");
    HRESULT hr = S_OK;
    if (!base::WriteFileText(project, xml) || !base::CreateDirectories(target)) {
        hr = E_FAIL;
    } else {
        base::RemoveTree(base::JoinPath(target, "VIDEO_TS"));
        Progress(0, 1);
        base::ProcessOptions options;
        options.stop = &m_stop;
        // One PAL element anywhere makes the run PAL; without one it is NTSC, also when no format
        // was set at all. Text from the caller cannot match by accident, because XmlEscape has
        // replaced its quotes.
        const bool ntsc = xml.find("format=\"pal\"") == std::string::npos;
        options.environment = {ntsc ? "VIDEO_FORMAT=NTSC" : "VIDEO_FORMAT=PAL"};
        const base::ProcessResult run = base::RunProcess({"dvdauthor", "-o", target, "-x", project}, options);
        LogToolOutput("dvdauthor", run.output);
        // Tested first, so that a run ended by Stop gives E_ABORT whatever its exit code.
        if (run.stopped)
            hr = E_ABORT;
        else if (!run.started || run.exitCode != 0)
            hr = E_FAIL;
        // Only a finished disc reports 1 of 1; a failed or stopped run stays at 0 of 1 and its
        // files are removed.
        if (hr == S_OK)
            Progress(1, 1);
        else
            RemovePartialDisc(target);
    }
    // Success and failure both come through here, because nothing returns early once the temporary
    // folder exists.
    base::RemoveTree(work);
    return hr;
}

void* CDvdAuthor::FindInterface(REFIID iid)
{
    return iid == IID_IDvdAuthor ? static_cast<IDvdAuthor*>(this) : nullptr;
}

} // namespace platewright
