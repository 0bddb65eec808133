/*
 * Plays one menu page inside a preview panel. TPlayingPage reads the frame and button highlights
 * of an IMenuPage, wraps them in THighlight objects with rectangles scaled to the panel, and sorts
 * them into rows with links to their neighbours. Moves and mouse hits both end in
 * THighlight::Select or Activate, which call back into the page to clear the other highlights
 * before the new look is set. The rows own the highlights, while m_selected and the neighbour
 * links are plain pointers into them, so these are valid only until the next BuildHighlights.
 * Actions and the possible directions go out through OnAction and OnNavigation.
 */
#include "MenuDesigner/MenuPreviewPage.h"

#include <algorithm>
#include <cmath>

#include "shared/ReadingOrder.h"

namespace menudesign {

namespace {

// Left and top edges belong to the rectangle, right and bottom do not, so two touching rectangles
// never both claim a point and an empty one holds none.
bool Contains(const RECT& r, POINT p)
{
    return p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom;
}

// COM promises a stable pointer only for IUnknown itself, so both sides are queried for it before
// comparing. Two interface pointers of one object may otherwise differ.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b) return false;
    com::ComPtr<IUnknown> ia, ib;
    if (FAILED(a->QueryInterface(IID_IUnknown, ia.OutVoid())) || FAILED(b->QueryInterface(IID_IUnknown, ib.OutVoid())))
        return false;
    return ia.Get() == ib.Get();
}

// Kind and visibility of a layout element; kind 0 when it cannot tell.
struct ElementLook {
    INT kind = 0;
    INT visible = 0;
};

// A null element, or one without the vision interface, comes back as kind 0 and invisible, which
// FindCompanion passes over unless it looks for kind 0.
ElementLook LookOf(IUnknown* element)
{
    ElementLook look;
    com::ComPtr<IMenuVisionElement> vision;
    if (element && SUCCEEDED(element->QueryInterface(IID_IMenuVisionElement, vision.OutVoid()))) {
        if (FAILED(vision->GetKind(&look.kind))) look.kind = 0;
        if (FAILED(vision->GetVisible(&look.visible))) look.visible = 0;
    }
    return look;
}

// The visible element of `companionKind` that shares a group with `own`.
// Only the group holding `own` is searched through: an element of an
// earlier group belongs to another frame or button, and its rectangle
// would make a second hit area far from this one.
template <typename GroupSize, typename ElementAt>
com::ComPtr<IUnknown> FindCompanion(INT groupCount, GroupSize groupSize, ElementAt elementAt, IUnknown* own,
                                    INT companionKind)
{
    // The companion may stand before or after `own` in its group, so a candidate is kept until the
    // whole group has been read. If several elements fit, the last one wins.
    for (INT g = 0; g < groupCount; ++g) {
        com::ComPtr<IUnknown> candidate;
        bool ownGroup = false;
        const INT size = groupSize(g);
        for (INT k = 0; k < size; ++k) {
            com::ComPtr<IUnknown> element = elementAt(g, k);
            if (!element) continue;
            const ElementLook look = LookOf(element.Get());
            if (look.visible == 1 && look.kind == companionKind)
                candidate = element;
            else if (look.kind == MENU_ELEMENT_PICTURE && SameObject(element.Get(), own))
                ownGroup = true;
        }
        // The search ends at the group of `own` even when that group has no companion; the result
        // is then null.
        if (ownGroup) return candidate;
    }
    return nullptr;
}

// Pairs a highlight picture with the visible frame element of its group. A group whose size cannot
// be read counts as empty and is passed over.
com::ComPtr<IUnknown> FrameCompanion(IMenuLayout* layout, IUnknown* own)
{
    INT groups = 0;
    if (FAILED(layout->GetFrameGroupCount(&groups))) return nullptr;
    return FindCompanion(
        groups,
        [layout](INT g) {
            INT size = 0;
            return SUCCEEDED(layout->GetFrameGroupSize(g, &size)) ? size : 0;
        },
        [layout](INT g, INT k) {
            com::ComPtr<IUnknown> e;
            if (FAILED(layout->GetFrameGroupElement(g, k, e.Out()))) e.Reset();
            return e;
        },
        own, MENU_ELEMENT_FRAME);
}

// Same search as FrameCompanion, but over the button groups and for a visible text element. The
// action is fetched only because the call returns it together with the size.
com::ComPtr<IUnknown> ButtonCompanion(IMenuLayout* layout, IUnknown* own)
{
    INT groups = 0;
    if (FAILED(layout->GetButtonGroupCount(&groups))) return nullptr;
    return FindCompanion(
        groups,
        [layout](INT g) {
            INT action = 4, size = 0;
            return SUCCEEDED(layout->GetButtonGroup(g, &action, &size)) ? size : 0;
        },
        [layout](INT g, INT k) {
            com::ComPtr<IUnknown> e;
            if (FAILED(layout->GetButtonGroupElement(g, k, e.Out()))) e.Reset();
            return e;
        },
        own, MENU_ELEMENT_TEXT);
}

} // namespace

// The result is the divisor of the page scale and so must never be zero. A panel 384 high gives
// 384 / 768 = 0.5 for aspect 0, and one 288 high gives 288 / 576 = 0.5 for any other aspect.
int MenuFrameHeight(int aspect)
{
    return aspect == 0 ? 768 : 576;
}

// ---------------------------------------------------------------- THighlight

THighlight::THighlight(com::ComPtr<IUnknown> element, int index, int kind, double scale)
    : m_kind(kind), m_index(index), m_element(std::move(element))
{
    // When the position or size cannot be read, the object stays usable but m_rect keeps its
    // initial value. The position is asked for in the MST_PLAY state.
    com::ComPtr<IMenuVisionElement> vision;
    if (!m_element || FAILED(m_element->QueryInterface(IID_IMenuVisionElement, vision.OutVoid()))) return;
    INT x = 0, y = 0, w = 0, h = 0;
    if (FAILED(vision->GetPos(MST_PLAY, &x, &y)) || FAILED(vision->GetSize(&w, &h))) return;
    // Right and bottom are built on the truncated left and top.
    m_rect.left = static_cast<LONG>(std::trunc(x * scale));
    m_rect.top = static_cast<LONG>(std::trunc(y * scale));
    // With x = 3, w = 5 and scale 0.5, left becomes 1 and right trunc(2.5 + 1) = 3, whereas
    // scaling the right edge itself would give trunc(8 * 0.5) = 4.
    m_rect.right = static_cast<LONG>(std::trunc(w * scale + m_rect.left));
    m_rect.bottom = static_cast<LONG>(std::trunc(h * scale + m_rect.top));
}

// Puts the element back to its normal look, because the element belongs to the model and can
// outlive this object. Clear does not call OnClearOthers, so destruction never reaches back into
// the page.
THighlight::~THighlight()
{
    if (m_element) Clear();
}

// The state is remembered even if the element has no highlight interface, so Select, Activate and
// Clear can rely on m_state alone.
void THighlight::ShowState(int state)
{
    m_state = state;
    com::ComPtr<IMenuHighlight> look;
    if (m_element && SUCCEEDED(m_element->QueryInterface(IID_IMenuHighlight, look.OutVoid())))
        look->SetHighlightState(state);
}

void THighlight::Select()
{
    if (m_state == hsSelected) return;
    // Must run before ShowState: the page's handler clears every highlight, this one included, and
    // would wipe a look that had just been set.
    if (OnClearOthers) OnClearOthers();
    ShowState(hsSelected);
}

void THighlight::Activate()
{
    if (m_state != hsActivated) {
        if (OnClearOthers) OnClearOthers();
        ShowState(hsActivated);
    }
    // Outside the state check on purpose of the flow: activating an already activated highlight
    // changes no look but still reports the action.
    if (m_element && OnAction) OnAction(m_kind, m_index);
}

void THighlight::Clear()
{
    if (m_state != hsNormal) ShowState(hsNormal);
}

// The companion only widens the area that reacts. Its own state is not touched, and the index and
// kind reported are those of this highlight.
bool THighlight::HitTest(POINT point, bool activate)
{
    const bool hit = Contains(m_rect, point) || (m_companion && Contains(m_companion->Rect(), point));
    if (!hit) return false;
    if (activate)
        Activate();
    else
        Select();
    return true;
}

// ---------------------------------------------------------------- TPlayingPage

TPlayingPage::TPlayingPage(com::ComPtr<IMenuPage> page, int aspect, int panelHeight)
    : m_page(std::move(page)), m_scale(static_cast<double>(panelHeight) / MenuFrameHeight(aspect))
{
    // Needs m_page and m_scale, which the initialiser list has set by now, since each highlight
    // scales its rectangle while it is constructed.
    BuildHighlights();
}

TPlayingPage::~TPlayingPage()
{
    // Has to come before the rows are emptied, as m_selected points into them.
    if (m_selected) m_selected->Clear();
    m_rows.clear();
}

// The callbacks capture the page, which is sound because the page owns the highlights. OnAction is
// looked up at call time, so the owner may set it after the constructor has already built the
// highlights.
std::unique_ptr<THighlight> TPlayingPage::MakeHighlight(com::ComPtr<IUnknown> element, int index, int kind)
{
    auto h = std::make_unique<THighlight>(std::move(element), index, kind, m_scale);
    h->OnAction = [this](int k, int i) {
        if (OnAction) OnAction(k, i);
    };
    h->OnClearOthers = [this] { ClearHighlights(); };
    return h;
}

void TPlayingPage::BuildHighlights()
{
    m_rows.clear();
    // The object it pointed to has just been destroyed with the rows.
    m_selected = nullptr;
    if (!m_page) return;
    com::ComPtr<IMenuLayout> layout;
    // Without a layout the highlights are still built, only without companions.
    if (FAILED(m_page->GetLayout(layout.Out()))) layout.Reset();
    std::vector<std::unique_ptr<THighlight>> all;

    INT frames = 0;
    if (FAILED(m_page->GetFrameHighlightCount(&frames))) frames = 0;
    for (INT i = 0; i < frames; ++i) {
        com::ComPtr<IUnknown> element;
        // A highlight that cannot be read is left out, but the others keep their model index i, so
        // indices may have gaps and must not be taken for positions in the list.
        if (FAILED(m_page->GetFrameHighlight(i, element.Out())) || !element) continue;
        auto h = MakeHighlight(element, i, hkFrame);
        if (layout) {
            if (auto companion = FrameCompanion(layout.Get(), element.Get()))
                h->SetCompanion(std::make_unique<THighlight>(companion, i, hkFrame, m_scale));
        }
        all.push_back(std::move(h));
    }

    INT buttons = 0;
    if (FAILED(m_page->GetButtonHighlightCount(&buttons))) buttons = 0;
    for (INT i = 0; i < buttons; ++i) {
        com::ComPtr<IUnknown> element;
        INT value = -1;
        if (FAILED(m_page->GetButtonHighlight(i, element.Out(), &value)) || !element) continue;
        auto h = MakeHighlight(element, i, hkButton);
        // Only buttons of these two looks carry a text beside their picture.
        if (layout && (value == 0 || value == 1)) {
            if (auto companion = ButtonCompanion(layout.Get(), element.Get()))
                h->SetCompanion(std::make_unique<THighlight>(companion, i, hkButton, m_scale));
        }
        all.push_back(std::move(h));
    }
    Arrange(std::move(all));
}

// Corners, links and rows all speak in positions within `all`, so that vector must keep its order
// until the last loop.
void TPlayingPage::Arrange(std::vector<std::unique_ptr<THighlight>> all)
{
    // The DVD output links its buttons by the same rule.
    std::vector<shared::HighlightCorner> corners;
    for (const auto& h : all) corners.push_back({h->Rect().left, h->Rect().top});
    const std::vector<shared::HighlightLinks> links = shared::ReadingOrderLinks(corners);
    // A negative position stands for no neighbour and becomes a null link.
    const auto at = [&](int i) { return i >= 0 ? all[i].get() : nullptr; };
    // The links are set before the rows are filled, because moving a highlight out leaves a null
    // pointer in `all`. The links stay good afterwards: only the ownership moves, not the object.
    for (size_t i = 0; i < all.size(); ++i) {
        all[i]->Up = at(links[i].up);
        all[i]->Down = at(links[i].down);
        all[i]->Left = at(links[i].left);
        all[i]->Right = at(links[i].right);
    }
    for (const std::vector<int>& row : shared::ReadingOrderRows(corners)) {
        m_rows.emplace_back();
        for (int i : row) m_rows.back().push_back(std::move(all[i]));
    }
}

THighlight* TPlayingPage::Find(int kind, int index) const
{
    for (const auto& row : m_rows)
        for (const auto& h : row)
            if (h->Kind() == kind && h->Index() == index) return h.get();
    return nullptr;
}

void TPlayingPage::Rebuild()
{
    // Kind, index and state are copied first, since BuildHighlights destroys the highlight that
    // `was` points to. Kind and index together find its successor.
    const THighlight* was = m_selected;
    const int kind = was ? was->Kind() : 0;
    const int index = was ? was->Index() : 0;
    const int state = was ? was->State() : hsNormal;
    BuildHighlights();
    THighlight* again = was ? Find(kind, index) : nullptr;
    if (!again) return;
    m_selected = again;
    // Only the selected look is put back. A highlight that was activated becomes current again but
    // keeps the normal look, and its action is not repeated.
    if (state == hsSelected) again->Select();
}

// Frame 0 is preferred, then button 0. If the page has neither, nothing is selected and
// OnNavigation is not called.
void TPlayingPage::SelectDefault()
{
    m_selected = nullptr;
    THighlight* button0 = nullptr;
    for (const auto& row : m_rows) {
        for (const auto& h : row) {
            if (h->Kind() == hkFrame && h->Index() == 0) {
                m_selected = h.get();
                break;
            }
            // Remembered while the search goes on, because the frame may still turn up in a later
            // row.
            if (!button0 && h->Kind() == hkButton && h->Index() == 0) button0 = h.get();
        }
        if (m_selected) break;
    }
    if (!m_selected) m_selected = button0;
    if (!m_selected) return;
    m_selected->Select();
    AnnounceNavigation();
}

// Up, down, left and right are true where the selected highlight has a neighbour. The third flag
// is true whenever something is selected; Reset sends it as false.
void TPlayingPage::AnnounceNavigation()
{
    if (m_selected && OnNavigation)
        OnNavigation(m_selected->Up != nullptr, m_selected->Down != nullptr, true, m_selected->Left != nullptr,
                     m_selected->Right != nullptr);
}

void TPlayingPage::MoveTo(THighlight* target)
{
    // No neighbour in that direction: the selection stays where it is and no navigation is
    // announced.
    if (!target) return;
    target->Select();
    m_selected = target;
    AnnounceNavigation();
}

void TPlayingPage::MoveUp()
{
    if (m_selected) MoveTo(m_selected->Up);
}

void TPlayingPage::MoveDown()
{
    if (m_selected) MoveTo(m_selected->Down);
}

void TPlayingPage::MoveLeft()
{
    if (m_selected) MoveTo(m_selected->Left);
}

void TPlayingPage::MoveRight()
{
    if (m_selected) MoveTo(m_selected->Right);
}

void TPlayingPage::ActivateSelected()
{
    if (m_selected) m_selected->Activate();
}

// Where hit areas overlap, the first highlight in row order takes the point. A miss leaves the
// current selection as it was.
void TPlayingPage::HitTest(POINT point, bool activate)
{
    for (const auto& row : m_rows) {
        for (const auto& h : row) {
            // Activating may replace this page through the owner only after
            // this returns (the owner queues the action), so h stays valid.
            if (h->HitTest(point, activate)) {
                m_selected = h.get();
                AnnounceNavigation();
                return;
            }
        }
    }
}

// Changes looks only; m_selected is kept, so a later move still starts from the same highlight.
void TPlayingPage::ClearHighlights()
{
    for (const auto& row : m_rows)
        for (const auto& h : row) h->Clear();
}

void TPlayingPage::Reset()
{
    ClearHighlights();
    if (OnNavigation) OnNavigation(false, false, false, false, false);
}

} // namespace menudesign
