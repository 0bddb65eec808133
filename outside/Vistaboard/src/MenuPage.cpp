/*
 * Holds one live menu page, with its elements, frames, buttons and background audio, and serves it
 * through COM interfaces. The constructor unpacks a PageState into element objects that share one
 * render context, and Capture packs them up again, so a page can be saved, undone or made anew
 * from values. Elements live in three sets: free ones, frame groups and button groups. Frames and
 * buttons are built only in the constructor, whereas free elements can be added and removed later.
 * Methods that hand out an object give the caller its own reference, and clear the output first so
 * that a failure leaves null.
 */
#include "MenuPage.h"

#include <algorithm>

#include "base/WString.h"

namespace vistaboard {
namespace {

// QueryInterface for IUnknown yields the object's COM identity and adds the reference the caller
// must release. A null object is reported as a bad argument.
template <typename T>
HRESULT Hand(const com::ComPtr<T>& object, IUnknown** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object) return E_INVALIDARG;
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

bool SameObject(IUnknown* a, IUnknown* b)
{
    return ::IsSameObject(a, b);
}

} // namespace

// ---------------------------------------------------------------- audio

void* MenuAudio::FindInterface(REFIID iid)
{
    if (iid == IID_IMenuAttachElement) return static_cast<IMenuAttachElement*>(this);
    if (iid == IID_IMenuAudio) return static_cast<IMenuAudio*>(this);
    return nullptr;
}

HRESULT MenuAudio::GetAttachType(INT* type)
{
    if (!type) return E_POINTER;
    *type = MENU_ATTACH_AUDIO;
    return S_OK;
}

HRESULT MenuAudio::GetEnabled(INT* enabled)
{
    if (!enabled) return E_POINTER;
    *enabled = m_data.enabled && !m_data.file.empty() ? 1 : 0;
    // Audio without a file counts as disabled whatever the flag says. The flag itself is kept, so
    // enabling first and choosing the file later works.
    return S_OK;
}

HRESULT MenuAudio::SetEnabled(INT enabled)
{
    m_data.enabled = enabled ? 1 : 0;
    return S_OK;
}

HRESULT MenuAudio::GetFile(BSTR* path)
{
    if (!path) return E_POINTER;
    *path = base::AllocBstr(base::Utf8ToUtf16(m_data.file));
    return S_OK;
}

HRESULT MenuAudio::GetRange(LONGLONG* start, LONGLONG* end, INT* repeat)
{
    if (!start || !end || !repeat) return E_POINTER;
    *start = m_data.start;
    *end = m_data.end;
    *repeat = m_data.repeat;
    return S_OK;
}

HRESULT MenuAudio::GetFades(LONGLONG* fadeIn, LONGLONG* fadeOut)
{
    if (!fadeIn || !fadeOut) return E_POINTER;
    *fadeIn = m_data.fadeIn;
    *fadeOut = m_data.fadeOut;
    return S_OK;
}

HRESULT MenuAudio::GetVolume(INT* percent)
{
    if (!percent) return E_POINTER;
    *percent = m_data.volume;
    return S_OK;
}

HRESULT MenuAudio::SetFile(BSTR path)
{
    m_data.file = PathOf(path);
    return S_OK;
}

HRESULT MenuAudio::SetRange(LONGLONG start, LONGLONG end, INT repeat)
{
    // An end of 0 is exempt from the order check: start 5000 with end 0 is accepted, with end 4000
    // refused. A refused call changes nothing.
    if (start < 0 || end < 0 || (end != 0 && end < start)) return E_INVALIDARG;
    m_data.start = start;
    m_data.end = end;
    m_data.repeat = repeat ? 1 : 0;
    return S_OK;
}

HRESULT MenuAudio::SetFades(LONGLONG fadeIn, LONGLONG fadeOut)
{
    // Only the sign is checked; the fades are not compared with the length of the range.
    if (fadeIn < 0 || fadeOut < 0) return E_INVALIDARG;
    m_data.fadeIn = fadeIn;
    m_data.fadeOut = fadeOut;
    return S_OK;
}

HRESULT MenuAudio::SetVolume(INT percent)
{
    if (percent < 0 || percent > 100) return E_INVALIDARG;
    m_data.volume = percent;
    return S_OK;
}

// ---------------------------------------------------------------- page

MenuPage::MenuPage(const PageState& state, com::ComPtr<IWellspring> sources)
    : m_context(std::make_shared<RenderContext>()), m_type(state.type), m_index(state.index),
      m_transition(state.transition)
{
    // The context is filled in before the first Make, because every element is given a share of
    // this same object.
    m_context->sources = std::move(sources);
    m_context->selected = state.selected;
    m_context->activated = state.activated;
    std::copy(std::begin(state.range), std::end(state.range), m_range);
    std::copy(std::begin(state.durations), std::end(state.durations), m_durations);
    // Free elements are made ungrouped and those of frames and buttons grouped; Make passes the
    // flag on.
    for (const ElementData& e : state.free) m_free.push_back(Make(e, false));
    for (const GroupState& g : state.frames) {
        Group group{g.action, {}};
        for (const ElementData& e : g.elements) group.elements.push_back(Make(e, true));
        m_frames.push_back(std::move(group));
    }
    for (const GroupState& g : state.buttons) {
        Group group{g.action, {}};
        for (const ElementData& e : g.elements) group.elements.push_back(Make(e, true));
        m_buttons.push_back(std::move(group));
    }
    // Made even for a page without music, so the attach list always has exactly one item.
    m_audio = com::ComPtr<MenuAudio>(new MenuAudio(state.audio));
    Renumber();
}

// Numbers all elements without gaps: free ones first, then frames, then buttons. Two free
// elements, a frame of two and a button of one get 0 and 1, 2 and 3, and 4. Has to run again
// whenever m_free changes, as that shifts every later number.
void MenuPage::Renumber()
{
    INT sequence = 0;
    for (const auto& e : m_free) e->SetSequence(sequence++);
    for (const Group& g : m_frames)
        for (const auto& e : g.elements) e->SetSequence(sequence++);
    for (const Group& g : m_buttons)
        for (const auto& e : g.elements) e->SetSequence(sequence++);
}

com::ComPtr<MenuElement> MenuPage::Make(const ElementData& data, bool grouped) const
{
    com::ComPtr<MenuElement> e(new MenuElement(data, m_context));
    e->SetGrouped(grouped);
    return e;
}

// The reverse of the constructor. The playback count is left out, so a page made from the result
// starts with no players.
PageState MenuPage::Capture() const
{
    PageState s;
    s.type = m_type;
    s.index = m_index;
    std::copy(std::begin(m_range), std::end(m_range), s.range);
    std::copy(std::begin(m_durations), std::end(m_durations), s.durations);
    s.transition = m_transition;
    s.selected = m_context->selected;
    s.activated = m_context->activated;
    // Data is read from the element objects, so edits made through their own interfaces are
    // included.
    for (const auto& e : m_free) s.free.push_back(e->Data());
    auto groups = [](const std::vector<Group>& from, std::vector<GroupState>& to) {
        for (const Group& g : from) {
            GroupState gs{g.action, {}};
            for (const auto& e : g.elements) gs.elements.push_back(e->Data());
            to.push_back(std::move(gs));
        }
    };
    groups(m_frames, s.frames);
    groups(m_buttons, s.buttons);
    s.audio = m_audio->Data();
    return s;
}

// Lowest level first. The sort is stable, so elements of equal level stay in the order Renumber
// gives them: free, frames, buttons.
std::vector<com::ComPtr<MenuElement>> MenuPage::ElementsByLevel() const
{
    std::vector<com::ComPtr<MenuElement>> all(m_free);
    for (const Group& g : m_frames) all.insert(all.end(), g.elements.begin(), g.elements.end());
    for (const Group& g : m_buttons) all.insert(all.end(), g.elements.begin(), g.elements.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a->Data().level < b->Data().level; });
    return all;
}

std::vector<std::pair<INT, com::ComPtr<MenuElement>>> MenuPage::ButtonGroups() const
{
    std::vector<std::pair<INT, com::ComPtr<MenuElement>>> out;
    // Empty groups are listed too, with a null element, so that positions match the group numbers
    // of SetButtonShown.
    for (const Group& g : m_buttons) out.emplace_back(g.action, g.elements.empty() ? nullptr : g.elements.front());
    return out;
}

void MenuPage::SetButtonShown(size_t group, bool shown)
{
    if (group >= m_buttons.size()) return;
    // The whole group is switched, though ShownButtons looks at its first element only.
    for (const auto& e : m_buttons[group].elements) e->SetShown(shown);
}

// The pointers lead into m_buttons and are meant for use within the calling method.
std::vector<const MenuPage::Group*> MenuPage::ShownButtons() const
{
    std::vector<const Group*> out;
    for (const Group& g : m_buttons)
        if (!g.elements.empty() && g.elements.front()->Data().visible) out.push_back(&g);
    return out;
}

// Compares COM identity, so any interface pointer of an element will do. The audio isn't among the
// elements searched.
bool MenuPage::Owns(IUnknown* element) const
{
    for (const auto& e : ElementsByLevel())
        if (SameObject(static_cast<IMenuVisionElement*>(e.Get()), element)) return true;
    return false;
}

void* MenuPage::FindInterface(REFIID iid)
{
    if (iid == IID_IMenuPage) return static_cast<IMenuPage*>(this);
    return nullptr;
}

HRESULT MenuPage::GetPageType(INT* type)
{
    if (!type) return E_POINTER;
    *type = m_type;
    return S_OK;
}

HRESULT MenuPage::GetStateDuration(MenuStateType state, LONGLONG* milliseconds)
{
    if (!milliseconds) return E_POINTER;
    // The state is used as an index into m_durations, so it has to be checked first.
    if (state < MST_ENTER || state > MST_EXIT) return E_INVALIDARG;
    *milliseconds = m_durations[state];
    return S_OK;
}

HRESULT MenuPage::GetTransition(BSTR* id, INT* count, INT* params)
{
    if (!id) return E_POINTER;
    *id = base::AllocBstr(m_transition);
    // The transition has no parameters to report; callers who don't care may pass null for both.
    if (count) *count = 0;
    if (params) *params = 0;
    return S_OK;
}

HRESULT MenuPage::GetHighlightColors(ARGB* selected, ARGB* activated)
{
    if (!selected || !activated) return E_POINTER;
    *selected = m_context->selected;
    *activated = m_context->activated;
    return S_OK;
}

HRESULT MenuPage::GetLayout(IMenuLayout** layout)
{
    if (!layout) return E_POINTER;
    // The page is its own layout. The reference is for the caller, who releases the layout like
    // any other object.
    AddRef();
    *layout = this;
    return S_OK;
}

HRESULT MenuPage::GetElementObject(IUnknown* element, IUnknown** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // Refuses elements of other pages, even valid ones.
    if (!element || !Owns(element)) return E_INVALIDARG;
    return element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT MenuPage::FindAttachElement(INT kind, IUnknown** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    // Audio is the only kind a page has; asking for another is no error and gives S_FALSE with
    // null.
    if (kind != MENU_ATTACH_AUDIO) return S_FALSE;
    return Hand(m_audio, element);
}

HRESULT MenuPage::GetAttachList(IMenuAttachList** list)
{
    if (!list) return E_POINTER;
    AddRef();
    *list = this;
    return S_OK;
}

HRESULT MenuPage::GetPageRange(INT* first, INT* second, INT* third, INT* fourth)
{
    if (!first || !second || !third || !fourth) return E_POINTER;
    *first = m_range[0];
    *second = m_range[1];
    *third = m_range[2];
    *fourth = m_range[3];
    return S_OK;
}

HRESULT MenuPage::GetPageNumber(INT* index)
{
    if (!index) return E_POINTER;
    *index = m_index;
    return S_OK;
}

HRESULT MenuPage::GetFrameHighlightCount(INT* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<INT>(m_frames.size());
    return S_OK;
}

HRESULT MenuPage::GetFrameHighlight(INT index, IUnknown** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    // A frame is represented by its first element, so an empty group has nothing to give.
    if (index < 0 || size_t(index) >= m_frames.size() || m_frames[index].elements.empty()) return E_INVALIDARG;
    return Hand(m_frames[index].elements.front(), element);
}

HRESULT MenuPage::GetButtonHighlightCount(INT* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<INT>(ShownButtons().size());
    return S_OK;
}

// Counts shown buttons only, unlike GetButtonGroup, which counts all of them. If the first of
// three buttons is hidden, index 0 here is group 1 there. Both outputs are optional, so a caller
// can ask for the action alone.
HRESULT MenuPage::GetButtonHighlight(INT index, IUnknown** element, INT* action)
{
    auto shown = ShownButtons();
    if (element) *element = nullptr;
    if (index < 0 || size_t(index) >= shown.size()) return E_INVALIDARG;
    if (action) *action = shown[index]->action;
    return element ? Hand(shown[index]->elements.front(), element) : S_OK;
}

HRESULT MenuPage::BeginPlayback()
{
    // Several players may use the page at once; each call needs its own EndPlayback.
    ++m_playbacks;
    return S_OK;
}

// When the last player lets the page go, its elements give back their
// decoders and pictures.
HRESULT MenuPage::EndPlayback()
{
    // With two players the first call only lowers the count to 1 and the second releases the
    // media. Surplus calls at 0 do nothing.
    if (m_playbacks > 0 && --m_playbacks == 0)
        for (const auto& e : ElementsByLevel()) e->ReleaseMedia();
    return S_OK;
}

HRESULT MenuPage::GetFrameGroupCount(INT* count)
{
    // Each frame highlight stands for one frame group, so the two counts are the same.
    return GetFrameHighlightCount(count);
}

HRESULT MenuPage::GetFrameGroupSize(INT group, INT* size)
{
    if (!size) return E_POINTER;
    if (group < 0 || size_t(group) >= m_frames.size()) return E_INVALIDARG;
    *size = static_cast<INT>(m_frames[group].elements.size());
    return S_OK;
}

HRESULT MenuPage::GetFrameGroupElement(INT group, INT index, IUnknown** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    if (group < 0 || size_t(group) >= m_frames.size()) return E_INVALIDARG;
    // Unlike GetFrameHighlight this reaches every element of the frame, not just the first.
    const auto& e = m_frames[group].elements;
    if (index < 0 || size_t(index) >= e.size()) return E_INVALIDARG;
    return Hand(e[index], element);
}

HRESULT MenuPage::GetButtonGroupCount(INT* count)
{
    // Includes hidden and empty groups, so it can be larger than GetButtonHighlightCount.
    if (!count) return E_POINTER;
    *count = static_cast<INT>(m_buttons.size());
    return S_OK;
}

HRESULT MenuPage::GetButtonGroup(INT group, INT* action, INT* size)
{
    if (!action || !size) return E_POINTER;
    if (group < 0 || size_t(group) >= m_buttons.size()) return E_INVALIDARG;
    *action = m_buttons[group].action;
    *size = static_cast<INT>(m_buttons[group].elements.size());
    return S_OK;
}

HRESULT MenuPage::GetButtonGroupElement(INT group, INT index, IUnknown** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    if (group < 0 || size_t(group) >= m_buttons.size()) return E_INVALIDARG;
    const auto& e = m_buttons[group].elements;
    if (index < 0 || size_t(index) >= e.size()) return E_INVALIDARG;
    return Hand(e[index], element);
}

HRESULT MenuPage::GetFreeElementCount(INT* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<INT>(m_free.size());
    return S_OK;
}

HRESULT MenuPage::GetFreeElement(INT index, IUnknown** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    if (index < 0 || size_t(index) >= m_free.size()) return E_INVALIDARG;
    return Hand(m_free[index], element);
}

// The new text is complete before the page holds it: a failure leaves the
// page as it was.
HRESULT MenuPage::AddTextElement(IUnknown** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    // Starting from 0 puts the new text at level 1 or higher; with levels 0, 3 and 5 on the page
    // it gets 6 and lies above them all.
    INT top = 0;
    for (const auto& e : ElementsByLevel()) top = std::max(top, e->Data().level);
    ElementData data;
    data.kind = MENU_ELEMENT_TEXT;
    data.level = top + 1;
    data.rect = {312, 300, 400, 80};
    data.text = u"Text";
    data.font.height = -40;
    const char16_t face[] = u"DejaVu Sans";
    // The array's end includes the terminating zero, so 12 characters are copied and the name is
    // closed.
    std::copy(std::begin(face), std::end(face), data.font.face);
    com::ComPtr<MenuElement> made = Make(data, false);
    if (!made) return E_OUTOFMEMORY;
    // From here the caller holds a reference, which has to be taken back if the page can't store
    // the element.
    HRESULT hr = Hand(made, element);
    if (FAILED(hr)) return hr;
    try {
        // A failed push_back leaves the vector unchanged, so releasing the caller's reference
        // undoes everything.
        m_free.push_back(made);
    } catch (...) {
        (*element)->Release();
        *element = nullptr;
        return E_OUTOFMEMORY;
    }
    // The new element comes after the other free ones, so the numbers of all frame and button
    // elements move up by one.
    Renumber();
    return S_OK;
}

// Only free elements can go; the background stays.
HRESULT MenuPage::RemoveElement(IUnknown* element)
{
    if (!element) return E_POINTER;
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        // Only m_free is searched, so an element of a frame or button ends in E_INVALIDARG like a
        // foreign one.
        if (!SameObject(static_cast<IMenuVisionElement*>(it->Get()), element)) continue;
        if ((*it)->Data().background) return E_INVALIDARG;
        // Erasing invalidates the iterator, so the loop has to be left right after.
        m_free.erase(it);
        Renumber();
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT MenuPage::GetCount(INT* count)
{
    // The attach list consists of the audio alone, so index 0 is the only one GetItem accepts.
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT MenuPage::GetItem(INT index, IUnknown** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    if (index != 0) return E_INVALIDARG;
    return Hand(m_audio, element);
}

} // namespace vistaboard
