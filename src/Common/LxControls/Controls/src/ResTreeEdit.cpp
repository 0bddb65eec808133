// The resource tree's selection with click, Ctrl and Shift, dragging rows
// into place, moving the selection up and down, deleting it and renaming a
// row in place.
#include <algorithm>

#include "LxControls/ResTree.h"

using namespace vcl;

namespace lx {

namespace {

// Turns a TShiftFlag into its bit, so a flag can be tested against a TShiftState mask with &.
constexpr TShiftState ShiftBit(TShiftFlag flag)
{
    return 1u << flag;
}

bool Has(const std::vector<TItem*>& list, const TItem* row)
{
    return std::find(list.begin(), list.end(), row) != list.end();
}

// Strips every character up to and including the space code, so tabs and control characters go
// too. For " a b ", first stops at 1 and last at 4, giving "a b"; text that is all blanks gives an
// empty string, because the second loop cannot pass first.
String Trimmed(const String& text)
{
    size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return text.substr(first, last - first);
}

// The row `step` places from `from` in display order, or null past an end;
// the first or last row when nothing is focused.
TItem* RowBeside(const std::vector<TItem*>& shown, TItem* from, int step)
{
    if (shown.empty()) return nullptr;
    const auto at = std::find(shown.begin(), shown.end(), from);
    if (at == shown.end()) return step > 0 ? shown.front() : shown.back();
    // The sum is signed, so stepping up from the first row gives -1 and fails the range check
    // instead of wrapping round.
    const auto index = (at - shown.begin()) + step;
    return index >= 0 && index < static_cast<std::ptrdiff_t>(shown.size()) ? shown[static_cast<size_t>(index)]
                                                                           : nullptr;
}

// True when row is group or lies inside it.
bool IsWithin(TItem* row, TGroup* group)
{
    // The climb starts at the row itself for a group and at the owning group for a media row. A
    // media row outside any group starts at null and is within nothing.
    TGroup* g = row->IsGroup() ? static_cast<TGroup*>(row) : static_cast<TResItem*>(row)->Group();
    for (; g; g = g->ParentGroup())
        if (g == group) return true;
    return false;
}

// Appends a group in display order: its own row, then its nested groups, then its items. A
// collapsed group adds only its own row, so whatever it holds is missing from the list.
void AddGroupRows(TGroup* group, std::vector<TItem*>& out)
{
    out.push_back(group);
    if (!group->Expanded()) return;
    for (int i = 0; i < group->Groups()->Count(); ++i) AddGroupRows(group->Groups()->GetItem(i), out);
    for (int i = 0; i < group->Items()->Count(); ++i) out.push_back(group->Items()->GetItem(i));
}

// Visits rows in the same order as AddGroupRows but ignores Expanded, so rows inside collapsed
// groups are reached as well.
void ForEachInGroup(TGroup* group, const std::function<void(TItem*)>& proc)
{
    proc(group);
    for (int i = 0; i < group->Groups()->Count(); ++i) ForEachInGroup(group->Groups()->GetItem(i), proc);
    for (int i = 0; i < group->Items()->Count(); ++i) proc(group->Items()->GetItem(i));
}

} // namespace

// ---- Walking the rows ----

std::vector<TItem*> TResTree::DisplayOrder()
{
    std::vector<TItem*> out;
    for (int i = 0; i < m_groups->Count(); ++i) AddGroupRows(m_groups->GetItem(i), out);
    for (int i = 0; i < m_singleItems->Count(); ++i) out.push_back(m_singleItems->GetItem(i));
    return out;
}

// With expandedOnly the rows come from a list built beforehand. Without it the live collections
// are walked by index, so proc must not add, remove or move rows in that mode.
void TResTree::ForEachRow(const std::function<void(TItem*)>& proc, bool expandedOnly)
{
    if (expandedOnly) {
        for (TItem* row : DisplayOrder()) proc(row);
        return;
    }
    for (int i = 0; i < m_groups->Count(); ++i) ForEachInGroup(m_groups->GetItem(i), proc);
    for (int i = 0; i < m_singleItems->Count(); ++i) proc(m_singleItems->GetItem(i));
}

int TResTree::MeasureText(const String& text)
{
    // A canvas that already has a handle is used as it is. Otherwise the window's DC is borrowed
    // for the one measurement, and with no window handle the width is 0.
    if (m_canvas->HandleAllocated()) {
        m_canvas->Font()->Assign(Font());
        return m_canvas->TextWidth(text);
    }
    if (!HandleAllocated()) return 0;
    HDC dc = GetDC(Handle());
    m_canvas->SetHandle(dc);
    m_canvas->Font()->Assign(Font());
    const int width = m_canvas->TextWidth(text);
    // The canvas lets go of the DC before it is released, so it is not left holding a handle that
    // is no longer valid.
    m_canvas->SetHandle(nullptr);
    ReleaseDC(Handle(), dc);
    return width;
}

// ---- Selection ----

void TResTree::AddToSelection(TItem* row)
{
    if (!Has(m_selection, row)) m_selection.push_back(row);
    ApplyGroupSelectUn(row);
    m_focused = row;
}

void TResTree::RemoveFromSelection(TItem* row)
{
    std::erase(m_selection, row);
    if (m_selection.empty()) m_focused = nullptr;
}

// When m_groupSelectUn is set, keeps groups and media rows from being selected together: rows of
// the other kind than `row` lose their flag and leave the list. The loop runs over a copy because
// it erases from m_selection as it goes.
void TResTree::ApplyGroupSelectUn(TItem* row)
{
    if (!m_groupSelectUn || !m_focused) return;
    for (TItem* other : std::vector<TItem*>(m_selection))
        if (other->IsGroup() != row->IsGroup()) {
            other->m_selected = false;
            other->Redraw();
            std::erase(m_selection, other);
        }
    SortSelectionByTop();
}

// Puts the selection in top-to-bottom order by the rows' current Top values. Dragging and moving
// depend on this order, since m_selection otherwise follows the order in which rows were chosen.
void TResTree::SortSelectionByTop()
{
    std::stable_sort(m_selection.begin(), m_selection.end(), [](TItem* a, TItem* b) { return a->Top() < b->Top(); });
}

// Walks every row, collapsed groups included, rather than just m_selection, so a flag set without
// a list entry is cleared too. It also drops the focus and the anchor, so callers that need either
// must set it again afterwards.
void TResTree::ClearSelection()
{
    ForEachRow(
        [](TItem* row) {
            if (row->m_selected) {
                row->m_selected = false;
                row->Redraw();
            }
        },
        false);
    m_selection.clear();
    m_focused = nullptr;
    m_anchor = nullptr;
}

void TResTree::SelectRange(TItem* anchor, TItem* row)
{
    // This test comes before the clearing, so a range between a group and a media row leaves the
    // current selection alone.
    if (anchor->IsGroup() != row->IsGroup()) return;
    ClearSelection();
    // ClearSelection has just set m_anchor to null. Putting it back lets the next Shift+click
    // stretch or shrink the range from the same row.
    m_anchor = anchor;
    if (anchor == row) {
        row->m_selected = true;
        m_selection.push_back(row);
    } else {
        const std::vector<TItem*> order = DisplayOrder();
        auto a = std::find(order.begin(), order.end(), anchor);
        auto b = std::find(order.begin(), order.end(), row);
        if (a != order.end() && b != order.end()) {
            // The row may lie above the anchor; swapping lets one loop serve both directions. Rows
            // of the other kind in between are skipped, so a range of media rows across two groups
            // leaves out the group row between them.
            if (b < a) std::swap(a, b);
            for (auto it = a; it <= b; ++it)
                if ((*it)->IsGroup() == row->IsGroup()) {
                    (*it)->m_selected = true;
                    m_selection.push_back(*it);
                }
        }
    }
    Layout(false);
    Invalidate();
}

// Selects all rows of one kind, hidden ones included: groups if a group has the focus, otherwise
// media rows. The focus ends on the last row selected, while OnSelected is given the first.
void TResTree::SelectAll()
{
    m_selection.clear();
    const bool groups = m_focused && m_focused->IsGroup();
    ForEachRow(
        [&](TItem* row) {
            row->m_selected = row->IsGroup() == groups;
            if (row->m_selected) m_selection.push_back(row);
        },
        false);
    m_focused = m_selection.empty() ? nullptr : m_selection.back();
    Invalidate();
    if (!m_selection.empty() && OnSelected) OnSelected(m_selection.front());
}

// ---- Mouse ----

void TResTree::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TScrollingWinControl::MouseDown(button, shift, x, y);
    // The second press of a double click stops here, so it neither changes the selection nor arms
    // a new drag.
    if (shift & ShiftBit(vcl::ssDouble)) return;
    m_downPoint = POINT{x, y};
    m_dropTarget = nullptr;
    TItem* row = ItemAt(x, y);
    m_dragSource = row;
    if (button != mbLeft) return;
    if (!row) {
        ClearSelection();
        return;
    }
    m_pressed = true;
    const bool ctrl = shift & ShiftBit(vcl::ssCtrl);
    const bool withShift = shift & ShiftBit(vcl::ssShift);
    auto selected = [&] {
        if (OnSelected) OnSelected(row);
    };
    // Ctrl on a selected row takes out just that row and hands the focus to the row added last
    // among those left. m_selectionChanged tells MouseUp not to select the row again.
    if (ctrl && row->m_selected) {
        row->m_selected = false;
        row->Redraw();
        std::erase(m_selection, row);
        m_focused = m_selection.empty() ? nullptr : m_selection.back();
        m_selectionChanged = true;
        selected();
        return;
    }
    // Shift extends from the anchor, or from the clicked row if there is none. If the two differ
    // in kind, the clicked row becomes the new anchor, because SelectRange refuses mixed ends.
    if (!ctrl && withShift && m_focused) {
        if (!m_anchor) m_anchor = row;
        if (m_anchor->IsGroup() != row->IsGroup()) {
            m_anchor->SetSelected(false);
            row->SetSelected(true);
            m_anchor = row;
        }
        ApplyGroupSelectUn(row);
        SelectRange(m_anchor, row);
        // SelectRange cleared the focus through ClearSelection, so it is set again here.
        m_focused = row;
        m_selectionChanged = true;
        selected();
        return;
    }
    // A plain press on a row that is already selected keeps the whole selection, so several rows
    // can be dragged together. If no drag follows, MouseUp narrows the selection to that one row.
    if (!ctrl && !row->m_selected) ClearSelection();
    if (PtInRect(&row->m_rowRect, POINT{x, y})) {
        const bool was = Has(m_selection, row);
        row->m_selected = true;
        row->Redraw();
        if (was) {
            // False marks a press that changed nothing, which is what MouseUp looks for before it
            // narrows the selection.
            m_selectionChanged = false;
            selected();
            return;
        }
        m_selection.push_back(row);
        ApplyGroupSelectUn(row);
        m_focused = row;
        m_anchor = row;
        m_selectionChanged = true;
    }
    selected();
}

void TResTree::MouseMove(TShiftState shift, int x, int y)
{
    TScrollingWinControl::MouseMove(shift, x, y);
    // A drag starts once the pointer is more than 20 pixels from the press point on either axis:
    // 20 across is still a click, 21 is a drag. StartDrag sets m_dragging, so the block below
    // handles this same move as the first drag-over.
    if (m_pressed && m_enableDrag && !m_dragging &&
        (std::abs(x - m_downPoint.x) > 20 || std::abs(y - m_downPoint.y) > 20))
        StartDrag(x, y);
    if (m_dragging && m_dragSource) {
        DragOverAt(x, y);
        AutoScrollCheck(y);
    } else if (!m_pressed && m_dragging) {
        FinishDrop(x, y);
    }
    SetHotRow(ItemAt(x, y));
}

void TResTree::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TScrollingWinControl::MouseUp(button, shift, x, y);
    // The end of a drag is a drop and not a click, so the selection is not narrowed and
    // OnClickItem is not called.
    if (m_dragging) {
        FinishDrop(x, y);
        return;
    }
    if (button == mbLeft && m_pressed && m_dragSource) {
        TItem* row = m_dragSource;
        if (!(shift & (ShiftBit(vcl::ssCtrl) | ShiftBit(vcl::ssShift))) && !m_selectionChanged) {
            ClearSelection();
            row->SetSelected(true);
            m_anchor = row;
        }
        ReportClick(row, x, y);
    } else if (button == mbLeft && !ItemAt(x, y)) {
        ClearSelection();
    }
    m_pressed = false;
    m_selectionChanged = false;
}

void TResTree::ReportClick(TItem* row, int x, int y)
{
    // A click on the function button reports here only: the row's own
    // release just disarms, so one click gives one report.
    const POINT inRow{x - row->Left(), y - row->Top()};
    if (m_showButton && PtInRect(&row->m_buttonRect, inRow)) {
        if (OnClickFunBtn) OnClickFunBtn(row->IsGroup() ? fuImport : fuEdit, row);
        return;
    }
    if (OnClickItem) OnClickItem(row);
}

// Reports a double click unless it fell on the button of a media row whose Functions include
// fuEdit. The press is disarmed and a running VCL drag ended in either case.
void TResTree::HandleDblClick(int x, int y)
{
    if (TItem* row = ItemAt(x, y)) {
        bool report = true;
        if (auto* media = dynamic_cast<TResItem*>(row)) {
            const POINT inRow{x - row->Left(), y - row->Top()};
            report = !((media->Functions() & (1u << fuEdit)) && PtInRect(&row->m_buttonRect, inRow));
        }
        if (report && OnDblClick) OnDblClick(row);
    }
    m_pressed = false;
    if (Dragging()) EndDrag(true);
}

bool TResTree::KeyDown(WORD& key, TShiftState shift)
{
    if (TScrollingWinControl::KeyDown(key, shift)) return true;
    if (m_dragging) return false;
    switch (key) {
    case VK_ESCAPE:
        // Escape is still reported as unhandled, as are the select-all and F2 cases; only the
        // arrows, and Return with a focused row, return true.
        if (IsEditing()) CancelEdit();
        break;
    case 65:
    case 97: SelectAll(); break;
    case VK_F1 + 1: // F2
        BeginEdit();
        break;
    case VK_UP:
    case VK_DOWN:
        // The arrows choose the row above or below, alone, as a click does.
        Layout(true);
        // The neighbour is looked up before ClearSelection, which sets m_focused to null. At
        // either end RowBeside gives null and the selection stays as it was, though the key still
        // counts as handled.
        if (TItem* row = RowBeside(m_chain, m_focused, key == VK_DOWN ? 1 : -1); row && !IsEditing()) {
            ClearSelection();
            row->m_selected = true;
            m_selection.push_back(row);
            ApplyGroupSelectUn(row);
            m_focused = m_anchor = row;
            MakeVisible(row);
            Invalidate();
            if (OnSelected) OnSelected(row);
        }
        return true;
    case VK_RETURN:
        // Return is the focused row's double click.
        if (m_focused && !IsEditing() && OnDblClick) OnDblClick(m_focused);
        return m_focused != nullptr;
    default: break;
    }
    return false;
}

// ---- Dragging ----

void TResTree::StartDrag(int x, int y)
{
    m_dragging = true;
    if (OnDragStart) OnDragStart(m_dragSource, x, y);
}

// Runs on each move of a drag and remembers the row under the pointer. DropAt uses this stored
// target and does not look the row up again from the release point.
void TResTree::DragOverAt(int x, int y)
{
    m_dropTarget = ItemAt(x, y);
    SetHotRow(m_dropTarget);
    if (m_dropTarget && OnResDragOver) OnResDragOver(m_dragSource, m_dropTarget, x, y);
}

// Starts or stops the scroll timer from the pointer's height: above m_topItemHeight scrolls up,
// below the client area scrolls down, anything between stops it. With the first group as the first
// visible row there is nothing further up, so the upward case stops too.
void TResTree::AutoScrollCheck(int y)
{
    TItem* firstVisible = m_firstVisible >= 0 && m_firstVisible < static_cast<int>(m_chain.size())
                              ? m_chain[static_cast<size_t>(m_firstVisible)]
                              : nullptr;
    const bool atTop = firstVisible && m_groups->Count() > 0 && firstVisible == m_groups->GetItem(0);
    if (atTop && (m_firstBelow < 0 || y < m_topItemHeight)) {
        StopAutoScroll();
        return;
    }
    int direction = 0;
    if (y < m_topItemHeight)
        direction = -1;
    else if (y > ClientHeight())
        direction = 1;
    if (!direction) {
        StopAutoScroll();
        return;
    }
    // Stored before the check on the timer, so a pointer that goes from one edge to the other
    // turns a running scroll round without restarting it.
    m_scrollDirection = direction;
    if (m_timer->Enabled()) return;
    m_timer->SetEnabled(true);
    if (m_hot) m_hot->Send(CM_MOUSELEAVE);
    m_hot = nullptr;
}

void TResTree::StopAutoScroll()
{
    m_timer->SetEnabled(false);
}

void TResTree::AutoScrollTick(TObject*)
{
    // The amount is a distance with a sign, not a count of rows: other callers here pass
    // ClientHeight() / 2 or a sum of row heights. Negative scrolls up.
    ScrollByRows(50 * m_scrollDirection);
    Relayout();
}

// Wraps the drop in one update. DropAt may return early or throw a std::exception, and EndUpdate,
// the new layout and the end of scrolling still follow, so the update count stays balanced.
void TResTree::FinishDrop(int x, int y)
{
    BeginUpdate();
    try {
        DropAt(x, y);
    } catch (const std::exception&) {
        // A failing drop handler leaves the rows where they got to.
    }
    EndUpdate();
    Relayout();
    StopAutoScroll();
    m_pressed = false;
}

// Asks the handler whether the row may be dropped; with no handler the answer is yes.
bool TResTree::AskDrop(TItem* row, TItem* target, int x, int y)
{
    bool accept = true;
    if (OnResDragDrop) OnResDragDrop(row, target, x, y, accept);
    return accept;
}

// Moves the selected rows next to the drop target, keeping their order. The first goes before or
// after the target by m_dropUpper, and each later one goes after the row handled before it.
// Dropping onto a selected row does nothing, since the target would itself be moving.
void TResTree::DropAt(int x, int y)
{
    m_dragging = false;
    // Held locally because MoveRelative sets m_dropTarget and m_dragSource to null after a move,
    // while later rows still need the target. The direction is worked out before the loop for the
    // same reason.
    TItem* target = m_dropTarget;
    if (!m_enableDrag || !m_dragSource || !target || m_selection.empty() || target->m_selected) return;
    SortSelectionByTop();
    target->m_pressed = false;
    // The flags are off while rows move and are set again from m_selection after the loop, also
    // when the loop stops early.
    ForEachRow([](TItem* row) { row->m_selected = false; }, false);
    const bool downward = m_dragSource->Top() < target->Top();
    const std::vector<TItem*> moving = m_selection;
    bool stop = false;
    TItem* ref = target;
    bool refUpper = target->m_dropUpper;
    for (size_t i = 0; i < moving.size() && !stop; ++i) {
        TItem* row = moving[i];
        // The loop runs over a copy, and a drop handler may change the selection meanwhile, so a
        // row that has left it is skipped without being touched.
        if (!Has(m_selection, row)) continue;
        row->m_pressed = false;
        row->m_lastDropHalf = -1;
        try {
            // i > 0 marks a chained row, one whose reference is the previous row of the selection.
            // A true result ends the whole drop without OnDragFinish.
            stop = MoveRelative(row, ref, refUpper, downward, i > 0, target, x, y);
        } catch (const std::exception&) {
            stop = false;
        }
        ref = row;
        refUpper = false;
    }
    for (TItem* row : m_selection) row->m_selected = true;
    if (stop) return;
    m_dragSource = nullptr;
    if (OnDragFinish) OnDragFinish(this);
}

// Places one row beside or inside ref and returns true only when the drop should stop because the
// first row already stands there. False covers a completed move, a refusal by the handler and a
// pairing that is not supported, such as a group on a media row.
bool TResTree::MoveRelative(TItem* row, TItem* ref, bool before, bool downward, bool chained, TItem* target, int x,
                            int y)
{
    if (row == ref) return false;
    TCollection* rowColl = row->Collection();
    TCollection* refColl = ref->Collection();
    const int rowIndex = row->Index();
    const int refIndex = ref->Index();
    const bool inPlace = rowColl == refColl &&
                         ((rowIndex == refIndex - 1 && before) || (rowIndex == refIndex + 1 && !before));
    // Within one collection: the index next to the reference row, by side and
    // by the direction the rows travel.
    auto placeInSameCollection = [&] {
        const int last = refColl->Count() - 1;
        // Taking a row out from above shifts the reference up by one, hence the two cases. In A B
        // C D E, dropping B before E downward gives index 4 - 1 = 3 and A C D B E; C then goes
        // after B at index 3, giving A D B C E. Upward, the reference keeps its index, so "after"
        // is refIndex + 1.
        int index = downward ? (before ? std::max(refIndex - 1, 0) : refIndex)
                             : (before ? refIndex : std::min(refIndex + 1, last));
        row->SetIndex(index);
    };
    if (!row->IsGroup() && !ref->IsGroup()) {
        if (inPlace) {
            // Already where the previous row of the selection left it.
            if (chained) return false;
            AskDrop(row, target, x, y);
            return true;
        }
        if (!AskDrop(row, target, x, y)) return false;
        if (rowColl != refColl) {
            // Counted before the row joins, to tell whether the reference was the last one. With
            // five rows and the reference at 2, "after" means index 3; with the reference at 4 the
            // row is left where joining put it, at the end.
            const int oldCount = refColl->Count();
            row->SetCollection(refColl);
            if (refIndex < oldCount) {
                if (before)
                    row->SetIndex(refIndex);
                else if (refIndex + 1 < oldCount)
                    row->SetIndex(refIndex + 1);
            }
        } else {
            placeInSameCollection();
        }
    } else if (!row->IsGroup() && ref->IsGroup()) {
        if (!AskDrop(row, target, x, y)) return false;
        // On a group, the row joins that group's items. If it is already one of them it keeps its
        // place.
        if (static_cast<TResItem*>(row)->Group() != ref) row->SetCollection(static_cast<TGroup*>(ref)->Items());
    } else if (row->IsGroup() && ref->IsGroup()) {
        if (inPlace) return !chained;
        // A group never goes inside itself.
        if (IsWithin(ref, static_cast<TGroup*>(row))) return false;
        if (!AskDrop(row, target, x, y)) return false;
        if (rowColl == refColl) {
            placeInSameCollection();
        } else {
            row->SetCollection(refColl);
            row->SetIndex(ref->Index());
        }
    } else {
        return false;
    }
    if (m_hot) m_hot->Send(CM_MOUSELEAVE);
    m_hot = nullptr;
    m_pressed = false;
    m_dropTarget = nullptr;
    m_dragSource = nullptr;
    return false;
}

// ---- Moving the selection ----

void TResTree::MoveSelection(bool down)
{
    if (m_selection.empty()) return;
    SortSelectionByTop();
    std::vector<TItem*> rows = m_selection;
    if (down) std::reverse(rows.begin(), rows.end());
    // Taken before the moves: the view scrolls by half its height when the leading row began less
    // than one row height from the top or below the client area.
    const int firstTop = rows.front()->Top();
    const int firstHeight = rows.front()->Height();
    bool moved = false;
    BeginUpdate();
    // MoveItem stands on the left of || so that it runs for every row, even after one has moved.
    for (TItem* row : rows) moved = MoveItem(row, down) || moved;
    EndUpdate();
    if (firstTop < firstHeight)
        ScrollByRows(-ClientHeight() / 2);
    else if (firstTop > ClientHeight())
        ScrollByRows(ClientHeight() / 2);
    if (moved)
        Relayout();
    else
        Invalidate();
}

// Moves a row one place and reports it through OnItemMovePosChanged; false means it stayed. A
// selected neighbour blocks the move, so rows stuck together at an end do not swap among
// themselves. Groups move only within their own collection.
bool TResTree::MoveItem(TItem* row, bool down)
{
    TCollection* coll = row->Collection();
    if (!coll) return false;
    const int index = row->Index();
    const int next = down ? index + 1 : index - 1;
    if (row->IsGroup()) {
        if (next < 0 || next >= coll->Count() || static_cast<TItem*>(coll->Items(next))->Selected()) return false;
        m_groups->BeginUpdate();
        row->SetIndex(next);
        m_groups->EndUpdate();
        if (OnItemMovePosChanged) OnItemMovePosChanged(row, index, next, nullptr, nullptr);
        return true;
    }
    auto* media = static_cast<TResItem*>(row);
    TGroup* oldGroup = media->Group();
    if (next >= 0 && next < coll->Count()) {
        if (static_cast<TItem*>(coll->Items(next))->Selected()) return false;
        row->SetIndex(next);
        if (OnItemMovePosChanged) OnItemMovePosChanged(row, index, next, oldGroup, oldGroup);
        return true;
    }
    // At the end of its group the row goes on into the neighbouring group.
    if (!oldGroup) return false;
    TCollection* siblings = oldGroup->Collection();
    const int groupIndex = oldGroup->Index();
    const int sibling = down ? groupIndex + 1 : groupIndex - 1;
    if (sibling < 0 || sibling >= siblings->Count()) return false;
    auto* newGroup = static_cast<TGroup*>(siblings->Items(sibling));
    newGroup->m_expanded = true;
    media->SetCollection(newGroup->Items());
    // Going down, the row enters at the top of the next group; going up, it stays where joining
    // the previous group put it. As the leading row crosses first, two selected rows that cross in
    // one call keep their order.
    if (down) media->SetIndex(0);
    if (OnItemMovePosChanged) OnItemMovePosChanged(row, index, row->Index(), oldGroup, newGroup);
    return true;
}

// Tells whether at least one selected row has room below. It sorts m_selection as a side effect,
// and an empty selection counts as movable.
bool TResTree::CanMoveDown()
{
    if (m_selection.empty()) return true;
    SortSelectionByTop();
    if (m_selection.front()->IsGroup()) {
        const int count = m_groups->Count();
        const int n = static_cast<int>(m_selection.size());
        // The selected groups are stuck only when they fill the last places. With 5 groups and 2
        // selected, those are indexes 3 and 4; any lower index, or a nested group, means a move is
        // possible.
        for (TItem* row : m_selection)
            if (row->Collection() != m_groups.get() || row->Index() < count - n) return true;
        return false;
    }
    const std::vector<TItem*> order = DisplayOrder();
    std::vector<size_t> places;
    for (TItem* row : m_selection) {
        auto it = std::find(order.begin(), order.end(), row);
        if (it == order.end()) return true;
        places.push_back(static_cast<size_t>(it - order.begin()));
    }
    // A gap between selected rows counts as room to move. Only an unbroken block is judged by
    // whether it ends on the last displayed row.
    for (size_t i = 1; i < places.size(); ++i)
        if (places[i] != places[i - 1] + 1) return true;
    return places.back() != order.size() - 1;
}

bool TResTree::CanMoveUp()
{
    if (m_selection.empty()) return true;
    SortSelectionByTop();
    if (m_selection.front()->IsGroup()) {
        const int n = static_cast<int>(m_selection.size());
        for (TItem* row : m_selection)
            if (row->Collection() != m_groups.get() || row->Index() >= n) return true;
        return false;
    }
    const std::vector<TItem*> order = DisplayOrder();
    std::vector<size_t> places;
    for (TItem* row : m_selection) {
        auto it = std::find(order.begin(), order.end(), row);
        if (it == order.end()) return true;
        places.push_back(static_cast<size_t>(it - order.begin()));
    }
    for (size_t i = 1; i < places.size(); ++i)
        if (places[i] != places[i - 1] + 1) return true;
    // An unbroken block is stuck only when its top row is the first item of the first group; from
    // anywhere else the answer is yes.
    TItem* first = m_selection.front();
    const bool firstOfFirstGroup = m_groups->Count() > 0 && m_groups->GetItem(0)->Items()->Count() > 0 &&
                                   m_groups->GetItem(0)->Items()->GetItem(0) == first;
    return !firstOfFirstGroup;
}

// ---- Deleting ----

void TResTree::DeleteSelected()
{
    if (m_dragging) return;
    BeginUpdate();
    int removed = 0;
    bool any = false;
    for (TItem* row : std::vector<TItem*>(m_selection)) {
        // A row freed with its group has left the selection already.
        if (!Has(m_selection, row)) continue;
        bool allow = true;
        if (OnItemDeleting) OnItemDeleting(row, allow);
        if (!allow) continue;
        if (row->IsGroup())
            removed += row->Expanded() ? static_cast<TGroup*>(row)->ExpandedContentHeight() : 0;
        else
            removed += row->Height();
        delete row;
        any = true;
    }
    EndUpdate();
    if (!any) return;
    // Either pointer may refer to a row just freed, so both are dropped before the scroll and the
    // new layout.
    m_focused = nullptr;
    m_hot = nullptr;
    ScrollByRows(-removed);
    Relayout();
}

// ---- Renaming ----

bool TResTree::GetIsEditing() const
{
    return m_editor && m_editor->Visible();
}

void TResTree::BeginEdit()
{
    if (!m_enableEdit || !m_focused) return;
    // Created on the first rename and reused afterwards. The tree is both its owner, which frees
    // it, and its parent, so its bounds are in the tree's coordinates.
    if (!m_editor) {
        m_editor = new TEdit(this);
        m_editor->SetVisible(false);
        m_editor->SetParent(this);
        m_editor->SetBorderStyle(bsSingle);
        m_editor->OnKeyPress = [this](TObject* sender, WCHAR& key) { EditorKeyPress(sender, key); };
        m_editor->OnExit = [this](TObject* sender) { EditorExit(sender); };
        m_editor->OnChange = [this](TObject* sender) { EditorChange(sender); };
    }
    TItem* row = m_focused;
    for (TItem* other : std::vector<TItem*>(m_selection))
        if (other != row) other->SetSelected(false);
    const int width = std::max(50, MeasureText(row->m_displayCaption));
    // The start width and the row are set before the text, because setting the text can raise
    // OnChange, and EditorChange reads both.
    m_editStartWidth = width;
    m_editRow = row;
    m_editor->SetBounds(row->Left() + row->m_captionRect.left, row->Top() + row->m_captionRect.top, width,
                        m_editor->Height());
    m_editor->SetText(row->m_caption);
    m_editor->Show();
    if (m_editor->CanFocus()) m_editor->SetFocus();
    m_editor->SelectAll();
    m_pressed = false;
}

void TResTree::EndEdit()
{
    if (IsEditing()) CommitEdit(true);
}

// Fits the editor to its text, from 50 up to the room left in the caption, but never narrower than
// at the start. With a room of 200 and a start width of 120, text 260 wide gives 200 and text 30
// wide gives 120.
void TResTree::EditorChange(TObject*)
{
    if (!m_editRow || !m_editor) return;
    const int room = m_editRow->m_captionRect.right - m_editRow->m_captionRect.left - (m_editRow->IsGroup() ? 50 : 20);
    int width = std::min(std::max(50, MeasureText(m_editor->Text())), room);
    width = std::max(width, m_editStartWidth);
    m_editor->SetWidth(width);
}

void TResTree::EditorKeyPress(TObject*, WCHAR& key)
{
    if (key == VK_RETURN) {
        // A zeroed key is dropped by the edit control, so Return and Escape do not reach it as
        // characters.
        key = 0;
        CommitEdit(true);
    } else if (key == VK_ESCAPE) {
        key = 0;
        CancelEdit();
    }
}

void TResTree::EditorExit(TObject*)
{
    // Focus is going where the user sent it: commit without taking it back.
    if (IsEditing()) CommitEdit(false);
}

// Stores the trimmed text in the row and closes the editor. focusTree is false when the editor is
// losing the focus anyway.
void TResTree::CommitEdit(bool focusTree)
{
    TItem* row = m_editRow;
    if (!m_editor || !row) {
        if (m_editor) m_editor->Hide();
        return;
    }
    const String old = row->m_caption;
    const String text = Trimmed(m_editor->Text());
    row->m_caption = text;
    row->m_displayCaption = text;
    // Cleared before Hide, which can itself raise OnExit: a nested CommitEdit then finds no row
    // and only hides the editor.
    m_editRow = nullptr;
    // Hidden before the tree takes the focus, so that leaving the editor
    // does not commit a second time.
    m_editor->Hide();
    if (focusTree && CanFocus()) SetFocus();
    SetHotRow(row);
    row->Redraw();
    // Reported last, when the row and the editor are settled, with the new text before the old.
    // Text that matches the old caption after trimming is not reported.
    if (text != old && OnItemReName) OnItemReName(row, text, old);
}

void TResTree::CancelEdit()
{
    // With the row cleared first, an OnExit raised by hiding or by the change of focus has nothing
    // to commit, and the typed text is dropped.
    m_editRow = nullptr;
    if (m_editor) m_editor->Hide();
    if (CanFocus()) SetFocus();
}

} // namespace lx
