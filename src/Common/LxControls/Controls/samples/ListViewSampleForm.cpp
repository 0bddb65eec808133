// The sample form "listviews": the skinned list view in report view (skinned
// header, check boxes, a progress column, column lines) beside the skinned
// tree view, filled as the program's windows fill them. The list and tree
// view tests drive it, and scripts/screenshot shows it. The sample form
// "listviewgroups": the same items in groups, in report and in icon view.
#include "LxControls/LxButtons.h"
#include "LxControls/LxListView.h"
#include "LxControls/LxTreeView.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

// The file kind isn't stored here: MakeListViewsForm cuts it from the end of the name. The
// progress is plain text, so one row can say "waiting" where the others give a percentage.
struct Row {
    const char16_t* name;
    const char16_t* length;
    const char16_t* progress;
    bool checked;
};
constexpr Row kRows[] = {
    {u"Holiday 2025.mpg", u"00:12:31", u"100%", true},      {u"Birthday party.avi", u"00:03:05", u"73%", true},
    {u"Garden timelapse.mp4", u"00:01:47", u"45%", false},  {u"School concert.vob", u"00:48:10", u"12%", true},
    {u"Mountain trip.mov", u"00:07:56", u"waiting", false}, {u"Wedding speech.mts", u"00:05:22", u"0%", false},
};

// Skin and control classes are set up first, then the form is built. The form is the owner of both
// views, so they are destroyed with it and need no delete here.
TCustomForm* MakeListViewsForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    SkinEngine()->LoadSkinFile(u"Controls.xml");
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"ListViewsForm");
    form->SetCaption(u"List and tree views");
    form->SetBounds(60, 60, 720, 380);
    form->SetColor(static_cast<TColor>(0x00F6F4F3));

    auto* list = new TLxCustomListView(form);
    list->SetName(u"Files");
    list->SetBounds(12, 12, 450, 320);
    list->SetParent(form);
    list->SetViewStyle(vsReport);
    list->SetCheckboxes(true);
    list->SetRowSelect(true);
    list->SetColLines(true);
    // Columns count from 0, so 2 is "Encoded", the third one. The caption fills column 0, which
    // makes this column's text the second sub-item of each row. The index is set before the
    // columns themselves are added.
    list->SetProgressColumn(2);
    list->SetBorderColor(static_cast<TColor>(0x00CCC1B9));
    struct Col {
        const char16_t* caption;
        int width;
        vcl::TAlignment align;
    };
    // The order here must match the order in which the row loop adds its texts: caption, length,
    // progress, kind. A column moved here alone would show its neighbour's text.
    const Col columns[] = {{u"Name", 190, vcl::taLeftJustify},
                           {u"Length", 80, vcl::taRightJustify},
                           {u"Encoded", 110, vcl::taLeftJustify},
                           {u"Kind", 60, vcl::taCenter}};
    for (const Col& c : columns) {
        TLxListColumn* column = list->Columns()->Add();
        column->SetCaption(c.caption);
        column->SetWidth(c.width);
        column->SetAlignment(c.align);
    }
    for (const Row& r : kRows) {
        TLxListItem* item = list->Items()->Add();
        item->SetCaption(r.name);
        item->SubItems()->Add(r.length);
        item->SubItems()->Add(r.progress);
        String name = r.name;
        // Takes the text after the last dot: in "Holiday 2025.mpg" the dot is at 12, so substr(13)
        // gives "mpg". A name with no dot would appear whole, because npos + 1 wraps round to 0.
        item->SubItems()->Add(name.substr(name.rfind(u'.') + 1));
        item->SetChecked(r.checked);
    }

    auto* tree = new TLxTreeView(form);
    tree->SetName(u"Menus");
    tree->SetBounds(474, 12, 230, 320);
    tree->SetParent(form);
    tree->SetBorderColor(static_cast<TColor>(0x00CCC1B9));
    tree->SetItemHeight(22);
    // A null parent makes the page a top-level node. With three chapters under each page the tree
    // holds 12 nodes.
    for (const char16_t* page : {u"Main menu", u"Scenes 1-6", u"Scenes 7-12"}) {
        TTreeNode* node = tree->Items()->Add(nullptr, page);
        for (int k = 1; k <= 3; ++k)
            tree->Items()->AddChild(node, String(u"Chapter ") + base::Utf8ToUtf16(std::to_string(k)));
    }
    // False opens this node alone, without the levels below it. The other two pages are not
    // expanded here.
    tree->Items()->GetFirstNode()->Expand(false);
    return form;
}

// The group is a position in the headers array of GroupedView, from 0 to 2, and not the id that
// the list gives the group.
struct GroupedFile {
    const char16_t* name;
    int group;
};
constexpr GroupedFile kGroupedFiles[] = {
    {u"Holiday 2025.mpg", 0}, {u"Beach.jpg", 1},      {u"Birthday party.avi", 0},
    {u"Sunset.png", 1},       {u"Theme song.mp3", 2}, {u"Garden timelapse.mp4", 0},
    {u"Grandma.jpg", 1},
};

// The bounds carry left, top, width and height: right and bottom are sizes, not edges. RECT{324,
// 12, 384, 320} therefore reaches from x 324 to 708, inside the form's width of 720.
TLxCustomListView* GroupedView(TCustomForm* form, const String& name, TViewStyle style, RECT bounds)
{
    auto* list = new TLxCustomListView(form);
    list->SetName(name);
    list->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    list->SetParent(form);
    list->SetViewStyle(style);
    list->SetRowSelect(true);
    list->SetBorderColor(static_cast<TColor>(0x00CCC1B9));
    TLxListColumn* column = list->Columns()->Add();
    column->SetCaption(u"Name");
    // Leaves 24 pixels of the view's width free: 276 of 300 in the report view.
    column->SetWidth(bounds.right - 24);
    const char16_t* headers[] = {u"Videos", u"Pictures", u"Music"};
    for (const char16_t* header : headers) {
        TLxListGroup* group = list->Groups()->Add();
        group->SetHeader(header);
        // The state is a bit set, so each enum value has to be shifted into its own bit before the
        // two are joined.
        group->SetState((1u << lgsNormal) | (1u << lgsCollapsible));
    }
    // Index 2 is "Music", the last header above. Reordering the headers would move this footer and
    // the files' groups as well.
    list->Groups()->Items(2)->SetFooter(u"One song for the menus");
    for (const GroupedFile& f : kGroupedFiles) {
        TLxListItem* item = list->Items()->Add();
        item->SetCaption(f.name);
        // An item refers to its group by id, so the table's position is translated through the
        // group object. The groups must exist before this loop runs.
        item->SetGroupID(list->Groups()->Items(f.group)->GroupID());
    }
    list->SetGroupView(true);
    return list;
}

TCustomForm* MakeListViewGroupsForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    SkinEngine()->LoadSkinFile(u"Controls.xml");
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"ListViewGroupsForm");
    form->SetCaption(u"List view groups");
    form->SetBounds(60, 60, 720, 380);
    form->SetColor(static_cast<TColor>(0x00F6F4F3));
    GroupedView(form, u"Report", vsReport, RECT{12, 12, 300, 320});
    GroupedView(form, u"Icons", vsSmallIcon, RECT{324, 12, 384, 320});
    return form;
}

// Initialising this constant does the registration, at program start. What is handed over is the
// function's address, not a finished form.
const bool kRegistered = testsupport::RegisterSampleForm("listviews", &MakeListViewsForm);
const bool kGroupsRegistered = testsupport::RegisterSampleForm("listviewgroups", &MakeListViewGroupsForm);

} // namespace
