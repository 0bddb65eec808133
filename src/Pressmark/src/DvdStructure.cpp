/*
 * Describes the finished disc to the DVD author object: the first-play command, the video
 * manager's menus and one title set per source, then has it write the structure. BuildDVD drives
 * the rest in a fixed order, because menus and titles are addressed by the position at which they
 * were added; list indices count from 0, the numbers in commands from 1. The navigation commands
 * talk to each other through player registers: g1=1 means a menu page is entered afresh, g2=1 that
 * a title's root menu has already run, and g4 carries the number of the title a jump stub must
 * play.
 */
#include "PressmarkObj.h"

#include <fstream>

#include "Scrivel.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"

namespace pressmark {

namespace {

using base::WFormat;

// Each unit is cut from what the larger one leaves over: 3725042 ms is 1 hour and 125042 ms, then
// 2 minutes and 5042 ms, which gives 01:02:05.042.
std::u16string TimeText(LONGLONG ms)
{
    return WFormat(u"%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000), static_cast<int>(ms % 3600000 / 60000),
                   static_cast<int>(ms % 60000 / 1000), static_cast<int>(ms % 1000));
}

// The post command runs once the PGC has played to its end, so it decides where the viewer goes
// when nothing was chosen.
HRESULT SetPost(IDvdPgc* pgc, const std::u16string& command)
{
    return pgc->SetPostCommand(base::Bstr(command).Get());
}

// The title after each title the stub serves, by its number in g4.
std::u16string JumpStubCommand(const MenuRecord& stub)
{
    // BuildVTS sets g4 to t + 2 before it calls the stub, and the same t + 2 must be tested here.
    // With jumpFrom 0 and jumpTo 1 the text is "if (g4==2) jump title 2; if (g4==3) jump title 3;
    // ", so the end of title 1 leads to title 2.
    std::u16string command;
    for (int t = stub.jumpFrom; t <= stub.jumpTo; ++t) command += WFormat(u"if (g4==%d) jump title %d; ", t + 2, t + 2);
    return command;
}

} // namespace

// Keeps the builder reachable by Stop while the build thread uses it.
class ActiveAuthor {
public:
    // The guard holds references to the mutex and the slot, so both must outlive it.
    ActiveAuthor(std::mutex& lock, com::ComPtr<IDvdAuthor>& slot, IDvdAuthor* author) : m_lock(lock), m_slot(slot)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_slot = com::ComPtr<IDvdAuthor>(author);
    }
    ActiveAuthor(const ActiveAuthor&) = delete;
    ActiveAuthor& operator=(const ActiveAuthor&) = delete;
    // Runs on every way out of BuildDVD, early error returns included, so the slot does not keep
    // the builder once the build is over.
    ~ActiveAuthor()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_slot.Reset();
    }

private:
    std::mutex& m_lock;
    com::ComPtr<IDvdAuthor>& m_slot;
};

HRESULT CPressmarkObj::BuildDVD()
{
    KvLog(u"");
    KvLog(u"");
    KvLog(u"----------------------BuildDVD----------------------");
    {
        // Step, lengths and file name change under one hold of the lock, so that a reader who
        // takes it cannot see the new step beside the old file name.
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_curFileLen = m_buildShare;
        m_step = DVDOS_BUILDDVD;
        m_stepFinishedLen = 0;
        ClearLaneProgress(m_main);
        Shared().fileName.clear();
    }
    int sources = 0;
    HRESULT hr = TitleCount(&sources);
    // The jump stubs and the order of the menu list must be settled before any command is written:
    // a menu's number is its index in that list plus one, and a later change would send jumps to
    // the wrong page.
    if (SUCCEEDED(hr)) hr = m_records.FillVTSJump(m_disc.playMode, sources);
    if (FAILED(hr)) {
        KvLogF(u"[Pressmark]:BuildDVD FillVTSJump Error(0x%08x).", hr);
        return hr;
    }
    m_records.MoveFirstMenuToFront();

    com::ComPtr<IDvdAuthor> author;
    if (FAILED(hr = PwCreateObject(CLSID_DvdAuthor, author.OutVoid()))) return hr;
    // Declared after author, so it is destroyed first and empties the slot while author still
    // holds the builder.
    ActiveAuthor active(m_activeLock, m_activeAuthor, author.Get());
    author->SetBuildEvent(static_cast<IDVDBuildEvent*>(this));
    com::ComPtr<IDvdVmgm> vmgm;
    if (FAILED(hr = author->GetVMGM(vmgm.Out()))) return hr;
    if (FAILED(hr = BuildVMGM(vmgm.Get()))) return hr;

    KvLog(u"");
    KvLog(u"");
    KvLog(u"----------------------BuildVTS----------------------");
    // The sets are added in source order with one title each, so source i becomes title i + 1 of
    // the disc, the number used by the jump commands in the menus.
    for (int i = 0; i < sources; ++i) {
        if (StopRequested()) return E_ABORT;
        com::ComPtr<IDvdTitleSet> set;
        if (FAILED(hr = author->AddTitleSet(set.Out()))) return hr;
        if (FAILED(hr = BuildVTS(i, set.Get()))) return hr;
    }
    // Comes after the menus and title sets: the relay menu and the clip's title then take the next
    // free numbers and shift none already written into commands. The result is dropped on purpose,
    // as the disc works without the clip.
    AddFirstPlayClip(author.Get(), vmgm.Get(), sources);
    // The last check before the long step; from here on a stop has to reach the builder through
    // the slot that ActiveAuthor filled.
    if (StopRequested()) return E_ABORT;

    KvLog(u"[Pressmark]:BuildDVD Build Begin.");
    hr = author->Build(base::Bstr(m_dvdFolder).Get());
    if (FAILED(hr)) KvLogF(u"[Pressmark]:BuildDVD Build Error(0x%08x).", hr);
    // Reached after a failed Build as well, since hr is returned only afterwards.
    author->SetBuildEvent(nullptr);
    return hr;
}

// The clip plays first, then the first-play command set before runs from a
// menu of its own. Nothing here fails the build.
HRESULT CPressmarkObj::AddFirstPlayClip(IDvdAuthor* author, IDvdVmgm* vmgm, int sources)
{
    const std::u16string clip = TempPath(u"fpc.mpg");
    // S_FALSE means there is nothing to add: either the temporary folder has no clip, or its title
    // would be one more than kMaxTitles allows.
    if (!base::FileExists(base::Utf16ToUtf8(clip)) || sources + 1 > kMaxTitles) return S_FALSE;
    com::ComPtr<IDvdMenuDomain> domain;
    com::ComPtr<IDvdPgcList> list;
    base::Bstr old;
    HRESULT hr = vmgm->GetMenuDomain(domain.Out());
    if (SUCCEEDED(hr)) hr = domain->GetPgcList(list.Out());
    if (FAILED(hr)) return hr;
    // Must be read before the relay is added, because the relay's number is this count plus one.
    const int n = list->GetCount();
    if (FAILED(hr = vmgm->GetFPCCommand(old.Out()))) return hr;
    com::ComPtr<IDvdPgc> relay;
    if (FAILED(hr = domain->AddPgc(relay.Out()))) return hr;
    if (FAILED(hr = relay->SetPostCommand(old.Get()))) return hr;
    com::ComPtr<IDvdTitleSet> set;
    com::ComPtr<IDvdTitleDomain> titles;
    com::ComPtr<IDvdPgc> pgc;
    if (FAILED(hr = author->AddTitleSet(set.Out()))) return hr;
    if (FAILED(hr = set->GetTitleDomain(titles.Out()))) return hr;
    if (FAILED(hr = SetTitleAttributes(titles.Get()))) return hr;
    if (FAILED(hr = titles->GetTitlePgc(pgc.Out()))) return hr;
    if (FAILED(hr = pgc->AddVob(base::Bstr(clip).Get(), 0, nullptr))) return hr;
    if (FAILED(hr = SetPost(pgc.Get(), WFormat(u"call vmgm menu %d;", n + 1)))) return hr;
    // Replaced last, so that a failure in any step above leaves the disc starting with its earlier
    // command.
    return vmgm->SetFPCCommand(WFormat(u"g3=1; jump title %d;", sources + 1).c_str());
}

// One PGC is added per record, in list order, which is what makes "index + 1" a valid menu number
// in every command.
HRESULT CPressmarkObj::BuildVMGM(IDvdVmgm* vmgm)
{
    KvLog(u"");
    KvLog(u"");
    KvLog(u"----------------------BuildVMGM----------------------");
    HRESULT hr = SetFPC(vmgm);
    if (FAILED(hr)) {
        KvLogF(u"[Pressmark]:BuildVMGM SetFPC Error(0x%08x).", hr);
        return hr;
    }
    com::ComPtr<IDvdMenuDomain> domain;
    hr = vmgm->GetMenuDomain(domain.Out());
    if (SUCCEEDED(hr)) hr = SetMenusInfo(domain.Get());
    if (FAILED(hr)) {
        KvLogF(u"[Pressmark]:BuildVMGM SetMenusInfo Error(0x%08x).", hr);
        return hr;
    }
    bool first = true;
    for (const auto& record : m_records.Vmgm()) {
        com::ComPtr<IDvdPgc> pgc;
        hr = domain->AddPgc(pgc.Out());
        // Only the first PGC carries the title entry, the one a player opens for its title menu;
        // this is why the first menu was moved to the front of the list.
        if (SUCCEEDED(hr) && first) hr = pgc->SetEntry(DVD_ENTRY_TITLE);
        first = false;
        if (SUCCEEDED(hr)) hr = SetVMGMMenuPGC(pgc.Get(), *record);
        if (FAILED(hr)) {
            KvLogF(u"[Pressmark]:BuildVMGM SetVMGMMenuPGC Error(0x%08x).", hr);
            return hr;
        }
    }
    return S_OK;
}

HRESULT CPressmarkObj::SetFPC(IDvdVmgm* vmgm)
{
    INT mode = 0;
    HRESULT hr = m_options->GetPlayMode(&mode);
    if (FAILED(hr)) return hr;
    // Without a menu (-1) the disc starts at title 1 whatever the play mode. Otherwise mode 1
    // starts at title 1 too, and the other modes open the first menu. g1=1 is set wherever menus
    // exist, so that the first page shown is treated as newly entered.
    const int m = m_records.FirstMenuIndex();
    std::u16string command;
    if (m == -1)
        command = u"g0=1; jump title 1;";
    else if (mode == 1)
        command = u"g0=1; g1=1; jump title 1;";
    else if (mode == 2)
        command = WFormat(u"g0=2; g1=1; jump vmgm menu %d;", m + 1);
    else
        command = WFormat(u"g0=0; g1=1; jump vmgm menu %d;", m + 1);
    return vmgm->SetFPCCommand(command.c_str());
}

// Serves titles and menus alike. Height, channels and sample rate come from the encoder settings,
// so the declared attributes follow what was encoded. Any standard other than 1 counts as PAL and
// any aspect other than 0 as 16:9; the first call that fails ends the chain.
HRESULT CPressmarkObj::SetAttributes(IDvdVideoAttributes* video, IDvdAudioAttributes* audio)
{
    HRESULT hr = video->SetVideoFormat(m_disc.videoStandard == 1 ? DVD_VIDEO_NTSC : DVD_VIDEO_PAL);
    if (SUCCEEDED(hr)) hr = video->SetAspect(m_disc.aspect == 0 ? DVD_ASPECT_4_3 : DVD_ASPECT_16_9);
    if (SUCCEEDED(hr)) hr = video->SetWidth(720);
    if (SUCCEEDED(hr)) hr = video->SetHeight(m_encode.video.height);
    if (SUCCEEDED(hr)) hr = audio->SetAudioFormat(DVD_AUDIO_AC3);
    if (SUCCEEDED(hr)) hr = audio->SetChannels(m_encode.audio.channels);
    if (SUCCEEDED(hr)) hr = audio->SetSampleRate(m_encode.audio.sampleRate);
    if (SUCCEEDED(hr)) hr = audio->SetLanguage(u"EN");
    return hr;
}

HRESULT CPressmarkObj::SetMenusInfo(IDvdMenuDomain* domain)
{
    com::ComPtr<IDvdVideoAttributes> video;
    com::ComPtr<IDvdAudioAttributes> audio;
    HRESULT hr = domain->GetVideoAttributes(video.Out());
    if (SUCCEEDED(hr)) hr = domain->GetAudioAttributes(audio.Out());
    return SUCCEEDED(hr) ? SetAttributes(video.Get(), audio.Get()) : hr;
}

HRESULT CPressmarkObj::SetTitleAttributes(IDvdTitleDomain* domain)
{
    com::ComPtr<IDvdVideoAttributes> video;
    com::ComPtr<IDvdAudioAttributes> audio;
    HRESULT hr = domain->GetVideoAttributes(video.Out());
    if (SUCCEEDED(hr)) hr = domain->GetAudioAttributes(audio.Out());
    return SUCCEEDED(hr) ? SetAttributes(video.Get(), audio.Get()) : hr;
}

HRESULT CPressmarkObj::SetVMGMMenuPGC(IDvdPgc* pgc, const MenuRecord& record)
{
    // A record without a file is a jump stub: it shows nothing and consists of its command alone.
    if (record.path.empty()) return SetPost(pgc, JumpStubCommand(record));
    HRESULT hr = pgc->AddVob(base::Bstr(record.path).Get(), 0, nullptr);
    // Logged on success too: the figure after "Error" is simply the result, 0x00000000 when the
    // call worked. The other log lines of this form work the same way.
    KvLogF(u"[Pressmark]:SetVMGMMenuPGC Error(0x%08x) AddVob:%s", hr, record.path.c_str());
    if (FAILED(hr)) return hr;
    MenuList& list = m_records.Vmgm();
    // The enter clip leads to the play record of the same page. It clears g1 first, because that
    // record's pre command would otherwise see g1=1 and send the viewer through the enter clip a
    // second time.
    if (record.phase == PHASE_ENTER) {
        int play = -1;
        if (FAILED(MenuRecords::PlayIndexOf(list, record.page.Get(), &play))) return E_FAIL;
        return SetPost(pgc, WFormat(u"g1=0; jump menu %d;", play + 1));
    }
    if (record.phase == PHASE_PLAY) return SetVMGMPGCCmdPlay(pgc, record);
    // What remains is an exit clip, which carries out the choice made on the page. It sets g1=1 so
    // that the next page to open starts with its enter clip and first highlight. A record with
    // none of the three targets fails the build.
    std::u16string command;
    if (record.IsExitToTitle()) {
        command = WFormat(u"g1=1; jump title %d;", record.targetTitle + 1);
    } else if (record.IsExitToChapter()) {
        command = WFormat(u"g1=1; jump title %d chapter %d;", record.targetTitle + 1, record.targetChapter + 1);
    } else if (record.IsExitToPage()) {
        int index = -1;
        if (FAILED(hr = m_records.PageTargetIndex(record, &index))) return hr;
        command = WFormat(u"g1=1; jump menu %d;", index + 1);
    } else {
        return E_FAIL;
    }
    return SetPost(pgc, command);
}

HRESULT CPressmarkObj::SetVMGMPGCCmdPlay(IDvdPgc* pgc, const MenuRecord& record)
{
    MenuList& list = m_records.Vmgm();
    IMenuPage* page = record.page.Get();
    HRESULT hr = S_OK;
    // A page without an enter clip gives -1; its pre command then resets the highlight but jumps
    // nowhere. With an enter clip the path is: play record with g1=1, enter clip, which leaves
    // g1=0, then the play record again, which now stays.
    const int enter = MenuRecords::EnterIndexOf(list, page);
    // A page reached from elsewhere (g1) starts on its first highlight, as
    // the menu preview does; its own loop keeps the viewer's choice.
    const std::u16string pre = enter != -1 ? WFormat(u"if(g1==1){g1=0; button=1024; jump menu %d;}", enter + 1)
                                           : std::u16string(u"if(g1==1){g1=0; button=1024;}");
    hr = pgc->SetPreCommand(base::Bstr(pre).Get());
    KvLogF(u"[Pressmark]:SetVMGMPGCCmdPlay SetPre Error(0x%08x) commend:%s.", hr, pre.c_str());
    if (FAILED(hr)) return hr;
    // The page loops by jumping to itself. g1 is 0 by then, so the pre command does nothing and
    // the highlight stays where the viewer left it.
    int self = -1;
    if (FAILED(hr = MenuRecords::IndexOfRecord(list, &record, &self))) return hr;
    const std::u16string post = WFormat(u"jump menu %d;", self + 1);
    hr = SetPost(pgc, post);
    KvLogF(u"[Pressmark]:SetVMGMPGCCmdPlay SetPost Error(0x%08x) commend:%s.", hr, post.c_str());
    if (FAILED(hr)) return hr;

    INT frames = 0, buttons = 0;
    if (FAILED(hr = page->GetFrameCount(&frames))) return hr;
    for (INT i = 0; i < frames; ++i) {
        FrameTargetInfo target;
        if (FAILED(hr = m_records.FrameTarget(record, i, &target))) return hr;
        // A frame with a chapter target opens the title's chapter menu, one whose title has no
        // root menu plays the title at once, and the rest go through the root menu. g2=0 lets that
        // menu run instead of sending the viewer back here.
        std::u16string command;
        if (target.chapter != -1)
            command = WFormat(u"g1=1; jump titleset %d menu entry ptt;", target.title + 1);
        else if (target.root == -1)
            command = WFormat(u"jump title %d;", target.title + 1);
        else
            command = WFormat(u"g2=0; jump titleset %d menu entry root;", target.title + 1);
        LONG rect[4] = {};
        if (FAILED(hr = HighlightPicture(page, true, i, rect, nullptr))) return hr;
        hr = pgc->AddButton(0, base::Bstr(command).Get(), nullptr);
        KvLogF(u"[Pressmark]:SetVMGMPGCCmdPlay AddButton_frame Error(0x%08x) commend:%s.", hr, command.c_str());
        if (FAILED(hr)) return hr;
    }
    if (FAILED(hr = page->GetButtonCount(&buttons))) return hr;
    for (INT j = 0; j < buttons; ++j) {
        // A negative index means no record in the menu list serves this button, so the command is
        // taken from the button's link in the menu model.
        const ButtonTargetInfo target = m_records.ButtonTarget(record, j);
        const std::u16string command = target.index >= 0 ? WFormat(u"g1=1; jump menu %d;", target.index + 1)
                                                         : ButtonLinkCommand(page, j);
        LONG rect[4] = {};
        if (FAILED(hr = HighlightPicture(page, false, j, rect, nullptr))) return hr;
        hr = pgc->AddButton(0, base::Bstr(command).Get(), nullptr);
        KvLogF(u"[Pressmark]:SetVMGMPGCCmdPlay AddButton Error(0x%08x) commend:%s.", hr, command.c_str());
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// A button without an exit file or an action still leads where its link
// points; only a button without any target plays title 1.
std::u16string CPressmarkObj::ButtonLinkCommand(IMenuPage* page, int j)
{
    com::ComPtr<IMenuPage> targetPage;
    com::ComPtr<IMediaSrc> targetSource;
    INT chapter = -1;
    if (SUCCEEDED(m_menus->GetButtonLink(page, j, targetPage.Out(), targetSource.Out(), &chapter))) {
        // A linked source that is not a title of the disc gives -1 and is passed over, so a linked
        // page can still be used.
        const int title = targetSource ? TitleIndexOf(targetSource.Get()) : -1;
        if (title >= 0 && chapter >= 0) return WFormat(u"jump title %d chapter %d;", title + 1, chapter + 1);
        if (title >= 0) return WFormat(u"jump title %d;", title + 1);
        // A page without a play record in the list cannot be jumped to and ends at title 1 as
        // well.
        int play = -1;
        if (targetPage && SUCCEEDED(MenuRecords::PlayIndexOf(m_records.Vmgm(), targetPage.Get(), &play)))
            return WFormat(u"g1=1; jump menu %d;", play + 1);
    }
    return WFormat(u"jump title %d;", 1);
}

HRESULT CPressmarkObj::AddTitleVob(IDvdPgc* pgc, IMediaSrc* source, const std::u16string& chapters)
{
    std::u16string path, name;
    HRESULT hr = MakeTitleFileName(source, &path, &name);
    if (FAILED(hr)) return hr;
    com::ComPtr<IDvdVob> vob;
    hr = pgc->AddVob(base::Bstr(path).Get(), 0, vob.Out());
    KvLogF(u"[Pressmark]:BuildVTS Error(0x%08x) AddVob:%s", hr, path.c_str());
    // Without chapter text the VOB stays as added; SetChapters is not called with an empty list.
    if (FAILED(hr) || chapters.empty()) return hr;
    hr = vob->SetChapters(base::Bstr(chapters).Get());
    KvLogF(u"[Pressmark]:BuildVTS SetChapters Error(0x%08x) Chapters:%s.", hr, chapters.c_str());
    return hr;
}

HRESULT CPressmarkObj::BuildVTS(int t, IDvdTitleSet* titleSet)
{
    com::ComPtr<IMediaSrc> source;
    com::ComPtr<IDvdTitleDomain> domain;
    com::ComPtr<IDvdPgc> pgc;
    HRESULT hr = m_sources->GetMediaSrc(t, source.Out());
    if (SUCCEEDED(hr) && !source) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = titleSet->GetTitleDomain(domain.Out());
    if (SUCCEEDED(hr)) hr = SetTitleAttributes(domain.Get());
    if (SUCCEEDED(hr)) hr = domain->GetTitlePgc(pgc.Out());
    if (FAILED(hr)) return hr;

    // The title's VOBs follow its members' order.
    hr = ForEachMember(source.Get(), [this, &pgc](IMediaSrc* member, ITitleSet* set, int k) {
        std::u16string chapters;
        HRESULT result = set ? TitleSetChapterText(set, k, &chapters) : ChapterText(member, &chapters);
        return SUCCEEDED(result) ? AddTitleVob(pgc.Get(), member, chapters) : result;
    });
    if (FAILED(hr)) return hr;

    // Without a menu page the video manager has no menu to call: a title
    // with nothing after it ends the disc.
    const std::u16string toManager = m_records.FirstMenuIndex() == -1 ? std::u16string(u"exit;")
                                                                      : std::u16string(u"g1=0; call vmgm menu;");
    // The menu that play mode 2 returns to when the title ends; -1 when the title belongs to none.
    const int x = m_records.MenuOfTitle(t);
    std::u16string post;
    if (m_disc.playMode == 0 || m_disc.playMode == 1) {
        // A title cannot jump straight into another title set, so playing on goes through a stub
        // in the video manager. Title index 0 ends with g4=2, and the stub turns that into "jump
        // title 2". A title without a stub goes back to the menu, or ends the disc when there is
        // none.
        const int s = m_records.JumpStubIndex(t);
        post = s == -1 ? toManager : WFormat(u"g4=%d; call vmgm menu %d;", t + 2, s + 1);
    } else if (m_disc.playMode == 2) {
        post = x == -1 ? toManager : WFormat(u"g1=0; call vmgm menu %d;", x + 1);
    }
    hr = SetPost(pgc.Get(), post);
    KvLogF(u"[Pressmark]:BuildVTS SetPost Error(0x%08x) commend:%s.", hr, post.c_str());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = BuildVTSRootMenu(t, titleSet))) {
        KvLogF(u"[Pressmark]:BuildVTSRootMenu Error(0x%08x).", hr);
        return hr;
    }
    if (FAILED(hr = BuildVTSPTTMenu(t, titleSet))) KvLogF(u"[Pressmark]:BuildVTS BuildVTSPTTMenu Error(0x%08x).", hr);
    return hr;
}

HRESULT CPressmarkObj::ChapterTimes(IMediaSrc* source, std::vector<LONGLONG>* ms)
{
    ms->clear();
    INT n = 0;
    HRESULT hr = source->GetChapterCount(&n);
    if (FAILED(hr)) return hr;
    for (INT c = 0; c < n; ++c) {
        LONGLONG start = 0;
        if (FAILED(hr = source->GetChapterStartTime(c, &start))) return hr;
        ms->push_back(start);
    }
    return S_OK;
}

// Picks from the whole set's chapters those that fall inside member k and makes them relative to
// its start. With members of 60000 and 90000 ms and set chapters at 0, 30000, 60000 and 100000,
// member 0 gets 30000 and member 1 gets 0 and 40000.
HRESULT CPressmarkObj::TitleSetChapterTimes(ITitleSet* titleSet, int k, std::vector<LONGLONG>* ms)
{
    ms->clear();
    INT count = 0;
    HRESULT hr = titleSet->GetMediaSrcCount(&count);
    if (FAILED(hr)) return hr;
    if (k < 0 || k >= count) return E_FAIL;
    LONGLONG offset = 0, d = 0;
    // The lengths of the members before k add up to its start on the set's timeline; a member
    // whose length cannot be read counts as 0.
    for (int i = 0; i < k; ++i) {
        com::ComPtr<IMediaSrc> child;
        LONGLONG length = 0;
        if (SUCCEEDED(titleSet->GetMediaSrc(i, child.Out())) && child && SUCCEEDED(child->GetMediaDuration(&length)))
            offset += length;
    }
    com::ComPtr<IMediaSrc> current;
    if (SUCCEEDED(titleSet->GetMediaSrc(k, current.Out())) && current) current->GetMediaDuration(&d);
    com::ComPtr<IMediaSrc> whole;
    // The set is asked for its own media source interface, which has the chapters of all members
    // on one timeline. If that or the length of member k is missing, the list stays empty and the
    // call still succeeds.
    if (d > 0 && SUCCEEDED(titleSet->QueryInterface(IID_IMediaSrc, whole.OutVoid()))) {
        LONGLONG start = 0;
        // Starts at 1, which leaves out the set's opening chapter, and ends at the first index
        // that has no start time.
        for (INT c = 1; SUCCEEDED(whole->GetChapterStartTime(c, &start)); ++c) {
            const LONGLONG r = start - offset;
            // The upper bound is exclusive: a chapter exactly at the end of this member belongs to
            // the start of the next.
            if (r >= 0 && r < d) ms->push_back(r);
        }
    }
    return S_OK;
}

HRESULT CPressmarkObj::ChapterText(IMediaSrc* source, std::u16string* text)
{
    text->clear();
    std::vector<LONGLONG> ms;
    HRESULT hr = ChapterTimes(source, &ms);
    if (FAILED(hr)) return hr;
    for (size_t c = 0; c < ms.size(); ++c) {
        *text += TimeText(ms[c]);
        if (c + 1 < ms.size()) *text += u", ";
    }
    return S_OK;
}

HRESULT CPressmarkObj::TitleSetChapterText(ITitleSet* titleSet, int k, std::u16string* text)
{
    text->clear();
    std::vector<LONGLONG> ms;
    HRESULT hr = TitleSetChapterTimes(titleSet, k, &ms);
    if (FAILED(hr)) return hr;
    for (LONGLONG r : ms) {
        if (!text->empty()) *text += u",";
        *text += TimeText(r);
    }
    // Only the first member is given a chapter at its start when it has none; a later one keeps an
    // empty text and so gets no chapters from AddTitleVob.
    if (k == 0 && text->empty()) *text = u"00:00:00.000";
    return S_OK;
}

HRESULT CPressmarkObj::BuildVTSRootMenu(int t, IDvdTitleSet* titleSet)
{
    MenuList* root = m_records.Root(t);
    MenuList* chapters = m_records.Chapter(t);
    if (!root || !chapters) return E_INVALIDARG;
    // A title with chapter pages but no root clip gets no root menu, so its chapter pages are
    // numbered from menu 1. With neither, the root menu is still made, without a picture, to carry
    // the commands below.
    if (root->empty() && !chapters->empty()) return S_OK;
    com::ComPtr<IDvdMenuDomain> domain;
    com::ComPtr<IDvdPgc> pgc;
    HRESULT hr = titleSet->GetMenuDomain(domain.Out());
    if (SUCCEEDED(hr)) hr = SetMenusInfo(domain.Get());
    if (SUCCEEDED(hr)) hr = domain->AddPgc(pgc.Out());
    if (SUCCEEDED(hr)) hr = pgc->SetEntry(DVD_ENTRY_ROOT);
    if (FAILED(hr)) return hr;
    if (!root->empty()) {
        const std::u16string& path = root->front()->path;
        hr = pgc->AddVob(base::Bstr(path).Get(), 0, nullptr);
        KvLogF(u"[Pressmark]:BuildVTSRootMenu Error(0x%08x) AddVob:%s", hr, path.c_str());
        if (FAILED(hr)) return hr;
    }
    // The root menu runs once per visit. A frame jumps here with g2=0, the pre command sets it to
    // 1, the clip plays and the title follows. When the viewer calls this menu again from the
    // title, g2 is 1 and the pre command leads to the video manager's menu instead.
    const int x = m_records.MenuOfTitle(t);
    const std::u16string pre = x == -1 ? std::u16string(u"if(g2==0){g2=1;}else{jump vmgm menu;}")
                                       : WFormat(u"if(g2==0){g2=1;}else{jump vmgm menu %d;}", x + 1);
    hr = pgc->SetPreCommand(base::Bstr(pre).Get());
    KvLogF(u"[Pressmark]:BuildVTSRootMenu SetPre Error(0x%08x) commend:%s.", hr, pre.c_str());
    // Inside a title set titles are numbered within the set, so title 1 is this set's own title,
    // not the first of the disc.
    hr = SetPost(pgc.Get(), u"jump title 1;");
    KvLogF(u"[Pressmark]:BuildVTSRootMenu SetPost Error(0x%08x) commend:%s.", hr, u"jump title 1;");
    return hr;
}

HRESULT CPressmarkObj::BuildVTSPTTMenu(int t, IDvdTitleSet* titleSet)
{
    MenuList* chapters = m_records.Chapter(t);
    if (!chapters) return E_INVALIDARG;
    if (chapters->empty()) return S_OK;
    com::ComPtr<IDvdMenuDomain> domain;
    HRESULT hr = titleSet->GetMenuDomain(domain.Out());
    // Set here again because BuildVTSRootMenu returns before doing so when the title has chapter
    // pages but no root clip.
    if (SUCCEEDED(hr)) hr = SetMenusInfo(domain.Get());
    if (FAILED(hr)) return hr;
    bool first = true;
    for (const auto& record : *chapters) {
        com::ComPtr<IDvdPgc> pgc;
        if (FAILED(hr = domain->AddPgc(pgc.Out()))) return hr;
        // The chapter entry goes on the first page only; it is where the "menu entry ptt" jump of
        // the main menu's frames arrives.
        if (first && FAILED(hr = pgc->SetEntry(DVD_ENTRY_PTT))) return hr;
        first = false;
        if (FAILED(hr = SetPTTMenuPGC(t, pgc.Get(), *record))) return hr;
    }
    return S_OK;
}

// The chapter-page counterpart of SetVMGMMenuPGC, with the same enter, play and exit phases. Menu
// numbers here count within the title set, and a page of the video manager needs the "vmgm" form
// of the jump.
HRESULT CPressmarkObj::SetPTTMenuPGC(int t, IDvdPgc* pgc, const MenuRecord& record)
{
    if (record.path.empty()) return E_FAIL;
    HRESULT hr = pgc->AddVob(base::Bstr(record.path).Get(), 0, nullptr);
    KvLogF(u"[Pressmark]:SetPTTMenuPGC Error(0x%08x) AddVob:%s", hr, record.path.c_str());
    if (FAILED(hr)) return hr;
    MenuList& list = *m_records.Chapter(t);
    IMenuPage* page = record.page.Get();
    if (record.phase == PHASE_ENTER) {
        int play = -1;
        if (FAILED(MenuRecords::PlayIndexOf(list, page, &play))) return E_FAIL;
        // The page starts on its first highlight, as in the menu preview.
        if (FAILED(hr = pgc->SetPreCommand(base::Bstr(u"button=1024;").Get()))) return hr;
        const std::u16string post = WFormat(u"jump menu %d;", play + 1);
        hr = SetPost(pgc, post);
        KvLogF(u"[Pressmark]:BuildVTS SetPTTMPGCCmdEnter Error(0x%08x) commend:%s.", hr, post.c_str());
        return hr;
    }
    if (record.phase == PHASE_PLAY) {
        // As on the main pages the play record loops on itself, but it has no pre command: the
        // highlight is set by the enter clip, so repeating the loop leaves it alone.
        int self = -1;
        if (FAILED(hr = MenuRecords::IndexOfRecord(list, &record, &self))) return hr;
        const std::u16string post = WFormat(u"jump menu %d;", self + 1);
        hr = SetPost(pgc, post);
        KvLogF(u"[Pressmark]:BuildVTS SetPTTMPGCCmdPlay SetPost(0x%08x) commend:%s.", hr, post.c_str());
        if (FAILED(hr)) return hr;
        INT frames = 0, buttons = 0;
        if (FAILED(hr = page->GetFrameCount(&frames))) return hr;
        for (INT i = 0; i < frames; ++i) {
            int index = -1, chapter = -1;
            if (FAILED(hr = m_records.PttFrameTarget(t, record, i, &index, &chapter))) return hr;
            // With a record to show first, the jump goes to that menu; otherwise (-1) the chapter
            // starts directly. Chapter index 2 becomes "jump title 1 chapter 3".
            const std::u16string command = index != -1 ? WFormat(u"jump menu %d;", index + 1)
                                                       : WFormat(u"jump title 1 chapter %d;", chapter + 1);
            LONG rect[4] = {};
            if (FAILED(hr = HighlightPicture(page, true, i, rect, nullptr))) return hr;
            hr = pgc->AddButton(0, base::Bstr(command).Get(), nullptr);
            KvLogF(u"[Pressmark]:BuildVTS SetPTTMPGCCmdPlay AddButton_Frame(0x%08x) commend:%s.", hr, command.c_str());
            if (FAILED(hr)) return hr;
        }
        if (FAILED(hr = page->GetButtonCount(&buttons))) return hr;
        for (INT j = 0; j < buttons; ++j) {
            ButtonTargetInfo target;
            // A button without a usable target fails the build here, whereas the main pages fall
            // back on ButtonLinkCommand.
            if (FAILED(hr = m_records.PttButtonTarget(t, record, j, &target))) return hr;
            // The index refers to one of two lists: this title's chapter pages or the video
            // manager's menus. g1=1 matters in the second case, where the page's pre command reads
            // it to start afresh.
            const std::u16string command = target.inChapterList
                                               ? WFormat(u"g1=1; jump menu %d;", target.index + 1)
                                               : WFormat(u"g1=1; jump vmgm menu %d;", target.index + 1);
            LONG rect[4] = {};
            if (FAILED(hr = HighlightPicture(page, false, j, rect, nullptr))) return hr;
            hr = pgc->AddButton(0, base::Bstr(command).Get(), nullptr);
            KvLogF(u"[Pressmark]:BuildVTS SetPTTMPGCCmdPlay AddButton(0x%08x) commend:%s.", hr, command.c_str());
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // Exit clips of chapter pages may lead to a chapter of this title or to another page; any
    // other target is refused with E_FAIL.
    std::u16string command;
    if (record.IsExitToChapter()) {
        command = WFormat(u"jump title 1 chapter %d;", record.targetChapter + 1);
    } else if (record.IsExitToPage()) {
        int index = -1;
        if (FAILED(hr = m_records.PttPageTargetIndex(t, record, &index))) return hr;
        command = WFormat(u"jump menu %d;", index + 1);
    } else {
        return E_FAIL;
    }
    hr = SetPost(pgc, command);
    KvLogF(u"[Pressmark]:BuildVTS SetPTTMPGCCmdExit SetPost(0x%08x) commend:%s.", hr, command.c_str());
    return hr;
}

} // namespace pressmark
