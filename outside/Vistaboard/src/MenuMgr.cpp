/*
 * Turns a menu template and the project's titles and chapters into menu pages, answers where
 * frames and buttons lead, and takes part in undo, saving and loading. Pages exist in two forms:
 * plain MenuState values, which are made from the template, read from the project or captured from
 * live pages, and the live MenuPage objects that Settle makes from such a value. The set of live
 * pages changes only in Settle, which makes new objects each time. Interface methods that use the
 * pages take the project lock once, and the private helpers rely on it being held. Titles come
 * from the source manager, so it has to be set before pages are made.
 */
#include "MenuMgr.h"

#include <algorithm>

#include "MenuTemplate.h"
#include "MenuTemplateFormat.h"
#include "MenuXml.h"
#include "PageBuilder.h"
#include "base/Path.h"
#include "base/WString.h"

namespace vistaboard {
namespace {

// Rounds up, so a partly filled last page counts: 13 items at 6 per page give (13 + 5) / 6 = 3
// pages. A page without frames gives 0 pages instead of a division by zero. Items must not be
// negative, because the sum is unsigned.
INT PagesFor(INT items, size_t perPage)
{
    return perPage == 0 ? 0 : INT((items + perPage - 1) / perPage);
}

} // namespace

void* MenuMgr::FindInterface(REFIID iid)
{
    if (iid == IID_IMenuMgr) return static_cast<IMenuMgr*>(this);
    if (iid == IID_IProjectData) return static_cast<IProjectData*>(this);
    return nullptr;
}

// Until SetCriticalSection has been called this returns a lock that holds nothing, so the manager
// also works alone. The caller keeps the result in a local variable, which keeps the project
// locked until the method returns.
std::unique_lock<ProjectLock> MenuMgr::HoldProject()
{
    return m_projectLock ? std::unique_lock<ProjectLock>(*m_projectLock) : std::unique_lock<ProjectLock>();
}

// ---------------------------------------------------------------- pages

INT MenuMgr::TitleCount() const
{
    INT count = 0;
    // No source manager, a failed call and a negative count all mean no titles, so callers can
    // size vectors with the result.
    if (!m_sources || FAILED(m_sources->GetMediaSrcCount(&count)) || count < 0) return 0;
    return count;
}

// The pages are first worked out as values and become live only on success, so a source that fails
// leaves the present pages, template id and aspect as they were.
HRESULT MenuMgr::Build(std::shared_ptr<const TemplateData> tmpl, std::u16string id, INT aspect)
{
    MenuState state;
    HRESULT hr = MakeState(std::move(tmpl), std::move(id), aspect, state);
    if (SUCCEEDED(hr)) Settle(state);
    return hr;
}

// Works out every page as a value and leaves the manager untouched. After a failure the state may
// be half filled and has to be thrown away.
HRESULT MenuMgr::MakeState(std::shared_ptr<const TemplateData> tmpl, std::u16string id, INT aspect,
                           MenuState& state) const
{
    state = MenuState();
    state.tmpl = tmpl;
    state.templateId = std::move(id);
    state.aspect = aspect;
    // Without a template, or with one that has no menu, the state keeps its id and aspect but gets
    // no pages, and that is a success.
    if (tmpl && !tmpl->noMenu) {
        const INT titles = TitleCount();
        // All sources and chapter counts are fetched before the first page is made, since the
        // title pages and the chapter pages both use them.
        std::vector<com::ComPtr<IMediaSrc>> sources(titles);
        std::vector<INT> chapters(titles, 0);
        for (INT t = 0; t < titles; ++t) {
            // A title that can't be fetched stops the whole build: leaving it out would shift the
            // indexes that tie frames to titles.
            if (FAILED(m_sources->GetMediaSrc(t, sources[t].Out())) || !sources[t]) return E_FAIL;
            // An unknown chapter count is taken as 0. The title then gets no chapter pages, and
            // its frame plays it directly.
            if (FAILED(sources[t]->GetChapterCount(&chapters[t])) || chapters[t] < 0) chapters[t] = 0;
        }
        // The main page covers no titles or chapters, so its range is all -1.
        if (tmpl->mainPage)
            state.main = BuildPage(*tmpl, *tmpl->mainPage, PagePlan{MENU_PAGE_MAIN, 0, {-1, -1, -1, -1}, aspect, {}});
        const size_t perTitlePage = tmpl->titlePage->frames.size();
        for (INT p = 0; p < PagesFor(titles, perTitlePage); ++p) {
            PagePlan plan{MENU_PAGE_TITLE, p, {}, aspect, {}};
            // Both ends are inclusive. With 13 titles and 6 frames per page, page 1 covers 6 to
            // 11, and page 2 starts at 12 and ends at min(13, 18) - 1 = 12.
            INT first = INT(p * perTitlePage), last = std::min<INT>(titles, first + INT(perTitlePage)) - 1;
            plan.range[0] = first;
            plan.range[1] = last;
            plan.range[2] = plan.range[3] = -1;
            for (INT t = first; t <= last; ++t) {
                base::Bstr alias;
                sources[t]->GetAlias(alias.Out());
                // One slot for each title on this page, in frame order; chapter -1 means the slot
                // stands for the title as a whole.
                plan.frameSlots.push_back({t, -1, alias.Str()});
            }
            state.titles.push_back(BuildPage(*tmpl, *tmpl->titlePage, plan));
        }
        // Each title gets a list even if it stays empty, so that the outer index is always the
        // title index.
        state.chapters.resize(titles);
        // A template without a chapter page counts as 0 frames. PagesFor then gives 0 and the loop
        // below never reaches the missing page.
        const size_t perChapterPage = tmpl->chapterPage ? tmpl->chapterPage->frames.size() : 0;
        for (INT t = 0; t < titles; ++t) {
            for (INT p = 0; p < PagesFor(chapters[t], perChapterPage); ++p) {
                PagePlan plan{MENU_PAGE_CHAPTER, p, {}, aspect, {}};
                INT first = INT(p * perChapterPage), last = std::min<INT>(chapters[t], first + INT(perChapterPage)) - 1;
                // On a chapter page the first pair of the range names the title twice and the
                // second pair holds the chapters. On a title page the first pair holds the titles
                // and the second is -1.
                plan.range[0] = plan.range[1] = t;
                plan.range[2] = first;
                plan.range[3] = last;
                for (INT c = first; c <= last; ++c) {
                    base::Bstr label;
                    sources[t]->GetChapterLabel(c, label.Out());
                    // Chapters are counted from 0 but named from 1, so an unlabelled chapter 0
                    // reads "Chapter 1".
                    std::u16string text = label.Empty() ? u"Chapter " + base::IntToWStr(c + 1) : label.Str();
                    plan.frameSlots.push_back({t, c, text});
                }
                state.chapters[t].push_back(BuildPage(*tmpl, *tmpl->chapterPage, plan));
            }
        }
    }
    return S_OK;
}

namespace {

// What the user changed on a page stays when the page is made again for
// other titles: its own elements, buttons, audio and phases, and the look
// of its frames; what a frame shows follows the titles.
void CarryEdits(const PageState& old, PageState& fresh)
{
    // Type, index and range are not copied: they describe which titles the new page covers and
    // must stay as MakeState set them.
    fresh.free = old.free;
    fresh.buttons = old.buttons;
    fresh.audio = old.audio;
    std::copy(std::begin(old.durations), std::end(old.durations), fresh.durations);
    fresh.transition = old.transition;
    fresh.selected = old.selected;
    fresh.activated = old.activated;
    // Frames and their elements are matched by position. If a page had 2 frames and now has 5,
    // frames 0 and 1 keep their look and the other three keep the template's.
    for (size_t g = 0; g < fresh.frames.size() && g < old.frames.size(); ++g) {
        auto& now = fresh.frames[g].elements;
        const auto& was = old.frames[g].elements;
        for (size_t i = 0; i < now.size() && i < was.size(); ++i) {
            // Starts from the old element and puts back only what ties it to a title, so a
            // property added to ElementData later is carried over without a change here.
            ElementData kept = was[i];
            kept.title = now[i].title;
            kept.chapter = now[i].chapter;
            // A frame's text is the title's alias or the chapter's label, so the new one wins over
            // whatever the old element held.
            if (kept.kind == MENU_ELEMENT_TEXT) kept.text = now[i].text;
            now[i] = std::move(kept);
        }
    }
}

void CarryPages(const std::vector<PageState>& old, std::vector<PageState>& fresh)
{
    // Pages are matched by position too; old pages beyond the new count are dropped with their
    // edits, and additional new pages keep the template's look.
    for (size_t i = 0; i < fresh.size() && i < old.size(); ++i) CarryEdits(old[i], fresh[i]);
}

} // namespace

// Reads the live pages back into values, including edits made directly on page or element objects.
// Undo, saving and UpdatePages all start from this.
MenuState MenuMgr::Capture() const
{
    MenuState s;
    s.tmpl = m_template;
    s.templateId = m_templateId;
    s.aspect = m_aspect;
    if (m_main) s.main = m_main->Capture();
    for (const auto& p : m_titles) s.titles.push_back(p->Capture());
    for (const auto& list : m_chapters) {
        s.chapters.emplace_back();
        for (const auto& p : list) s.chapters.back().push_back(p->Capture());
    }
    return s;
}

// Replaces all live pages with new objects made from the state. Page pointers that callers still
// hold stay valid as COM objects, but Find no longer knows them, so calls with them answer
// E_INVALIDARG. It doesn't touch m_settled or the undo steps; those are up to the caller.
void MenuMgr::Settle(const MenuState& state)
{
    m_template = state.tmpl;
    m_templateId = state.templateId;
    m_aspect = state.aspect;
    m_main = state.main ? com::ComPtr<MenuPage>(new MenuPage(*state.main, m_sources)) : nullptr;
    m_titles.clear();
    for (const PageState& p : state.titles) m_titles.emplace_back(new MenuPage(p, m_sources));
    m_chapters.clear();
    for (const auto& list : state.chapters) {
        m_chapters.emplace_back();
        for (const PageState& p : list) m_chapters.back().emplace_back(new MenuPage(p, m_sources));
    }
    // Has to come last: whether a button leads anywhere depends on the neighbouring pages, which
    // must all exist by now. It also decides afresh for button data copied from older pages, such
    // as a next button on a page that used to be the last.
    ShowButtonsWithTargets();
}

// A button that leads nowhere (previous on the first page, parent without a
// main page) is not shown and is no button of the page.
void MenuMgr::ShowButtonsWithTargets()
{
    auto apply = [this](MenuPage* page) {
        // The position in this list is the group number SetButtonShown expects, as ButtonGroups
        // also lists hidden and empty groups.
        auto groups = page->ButtonGroups();
        for (size_t g = 0; g < groups.size(); ++g)
            page->SetButtonShown(g, ActionTarget(*page, groups[g].first).has_value());
    };
    if (m_main) apply(m_main.Get());
    for (const auto& p : m_titles) apply(p.Get());
    for (const auto& list : m_chapters)
        for (const auto& p : list) apply(p.Get());
}

HRESULT MenuMgr::GetTemplateID(BSTR* id)
{
    if (!id) return E_POINTER;
    auto hold = HoldProject();
    *id = base::AllocBstr(m_templateId);
    // Without a template the caller still receives a string, an empty one, and S_FALSE tells the
    // two cases apart.
    return m_templateId.empty() ? S_FALSE : S_OK;
}

// Opening a project applies its template again; making its pages anew
// would put the template's texts, pictures and music back over the saved ones.
HRESULT MenuMgr::ApplyTemplate(IMenuTemplate* menuTemplate)
{
    if (!menuTemplate) return E_POINTER;
    auto data = TemplateDataOf(menuTemplate);
    if (!data) return E_INVALIDARG;
    auto hold = HoldProject();
    // A different template, or the first one, makes all pages anew and keeps the current aspect.
    if (m_templateId.empty() || data->id != m_templateId) return Build(data, data->id, m_aspect);
    // Pages read from a project whose template was not found beside the
    // program can follow the titles again once it is given.
    m_template = data;
    // The settled snapshot needs the template as well. It becomes the "before" of the next step,
    // and undoing that step would otherwise take the template away again.
    m_settled.tmpl = data;
    return S_OK;
}

HRESULT MenuMgr::SetSourceManager(IWellspring* sources)
{
    auto hold = HoldProject();
    // Pages receive the source manager when they are made, so this one reaches them with the next
    // Settle.
    m_sources = com::ComPtr<IWellspring>(sources);
    return S_OK;
}

HRESULT MenuMgr::CreatePages(IMenuTemplate* menuTemplate, INT aspect, INT, INT)
{
    if (!menuTemplate) return E_POINTER;
    if (aspect != 0 && aspect != 1) return E_INVALIDARG;
    auto data = TemplateDataOf(menuTemplate);
    if (!data) return E_INVALIDARG;
    auto hold = HoldProject();
    // Unlike ApplyTemplate this makes the pages anew even for the template already in use, so
    // edits on them are lost.
    return Build(data, data->id, aspect);
}

// Pages follow the titles and chapters again and keep what the user changed
// on them.
HRESULT MenuMgr::UpdatePages()
{
    auto hold = HoldProject();
    if (!m_template) return S_FALSE;
    MenuState fresh;
    // Made before anything is changed, so a failing source leaves the live pages alone.
    HRESULT hr = MakeState(m_template, m_templateId, m_aspect, fresh);
    if (FAILED(hr)) return hr;
    MenuState old = Capture();
    // The main page shows no particular titles, so the old one is kept whole instead of being
    // merged.
    if (old.main && fresh.main) fresh.main = old.main;
    CarryPages(old.titles, fresh.titles);
    for (size_t t = 0; t < fresh.chapters.size() && t < old.chapters.size(); ++t)
        CarryPages(old.chapters[t], fresh.chapters[t]);
    Settle(fresh);
    return S_OK;
}

HRESULT MenuMgr::GetMainPage(INT* exists, IMenuPage** page)
{
    if (!exists || !page) return E_POINTER;
    auto hold = HoldProject();
    *exists = m_main ? 1 : 0;
    *page = m_main ? static_cast<IMenuPage*>(m_main.CopyOut()) : nullptr;
    return S_OK;
}

HRESULT MenuMgr::GetTitlePageCount(INT* count)
{
    if (!count) return E_POINTER;
    auto hold = HoldProject();
    *count = INT(m_titles.size());
    return S_OK;
}

HRESULT MenuMgr::GetTitlePage(INT index, IMenuPage** page)
{
    if (!page) return E_POINTER;
    *page = nullptr;
    auto hold = HoldProject();
    if (index < 0 || size_t(index) >= m_titles.size()) return E_INVALIDARG;
    *page = m_titles[index].CopyOut();
    return S_OK;
}

HRESULT MenuMgr::FindTitlePage(INT title, IMenuPage** page, INT* frameIndex)
{
    if (!page || !frameIndex) return E_POINTER;
    *page = nullptr;
    *frameIndex = -1;
    auto hold = HoldProject();
    for (const auto& p : m_titles) {
        // The range is inclusive, and the frame is the distance from its start: title 8 on a page
        // covering 6 to 11 is frame 2.
        if (title >= p->Range(0) && title <= p->Range(1)) {
            *page = p.CopyOut();
            *frameIndex = title - p->Range(0);
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT MenuMgr::GetChapterPageCount(INT title, INT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    auto hold = HoldProject();
    // A title the sources know but that has no list here, as with a template without a menu, has 0
    // chapter pages. Only a title unknown to both is an error.
    if (title < 0 || (size_t(title) >= m_chapters.size() && title >= TitleCount())) return E_INVALIDARG;
    *count = size_t(title) < m_chapters.size() ? INT(m_chapters[title].size()) : 0;
    return S_OK;
}

HRESULT MenuMgr::GetChapterPage(INT title, INT index, IMenuPage** page)
{
    if (!page) return E_POINTER;
    *page = nullptr;
    auto hold = HoldProject();
    if (title < 0 || size_t(title) >= m_chapters.size()) return E_INVALIDARG;
    if (index < 0 || size_t(index) >= m_chapters[title].size()) return E_INVALIDARG;
    *page = m_chapters[title][index].CopyOut();
    return S_OK;
}

HRESULT MenuMgr::FindChapterPage(INT title, INT chapter, IMenuPage** page, INT* frameIndex)
{
    if (!page || !frameIndex) return E_POINTER;
    *page = nullptr;
    *frameIndex = -1;
    auto hold = HoldProject();
    // An unknown title is a bad argument, while a known title without a page for this chapter ends
    // in E_FAIL below.
    if (title < 0 || size_t(title) >= m_chapters.size()) return E_INVALIDARG;
    for (const auto& p : m_chapters[title]) {
        if (chapter >= p->Range(2) && chapter <= p->Range(3)) {
            *page = p.CopyOut();
            *frameIndex = chapter - p->Range(2);
            return S_OK;
        }
    }
    return E_FAIL;
}

// Maps a caller's interface pointer to the live page by COM identity. The result carries no
// reference of its own and is good only until the next Settle, so it must be used under the same
// project lock.
MenuPage* MenuMgr::Find(IMenuPage* page) const
{
    if (!page) return nullptr;
    if (m_main && ::IsSameObject(static_cast<IMenuPage*>(m_main.Get()), page)) return m_main.Get();
    for (const auto& p : m_titles)
        if (::IsSameObject(static_cast<IMenuPage*>(p.Get()), page)) return p.Get();
    for (const auto& list : m_chapters)
        for (const auto& p : list)
            if (::IsSameObject(static_cast<IMenuPage*>(p.Get()), page)) return p.Get();
    return nullptr;
}

namespace {

const std::vector<com::ComPtr<MenuPage>>* SiblingsOf(const MenuPage& page,
                                                     const std::vector<com::ComPtr<MenuPage>>& titles,
                                                     const std::vector<std::vector<com::ComPtr<MenuPage>>>& chapters)
{
    // Title pages form one run, while chapter pages form a run per title, so previous and next
    // never cross from one title's chapters to another's. The main page has no siblings.
    if (page.Type() == MENU_PAGE_TITLE) return &titles;
    if (page.Type() == MENU_PAGE_CHAPTER && page.Range(0) >= 0 && size_t(page.Range(0)) < chapters.size())
        return &chapters[page.Range(0)];
    return nullptr;
}

MenuPage* At(const std::vector<com::ComPtr<MenuPage>>* list, INT index)
{
    // Callers may pass one step beyond either end; Prev on page 0 asks for -1 and gets null.
    if (!list || index < 0 || size_t(index) >= list->size()) return nullptr;
    return (*list)[index].Get();
}

} // namespace

MenuPage* MenuMgr::Prev(const MenuPage& page) const
{
    // Relies on a page's index being its position in its own list, which is how MakeState numbers
    // pages.
    return At(SiblingsOf(page, m_titles, m_chapters), page.Index() - 1);
}

MenuPage* MenuMgr::Next(const MenuPage& page) const
{
    return At(SiblingsOf(page, m_titles, m_chapters), page.Index() + 1);
}

MenuPage* MenuMgr::FirstOrLast(const MenuPage& page, bool last) const
{
    auto* list = SiblingsOf(page, m_titles, m_chapters);
    // A single page needs no jump, and a page that is itself the first or last gets null below, so
    // its button for that jump is hidden.
    if (!list || list->size() < 2) return nullptr;
    MenuPage* target = last ? list->back().Get() : list->front().Get();
    return target == &page ? nullptr : target;
}

MenuPage* MenuMgr::Parent(const MenuPage& page) const
{
    if (page.Type() == MENU_PAGE_TITLE) return m_main.Get();
    if (page.Type() != MENU_PAGE_CHAPTER) return nullptr;
    // The parent of a chapter page is the title page with the frame of its title. For title 8 and
    // 6 frames per page that is the page covering 6 to 11.
    for (const auto& p : m_titles)
        if (page.Range(0) >= p->Range(0) && page.Range(0) <= p->Range(1)) return p.Get();
    return nullptr;
}

namespace {

HRESULT HandPage(MenuPage* page, IMenuPage** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Having no such page is a normal answer, S_FALSE with null, unlike the E_INVALIDARG for a
    // page the manager doesn't know.
    if (!page) return S_FALSE;
    // The manager keeps its own reference, so the caller needs one to release.
    page->AddRef();
    *out = page;
    return S_OK;
}

} // namespace

HRESULT MenuMgr::GetPrevPage(IMenuPage* page, IMenuPage** previous)
{
    auto hold = HoldProject();
    MenuPage* p = Find(page);
    if (!p) return previous ? (*previous = nullptr, E_INVALIDARG) : E_POINTER;
    return HandPage(Prev(*p), previous);
}

HRESULT MenuMgr::GetNextPage(IMenuPage* page, IMenuPage** next)
{
    auto hold = HoldProject();
    MenuPage* p = Find(page);
    if (!p) return next ? (*next = nullptr, E_INVALIDARG) : E_POINTER;
    return HandPage(Next(*p), next);
}

HRESULT MenuMgr::GetParentPage(IMenuPage* page, IMenuPage** parent)
{
    auto hold = HoldProject();
    MenuPage* p = Find(page);
    if (!p) return parent ? (*parent = nullptr, E_INVALIDARG) : E_POINTER;
    return HandPage(Parent(*p), parent);
}

// A title page's frame opens the title's chapter pages when it has some and
// plays the title otherwise; a chapter page's frame plays its chapter.
std::optional<MenuMgr::Target> MenuMgr::FrameTarget(const MenuPage& page, INT index) const
{
    INT count = 0;
    // The interface method isn't const, though it only reads the number of frames.
    const_cast<MenuPage&>(page).GetFrameHighlightCount(&count);
    if (index < 0 || index >= count) return std::nullopt;
    if (page.Type() == MENU_PAGE_TITLE) {
        INT title = page.Range(0) + index;
        // Only the first chapter page is opened; the others are reached from it with its buttons.
        if (size_t(title) < m_chapters.size() && !m_chapters[title].empty())
            return Target{m_chapters[title].front().Get(), -1, -1};
        return Target{nullptr, title, -1};
    }
    // The frame counts from the first chapter of its page: frame 1 on a page starting at chapter 6
    // plays chapter 7.
    if (page.Type() == MENU_PAGE_CHAPTER) return Target{nullptr, page.Range(0), page.Range(2) + index};
    return std::nullopt;
}

// Also decides whether a button is shown at all, see ShowButtonsWithTargets, so a new action needs
// a case here or its button stays hidden.
std::optional<MenuMgr::Target> MenuMgr::ActionTarget(const MenuPage& page, INT action) const
{
    MenuPage* target = nullptr;
    switch (action) {
    case MENU_ACTION_TITLE_MENU: target = m_titles.empty() ? nullptr : m_titles.front().Get(); break;
    // Plays from title 0, and leads nowhere while the project has no titles.
    case MENU_ACTION_PLAY: return TitleCount() > 0 ? std::optional<Target>(Target{nullptr, 0, -1}) : std::nullopt;
    case MENU_ACTION_PARENT: target = Parent(page); break;
    case MENU_ACTION_FIRST: target = FirstOrLast(page, false); break;
    case MENU_ACTION_LAST: target = FirstOrLast(page, true); break;
    case MENU_ACTION_PREVIOUS: target = Prev(page); break;
    case MENU_ACTION_NEXT: target = Next(page); break;
    default: break;
    }
    if (!target) return std::nullopt;
    return Target{target, -1, -1};
}

// Gives out either a page or a media source, never both. All three outputs are reset first, so the
// one that doesn't apply reads as null, and the chapter as -1 when a whole title is meant.
HRESULT MenuMgr::HandTarget(const std::optional<Target>& target, IMenuPage** targetPage, IMediaSrc** targetSource,
                            INT* chapter) const
{
    if (!targetPage || !targetSource || !chapter) return E_POINTER;
    *targetPage = nullptr;
    *targetSource = nullptr;
    *chapter = -1;
    if (!target) return E_INVALIDARG;
    *chapter = target->chapter;
    if (target->page) return HandPage(target->page, targetPage);
    if (!m_sources) return E_FAIL;
    return m_sources->GetMediaSrc(target->source, targetSource);
}

HRESULT MenuMgr::GetFrameTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                                INT* chapter)
{
    auto hold = HoldProject();
    MenuPage* p = Find(page);
    return HandTarget(p ? FrameTarget(*p, index) : std::nullopt, targetPage, targetSource, chapter);
}

HRESULT MenuMgr::GetButtonTarget(IMenuPage* page, INT index, IMenuPage** targetPage, IMediaSrc** targetSource,
                                 INT* chapter)
{
    auto hold = HoldProject();
    MenuPage* p = Find(page);
    INT action = 0;
    std::optional<Target> target;
    // The index counts shown buttons only, as GetButtonHighlight does. The element isn't needed
    // here, so null is passed for it.
    if (p && SUCCEEDED(p->GetButtonHighlight(index, nullptr, &action))) target = ActionTarget(*p, action);
    return HandTarget(target, targetPage, targetSource, chapter);
}

// Pictures are decoded when first painted; a page needs nothing beforehand.
HRESULT MenuMgr::PreparePage(IMenuPage* page)
{
    auto hold = HoldProject();
    return Find(page) ? S_OK : E_INVALIDARG;
}

// ---------------------------------------------------------------- project

HRESULT MenuMgr::SetCriticalSection(ProjectLock* lock)
{
    if (!lock) return E_INVALIDARG;
    // Kept as a plain pointer, so the lock has to outlive the manager or at least its last call.
    m_projectLock = lock;
    return S_OK;
}

HRESULT MenuMgr::GetProjectDataType(_tagProjectDataType* type)
{
    if (!type) return E_POINTER;
    *type = PDT_MENUMGR;
    return S_OK;
}

// Called after a change: the last settled snapshot becomes the step's "before" and the present
// pages its "after".
HRESULT MenuMgr::PushOperation(INT nOPID, INT nMinOPIDInStack)
{
    if (nOPID < 0 || nMinOPIDInStack < 0) return E_INVALIDARG;
    auto hold = HoldProject();
    // Drops steps below the smallest id still wanted, steps that were undone, and steps whose id
    // is used again. With steps 1, 2, 3 and 2 and 3 undone, pushing 2 removes both and adds the
    // new 2. This also keeps the ids ascending, which PopOperation needs.
    std::erase_if(m_steps, [&](const Step& s) { return s.id < nMinOPIDInStack || s.id > m_current || s.id >= nOPID; });
    MenuState now = Capture();
    m_steps.push_back({nOPID, m_settled, now});
    m_settled = std::move(now);
    m_current = nOPID;
    return S_OK;
}

HRESULT MenuMgr::PopOperation(INT nOPID, LONG* pChanged)
{
    if (!pChanged) return E_POINTER;
    *pChanged = 0;
    if (nOPID < 0) return E_INVALIDARG;
    auto hold = HoldProject();
    auto step = std::find_if(m_steps.begin(), m_steps.end(), [&](const Step& s) { return s.id == nOPID; });
    // Only the newest step still in effect can be undone. For another id nothing happens, and that
    // is reported through pChanged, not as an error.
    if (step == m_steps.end() || nOPID != m_current) return S_OK;
    // The snapshot is complete, so edits made since the last push disappear too.
    Settle(step->before);
    m_settled = step->before;
    // With steps 3 and 5, undoing 5 makes 3 current; undoing 3 as well leaves -1, for no step in
    // effect.
    m_current = step == m_steps.begin() ? -1 : std::prev(step)->id;
    *pChanged = 1;
    return S_OK;
}

HRESULT MenuMgr::RepopOperation(INT nOPID, LONG* pChanged)
{
    if (!pChanged) return E_POINTER;
    *pChanged = 0;
    if (nOPID < 0) return E_INVALIDARG;
    auto hold = HoldProject();
    if (nOPID == m_current) return S_OK;
    auto step = std::find_if(m_steps.begin(), m_steps.end(), [&](const Step& s) { return s.id == nOPID; });
    if (step == m_steps.end()) return S_OK;
    // The step was kept when it was undone, so its "after" snapshot can be put back without
    // replaying anything.
    Settle(step->after);
    m_settled = step->after;
    m_current = nOPID;
    *pChanged = 1;
    return S_OK;
}

HRESULT MenuMgr::ResetOperation()
{
    auto hold = HoldProject();
    m_steps.clear();
    // The present pages become the starting point, so the next step's "before" is what they are
    // now.
    m_settled = Capture();
    m_current = -1;
    return S_OK;
}

HRESULT MenuMgr::SetErrorHandle(ProjectErrorList* errors)
{
    if (!errors) return E_INVALIDARG;
    m_errors = errors;
    return S_OK;
}

HRESULT MenuMgr::Write(XMLMake* maker, IUnknown* node)
{
    if (!maker || !node) return E_INVALIDARG;
    auto hold = HoldProject();
    // Saves what the live pages hold now, whether or not it has been pushed as a step.
    return WriteMenuState(Capture(), maker, node, base::ProgramFolder());
}

HRESULT MenuMgr::Read(XMLParse* parser, IUnknown* node)
{
    if (!parser || !node) return E_INVALIDARG;
    auto hold = HoldProject();
    MenuState state;
    std::vector<ReadNote> notes;
    // Reads into a local state, so a failed read leaves the present pages in place.
    HRESULT hr = ReadMenuState(parser, node, base::ProgramFolder(), state, notes);
    if (FAILED(hr)) return hr;
    // Notes about single values are passed on as project errors but don't stop the load.
    if (m_errors)
        for (ReadNote& note : notes)
            m_errors->Append({PROJECT_ERROR_MENU_VALUE, std::move(note.where), std::move(note.what)});
    // The pages come from the project itself; the template is only needed to make them again. If
    // it isn't found, UpdatePages answers S_FALSE until ApplyTemplate supplies it.
    if (!state.templateId.empty())
        state.tmpl = FindTemplateById(base::JoinPath(base::ProgramFolder(), "Templates"), state.templateId);
    Settle(state);
    // Captured after Settle so that the snapshot includes which buttons are shown.
    m_settled = Capture();
    return S_OK;
}

} // namespace vistaboard
