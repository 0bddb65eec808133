/*
 * Keeps the menu files of a disc build in ordered lists and works out which entry a frame or
 * button leads to. Finished files come in through Place and PlaceExit, which pick the list from
 * the page type and the link, while FillVTSJump adds stubs that carry no page. The lookups scan a
 * list from the front and give a zero-based position, or -1 when nothing fits.
 * MoveFirstMenuToFront swaps two entries, so positions looked up before it may no longer hold.
 */
#include "MenuRecords.h"

#include <algorithm>

namespace pressmark {

namespace {

// Compares object identity rather than pointer values, since one COM object can be reached through
// different interface pointers. Null on either side is no match, which keeps jump stubs out of the
// page lookups.
bool SamePage(IMenuPage* a, IMenuPage* b)
{
    return a && b && IsSameObject(a, b);
}

// The first match wins, so insertion order decides between several candidates. Entries are
// dereferenced untested and must not be null; Place and PlaceExit refuse such records.
int IndexWhere(const MenuList& list, const std::function<bool(const MenuRecord&)>& match)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (match(*list[i])) return static_cast<int>(i);
    return -1;
}

} // namespace

// ---------------------------------------------------------------- record

HRESULT MenuRecord::BindPage(IMenuPage* newPage, std::u16string newPath, int newPhase)
{
    if (!newPage) return E_POINTER;
    page = com::ComPtr<IMenuPage>(newPage);
    path = std::move(newPath);
    phase = newPhase;
    // The reads stop at the first failure and leave the later fields as they were. The page stays
    // held even then, so a failed call does not leave the record empty.
    HRESULT hr = page->GetPageIndex(&pageIndex);
    if (SUCCEEDED(hr)) hr = page->GetPageType(&pageType);
    if (SUCCEEDED(hr)) hr = page->GetPageRange(&range[0], &range[1], &range[2], &range[3]);
    // Runs after a failed read too, so a record bound a second time keeps no link or jump of its
    // former page.
    SetLink(LINK_NONE, -1, -1, -1, 0, -1);
    jumpFrom = jumpTo = -1;
    return hr;
}

void MenuRecord::SetLink(int kind, int elementIndex, int title, int chapter, int type, int index)
{
    linkKind = kind;
    element = elementIndex;
    targetTitle = title;
    targetChapter = chapter;
    targetPageType = type;
    targetPageIndex = index;
}

void MenuRecord::SetJump(int from, int to)
{
    jumpFrom = from;
    jumpTo = to;
}

bool MenuRecord::IsExitToPage() const
{
    return HasFile() && phase == PHASE_EXIT && (linkKind == LINK_BUTTON_PAGE || linkKind == LINK_FRAME_PAGE);
}

bool MenuRecord::IsExitToTitle() const
{
    return HasFile() && phase == PHASE_EXIT && (linkKind == LINK_BUTTON_TITLE || linkKind == LINK_FRAME_TITLE);
}

bool MenuRecord::IsExitToChapter() const
{
    return HasFile() && phase == PHASE_EXIT && (linkKind == LINK_BUTTON_CHAPTER || linkKind == LINK_FRAME_CHAPTER);
}

bool MenuRecord::IsFrameExitOf(IMenuPage* p, int i) const
{
    // The range test relies on the frame kinds standing together in LinkKind, 4 to 6; a kind
    // inserted between them would be taken for a frame link.
    return HasFile() && phase == PHASE_EXIT && linkKind >= LINK_FRAME_PAGE && linkKind <= LINK_FRAME_CHAPTER &&
           SamePage(page.Get(), p) && element == i;
}

bool MenuRecord::IsButtonExitOf(IMenuPage* p, int i) const
{
    return HasFile() && phase == PHASE_EXIT && linkKind >= LINK_BUTTON_PAGE && linkKind <= LINK_BUTTON_CHAPTER &&
           SamePage(page.Get(), p) && element == i;
}

bool MenuRecord::IsPlayOf(IMenuPage* p) const
{
    // Unlike IsPlay, this does not ask for a path: a record bound with an empty path still
    // matches.
    return SamePage(page.Get(), p) && phase == PHASE_PLAY;
}

bool MenuRecord::IsEnterOf(IMenuPage* p) const
{
    return SamePage(page.Get(), p) && phase == PHASE_ENTER;
}

// ---------------------------------------------------------------- lists

MenuList* MenuRecords::Root(int title)
{
    return title >= 0 && title < kMaxTitles ? &m_root[static_cast<size_t>(title)] : nullptr;
}

MenuList* MenuRecords::Chapter(int title)
{
    return title >= 0 && title < kMaxTitles ? &m_chapter[static_cast<size_t>(title)] : nullptr;
}

void MenuRecords::Clear()
{
    m_vmgm.clear();
    for (auto& list : m_root) list.clear();
    for (auto& list : m_chapter) list.clear();
}

// Takes ownership in every case: a record that is refused is destroyed with the parameter. For
// chapter pages range[0] is the title, so it selects the list.
HRESULT MenuRecords::Place(std::unique_ptr<MenuRecord> record)
{
    if (!record) return E_POINTER;
    if (record->pageType == MENU_PAGE_MAIN || record->pageType == MENU_PAGE_TITLE) {
        m_vmgm.push_back(std::move(record));
        return S_OK;
    }
    if (record->pageType == MENU_PAGE_CHAPTER) {
        MenuList* list = Chapter(record->range[0]);
        if (!list) return E_INVALIDARG; // a chapter page of no title on the disc
        list->push_back(std::move(record));
        return S_OK;
    }
    return E_INVALIDARG;
}

// A target page takes precedence over a target source. The record's own page type and the kind of
// target then pick the list, and the lookups search that same list later, so a change here needs
// the matching change in FrameTarget, ButtonTarget or the Ptt methods.
HRESULT MenuRecords::PlaceExit(std::unique_ptr<MenuRecord> record, bool isButton, int element, IMenuPage* targetPage,
                               IMediaSrc* targetSource, int chapter, const TitleIndexFn& titleIndex)
{
    if (!record) return E_POINTER;
    MenuList* list = nullptr;
    if (targetPage) {
        INT type = 0, index = -1;
        // A target that cannot be read counts as a link that leads nowhere: the record is dropped
        // and the build goes on.
        if (FAILED(targetPage->GetPageType(&type)) || FAILED(targetPage->GetPageIndex(&index))) return S_OK;
        record->SetLink(isButton ? LINK_BUTTON_PAGE : LINK_FRAME_PAGE, element, -1, -1, type, index);
        // Other pairs, such as a chapter page linking to a page, leave the list null. For a title
        // page the element is added to its first title: with range[0] = 6, element 2 belongs to
        // title 8.
        if (record->pageType == MENU_PAGE_MAIN)
            list = &m_vmgm;
        else if (record->pageType == MENU_PAGE_TITLE && type == MENU_PAGE_CHAPTER)
            list = Chapter(record->range[0] + element);
    } else if (targetSource) {
        const int title = titleIndex(targetSource);
        if (title < 0) return S_OK;
        // Chapter 0 is a real target; a negative value means the title as a whole.
        const bool toChapter = chapter >= 0;
        const int kind = isButton ? (toChapter ? LINK_BUTTON_CHAPTER : LINK_BUTTON_TITLE)
                                  : (toChapter ? LINK_FRAME_CHAPTER : LINK_FRAME_TITLE);
        record->SetLink(kind, element, title, chapter, 0, -1);
        // From the main page a title link stays with the video manager's menus, while a chapter
        // link goes to that title's chapter list. A title page's exit goes to the root list
        // whether or not a chapter is given.
        if (record->pageType == MENU_PAGE_MAIN)
            list = toChapter ? Chapter(title) : &m_vmgm;
        else if (record->pageType == MENU_PAGE_TITLE)
            list = Root(title);
        else if (record->pageType == MENU_PAGE_CHAPTER)
            list = Chapter(title);
    }
    // A link that leads nowhere on the disc keeps no record.
    if (list) list->push_back(std::move(record));
    return S_OK;
}

HRESULT MenuRecords::FillVTSJump(int playMode, int titleCount)
{
    if (playMode != 0 && playMode != 1) return S_OK;
    // The last title has no next one, so no stub covers it. With 120 titles the stubs serve 0..49,
    // 50..99 and 100..118; with a single title none is made.
    for (int first = 0; first + 1 < titleCount; first += kTitlesPerJumpStub) {
        auto stub = std::make_unique<MenuRecord>();
        stub->SetJump(first, std::min(first + kTitlesPerJumpStub, titleCount - 1) - 1);
        m_vmgm.push_back(std::move(stub));
    }
    return S_OK;
}

// Takes the first entry that qualifies, main or title page, in list order. The swap moves the
// former front entry to the vacated place; a result of 0 or -1 needs no change.
void MenuRecords::MoveFirstMenuToFront()
{
    const int first = IndexWhere(m_vmgm, [](const MenuRecord& r) {
        return r.IsFirstPlay() && (r.pageType == MENU_PAGE_MAIN || r.pageType == MENU_PAGE_TITLE);
    });
    if (first > 0) std::swap(m_vmgm[0], m_vmgm[static_cast<size_t>(first)]);
}

// Searches twice so that a main page is preferred to a title page even when it stands later in the
// list.
int MenuRecords::FirstMenuIndex() const
{
    int index = IndexWhere(m_vmgm, [](const MenuRecord& r) { return r.IsFirstPlay() && r.pageType == MENU_PAGE_MAIN; });
    if (index < 0)
        index = IndexWhere(m_vmgm,
                           [](const MenuRecord& r) { return r.IsFirstPlay() && r.pageType == MENU_PAGE_TITLE; });
    return index;
}

HRESULT MenuRecords::PlayIndexOf(const MenuList& list, IMenuPage* page, int* index)
{
    *index = IndexWhere(list, [page](const MenuRecord& r) { return r.IsPlayOf(page); });
    return *index < 0 ? E_FAIL : S_OK;
}

int MenuRecords::EnterIndexOf(const MenuList& list, IMenuPage* page)
{
    return IndexWhere(list, [page](const MenuRecord& r) { return r.IsEnterOf(page); });
}

// Matches by address, so the record must be the very object the list owns, not a copy.
HRESULT MenuRecords::IndexOfRecord(const MenuList& list, const MenuRecord* record, int* index)
{
    *index = IndexWhere(list, [record](const MenuRecord& r) { return &r == record; });
    return *index < 0 ? E_FAIL : S_OK;
}

// A root menu made for this frame comes first, then the frame's exit in the chapter list, then
// that title's first chapter menu. When none exists the result is still S_OK with both positions
// -1. A title without a slot gives E_FAIL and leaves the output untouched.
HRESULT MenuRecords::FrameTarget(const MenuRecord& record, int i, FrameTargetInfo* out)
{
    const int title = record.range[0] + i;
    MenuList* root = Root(title);
    MenuList* chapter = Chapter(title);
    if (!root || !chapter) return E_FAIL;
    IMenuPage* page = record.page.Get();
    out->title = title;
    out->root = IndexWhere(*root, [&](const MenuRecord& r) { return r.IsFrameExitOf(page, i); });
    out->chapter = -1;
    if (out->root < 0) {
        out->chapter = IndexWhere(*chapter, [&](const MenuRecord& r) { return r.IsFrameExitOf(page, i); });
        if (out->chapter < 0) out->chapter = IndexWhere(*chapter, [](const MenuRecord& r) { return r.IsFirstPlay(); });
    }
    return S_OK;
}

// Tells whether a play menu is where button j of the record's page leads, judged by the action
// code alone. Jump stubs fail the first test, as does a record without a page.
bool MenuRecords::IsActionTarget(const MenuRecord& candidate, const MenuRecord& record, int j)
{
    if (!candidate.IsPlay() || !record.page) return false;
    INT action = 0;
    if (FAILED(record.page->GetButton(j, nullptr, &action))) return false;
    const bool sameType = candidate.pageType == record.pageType;
    switch (action) {
    case 1: return candidate.pageType == MENU_PAGE_TITLE && candidate.pageIndex == 0;
    case 3:
        if (record.pageType == MENU_PAGE_TITLE) return candidate.pageType == MENU_PAGE_MAIN;
        // The title page that lists this chapter page's title: range[0] = 7 is found on a title
        // page with range 6..11.
        if (record.pageType == MENU_PAGE_CHAPTER)
            return candidate.pageType == MENU_PAGE_TITLE && candidate.range[0] <= record.range[0] &&
                   record.range[0] <= candidate.range[1];
        return false;
    case 4: return sameType && candidate.pageIndex == 0;
    // Actions 6 and 7 go to the neighbouring page of the same type: from page 2 to page 1 and page
    // 3. At either end nothing matches, since there is no wrap-around.
    case 6: return sameType && candidate.pageIndex + 1 == record.pageIndex;
    case 7: return sameType && candidate.pageIndex == record.pageIndex + 1;
    default: return false;
    }
}

// An exit file made for the button is preferred, so its animation plays before the target; without
// one the action code leads straight to a play menu.
ButtonTargetInfo MenuRecords::ButtonTarget(const MenuRecord& record, int j)
{
    ButtonTargetInfo out;
    IMenuPage* page = record.page.Get();
    out.index = IndexWhere(m_vmgm, [&](const MenuRecord& r) { return r.IsButtonExitOf(page, j); });
    if (out.index < 0)
        out.index = IndexWhere(m_vmgm, [&](const MenuRecord& r) { return IsActionTarget(r, record, j); });
    return out;
}

HRESULT MenuRecords::PageTargetIndex(const MenuRecord& exit, int* index)
{
    MenuList* list = exit.pageType == MENU_PAGE_CHAPTER ? Chapter(exit.targetTitle) : &m_vmgm;
    *index = -1;
    // Set to -1 beforehand, so the caller has a defined position even when there is no list.
    if (!list) return E_FAIL;
    *index = IndexWhere(*list, [&](const MenuRecord& r) {
        return r.pageIndex == exit.targetPageIndex && r.pageType == exit.targetPageType && r.phase == PHASE_PLAY;
    });
    return *index < 0 ? E_FAIL : S_OK;
}

// A null page marks a stub, and the stubs' title ranges do not overlap, so at most one fits. The
// last title gives -1.
int MenuRecords::JumpStubIndex(int title) const
{
    return IndexWhere(m_vmgm,
                      [title](const MenuRecord& r) { return !r.page && r.jumpFrom <= title && title <= r.jumpTo; });
}

int MenuRecords::MenuOfTitle(int title) const
{
    return IndexWhere(
        m_vmgm, [title](const MenuRecord& r) { return r.IsPlay() && r.range[0] <= title && title <= r.range[1]; });
}

// Gives either a menu or a chapter, and the other output is -1. Without an exit file the chapter
// is counted from the page's first: range[2] = 6 and frame 1 give chapter 7.
HRESULT MenuRecords::PttFrameTarget(int title, const MenuRecord& record, int i, int* index, int* chapter)
{
    MenuList* list = Chapter(title);
    if (!list) return E_FAIL;
    IMenuPage* page = record.page.Get();
    *index = IndexWhere(*list, [&](const MenuRecord& r) { return r.IsFrameExitOf(page, i); });
    *chapter = *index < 0 ? i + record.range[2] : -1;
    return S_OK;
}

HRESULT MenuRecords::PttButtonTarget(int title, const MenuRecord& record, int j, ButtonTargetInfo* out)
{
    MenuList* chapters = Chapter(title);
    if (!chapters) return E_FAIL;
    // The title's own chapter list is searched before the video manager's. The position counts
    // within the list where it was found, so inChapterList must be read with it.
    for (auto* list : {chapters, &m_vmgm}) {
        const int found = IndexWhere(*list, [&](const MenuRecord& r) { return IsActionTarget(r, record, j); });
        if (found < 0) continue;
        // If the target page has an enter menu, that is entered first, so its animation is not
        // skipped.
        const int enter = EnterIndexOf(*list, (*list)[static_cast<size_t>(found)]->page.Get());
        out->index = enter >= 0 ? enter : found;
        out->inChapterList = list == chapters;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT MenuRecords::PttPageTargetIndex(int title, const MenuRecord& exit, int* index)
{
    MenuList* list = Chapter(title);
    *index = -1;
    if (!list) return E_FAIL;
    // The enter menu of the target page is preferred to its play menu; PageTargetIndex looks for
    // the play menu alone.
    for (int phase : {PHASE_ENTER, PHASE_PLAY}) {
        *index = IndexWhere(*list, [&](const MenuRecord& r) {
            return r.pageIndex == exit.targetPageIndex && r.pageType == exit.targetPageType && r.phase == phase;
        });
        if (*index >= 0) return S_OK;
    }
    return E_FAIL;
}

// Stubs have an empty path and are left out. DeleteTempFiles relies on this list, so it must be
// read before Clear.
std::vector<std::u16string> MenuRecords::Files() const
{
    std::vector<std::u16string> files;
    auto add = [&files](const MenuList& list) {
        for (const auto& r : list)
            if (!r->path.empty()) files.push_back(r->path);
    };
    add(m_vmgm);
    for (const auto& list : m_root) add(list);
    for (const auto& list : m_chapter) add(list);
    return files;
}

} // namespace pressmark
