// The resource tree's selection with click, Ctrl and Shift, dragging rows
// into place, moving the selection up and down, deleting it and renaming a
// row in place.
#include <algorithm>

#include "LxControls/ResTree.h"

using namespace vcl;

namespace lx {

namespace {

constexpr TShiftState ShiftBit(TShiftFlag flag) { return 1u << flag; }

bool Has(const std::vector<TItem*>& list, const TItem* row)
{
    return std::find(list.begin(), list.end(), row) != list.end();
}

String Trimmed(const String& text)
{
    size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return text.substr(first, last - first);
}

// True when row is group or lies inside it.
bool IsWithin(TItem* row, TGroup* group)
{
    TGroup* g = row->IsGroup() ? static_cast<TGroup*>(row) : static_cast<TResItem*>(row)->Group();
    for (; g; g = g->ParentGroup())
        if (g == group)
            return true;
    return false;
}

void AddGroupRows(TGroup* group, std::vector<TItem*>& out)
{
    out.push_back(group);
    if (!group->Expanded())
        return;
    for (int i = 0; i < group->Groups()->Count(); ++i)
        AddGroupRows(group->Groups()->GetItem(i), out);
    for (int i = 0; i < group->Items()->Count(); ++i)
        out.push_back(group->Items()->GetItem(i));
}

void ForEachInGroup(TGroup* group, const std::function<void(TItem*)>& proc)
{
    proc(group);
    for (int i = 0; i < group->Groups()->Count(); ++i)
        ForEachInGroup(group->Groups()->GetItem(i), proc);
    for (int i = 0; i < group->Items()->Count(); ++i)
        proc(group->Items()->GetItem(i));
}

} // namespace

// ---- Walking the rows ----

std::vector<TItem*> TResTree::DisplayOrder()
{
    std::vector<TItem*> out;
    for (int i = 0; i < groups_->Count(); ++i)
        AddGroupRows(groups_->GetItem(i), out);
    for (int i = 0; i < singleItems_->Count(); ++i)
        out.push_back(singleItems_->GetItem(i));
    return out;
}

void TResTree::ForEachRow(const std::function<void(TItem*)>& proc, bool expandedOnly)
{
    if (expandedOnly) {
        for (TItem* row : DisplayOrder())
            proc(row);
        return;
    }
    for (int i = 0; i < groups_->Count(); ++i)
        ForEachInGroup(groups_->GetItem(i), proc);
    for (int i = 0; i < singleItems_->Count(); ++i)
        proc(singleItems_->GetItem(i));
}

int TResTree::MeasureText(const String& text)
{
    if (canvas_->HandleAllocated()) {
        canvas_->Font()->Assign(Font());
        return canvas_->TextWidth(text);
    }
    if (!HandleAllocated())
        return 0;
    HDC dc = GetDC(Handle());
    canvas_->SetHandle(dc);
    canvas_->Font()->Assign(Font());
    const int width = canvas_->TextWidth(text);
    canvas_->SetHandle(nullptr);
    ReleaseDC(Handle(), dc);
    return width;
}

// ---- Selection ----

void TResTree::AddToSelection(TItem* row)
{
    if (!Has(selection_, row))
        selection_.push_back(row);
    ApplyGroupSelectUn(row);
    focused_ = row;
}

void TResTree::RemoveFromSelection(TItem* row)
{
    std::erase(selection_, row);
    if (selection_.empty())
        focused_ = nullptr;
}

void TResTree::ApplyGroupSelectUn(TItem* row)
{
    if (!groupSelectUn_ || !focused_)
        return;
    for (TItem* other : std::vector<TItem*>(selection_))
        if (other->IsGroup() != row->IsGroup()) {
            other->selected_ = false;
            other->Redraw();
            std::erase(selection_, other);
        }
    SortSelectionByTop();
}

void TResTree::SortSelectionByTop()
{
    std::stable_sort(selection_.begin(), selection_.end(), [](TItem* a, TItem* b) { return a->Top() < b->Top(); });
}

void TResTree::ClearSelection()
{
    ForEachRow([](TItem* row) {
        if (row->selected_) {
            row->selected_ = false;
            row->Redraw();
        }
    }, false);
    selection_.clear();
    focused_ = nullptr;
    anchor_ = nullptr;
}

void TResTree::SelectRange(TItem* anchor, TItem* row)
{
    if (anchor->IsGroup() != row->IsGroup())
        return;
    ClearSelection();
    anchor_ = anchor;
    if (anchor == row) {
        row->selected_ = true;
        selection_.push_back(row);
    } else {
        const std::vector<TItem*> order = DisplayOrder();
        auto a = std::find(order.begin(), order.end(), anchor);
        auto b = std::find(order.begin(), order.end(), row);
        if (a != order.end() && b != order.end()) {
            if (b < a)
                std::swap(a, b);
            for (auto it = a; it <= b; ++it)
                if ((*it)->IsGroup() == row->IsGroup()) {
                    (*it)->selected_ = true;
                    selection_.push_back(*it);
                }
        }
    }
    Layout(false);
    Invalidate();
}

void TResTree::SelectAll()
{
    selection_.clear();
    const bool groups = focused_ && focused_->IsGroup();
    ForEachRow([&](TItem* row) {
        row->selected_ = row->IsGroup() == groups;
        if (row->selected_)
            selection_.push_back(row);
    }, false);
    focused_ = selection_.empty() ? nullptr : selection_.back();
    Invalidate();
    if (!selection_.empty() && OnSelected)
        OnSelected(selection_.front());
}

// ---- Mouse ----

void TResTree::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TScrollingWinControl::MouseDown(button, shift, x, y);
    if (shift & ShiftBit(vcl::ssDouble))
        return;
    downPoint_ = POINT{x, y};
    dropTarget_ = nullptr;
    TItem* row = ItemAt(x, y);
    dragSource_ = row;
    if (button != mbLeft)
        return;
    if (!row) {
        ClearSelection();
        return;
    }
    pressed_ = true;
    const bool ctrl = shift & ShiftBit(vcl::ssCtrl);
    const bool withShift = shift & ShiftBit(vcl::ssShift);
    auto selected = [&] {
        if (OnSelected)
            OnSelected(row);
    };
    if (ctrl && row->selected_) {
        row->selected_ = false;
        row->Redraw();
        std::erase(selection_, row);
        focused_ = selection_.empty() ? nullptr : selection_.back();
        selectionChanged_ = true;
        selected();
        return;
    }
    if (!ctrl && withShift && focused_) {
        if (!anchor_)
            anchor_ = row;
        if (anchor_->IsGroup() != row->IsGroup()) {
            anchor_->SetSelected(false);
            row->SetSelected(true);
            anchor_ = row;
        }
        ApplyGroupSelectUn(row);
        SelectRange(anchor_, row);
        focused_ = row;
        selectionChanged_ = true;
        selected();
        return;
    }
    if (!ctrl && !row->selected_)
        ClearSelection();
    if (PtInRect(&row->rowRect_, POINT{x, y})) {
        const bool was = Has(selection_, row);
        row->selected_ = true;
        row->Redraw();
        if (was) {
            selectionChanged_ = false;
            selected();
            return;
        }
        selection_.push_back(row);
        ApplyGroupSelectUn(row);
        focused_ = row;
        anchor_ = row;
        selectionChanged_ = true;
    }
    selected();
}

void TResTree::MouseMove(TShiftState shift, int x, int y)
{
    TScrollingWinControl::MouseMove(shift, x, y);
    if (pressed_ && enableDrag_ && !dragging_ && (std::abs(x - downPoint_.x) > 20 || std::abs(y - downPoint_.y) > 20))
        StartDrag(x, y);
    if (dragging_ && dragSource_) {
        DragOverAt(x, y);
        AutoScrollCheck(y);
    } else if (!pressed_ && dragging_) {
        FinishDrop(x, y);
    }
    SetHotRow(ItemAt(x, y));
}

void TResTree::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TScrollingWinControl::MouseUp(button, shift, x, y);
    if (dragging_) {
        FinishDrop(x, y);
        return;
    }
    if (button == mbLeft && pressed_ && dragSource_) {
        TItem* row = dragSource_;
        if (!(shift & (ShiftBit(vcl::ssCtrl) | ShiftBit(vcl::ssShift))) && !selectionChanged_) {
            ClearSelection();
            row->SetSelected(true);
            anchor_ = row;
        }
        ReportClick(row, x, y);
    } else if (button == mbLeft && !ItemAt(x, y)) {
        ClearSelection();
    }
    pressed_ = false;
    selectionChanged_ = false;
}

void TResTree::ReportClick(TItem* row, int x, int y)
{
    // A click on the function button reports here only: the row's own
    // release just disarms, so one click gives one report.
    const POINT inRow{x - row->Left(), y - row->Top()};
    if (showButton_ && PtInRect(&row->buttonRect_, inRow)) {
        if (OnClickFunBtn)
            OnClickFunBtn(row->IsGroup() ? fuImport : fuEdit, row);
        return;
    }
    if (OnClickItem)
        OnClickItem(row);
}

void TResTree::HandleDblClick(int x, int y)
{
    if (TItem* row = ItemAt(x, y)) {
        bool report = true;
        if (auto* media = dynamic_cast<TResItem*>(row)) {
            const POINT inRow{x - row->Left(), y - row->Top()};
            report = !((media->Functions() & (1u << fuEdit)) && PtInRect(&row->buttonRect_, inRow));
        }
        if (report && OnDblClick)
            OnDblClick(row);
    }
    pressed_ = false;
    if (Dragging())
        EndDrag(true);
}

bool TResTree::KeyDown(WORD& key, TShiftState shift)
{
    if (TScrollingWinControl::KeyDown(key, shift))
        return true;
    if (dragging_)
        return false;
    switch (key) {
    case VK_ESCAPE:
        if (IsEditing())
            CancelEdit();
        break;
    case 65:
    case 97:
        SelectAll();
        break;
    case VK_F1 + 1:   // F2
        BeginEdit();
        break;
    default:
        break;
    }
    return false;
}

// ---- Dragging ----

void TResTree::StartDrag(int x, int y)
{
    dragging_ = true;
    if (OnDragStart)
        OnDragStart(dragSource_, x, y);
}

void TResTree::DragOverAt(int x, int y)
{
    dropTarget_ = ItemAt(x, y);
    SetHotRow(dropTarget_);
    if (dropTarget_ && OnResDragOver)
        OnResDragOver(dragSource_, dropTarget_, x, y);
}

void TResTree::AutoScrollCheck(int y)
{
    TItem* firstVisible = firstVisible_ >= 0 && firstVisible_ < static_cast<int>(chain_.size())
        ? chain_[static_cast<size_t>(firstVisible_)]
        : nullptr;
    const bool atTop = firstVisible && groups_->Count() > 0 && firstVisible == groups_->GetItem(0);
    if (atTop && (firstBelow_ < 0 || y < topItemHeight_)) {
        StopAutoScroll();
        return;
    }
    int direction = 0;
    if (y < topItemHeight_)
        direction = -1;
    else if (y > ClientHeight())
        direction = 1;
    if (!direction) {
        StopAutoScroll();
        return;
    }
    scrollDirection_ = direction;
    if (timer_->Enabled())
        return;
    timer_->SetEnabled(true);
    if (hot_)
        hot_->Send(CM_MOUSELEAVE);
    hot_ = nullptr;
}

void TResTree::StopAutoScroll()
{
    timer_->SetEnabled(false);
}

void TResTree::AutoScrollTick(TObject*)
{
    ScrollByRows(50 * scrollDirection_);
    Relayout();
}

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
    pressed_ = false;
}

bool TResTree::AskDrop(TItem* row, TItem* target, int x, int y)
{
    bool accept = true;
    if (OnResDragDrop)
        OnResDragDrop(row, target, x, y, accept);
    return accept;
}

void TResTree::DropAt(int x, int y)
{
    dragging_ = false;
    TItem* target = dropTarget_;
    if (!enableDrag_ || !dragSource_ || !target || selection_.empty() || target->selected_)
        return;
    SortSelectionByTop();
    target->pressed_ = false;
    ForEachRow([](TItem* row) { row->selected_ = false; }, false);
    const bool downward = dragSource_->Top() < target->Top();
    const std::vector<TItem*> moving = selection_;
    bool stop = false;
    TItem* ref = target;
    bool refUpper = target->dropUpper_;
    for (size_t i = 0; i < moving.size() && !stop; ++i) {
        TItem* row = moving[i];
        if (!Has(selection_, row))
            continue;
        row->pressed_ = false;
        row->lastDropHalf_ = -1;
        try {
            stop = MoveRelative(row, ref, refUpper, downward, i > 0, target, x, y);
        } catch (const std::exception&) {
            stop = false;
        }
        ref = row;
        refUpper = false;
    }
    for (TItem* row : selection_)
        row->selected_ = true;
    if (stop)
        return;
    dragSource_ = nullptr;
    if (OnDragFinish)
        OnDragFinish(this);
}

bool TResTree::MoveRelative(TItem* row, TItem* ref, bool before, bool downward, bool chained, TItem* target, int x,
                            int y)
{
    if (row == ref)
        return false;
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
        int index = downward ? (before ? std::max(refIndex - 1, 0) : refIndex) : (before ? refIndex : std::min(refIndex + 1, last));
        row->SetIndex(index);
    };
    if (!row->IsGroup() && !ref->IsGroup()) {
        if (inPlace) {
            // Already where the previous row of the selection left it.
            if (chained)
                return false;
            AskDrop(row, target, x, y);
            return true;
        }
        if (!AskDrop(row, target, x, y))
            return false;
        if (rowColl != refColl) {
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
        if (!AskDrop(row, target, x, y))
            return false;
        if (static_cast<TResItem*>(row)->Group() != ref)
            row->SetCollection(static_cast<TGroup*>(ref)->Items());
    } else if (row->IsGroup() && ref->IsGroup()) {
        if (inPlace)
            return !chained;
        // A group never goes inside itself.
        if (IsWithin(ref, static_cast<TGroup*>(row)))
            return false;
        if (!AskDrop(row, target, x, y))
            return false;
        if (rowColl == refColl) {
            placeInSameCollection();
        } else {
            row->SetCollection(refColl);
            row->SetIndex(ref->Index());
        }
    } else {
        return false;
    }
    if (hot_)
        hot_->Send(CM_MOUSELEAVE);
    hot_ = nullptr;
    pressed_ = false;
    dropTarget_ = nullptr;
    dragSource_ = nullptr;
    return false;
}

// ---- Moving the selection ----

void TResTree::MoveSelection(bool down)
{
    if (selection_.empty())
        return;
    SortSelectionByTop();
    std::vector<TItem*> rows = selection_;
    if (down)
        std::reverse(rows.begin(), rows.end());
    const int firstTop = rows.front()->Top();
    const int firstHeight = rows.front()->Height();
    bool moved = false;
    BeginUpdate();
    for (TItem* row : rows)
        moved = MoveItem(row, down) || moved;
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

bool TResTree::MoveItem(TItem* row, bool down)
{
    TCollection* coll = row->Collection();
    if (!coll)
        return false;
    const int index = row->Index();
    const int next = down ? index + 1 : index - 1;
    if (row->IsGroup()) {
        if (next < 0 || next >= coll->Count() || static_cast<TItem*>(coll->Items(next))->Selected())
            return false;
        groups_->BeginUpdate();
        row->SetIndex(next);
        groups_->EndUpdate();
        if (OnItemMovePosChanged)
            OnItemMovePosChanged(row, index, next, nullptr, nullptr);
        return true;
    }
    auto* media = static_cast<TResItem*>(row);
    TGroup* oldGroup = media->Group();
    if (next >= 0 && next < coll->Count()) {
        if (static_cast<TItem*>(coll->Items(next))->Selected())
            return false;
        row->SetIndex(next);
        if (OnItemMovePosChanged)
            OnItemMovePosChanged(row, index, next, oldGroup, oldGroup);
        return true;
    }
    // At the end of its group the row goes on into the neighbouring group.
    if (!oldGroup)
        return false;
    TCollection* siblings = oldGroup->Collection();
    const int groupIndex = oldGroup->Index();
    const int sibling = down ? groupIndex + 1 : groupIndex - 1;
    if (sibling < 0 || sibling >= siblings->Count())
        return false;
    auto* newGroup = static_cast<TGroup*>(siblings->Items(sibling));
    newGroup->expanded_ = true;
    media->SetCollection(newGroup->Items());
    if (down)
        media->SetIndex(0);
    if (OnItemMovePosChanged)
        OnItemMovePosChanged(row, index, row->Index(), oldGroup, newGroup);
    return true;
}

bool TResTree::CanMoveDown()
{
    if (selection_.empty())
        return true;
    SortSelectionByTop();
    if (selection_.front()->IsGroup()) {
        const int count = groups_->Count();
        const int n = static_cast<int>(selection_.size());
        for (TItem* row : selection_)
            if (row->Collection() != groups_.get() || row->Index() < count - n)
                return true;
        return false;
    }
    const std::vector<TItem*> order = DisplayOrder();
    std::vector<size_t> places;
    for (TItem* row : selection_) {
        auto it = std::find(order.begin(), order.end(), row);
        if (it == order.end())
            return true;
        places.push_back(static_cast<size_t>(it - order.begin()));
    }
    for (size_t i = 1; i < places.size(); ++i)
        if (places[i] != places[i - 1] + 1)
            return true;
    return places.back() != order.size() - 1;
}

bool TResTree::CanMoveUp()
{
    if (selection_.empty())
        return true;
    SortSelectionByTop();
    if (selection_.front()->IsGroup()) {
        const int n = static_cast<int>(selection_.size());
        for (TItem* row : selection_)
            if (row->Collection() != groups_.get() || row->Index() >= n)
                return true;
        return false;
    }
    const std::vector<TItem*> order = DisplayOrder();
    std::vector<size_t> places;
    for (TItem* row : selection_) {
        auto it = std::find(order.begin(), order.end(), row);
        if (it == order.end())
            return true;
        places.push_back(static_cast<size_t>(it - order.begin()));
    }
    for (size_t i = 1; i < places.size(); ++i)
        if (places[i] != places[i - 1] + 1)
            return true;
    TItem* first = selection_.front();
    const bool firstOfFirstGroup = groups_->Count() > 0 && groups_->GetItem(0)->Items()->Count() > 0 &&
        groups_->GetItem(0)->Items()->GetItem(0) == first;
    return !firstOfFirstGroup;
}

// ---- Deleting ----

void TResTree::DeleteSelected()
{
    if (dragging_)
        return;
    BeginUpdate();
    int removed = 0;
    bool any = false;
    for (TItem* row : std::vector<TItem*>(selection_)) {
        // A row freed with its group has left the selection already.
        if (!Has(selection_, row))
            continue;
        bool allow = true;
        if (OnItemDeleting)
            OnItemDeleting(row, allow);
        if (!allow)
            continue;
        if (row->IsGroup())
            removed += row->Expanded() ? static_cast<TGroup*>(row)->ExpandedContentHeight() : 0;
        else
            removed += row->Height();
        delete row;
        any = true;
    }
    EndUpdate();
    if (!any)
        return;
    focused_ = nullptr;
    hot_ = nullptr;
    ScrollByRows(-removed);
    Relayout();
}

// ---- Renaming ----

bool TResTree::GetIsEditing() const { return editor_ && editor_->Visible(); }

void TResTree::BeginEdit()
{
    if (!enableEdit_ || !focused_)
        return;
    if (!editor_) {
        editor_ = new TEdit(this);
        editor_->SetVisible(false);
        editor_->SetParent(this);
        editor_->SetBorderStyle(bsSingle);
        editor_->OnKeyPress = [this](TObject* sender, WCHAR& key) { EditorKeyPress(sender, key); };
        editor_->OnExit = [this](TObject* sender) { EditorExit(sender); };
        editor_->OnChange = [this](TObject* sender) { EditorChange(sender); };
    }
    TItem* row = focused_;
    for (TItem* other : std::vector<TItem*>(selection_))
        if (other != row)
            other->SetSelected(false);
    const int width = std::max(50, MeasureText(row->displayCaption_));
    editStartWidth_ = width;
    editRow_ = row;
    editor_->SetBounds(row->Left() + row->captionRect_.left, row->Top() + row->captionRect_.top, width,
        editor_->Height());
    editor_->SetText(row->caption_);
    editor_->Show();
    if (editor_->CanFocus())
        editor_->SetFocus();
    editor_->SelectAll();
    pressed_ = false;
}

void TResTree::EndEdit()
{
    if (IsEditing())
        CommitEdit(true);
}

void TResTree::EditorChange(TObject*)
{
    if (!editRow_ || !editor_)
        return;
    const int room = editRow_->captionRect_.right - editRow_->captionRect_.left - (editRow_->IsGroup() ? 50 : 20);
    int width = std::min(std::max(50, MeasureText(editor_->Text())), room);
    width = std::max(width, editStartWidth_);
    editor_->SetWidth(width);
}

void TResTree::EditorKeyPress(TObject*, WCHAR& key)
{
    if (key == VK_RETURN) {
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
    if (IsEditing())
        CommitEdit(false);
}

void TResTree::CommitEdit(bool focusTree)
{
    TItem* row = editRow_;
    if (!editor_ || !row) {
        if (editor_)
            editor_->Hide();
        return;
    }
    const String old = row->caption_;
    const String text = Trimmed(editor_->Text());
    row->caption_ = text;
    row->displayCaption_ = text;
    editRow_ = nullptr;
    // Hidden before the tree takes the focus, so that leaving the editor
    // does not commit a second time.
    editor_->Hide();
    if (focusTree && CanFocus())
        SetFocus();
    SetHotRow(row);
    row->Redraw();
    if (text != old && OnItemReName)
        OnItemReName(row, text, old);
}

void TResTree::CancelEdit()
{
    editRow_ = nullptr;
    if (editor_)
        editor_->Hide();
    if (CanFocus())
        SetFocus();
}

} // namespace lx
