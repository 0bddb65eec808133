/*
 * Builds the rows of the title tree, decides what a drop on a row would do, and brings the tree in
 * line with the source manager. A title row carries its own entry and its child rows carry one
 * media entry each; ShowEntry copies an entry into what its row displays. A rebuild matches rows
 * to sources by position: spare rows go from the end, lacking ones are added there, and then the
 * entries are loaded again and shown.
 */
#include "Project/TitleRows.h"

#include <algorithm>

#include "Project/TitleImport.h"
#include "Project/WellspringMgr.h"
#include "Scrivel.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"

namespace project {

namespace {

constexpr int kMediaButtonWidth = 35;
constexpr int kTitleButtonWidth = 61;
constexpr int kButtonHeight = 20;

String TitlePicture()
{
    return base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/TitleSet.png"));
}

std::vector<String> TitleCaptions(const lx::TResTree& tree)
{
    std::vector<String> captions;
    for (int i = 0; i < tree.ITems()->Count(); ++i) captions.push_back(tree.ITems()->GetItem(i)->Caption());
    return captions;
}

} // namespace

// A null entry is replaced by an empty one, so Entry() can be used on each row without a test.
TMediaScrItem::TMediaScrItem(TTitleSetItem* title, std::unique_ptr<TMediaSrcEntry> entry)
    : lx::TResItem(title->Items()), m_entry(entry ? std::move(entry) : std::make_unique<TMediaSrcEntry>())
{
    SetSkinName(u"MediaSrcItem");
    SetButtonSkinName(u"MediaSrcBtnEdit");
    SetHeight(RowHeight);
    SetButtonSize(kMediaButtonWidth, kButtonHeight);
}

TTitleSetItem* TMediaScrItem::Title() const
{
    return dynamic_cast<TTitleSetItem*>(Group());
}

void TMediaScrItem::ShowEntry()
{
    SetCaption(m_entry->Alias);
    SetTimeText(m_entry->TimeText);
    // Without a thumbnail path the row keeps the picture it already has.
    if (!m_entry->ThumbnailPath.empty()) SetImageFile(m_entry->ThumbnailPath);
}

TTitleSetItem::TTitleSetItem(lx::TResTree* tree, TWellspring* manager) : lx::TGroup(tree->ITems()), Entry(manager)
{
    SetSkinName(u"TitleSet");
    SetButtonSkinName(u"TitleBtnImport");
    SetHeight(RowHeight);
    SetButtonSize(kTitleButtonWidth, kButtonHeight);
    SetExpandNormalSkinName(u"ExpandNormalSkinName");
    SetExpandSelectedSkinName(u"ExpandSelectedSkinName");
    SetExpandHotSkinName(u"ExpandbtnHotSkinName");
    SetExpandbtnHotSkinName(u"ExpandbtnHotSkinName");
    SetUnExpandNormalSkinName(u"UnExpandNormalSkinName");
    SetUnExpandSelectedSkinName(u"UnExpandSelectedSkinName");
    SetUnExpandHotSkinName(u"UnExpandbtnHotSkinName");
    SetUnExpandbtnHotSkinName(u"UnExpandbtnHotSkinName");
    SetImageFile(TitlePicture());
}

TMediaScrItem* TTitleSetItem::Row(int index) const
{
    // Null means either an index out of range or a row of another type.
    return index >= 0 && index < GetItemCount() ? dynamic_cast<TMediaScrItem*>(Items()->GetItem(index)) : nullptr;
}

std::vector<TMediaSrcEntry*> TTitleSetItem::EntriesInOrder() const
{
    std::vector<TMediaSrcEntry*> entries;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (TMediaScrItem* row = Row(i)) entries.push_back(&row->Entry());
    }
    return entries;
}

int TTitleSetItem::CountSlideshows() const
{
    int count = 0;
    // The comparison adds 1 for a slideshow and 0 for anything else.
    for (const TMediaSrcEntry* entry : EntriesInOrder()) count += entry->MediaKind == TMediaKind::Slideshow;
    return count;
}

void TTitleSetItem::ShowEntry()
{
    SetCaption(Entry.GetAlias());
    UpdateTimeText();
}

void TTitleSetItem::UpdateTimeText()
{
    SetTimeText(Entry.TimeText());
}

namespace {

bool IsSlideshowRow(const lx::TItem* row)
{
    const auto* media = dynamic_cast<const TMediaScrItem*>(row);
    return media && media->Entry().MediaKind == TMediaKind::Slideshow;
}

} // namespace

// Tests run from the special to the general: nothing to drop, a drop onto itself, a media row
// below the pointer, then a title. An early answer shuts out the later ones, so their order
// matters.
TDropChoice ChooseDrop(const std::vector<lx::TItem*>& selection, const lx::TItem* dragged, const lx::TItem* over, int y)
{
    if (!over || selection.empty()) return {};
    const auto* draggedTitle = dynamic_cast<const TTitleSetItem*>(dragged);
    const auto* overMedia = dynamic_cast<const TMediaScrItem*>(over);
    if (over == dragged || (draggedTitle && overMedia && overMedia->Title() == draggedTitle))
        return {TDropMode::Move, false, TDropCursor::Default};
    // The first selected row decides whether the whole selection is handled as titles or as media
    // rows.
    const bool startsWithTitle = selection.front()->IsGroup();
    if (overMedia) {
        if (startsWithTitle) return {TDropMode::Move, false, TDropCursor::NoDrop};
        // Merging needs the middle half of the row: at height 40 the quarter is 10, so y from 10
        // to 29 merges and the edges stay for moving. One selected row that is no slideshow rules
        // merging out.
        const int quarter = over->Height() / 4;
        const bool middle = y >= quarter && y < over->Height() - quarter;
        const bool allSlideshows = std::all_of(selection.begin(), selection.end(), IsSlideshowRow);
        if (IsSlideshowRow(over) && middle && allSlideshows) return {TDropMode::Merge, false, TDropCursor::Merge};
        return {TDropMode::Move, true, TDropCursor::Drag};
    }
    if (!startsWithTitle) return {TDropMode::Move, false, TDropCursor::Insert};
    const lx::TResTree* tree = over->Tree();
    const int titles = tree ? tree->ITems()->Count() : 0;
    const int selectedTitles = static_cast<int>(
        std::count_if(selection.begin(), selection.end(), [](const lx::TItem* row) { return row->IsGroup(); }));
    // With each title selected there is no other title left to move them against. A row without a
    // tree counts 0 titles and is refused here too.
    if (selectedTitles >= titles) return {TDropMode::Move, false, TDropCursor::NoDrop};
    return {TDropMode::Move, true, TDropCursor::Drag};
}

void RebuildRowsFromManager(lx::TResTree& tree, TWellspring& manager, const String& titleCaption)
{
    INT count = 0;
    // A missing manager or a failed count is taken as zero titles, which empties the tree below.
    if (!manager.SourceManager || FAILED(manager.SourceManager->GetAllMediaSrcCount(&count))) count = 0;
    tree.BeginUpdate();
    lx::TGroups* titles = tree.ITems();
    while (titles->Count() > count) titles->Delete(titles->Count() - 1);
    while (titles->Count() < count) {
        // The loop ends because the row's base constructor is given the tree's groups and the
        // count grows with it; the pointer needs no keeping.
        auto* title = new TTitleSetItem(&tree, &manager);
        title->Entry.TitleNumber = NextFreeNumber(manager.TitleCounter, TitleCaptions(tree), titleCaption);
        // Stored at once, so the next new title in this loop starts above this number.
        manager.TitleCounter = title->Entry.TitleNumber;
        title->SetCaption(titleCaption + base::WFormat(u"%d", title->Entry.TitleNumber));
        title->SetExpanded(true);
    }
    for (INT i = 0; i < count; ++i) {
        auto* title = dynamic_cast<TTitleSetItem*>(titles->GetItem(i));
        com::ComPtr<IMediaSrc> source;
        // A title the manager does not hand out keeps what its row shows.
        if (!title || FAILED(manager.SourceManager->GetAllMediaSrc(i, source.Out())) ||
            !title->Entry.LoadFromSource(source.Get()))
            continue;
        title->ShowEntry();
        const auto members = title->Entry.Members();
        // Member rows are fitted by count only; their entries are reloaded below, so a reused row
        // takes on whatever member now has its position.
        while (title->GetItemCount() > static_cast<int>(members.size()))
            title->Items()->Delete(title->GetItemCount() - 1);
        while (title->GetItemCount() < static_cast<int>(members.size())) new TMediaScrItem(title);
        for (size_t m = 0; m < members.size(); ++m) {
            TMediaScrItem* row = title->Row(static_cast<int>(m));
            row->Entry().LoadFromSource(members[m].Get());
            row->ShowEntry();
        }
    }
    tree.EndUpdate();
    tree.Relayout();
}

} // namespace project
