// The list view's model: columns, items with their sub items, the item list
// that works on the window's items, groups, work areas and icon options, and
// the "ItemData" form-file stream of the items.
#include <algorithm>
#include <cstring>

#include "LxControls/LxListView.h"
#include "base/WString.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo LxColumnSortStyleInfo{u"TLxColumnSortStyle", {u"smsNone", u"smsAsc", u"smsDesc"}};
const EnumInfo ListGroupStateInfo{u"TListGroupState",
                                  {u"lgsNormal", u"lgsHidden", u"lgsCollapsed", u"lgsNoHeader", u"lgsCollapsible",
                                   u"lgsFocused", u"lgsSelected", u"lgsSubseted", u"lgsSubSetLinkFocused"}};

namespace {

// Without a window the answer is 0, so counts asked through this read as empty.
LRESULT Send(HWND wnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return wnd ? SendMessageW(wnd, msg, wParam, lParam) : 0;
}

// ---- Little-endian pieces of the item data stream ----

template <typename T>
void Put(TStream* stream, T value)
{
    // Shifting the unsigned value makes the bytes independent of sign and machine order: an
    // int32_t of -2 is written as FE FF FF FF.
    BYTE bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<BYTE>(static_cast<std::make_unsigned_t<T>>(value) >> (8 * i));
    stream->WriteBuffer(bytes, sizeof(T));
}

template <typename T>
T Get(TStream* stream)
{
    BYTE bytes[sizeof(T)];
    stream->ReadBuffer(bytes, sizeof(T));
    // Joined in the unsigned type and converted at the end, so the bytes FF FF read as int16_t
    // give -1.
    std::make_unsigned_t<T> value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

// A text of at most 255 UTF-16 code units behind its length byte. A cut
// never splits a surrogate pair.
void PutText(TStream* stream, const String& text)
{
    size_t n = std::min<size_t>(text.size(), 255);
    // A text of 300 units is cut to 255; if the last of these is the first half of a pair, only
    // 254 are written.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    // The length counts UTF-16 units, not bytes, so GetText reads twice as many bytes as it says.
    Put<uint8_t>(stream, static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) Put<uint16_t>(stream, static_cast<uint16_t>(text[i]));
}

String GetText(TStream* stream)
{
    size_t n = Get<uint8_t>(stream);
    String text(n, u'\0');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(Get<uint16_t>(stream));
    return text;
}

// The older stream's short strings: a length byte and Windows-1252 bytes.
String GetShortString(TStream* stream)
{
    size_t n = Get<uint8_t>(stream);
    std::string bytes(n, '\0');
    if (n) stream->ReadBuffer(bytes.data(), static_cast<LONGLONG>(n));
    return base::AnsiToUtf16(bytes);
}

// The fixed part of one item record, shared by both streams.
struct ItemRecord {
    int32_t imageIndex = -1, stateIndex = -1, overlayIndex = -1, subItemCount = 0, groupId = -1, extra = 0;
    bool checkBoxVisible = true, checked = false;
    int32_t data = 0;

    // The order of the reads is the stream format and has to match the writes in WriteItemData
    // field by field.
    void Read(TStream* stream)
    {
        imageIndex = Get<int32_t>(stream);
        stateIndex = Get<int32_t>(stream);
        overlayIndex = Get<int32_t>(stream);
        subItemCount = Get<int32_t>(stream);
        groupId = Get<int32_t>(stream);
        extra = Get<int32_t>(stream);
        checkBoxVisible = Get<uint8_t>(stream) != 0;
        checked = Get<uint8_t>(stream) != 0;
        data = Get<int32_t>(stream);
        // The writer stores a list's count here, so a negative number means damaged data, and
        // reading on would take the following bytes for the wrong fields.
        if (subItemCount < 0) throw EReadError(u"Invalid item data");
    }
    void Apply(TLxListItem* item, const String& caption) const
    {
        item->SetCaption(caption);
        item->SetImageIndex(imageIndex);
        item->SetOverlayIndex(overlayIndex);
        item->SetStateIndex(stateIndex);
        item->SetGroupID(groupId);
        item->Extra = extra;
        item->SetCheckBoxVisible(checkBoxVisible);
        // Runs after SetStateIndex, because both write the same state image bits of the window and
        // a tick has to be the last word.
        item->SetChecked(checked);
        // Only 32 bits are streamed and then sign-extended to pointer size, so Data survives a
        // round trip only if it fits a signed 32-bit number.
        item->SetData(reinterpret_cast<void*>(static_cast<INT_PTR>(data)));
    }
};

int TextBytes(const String& text)
{
    return static_cast<int>(std::min<size_t>(text.size(), 255) * 2);
}

} // namespace

// ---- TLxListColumn ----

TClass& TLxListColumn::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxListColumn", &TCollectionItem::Class());
        Publisher<TLxListColumn>(c)
            .Enum(u"Alignment", AlignmentInfo, &TLxListColumn::Alignment, &TLxListColumn::SetAlignment)
            .Boolean(u"AutoSize", &TLxListColumn::AutoSize, &TLxListColumn::SetAutoSize)
            .Str(u"Caption", &TLxListColumn::Caption, &TLxListColumn::SetCaption)
            .Integer(u"ImageIndex", &TLxListColumn::ImageIndex, &TLxListColumn::SetImageIndex)
            .Integer(u"MaxWidth", &TLxListColumn::MaxWidth, &TLxListColumn::SetMaxWidth)
            .Integer(u"MinWidth", &TLxListColumn::MinWidth, &TLxListColumn::SetMinWidth)
            .Field(u"Tag", TypeKind::Integer, &TLxListColumn::Tag)
            .Integer(u"Width", &TLxListColumn::StoredWidth, &TLxListColumn::SetWidth)
            .Enum(u"SortMark", LxColumnSortStyleInfo, &TLxListColumn::SortMark, &TLxListColumn::SetSortMark);
        return c;
    }();
    return cls;
}

TLxListColumn::TLxListColumn(TCollection* collection) : TCollectionItem(collection)
{
    // Provisional; UpdateCols replaces it with the position at which the column is really
    // inserted.
    m_windowIndex = collection ? collection->Count() : 0;
}

// The collection rebuilds the window's columns once the item is gone.
TLxListColumn::~TLxListColumn() = default;

TLxCustomListView* TLxListColumn::View() const
{
    auto* columns = dynamic_cast<TLxListColumns*>(Collection());
    return columns ? columns->View() : nullptr;
}

// A negative width concerns every column's layout, any other only this one.
void TLxListColumn::DoChange()
{
    auto* columns = dynamic_cast<TLxListColumns*>(Collection());
    if (!columns) return;
    bool all = false;
    // With stored widths of 100, -1 and 80, a change to the first column refreshes all three.
    // Passing nullptr also lets UpdateColumn notice that the number of columns has changed.
    for (int i = 0; i < columns->Count(); ++i) all = all || columns->Items(i)->m_width < 0;
    columns->UpdateColumn(all ? nullptr : this);
}

void TLxListColumn::SetAlignment(TAlignment value)
{
    if (value == m_alignment || !Collection()) return;
    m_alignment = value;
    DoChange();
    if (TLxCustomListView* view = View()) view->Invalidate();
}

void TLxListColumn::SetAutoSize(bool value)
{
    if (value == m_autoSize) return;
    m_autoSize = value;
    DoChange();
    if (TLxCustomListView* view = View(); view && view->HandleAllocated()) view->AutoSizeColumns();
}

void TLxListColumn::SetCaption(const String& value)
{
    if (value == m_caption) return;
    m_caption = value;
    DoChange();
}

void TLxListColumn::SetImageIndex(TImageIndex value)
{
    if (value == m_imageIndex) return;
    m_imageIndex = value;
    DoChange();
}

// The current width stays as it is, even if it is now too small; SetWidth applies the limit to the
// next value it gets. The same goes for SetMaxWidth.
void TLxListColumn::SetMinWidth(TWidth value)
{
    if (value == m_minWidth) return;
    m_minWidth = value;
    Changed(false);
}

void TLxListColumn::SetMaxWidth(TWidth value)
{
    if (value == m_maxWidth) return;
    m_maxWidth = value;
    Changed(false);
}

TWidth TLxListColumn::Width() const
{
    TLxCustomListView* view = View();
    // The window is asked if no width is stored, or in report view for a column that neither sizes
    // itself nor holds LVSCW_AUTOSIZE. Any other case returns the stored number, so
    // LVSCW_AUTOSIZE, which is -1, comes back as -1.
    bool fromWindow = view && view->HandleAllocated() && view->HeaderHandle() &&
                      (m_width == 0 || (view->ViewStyle() == vsReport && !m_autoSize && m_width != LVSCW_AUTOSIZE));
    if (!fromWindow) return m_width;
    // Uses the window's own column index, as SetIndex can make it differ from the place in the
    // collection.
    return static_cast<TWidth>(Send(view->Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(m_windowIndex)));
}

void TLxListColumn::SetWidth(TWidth value)
{
    // With limits of 50 and 200, a value of 30 becomes 50 and 300 becomes 200. Negative values,
    // the automatic widths, pass the minimum untouched, and a maximum of 0 means no limit.
    if (value >= 0 && value < m_minWidth)
        value = m_minWidth;
    else if (m_maxWidth > 0 && value > m_maxWidth)
        value = m_maxWidth;
    if (value == m_width) return;
    m_width = value;
    DoChange();
}

void TLxListColumn::SetSortMark(TLxColumnSortStyle value)
{
    if (value == m_sortMark) return;
    m_sortMark = value;
    if (TLxCustomListView* view = View()) {
        view->InvalidateHeader();
        view->SortMarkChanged(this);
    }
}

void TLxListColumn::SetIndex(int index)
{
    TCollectionItem::SetIndex(index);
    TLxCustomListView* view = View();
    auto* columns = dynamic_cast<TLxListColumns*>(Collection());
    if (!view || !columns || !view->HandleAllocated()) return;
    // The window's columns keep their indexes and only the display order is sent. If the third of
    // three columns becomes the first, the array is 2, 0, 1.
    std::vector<int> order;
    for (int i = 0; i < columns->Count(); ++i) order.push_back(columns->Items(i)->m_windowIndex);
    SendMessageW(view->Handle(), LVM_SETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
}

void TLxListColumn::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TLxListColumn*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // Copies the fields directly, so the window is refreshed once at the end and not once per
    // setter. Tag and SortMark are not copied.
    m_alignment = other->m_alignment;
    m_autoSize = other->m_autoSize;
    m_caption = other->m_caption;
    m_imageIndex = other->m_imageIndex;
    m_maxWidth = other->m_maxWidth;
    m_minWidth = other->m_minWidth;
    m_width = other->m_width;
    DoChange();
}

void TLxListColumn::DefineProperties(TFiler* filer)
{
    // A list holding one number, written only while the stored width is negative.
    filer->DefineProperty(
        u"WidthType",
        [this](TReader* reader) {
            reader->ReadListBegin();
            // XML form files may carry the number as text.
            while (!reader->EndOfList()) {
                TValueType type = reader->NextValue();
                bool text = type == vaString || type == vaLString || type == vaWString || type == vaUTF8String;
                // std::stoi throws if the text does not begin with a number, which ends the
                // reading of the form.
                SetWidth(static_cast<TWidth>(text ? std::stoi(base::Utf16ToUtf8(reader->ReadString()))
                                                  : reader->ReadInteger()));
            }
            reader->ReadListEnd();
        },
        [this](TWriter* writer) {
            writer->WriteListBegin();
            writer->WriteInteger(m_width);
            writer->WriteListEnd();
        },
        m_width < 0);
}

// ---- TLxListColumns ----

TLxListColumns::TLxListColumns(TLxCustomListView* view)
    : TCollection([](TCollection* c) { return new TLxListColumn(c); }, view), m_view(view)
{
    // Through OnUpdate, so that the collection's update lock holds changes back.
    OnUpdate = [this](TCollectionItem* item) { UpdateColumn(static_cast<TLxListColumn*>(item)); };
}

void TLxListColumns::UpdateColumn(TLxListColumn* column)
{
    if (!m_view->HandleAllocated()) return;
    // The header's count is compared with the collection's. If they differ, columns were added or
    // removed, and refreshing them one by one could not repair that, so all are rebuilt.
    int shown = static_cast<int>(Send(m_view->HeaderHandle(), HDM_GETITEMCOUNT));
    if (!column && m_view->HeaderHandle() && shown != Count()) {
        UpdateCols();
        return;
    }
    if (column) {
        m_view->RefreshColumn(column);
        return;
    }
    for (int i = 0; i < Count(); ++i) m_view->RefreshColumn(Items(i));
}

void TLxListColumns::UpdateCols()
{
    if (!m_view->HandleAllocated()) return;
    HWND wnd = m_view->Handle();
    BeginUpdate();
    // Deleted from the last to the first, so the indexes still to come stay valid.
    for (int i = static_cast<int>(Send(m_view->HeaderHandle(), HDM_GETITEMCOUNT)) - 1; i >= 0; --i)
        SendMessageW(wnd, LVM_DELETECOLUMN, static_cast<WPARAM>(i), 0);
    for (int i = 0; i < Count(); ++i) {
        LVCOLUMNW col;
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        // An automatic, negative width goes in as 0 here.
        col.cx = std::max(0, Items(i)->m_width);
        col.iSubItem = i;
        SendMessageW(wnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
        // After a rebuild the window's indexes follow the collection's order again, which Width
        // and SetIndex rely on.
        Items(i)->m_windowIndex = i;
    }
    EndUpdate();
}

// SetSortMark reports each cleared column to the view again. Columns that have no mark return
// early, so nested calls come to an end.
void TLxListColumns::ClearOtherSortMarks(TLxListColumn* column)
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i) != column) Items(i)->SetSortMark(smsNone);
}

// ---- TSubItems ----

int TSubItems::Add(const String& s)
{
    int index = Count();
    Insert(index, s);
    return index;
}

void TSubItems::Insert(int index, const String& s)
{
    TStringList::Insert(index, s);
    // m_images runs parallel to the strings, and -1 stands for no image. Each insertion or
    // deletion of a string has to do the same here, or images would slip to other sub items.
    m_images.insert(m_images.begin() + std::clamp(index, 0, static_cast<int>(m_images.size())), -1);
    // The strings behind the new one have all moved by one column, so they are refreshed too:
    // inserting at 1 into three strings refreshes 1, 2 and 3.
    for (int i = index; i < Count(); ++i) RefreshColumn(i);
}

void TSubItems::Put(int index, const String& s)
{
    TStringList::Put(index, s);
    RefreshColumn(index);
}

void TSubItems::Delete(int index)
{
    TStringList::Delete(index);
    if (index >= 0 && index < static_cast<int>(m_images.size())) m_images.erase(m_images.begin() + index);
    // The remaining strings have moved one column to the left, so the whole row is updated.
    m_owner->Update();
}

void TSubItems::Clear()
{
    TStringList::Clear();
    m_images.clear();
}

// An index outside the list gives -1, the same answer as a sub item without an image.
// SetImageIndex ignores such an index.
int TSubItems::ImageIndex(int index) const
{
    return index >= 0 && index < static_cast<int>(m_images.size()) ? m_images[static_cast<size_t>(index)] : -1;
}

void TSubItems::SetImageIndex(int index, int image)
{
    if (index >= 0 && index < static_cast<int>(m_images.size())) m_images[static_cast<size_t>(index)] = image;
}

void TSubItems::SetUpdateState(bool updating)
{
    // Does not count like BeginUpdate; SetRedraw itself ignores switching on while an outer update
    // is still open.
    if (TLxListItems* items = m_owner->Owner()) items->SetRedraw(!updating);
}

void TSubItems::RefreshColumn(int index)
{
    TLxCustomListView* view = m_owner->ListView();
    HWND wnd = m_owner->Handle();
    if (!view || !wnd || !view->m_redrawOn) return;
    int item = m_owner->GetIndex();
    if (item < 0) return;
    LVITEMW info;
    // Column 0 shows the caption, so string 0 belongs to column 1.
    info.iSubItem = index + 1;
    // The window stores no text of its own but asks for it when it draws, so the string here stays
    // the only copy.
    info.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(wnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info));
    // A column that fits its width to its content has to be measured again after the text has
    // changed.
    if (view->ViewStyle() == vsReport && index + 1 < view->Columns()->Count() &&
        view->Columns()->Items(index + 1)->StoredWidth() == LVSCW_AUTOSIZE)
        view->Columns()->UpdateColumn(view->Columns()->Items(index + 1));
}

// ---- TLxListItem ----

TClass& TLxListItem::Class()
{
    static TClass cls(u"TLxListItem", &TPersistent::Class());
    return cls;
}

TLxListItem::TLxListItem(TLxListItems* owner) : m_owner(owner), m_subItems(std::make_unique<TSubItems>(this)) {}

TLxListItem::~TLxListItem()
{
    // Set before the row is deleted, so that code reached during that message can tell that the
    // object is already going away.
    m_deleting = true;
    TLxCustomListView* view = ListView();
    // The view keeps plain pointers to these items, which would dangle after this.
    if (view && view->m_dropTarget == this) view->m_dropTarget = nullptr;
    if (view && view->m_editItem == this) view->m_editItem = nullptr;
    // If the window itself is deleting the row, it must not be told to do so a second time. An
    // index of -1 skips the message.
    int index = Handle() && !m_windowDeleting ? GetIndex() : -1;
    if (index >= 0) SendMessageW(Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

TLxCustomListView* TLxListItem::ListView() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

HWND TLxListItem::Handle() const
{
    return m_owner ? m_owner->Handle() : nullptr;
}

int TLxListItem::GetIndex() const
{
    TLxCustomListView* view = ListView();
    // Without a window, or while the view is answering a display request for this item, the last
    // known index is used and no search is made.
    if (!view || view->m_dispInfoItem == this || !Handle()) return m_cachedIndex;
    LVFINDINFOW find;
    find.flags = LVFI_PARAM;
    // Each row carries the address of its item, so the search compares addresses. It runs through
    // the rows, so calling this for every item of a long list is costly. A missing item gives -1.
    find.lParam = reinterpret_cast<LPARAM>(this);
    auto* self = const_cast<TLxListItem*>(this);
    self->m_cachedIndex = static_cast<int>(
        SendMessageW(Handle(), LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    return m_cachedIndex;
}

void TLxListItem::SetCaption(const String& value)
{
    if (value == m_caption) return;
    m_caption = value;
    TLxCustomListView* view = ListView();
    int index = Handle() ? GetIndex() : -1;
    if (!view || index < 0) return;
    LVITEMW info;
    info.iSubItem = 0;
    info.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(Handle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
    // An automatic width of the first column depends on the captions, so the columns are measured
    // again.
    if (view->ViewStyle() == vsReport && view->Columns()->Count() > 0 && view->Columns()->Items(0)->StoredWidth() < 0)
        view->Columns()->UpdateColumn(nullptr);
    // Last, because sorting may move the row and make index stale.
    if (view->SortType() == stText || view->SortType() == stBoth) view->AlphaSort();
}

void TLxListItem::SetData(void* value)
{
    if (value == m_data) return;
    m_data = value;
    TLxCustomListView* view = ListView();
    // Only an order that depends on the data has to be built again.
    if (view && Handle() && (view->SortType() == stData || view->SortType() == stBoth)) view->AlphaSort();
}

int TLxListItem::GetImageIndex() const
{
    TLxCustomListView* view = ListView();
    // A shell image index, once set, replaces the normal one in every view style but vsIcon.
    if (view && view->ViewStyle() != vsIcon && m_shellImageIndex != -1) return m_shellImageIndex;
    return m_imageIndex.load();
}

// Kind 0 is the normal image, 1 the overlay, 2 the state image and anything else the shell image.
// The value is stored first, so it is kept even while the item is in no window; the window is told
// only if the value is new.
void TLxListItem::SetImage(int kind, int value)
{
    switch (kind) {
    case 0:
        if (m_imageIndex.exchange(value) == value) return;
        break;
    case 1:
        if (std::exchange(m_overlayIndex, value) == value) return;
        break;
    case 2:
        if (std::exchange(m_stateIndex, value) == value) return;
        break;
    default:
        if (std::exchange(m_shellImageIndex, value) == value) return;
        break;
    }
    int index = Handle() ? GetIndex() : -1;
    if (index < 0) return;
    LVITEMW info;
    info.iItem = index;
    if (kind == 0 || kind == 3) {
        info.mask = LVIF_IMAGE;
        info.iImage = value;
    } else if (kind == 1) {
        info.mask = LVIF_STATE;
        info.stateMask = LVIS_OVERLAYMASK;
        // The overlay number sits in bits 8 to 11 and counts from 1: value 0 gives 0x100, and -1
        // gives 0, no overlay.
        info.state = static_cast<UINT>(value + 1) << 8;
    } else {
        int state = value;
        // With check boxes -1 must not clear the state image, or the box would vanish. It becomes
        // 0 and is sent as image 1, the empty box.
        if (state == -1 && ListView()->Checkboxes()) state = 0;
        info.mask = LVIF_STATE;
        info.stateMask = LVIS_STATEIMAGEMASK;
        info.state = INDEXTOSTATEIMAGEMASK(state + 1);
    }
    SendMessageW(Handle(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    Redraw();
}

void TLxListItem::Redraw()
{
    int index = Handle() ? GetIndex() : -1;
    if (index >= 0) SendMessageW(Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(index), index);
}

void TLxListItem::SetIndent(int value)
{
    if (value == m_indent) return;
    m_indent = value;
    int index = Handle() ? GetIndex() : -1;
    if (index < 0) return;
    LVITEMW info;
    info.mask = LVIF_INDENT;
    info.iItem = index;
    info.iIndent = value;
    SendMessageW(Handle(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    Redraw();
}

void TLxListItem::SetGroupID(int value)
{
    if (value == m_groupId) return;
    m_groupId = value;
    int index = Handle() ? GetIndex() : -1;
    if (index < 0) return;
    LVITEMW info;
    info.mask = LVIF_GROUPID;
    info.iItem = index;
    info.iGroupId = value;
    SendMessageW(Handle(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    Redraw();
}

// Only state image 2 is a tick: an item without a box (index 0) is not
// checked, unlike the window's bare "not unchecked" test.
bool TLxListItem::Checked() const
{
    int index = Handle() ? GetIndex() : -1;
    if (index < 0) return m_checked;
    // The state image number is in bits 12 to 15, so a ticked item has 0x2000, which shifts down
    // to 2.
    UINT state = static_cast<UINT>(
        SendMessageW(Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
    return (state & LVIS_STATEIMAGEMASK) >> 12 == 2;
}

void TLxListItem::SetChecked(bool value)
{
    // Checked() reads the window while m_checked is the stored copy, so both must already agree
    // before the call can be skipped.
    if (value == Checked() && value == m_checked) return;
    m_checked = value;
    int index = Handle() ? GetIndex() : -1;
    if (index < 0) return;
    LVITEMW info;
    info.stateMask = LVIS_STATEIMAGEMASK;
    // State image 2 is the ticked box and 1 the empty one.
    info.state = INDEXTOSTATEIMAGEMASK(value ? 2 : 1);
    SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

void TLxListItem::SetCheckBoxVisible(bool value)
{
    if (value == m_checkBoxVisible) return;
    m_checkBoxVisible = value;
    Redraw();
}

namespace {

// States without a window bit give 0, which GetState answers with false and SetState ignores.
// isChecked is handled before this is called, as it is a state image and not a bit.
UINT StateBit(TLxItemState state)
{
    switch (state) {
    case isCut: return LVIS_CUT;
    case isDropHilited: return LVIS_DROPHILITED;
    case isFocused: return LVIS_FOCUSED;
    case isSelected: return LVIS_SELECTED;
    case isActivating: return LVIS_ACTIVATING;
    default: return 0;
    }
}

} // namespace

bool TLxListItem::GetState(TLxItemState state) const
{
    if (state == isChecked) return Checked();
    int index = Handle() ? GetIndex() : -1;
    UINT bit = StateBit(state);
    return index >= 0 && bit && (SendMessageW(Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), bit) & bit) != 0;
}

void TLxListItem::SetState(TLxItemState state, bool value)
{
    if (state == isChecked) {
        SetChecked(value);
        return;
    }
    int index = Handle() ? GetIndex() : -1;
    UINT bit = StateBit(state);
    if (index < 0 || !bit) return;
    LVITEMW info;
    // The mask limits the change to this one bit; selection, focus and the others stay as they
    // are.
    info.stateMask = bit;
    info.state = value ? bit : 0;
    SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

void TLxListItem::SetSubItemImage(int index, int value)
{
    // Out-of-range indexes are dropped here, so an image can only be given to a sub item whose
    // string exists.
    if (m_subItems->ImageIndex(index) == value || index < 0 || index >= m_subItems->Count()) return;
    m_subItems->SetImageIndex(index, value);
    int item = Handle() ? GetIndex() : -1;
    if (item < 0) return;
    LVITEMW info;
    info.mask = LVIF_IMAGE;
    info.iItem = item;
    info.iSubItem = index + 1;
    info.iImage = value;
    SendMessageW(Handle(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
}

void TLxListItem::MakeVisible(bool partialOk)
{
    int index = Handle() ? GetIndex() : -1;
    if (index >= 0) SendMessageW(Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk);
}

void TLxListItem::Update()
{
    int index = Handle() ? GetIndex() : -1;
    if (index >= 0) SendMessageW(Handle(), LVM_UPDATE, static_cast<WPARAM>(index), 0);
}

void TLxListItem::Invalidate()
{
    if (ListView() && ListView()->m_redrawOn) Redraw();
}

RECT TLxListItem::DisplayRect(TDisplayCode code) const
{
    RECT r{};
    int index = Handle() ? GetIndex() : -1;
    if (index < 0) return r;
    // LVM_GETITEMRECT reads from left which part of the item is wanted, and then overwrites the
    // rectangle with the answer. An item in no window gives an empty rectangle.
    r.left = static_cast<int>(code);
    SendMessageW(Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

void TLxListItem::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TLxListItem*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    m_cachedIndex = other->m_cachedIndex;
    SetCaption(other->m_caption);
    SetData(other->m_data);
    SetImageIndex(other->ImageIndex());
    SetIndent(other->m_indent);
    SetOverlayIndex(other->m_overlayIndex);
    SetStateIndex(other->m_stateIndex);
    m_subItems->Assign(other->m_subItems.get());
    // Has to follow the strings, as SetImageIndex ignores an index that has no entry yet.
    for (int i = 0; i < other->m_subItems->Count(); ++i) m_subItems->SetImageIndex(i, other->m_subItems->ImageIndex(i));
    // Checked() rather than the field, so the tick shown in the other window is what counts.
    SetChecked(other->Checked());
    SetGroupID(other->m_groupId);
}

// ---- TLxListItems ----

TLxListItems::TLxListItems(TLxCustomListView* view, bool ownsItems) : m_view(view), m_ownsItems(ownsItems) {}

TLxListItems::~TLxListItems() = default;

HWND TLxListItems::Handle() const
{
    // Tests HandleAllocated first, so merely asking does not create the window.
    return m_view && m_view->HandleAllocated() ? m_view->Handle() : nullptr;
}

int TLxListItems::GetCount() const
{
    return static_cast<int>(Send(Handle(), LVM_GETITEMCOUNT));
}

// The model has no list of its own while the window exists: the row's lParam is the item. The
// result is null for a bad index, without a window, or for a row whose lParam was cleared, so
// callers have to check it.
TLxListItem* TLxListItems::GetItem(int index) const
{
    if (index < 0 || !Handle()) return nullptr;
    LVITEMW info;
    info.mask = LVIF_PARAM;
    info.iItem = index;
    if (!SendMessageW(Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return nullptr;
    return reinterpret_cast<TLxListItem*>(info.lParam);
}

void TLxListItems::SetItem(int index, TLxListItem* value)
{
    // Copies the content into the existing item; the object in the row is not exchanged.
    if (TLxListItem* item = GetItem(index)) item->Assign(value);
}

// Puts an item into the window, at the end if index is negative. Without an item the view makes
// one, which is freed again if the insertion fails. A given item is not freed on failure.
TLxListItem* TLxListItems::AddItem(TLxListItem* item, int index)
{
    std::unique_ptr<TLxListItem> made(item ? nullptr : m_view->CreateListItem());
    if (!item) item = made.get();
    item->m_owner = this;
    HWND wnd = m_view->Handle();
    LVITEMW info;
    info.mask = LVIF_PARAM | LVIF_IMAGE | (item->m_caption.empty() ? 0u : LVIF_TEXT);
    info.iItem = index < 0 ? GetCount() : index;
    info.lParam = reinterpret_cast<LPARAM>(item);
    // Text and image are both left to callbacks, so the item's fields stay the only copy and need
    // no syncing at insertion.
    info.pszText = LPSTR_TEXTCALLBACKW;
    info.iImage = I_IMAGECALLBACK;
    int at = static_cast<int>(SendMessageW(wnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&info)));
    if (at < 0) return nullptr;
    // The window holds the item from here on; its deletion frees it.
    made.release();
    // The window reports where the row went, which need not be the index asked for.
    item->m_cachedIndex = at;
    // A tick set before the item had a row exists only in m_checked, so it is sent to the window
    // now.
    if (item->m_checked) {
        item->m_checked = false;
        item->SetChecked(true);
    }
    return item;
}

int TLxListItems::AddIndex(TLxListItem* item)
{
    return AddItem(item, -1) ? item->GetIndex() : -1;
}

int TLxListItems::IndexOf(const TLxListItem* item) const
{
    if (!item || !Handle()) return -1;
    LVFINDINFOW find;
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(item);
    return static_cast<int>(
        SendMessageW(Handle(), LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

void TLxListItems::Delete(int index)
{
    // The item's destructor removes the row. A bad index gives null, and deleting null does
    // nothing.
    delete GetItem(index);
}

void TLxListItems::Clear()
{
    // With a window, deleting the rows frees their items. Without one, the view holds the items in
    // m_keptItems.
    if (Handle())
        SendMessageW(Handle(), LVM_DELETEALLITEMS, 0, 0);
    else if (m_view)
        m_view->m_keptItems.clear();
}

std::unique_ptr<TLxListItem> TLxListItems::Extract(TLxListItem* item)
{
    int index = IndexOf(item);
    if (index < 0) return nullptr;
    LVITEMW info;
    info.mask = LVIF_PARAM;
    info.iItem = index;
    // Cleared before the row is deleted, because deleting a row frees the item it points to.
    // Afterwards the item belongs to the caller alone; an item that is not in the list gives null.
    info.lParam = 0;
    SendMessageW(Handle(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    return std::unique_ptr<TLxListItem>(item);
}

void TLxListItems::SortByIndex()
{
    if (!Handle()) return;
    // LVM_SORTITEMS passes the lParam values, that is the items. The comparison uses their cached
    // indexes and must not ask the window, whose order is changing. Indexes are never negative
    // here, so the subtraction cannot overflow.
    auto byIndex = [](LPARAM a, LPARAM b, LPARAM) -> int {
        return reinterpret_cast<TLxListItem*>(a)->m_cachedIndex - reinterpret_cast<TLxListItem*>(b)->m_cachedIndex;
    };
    // The indices are read once before the window reorders anything.
    for (int i = 0; i < GetCount(); ++i)
        if (TLxListItem* item = GetItem(i)) item->m_cachedIndex = i;
    SendMessageW(Handle(), LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(static_cast<PFNLVCOMPARE>(byIndex)));
}

void TLxListItems::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex || !Handle()) return;
    TLxListItem* item = GetItem(curIndex);
    if (!item) return;
    BeginUpdate();
    m_moving = true;
    std::unique_ptr<TLxListItem> taken = Extract(item);
    // newIndex counts after the removal: moving 1 to 3 in A B C D first leaves A C D and then
    // gives A C D B.
    AddItem(taken.release(), newIndex);
    m_moving = false;
    SortByIndex();
    EndUpdate();
}

void TLxListItems::MoveSelected(int index)
{
    if (!Handle()) return;
    BeginUpdate();
    m_moving = true;
    std::vector<std::pair<int, TLxListItem*>> selected;
    // Collected completely before anything is taken out, as each removal shifts the indexes behind
    // it.
    for (int i = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         i >= 0; i = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED)))
        selected.emplace_back(i, GetItem(i));
    std::vector<std::unique_ptr<TLxListItem>> taken;
    for (auto& [old, item] : selected) {
        item->SetSelected(false);
        taken.push_back(Extract(item));
    }
    int count = GetCount();
    // -1 or an index past the last row of the full list appends the items in their old order.
    if (index == -1 || index > count + static_cast<int>(taken.size()) - 1) {
        for (auto& item : taken) AddItem(item.release(), -1);
    } else {
        // Each item taken from above the target moves it up by one. With A and C selected in A B C
        // D E and index 4, it drops to 3 and then 2; B D E remain, and the result is B D A C E.
        for (auto& [old, item] : selected)
            if (old < index) --index;
        index = std::clamp(index, 0, count);
        // Inserted from the last to the first at the same index, where each one pushes the
        // previous down, so the old order is kept.
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) AddItem(it->release(), index);
    }
    // The plain pointers are still good, because the window holds the items again.
    for (auto& [old, item] : selected) item->SetSelected(true);
    m_moving = false;
    SortByIndex();
    EndUpdate();
}

void TLxListItems::BeginUpdate()
{
    // Calls may be nested; only the outermost pair reaches SetRedraw.
    if (m_updateCount++ == 0) SetRedraw(false);
}

void TLxListItems::EndUpdate()
{
    // A surplus call is ignored, so the count cannot become negative. It is lowered first, because
    // SetRedraw refuses to switch on while it is above 0.
    if (m_updateCount > 0 && --m_updateCount == 0) SetRedraw(true);
}

// Off: the sort waits and automatic widths are fixed at their current real
// width; on: both come back, and the view and its header are repainted.
void TLxListItems::SetRedraw(bool on)
{
    if (!m_view || (on && m_updateCount > 0)) return;
    TLxListColumns* columns = m_view->Columns();
    if (!on) {
        m_savedSort = m_view->m_sortType;
        // Written to the field directly, so switching off does not itself sort; items added from
        // here on stay where they were put.
        m_view->m_sortType = stNone;
        for (int i = 0; i < columns->Count(); ++i) {
            TLxListColumn* column = columns->Items(i);
            if (column->m_width < 0) {
                // A negative m_savedWidth is the mark that the width has to be restored. Width()
                // gives real pixels only where it asks the window, otherwise the stored number.
                column->m_savedWidth = column->m_width;
                column->m_width = column->Width();
            }
        }
        m_view->SetRedraw(false);
        // The header is a window of its own and does not follow the list's redraw state, so it is
        // switched separately.
        if (m_view->ViewStyle() == vsReport && m_view->HeaderHandle())
            SendMessageW(m_view->HeaderHandle(), WM_SETREDRAW, FALSE, 0);
        return;
    }
    // Goes through the setter this time, not the field.
    m_view->SetSortType(m_savedSort);
    for (int i = 0; i < columns->Count(); ++i) {
        TLxListColumn* column = columns->Items(i);
        if (column->m_savedWidth < 0) {
            // SetWidth sees a difference from the fixed width and lets the column be measured
            // again, now with all items in place.
            column->SetWidth(column->m_savedWidth);
            column->m_savedWidth = 0;
        }
    }
    m_redrawSuppressed = true;
    m_view->SetRedraw(true);
    m_redrawSuppressed = false;
    // Switching redraw on does not repaint what changed meanwhile, so this is asked for
    // explicitly.
    m_view->Invalidate();
    if (m_view->HeaderHandle()) {
        SendMessageW(m_view->HeaderHandle(), WM_SETREDRAW, TRUE, 0);
        m_view->InvalidateHeader();
    }
}

void TLxListItems::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TLxListItems*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    Clear();
    // Makes new items and copies the content, so both lists keep their own objects.
    for (int i = 0; i < other->GetCount(); ++i) Add()->Assign(other->GetItem(i));
    EndUpdate();
}

// ---- The item data stream ----

void TLxListItems::DefineProperties(TFiler* filer)
{
    filer->DefineBinaryProperty(
        u"ItemData", [this](TStream* s) { ReadItemData(s); }, [this](TStream* s) { WriteItemData(s); }, GetCount() > 0);
    // Read only: it has no writer, and the last argument keeps it from being stored, so older
    // forms load and are saved as ItemData.
    filer->DefineBinaryProperty(
        u"Data", [this](TStream* s) { ReadLegacyData(s); }, nullptr, false);
}

// The layout is a version byte, the size, the count, then per item a fixed record, the caption and
// the sub item texts. The sub item images follow in a block of their own after the last item, so
// both loops have to visit items and sub items in the same order.
void TLxListItems::WriteItemData(TStream* stream) const
{
    int count = GetCount();
    int32_t size = 0;
    for (int i = 0; i < count; ++i) {
        TLxListItem* item = GetItem(i);
        size += 32 + TextBytes(item->m_caption);
        // The 3 is the length byte of the text plus the two bytes of the image index in the
        // closing block.
        for (int k = 0; k < item->m_subItems->Count(); ++k) size += TextBytes(item->m_subItems->Get(k)) + 3;
    }
    Put<uint8_t>(stream, 1);
    Put<int32_t>(stream, size);
    Put<int32_t>(stream, count);
    for (int i = 0; i < count; ++i) {
        TLxListItem* item = GetItem(i);
        Put<int32_t>(stream, item->ImageIndex());
        Put<int32_t>(stream, item->m_stateIndex);
        Put<int32_t>(stream, item->m_overlayIndex);
        Put<int32_t>(stream, item->m_subItems->Count());
        Put<int32_t>(stream, item->m_groupId);
        Put<int32_t>(stream, item->Extra);
        Put<uint8_t>(stream, item->m_checkBoxVisible ? 1 : 0);
        Put<uint8_t>(stream, item->Checked() ? 1 : 0);
        Put<int32_t>(stream, static_cast<int32_t>(reinterpret_cast<INT_PTR>(item->m_data)));
        PutText(stream, item->m_caption);
        for (int k = 0; k < item->m_subItems->Count(); ++k) PutText(stream, item->m_subItems->Get(k));
    }
    for (int i = 0; i < count; ++i) {
        TLxListItem* item = GetItem(i);
        // Images take 16 bits here, against 32 for the item's own.
        for (int k = 0; k < item->m_subItems->Count(); ++k)
            Put<int16_t>(stream, static_cast<int16_t>(item->m_subItems->ImageIndex(k)));
    }
}

void TLxListItems::ReadItemData(TStream* stream)
{
    // Cleared before the version is checked, so data of another version leaves an empty list.
    Clear();
    if (Get<uint8_t>(stream) != 1) return;
    Get<int32_t>(stream); // the size, which the reader does not need
    int32_t count = Get<int32_t>(stream);
    // Remembers pointers, not indexes: setting a caption can sort the list, and the images below
    // must go to the items in stream order.
    std::vector<TLxListItem*> added;
    for (int32_t i = 0; i < count; ++i) {
        ItemRecord record;
        record.Read(stream);
        String caption = GetText(stream);
        TLxListItem* item = Add();
        record.Apply(item, caption);
        // The strings must be added before the last loop, which reads one image for each of them.
        for (int32_t k = 0; k < record.subItemCount; ++k) item->m_subItems->Add(GetText(stream));
        added.push_back(item);
    }
    for (TLxListItem* item : added)
        for (int k = 0; k < item->m_subItems->Count(); ++k) item->SetSubItemImage(k, Get<int16_t>(stream));
}

void TLxListItems::ReadLegacyData(TStream* stream)
{
    Clear();
    // Taken before the total is read, so the total is measured including its own four bytes.
    LONGLONG start = stream->Position();
    int32_t total = Get<int32_t>(stream);
    int32_t count = Get<int32_t>(stream);
    std::vector<TLxListItem*> added;
    for (int32_t i = 0; i < count; ++i) {
        ItemRecord record;
        record.Read(stream);
        String caption = GetShortString(stream);
        TLxListItem* item = Add();
        record.Apply(item, caption);
        for (int32_t k = 0; k < record.subItemCount; ++k) item->m_subItems->Add(GetShortString(stream));
        added.push_back(item);
    }
    // Data that ends with the records has no image block, and reading on would run into whatever
    // follows.
    if (stream->Position() - start >= total) return;
    for (TLxListItem* item : added)
        for (int k = 0; k < item->m_subItems->Count(); ++k) item->SetSubItemImage(k, Get<int16_t>(stream));
}

// ---- Groups ----

TClass& TLxListGroup::Class()
{
    static TClass cls = [] {
        using G = TLxListGroup;
        TClass c(u"TLxListGroup", &TCollectionItem::Class());
        Publisher<G>(c)
            .Str(u"Header", &G::Header, &G::SetHeader)
            .Str(u"Footer", &G::Footer, &G::SetFooter)
            .Integer(u"GroupID", &G::GroupID, &G::SetGroupID)
            .Set(u"State", ListGroupStateInfo, &G::State, &G::SetState)
            .Enum(u"HeaderAlign", AlignmentInfo, &G::HeaderAlign, &G::SetHeaderAlign)
            .Enum(u"FooterAlign", AlignmentInfo, &G::FooterAlign, &G::SetFooterAlign)
            .Str(u"Subtitle", &G::Subtitle, &G::SetSubtitle)
            .Str(u"Task", &G::Task, &G::SetTask)
            .Str(u"TopDescription", &G::TopDescription, &G::SetTopDescription)
            .Str(u"BottomDescription", &G::BottomDescription, &G::SetBottomDescription)
            .Integer(u"TitleImage", &G::TitleImage, &G::SetTitleImage)
            .Integer(u"ExtendedImage", &G::ExtendedImage, &G::SetExtendedImage)
            .Str(u"SubsetTitle", &G::SubsetTitle, &G::SetSubsetTitle);
        return c;
    }();
    return cls;
}

TLxListGroup::TLxListGroup(TCollection* collection) : TCollectionItem(collection)
{
    if (auto* groups = dynamic_cast<TLxListGroups*>(collection)) m_groupId = groups->NextGroupID();
}

// Its items leave the group.
TLxListGroup::~TLxListGroup()
{
    TLxCustomListView* view = View();
    if (!view || !view->HandleAllocated()) return;
    // The window forgets the group first; the loop then resets the items, which would otherwise
    // keep the number of a group that is gone.
    SendMessageW(view->Handle(), LVM_REMOVEGROUP, static_cast<WPARAM>(m_groupId), 0);
    for (int i = 0; i < view->Items()->Count(); ++i)
        if (TLxListItem* item = view->Items()->Item(i); item && item->GroupID() == m_groupId) item->SetGroupID(-1);
}

TLxCustomListView* TLxListGroup::View() const
{
    auto* groups = dynamic_cast<TLxListGroups*>(Collection());
    return groups ? groups->View() : nullptr;
}

void TLxListGroup::SetGroupID(int value)
{
    auto* groups = dynamic_cast<TLxListGroups*>(Collection());
    // Group ids are unique within a collection, so a number in use is ignored.
    if (value == m_groupId || (groups && groups->FindGroup(value))) return;
    // Gathered before the id changes, since members are recognised by the old number.
    std::vector<TLxListItem*> members;
    TLxCustomListView* view = View();
    if (view && view->HandleAllocated())
        for (int i = 0; i < view->Items()->Count(); ++i)
            if (TLxListItem* item = view->Items()->Item(i); item && item->GroupID() == m_groupId)
                members.push_back(item);
    m_groupId = value;
    // Puts the groups back into the window under the new number before the items are assigned to
    // it.
    Changed(true);
    for (TLxListItem* item : members) item->SetGroupID(value);
}

namespace {

struct GroupStateBit {
    TListGroupState state;
    UINT window;
    bool fromWindow; // the window changes it: a person folds a group, focuses or selects it
};
constexpr GroupStateBit kGroupStateBits[] = {
    {lgsHidden, LVGS_HIDDEN, true},      {lgsCollapsed, LVGS_COLLAPSED, true},
    {lgsNoHeader, LVGS_NOHEADER, false}, {lgsCollapsible, LVGS_COLLAPSIBLE, false},
    {lgsFocused, LVGS_FOCUSED, true},    {lgsSelected, LVGS_SELECTED, true},
    {lgsSubseted, LVGS_SUBSETED, true},  {lgsSubSetLinkFocused, LVGS_SUBSETLINKFOCUSED, true}};

UINT HeaderAlignBits(TAlignment a)
{
    return a == taCenter ? LVGA_HEADER_CENTER : a == taRightJustify ? LVGA_HEADER_RIGHT : LVGA_HEADER_LEFT;
}

UINT FooterAlignBits(TAlignment a)
{
    return a == taCenter ? LVGA_FOOTER_CENTER : a == taRightJustify ? LVGA_FOOTER_RIGHT : LVGA_FOOTER_LEFT;
}

} // namespace

// Reading has a side effect: bits that the window can change are copied into m_state, while
// lgsNoHeader and lgsCollapsible keep what was set here. Without a window, or before the group is
// in it, the stored set is returned.
TListGroupStateSet TLxListGroup::State()
{
    TLxCustomListView* view = View();
    if (!view || !view->HandleAllocated() ||
        !SendMessageW(view->Handle(), LVM_HASGROUP, static_cast<WPARAM>(m_groupId), 0))
        return m_state;
    UINT window = static_cast<UINT>(
        SendMessageW(view->Handle(), LVM_GETGROUPSTATE, static_cast<WPARAM>(m_groupId), static_cast<LPARAM>(~0u)));
    // If the user has folded a group, the window reports LVGS_COLLAPSED and lgsCollapsed is set;
    // once unfolded, the same line clears it. Each state is bit 1 << state of the set.
    for (const GroupStateBit& b : kGroupStateBits)
        if (b.fromWindow) m_state = (window & b.window) ? m_state | (1u << b.state) : m_state & ~(1u << b.state);
    return m_state;
}

LVGROUP TLxListGroup::WindowGroup()
{
    LVGROUP g;
    // An empty text leaves its mask bit out and gives a null pointer. Otherwise the pointer goes
    // straight into the group's own string, so the structure may be used only while the group
    // lives unchanged.
    auto text = [&g](String& field, UINT bit) {
        if (field.empty()) return static_cast<LPWSTR>(nullptr);
        g.mask |= bit;
        return field.data();
    };
    // Must come before the texts below, which add their bits to this mask.
    g.mask = LVGF_GROUPID | LVGF_ALIGN | LVGF_STATE | LVGF_TITLEIMAGE | LVGF_EXTENDEDIMAGE;
    g.iGroupId = m_groupId;
    g.pszHeader = text(m_header, LVGF_HEADER);
    g.pszFooter = text(m_footer, LVGF_FOOTER);
    g.pszSubtitle = text(m_subtitle, LVGF_SUBTITLE);
    g.pszTask = text(m_task, LVGF_TASK);
    g.pszDescriptionTop = text(m_topDescription, LVGF_DESCRIPTIONTOP);
    g.pszDescriptionBottom = text(m_bottomDescription, LVGF_DESCRIPTIONBOTTOM);
    g.pszSubsetTitle = text(m_subsetTitle, LVGF_SUBSET);
    g.uAlign = HeaderAlignBits(m_headerAlign) | FooterAlignBits(m_footerAlign);
    // All bits are in the mask, so a state that is no longer set is also cleared in the window.
    g.stateMask = ~0u;
    for (const GroupStateBit& b : kGroupStateBits)
        if (m_state & (1u << b.state)) g.state |= b.window;
    g.iTitleImage = m_titleImage;
    g.iExtendedImage = m_extendedImage;
    return g;
}

void TLxListGroup::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TLxListGroup*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    m_header = other->m_header;
    m_footer = other->m_footer;
    // Asks State() so that a fold made by the user in the other list is copied too. The group id
    // is left alone, as it has to stay unique.
    m_state = other->State();
    m_headerAlign = other->m_headerAlign;
    m_footerAlign = other->m_footerAlign;
    m_subtitle = other->m_subtitle;
    m_task = other->m_task;
    Changed(true);
}

// Any change of the collection or of a group puts every group into the
// window again; a stream being read waits for the view's Loaded.
TLxListGroups::TLxListGroups(TLxCustomListView* view)
    : TCollection([](TCollection* c) { return new TLxListGroup(c); }, view), m_view(view)
{
    OnUpdate = [this](TCollectionItem*) {
        if (!(m_view->ComponentState() & csLoading)) UpdateGroups();
    };
}

void TLxListGroups::UpdateGroups()
{
    if (!m_view->HandleAllocated()) return;
    HWND wnd = m_view->Handle();
    SendMessageW(wnd, LVM_REMOVEALLGROUPS, 0, 0);
    for (int i = 0; i < Count(); ++i) {
        LVGROUP g = Items(i)->WindowGroup();
        // The index keeps the window's groups in the collection's order. The structure only has to
        // live during the call.
        SendMessageW(wnd, LVM_INSERTGROUP, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&g));
    }
}

TLxListGroup* TLxListGroups::FindGroup(int groupId) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GroupID() == groupId) return Items(i);
    return nullptr;
}

// Gives the lowest free number: with 0, 1 and 3 in use the result is 2. The number of a deleted
// group is thus used again.
int TLxListGroups::NextGroupID() const
{
    int id = 0;
    while (FindGroup(id)) ++id;
    return id;
}

// ---- Work areas and icon options ----

TClass& TLxWorkArea::Class()
{
    static TClass cls(u"TLxWorkArea", &TCollectionItem::Class());
    return cls;
}

void TLxWorkArea::SetRect(const RECT& value)
{
    if (EqualRect(&value, &m_rect)) return;
    m_rect = value;
    Changed(false);
}

void TLxWorkArea::SetColor(TColor value)
{
    if (value == m_color) return;
    m_color = value;
    Changed(false);
}

void TLxWorkArea::SetDisplayName(const String& value)
{
    if (value == m_displayName) return;
    m_displayName = value;
    Changed(false);
}

TLxWorkAreas::TLxWorkAreas(TLxCustomListView* view)
    : TCollection([](TCollection* c) { return new TLxWorkArea(c); }, view)
{
    // The view is told to send the work areas as a whole, whichever one has changed.
    OnUpdate = [view](TCollectionItem*) { view->SendWorkAreas(); };
}

TClass& TLxIconOptions::Class()
{
    static TClass cls = [] {
        static const EnumInfo arrangementInfo{u"TIconArrangement", {u"iaTop", u"iaLeft"}};
        TClass c(u"TLxIconOptions", &TPersistent::Class());
        Publisher<TLxIconOptions>(c)
            .Enum(u"Arrangement", arrangementInfo, &TLxIconOptions::Arrangement, &TLxIconOptions::SetArrangement)
            .Boolean(u"AutoArrange", &TLxIconOptions::AutoArrange, &TLxIconOptions::SetAutoArrange)
            .Boolean(u"WrapText", &TLxIconOptions::WrapText, &TLxIconOptions::SetWrapText);
        return c;
    }();
    return cls;
}

TLxIconOptions::TLxIconOptions(TLxCustomListView* view) : m_view(view)
{
    // Refused here, so the setters can use m_view without a test.
    if (!view) throw EComponentError(u"Invalid owner");
}

void TLxIconOptions::SetArrangement(TIconArrangement value)
{
    if (value == m_arrangement) return;
    m_arrangement = value;
    // The value is stored before the window is made again, so the new window can pick it up. The
    // other two setters work the same way.
    m_view->RecreateWnd();
}

void TLxIconOptions::SetAutoArrange(bool value)
{
    if (value == m_autoArrange) return;
    m_autoArrange = value;
    m_view->RecreateWnd();
}

void TLxIconOptions::SetWrapText(bool value)
{
    if (value == m_wrapText) return;
    m_wrapText = value;
    m_view->RecreateWnd();
}

void TLxIconOptions::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TLxIconOptions*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Through the setters, so an option that is already equal does not recreate the window, while
    // each one that differs does.
    SetArrangement(other->m_arrangement);
    SetAutoArrange(other->m_autoArrange);
    SetWrapText(other->m_wrapText);
}

} // namespace lx
