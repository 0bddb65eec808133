// The menu files of a build and where they stand on the disc: the menus of
// the video manager, and per title its root menu candidates and its chapter
// menus. A record's position in its list is its menu number less one.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pressmark.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "com/ComPtr.h"

namespace pressmark {

// DVD-Video holds at most 99 titles; the lists have a slot per title.
inline constexpr int kMaxTitles = kDvdMaxTitles;
// The menus of a domain that commands can name ("jump menu 99").
inline constexpr int kMaxMenusPerDomain = 99;
// The titles one jump stub chains to their next: two commands each, within
// the 128 of a program chain.
inline constexpr int kTitlesPerJumpStub = 50;

enum MenuPhase { PHASE_ENTER = 0, PHASE_PLAY = 1, PHASE_EXIT = 2 };

enum LinkKind {
    LINK_NONE = 0,
    LINK_BUTTON_PAGE = 1,
    LINK_BUTTON_TITLE = 2,
    LINK_BUTTON_CHAPTER = 3,
    LINK_FRAME_PAGE = 4,
    LINK_FRAME_TITLE = 5,
    LINK_FRAME_CHAPTER = 6,
};

struct MenuRecord {
    com::ComPtr<IMenuPage> page; // null in a jump stub
    std::u16string path;         // empty in a jump stub
    int pageType = 0;
    int phase = PHASE_PLAY;
    int pageIndex = -1;
    int range[4] = {-1, -1, -1, -1};
    int linkKind = LINK_NONE;
    int element = -1;
    int targetTitle = -1;
    int targetChapter = -1;
    int targetPageType = 0;
    int targetPageIndex = -1;
    int jumpFrom = -1;
    int jumpTo = -1;

    // Holds the page and reads its index, type and range; the link is reset.
    HRESULT BindPage(IMenuPage* page, std::u16string path, int phase);
    void SetLink(int kind, int element, int title, int chapter, int pageType, int pageIndex);
    void SetJump(int from, int to);

    bool HasFile() const { return page && !path.empty(); }
    bool IsPlay() const { return HasFile() && phase == PHASE_PLAY; }
    bool IsFirstPlay() const { return IsPlay() && pageIndex == 0; }
    bool IsExitToPage() const;
    bool IsExitToTitle() const;
    bool IsExitToChapter() const;
    bool IsFrameExitOf(IMenuPage* p, int i) const;
    bool IsButtonExitOf(IMenuPage* p, int i) const;
    bool IsPlayOf(IMenuPage* p) const;
    bool IsEnterOf(IMenuPage* p) const;
};

using MenuList = std::vector<std::unique_ptr<MenuRecord>>;

// Where a VMGM frame leads: the title, and its root or chapter menu.
struct FrameTargetInfo {
    int title = -1;
    int root = -1;
    int chapter = -1;
};

// Where a button leads: a menu of a list, or title 1 when nothing matched.
struct ButtonTargetInfo {
    int index = -1; // -1: play title 1
    bool inChapterList = false;
};

// The title number of a source as the disc's title sets follow it (the order
// of IWellspring::GetMediaSrc); -1 when the source is not a title.
using TitleIndexFn = std::function<int(IMediaSrc*)>;

class MenuRecords {
public:
    MenuList& Vmgm() { return m_vmgm; }
    // Null for a title outside 0..98.
    MenuList* Root(int title);
    MenuList* Chapter(int title);

    void Clear();

    // Places a finished menu file. For exit records the link decides the
    // list; a link that leads nowhere on the disc drops the record (S_OK).
    HRESULT Place(std::unique_ptr<MenuRecord> record);
    HRESULT PlaceExit(std::unique_ptr<MenuRecord> record, bool isButton, int element, IMenuPage* targetPage,
                      IMediaSrc* targetSource, int chapter, const TitleIndexFn& titleIndex);

    // Jump stubs chaining each title to the next (play modes 0 and 1): a
    // stub serves titles jumpFrom..jumpTo, the next title's number in g4.
    HRESULT FillVTSJump(int playMode, int titleCount);
    void MoveFirstMenuToFront();

    int FirstMenuIndex() const;
    static HRESULT PlayIndexOf(const MenuList& list, IMenuPage* page, int* index);
    static int EnterIndexOf(const MenuList& list, IMenuPage* page);
    static HRESULT IndexOfRecord(const MenuList& list, const MenuRecord* record, int* index);
    HRESULT FrameTarget(const MenuRecord& record, int i, FrameTargetInfo* out);
    ButtonTargetInfo ButtonTarget(const MenuRecord& record, int j);
    HRESULT PageTargetIndex(const MenuRecord& exit, int* index);
    int JumpStubIndex(int title) const;
    int MenuOfTitle(int title) const;
    // (menu index or -1, chapter) of frame i of a chapter page of title t.
    HRESULT PttFrameTarget(int title, const MenuRecord& record, int i, int* index, int* chapter);
    HRESULT PttButtonTarget(int title, const MenuRecord& record, int j, ButtonTargetInfo* out);
    HRESULT PttPageTargetIndex(int title, const MenuRecord& exit, int* index);

    static bool IsActionTarget(const MenuRecord& candidate, const MenuRecord& record, int j);

    // Every file the records name.
    std::vector<std::u16string> Files() const;

private:
    MenuList m_vmgm;
    std::array<MenuList, kMaxTitles> m_root;
    std::array<MenuList, kMaxTitles> m_chapter;
};

} // namespace pressmark
