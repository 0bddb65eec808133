// The title list's rows in the resource tree: a title row (TTitleSetItem, a
// group of the tree) per title of the project and a media row
// (TMediaScrItem) per video file or slideshow inside it. Each row owns the
// entry of what it shows (TitleEntries.h) and shows the entry's caption,
// picture and time text in the looks of the default skin.
#pragma once

#include <memory>
#include <vector>

#include "LxControls/ResTree.h"
#include "Project/TitleEntries.h"

namespace project {

class TTitleSetItem;

class TMediaScrItem : public lx::TResItem {
public:
    static constexpr int RowHeight = 72;
    // Made at the end of the title's rows, showing `entry` (a new, empty
    // one without it).
    explicit TMediaScrItem(TTitleSetItem* title, std::unique_ptr<TMediaSrcEntry> entry = nullptr);

    // Caption, picture and time text from the entry.
    void ShowEntry();
    TTitleSetItem* Title() const;
    TMediaSrcEntry& Entry() const { return *m_entry; }

private:
    std::unique_ptr<TMediaSrcEntry> m_entry;
};

class TTitleSetItem : public lx::TGroup {
public:
    static constexpr int RowHeight = 50;
    // Made at the end of the tree's titles.
    TTitleSetItem(lx::TResTree* tree, TWellspring* manager);

    // Caption and time text from the entry.
    void ShowEntry();
    void UpdateTimeText();
    int GetItemCount() const { return Items()->Count(); }
    TMediaScrItem* Row(int index) const;
    // The entries of the title's rows in the tree's order.
    std::vector<TMediaSrcEntry*> EntriesInOrder() const;
    int CountSlideshows() const;
    int CountFiles() const { return GetItemCount() - CountSlideshows(); }

    TTitleSetEntry Entry;
};

// Brings the tree's titles and rows in line with the manager's list (after a
// load, an undo or a redo, or a failed call): rows are added or freed at the
// end and every row is filled from the source at its index. `titleCaption`
// starts the captions of new titles ("Title" followed by the number).
void RebuildRowsFromManager(lx::TResTree& tree, TWellspring& manager, const String& titleCaption);

} // namespace project
