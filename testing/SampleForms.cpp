/*
 * Builds small forms of sample controls by name, for showing and for scripted tests to act on.
 * MakeSampleForm looks a name up in the built-in table, then among the forms registered at run
 * time, and calls the make function it finds; that function creates a form owned by the
 * Application and fills it mostly through Place. The hand-drawn controls keep a little state
 * (pressed, checked, text), change it in their input handlers and call Invalidate, so that Paint
 * alone decides how they look. The forms are returned without being shown here, and the dragging
 * sample finishes its setup from a timer once messages run.
 */
#include "SampleForms.h"

#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "vcl/ComCtrls.h"
#include "vcl/DragDrop.h"
#include "vcl/ExtCtrls.h"

using namespace vcl;

namespace testsupport {

TSampleButton::TSampleButton(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetColor(clBtnFace);
}

// Draws from m_pressed alone, so the mouse handlers only set the flag and invalidate.
void TSampleButton::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    // Without BF_ADJUST in the flags DrawEdge leaves r as it was, so the centring below still
    // counts from the whole client area.
    DrawEdge(c->Handle(), &r, m_pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clBtnText);
    SIZE size = c->TextExtent(Caption());
    // A pressed caption moves one pixel right and down with the sunken edge: text 20 wide in a
    // button 90 wide starts at x 35, or at 36 while pressed.
    int shift = m_pressed ? 1 : 0;
    c->TextOut((r.right - size.cx) / 2 + shift, (r.bottom - size.cy) / 2 + shift, Caption());
}

// The flag is set before the inherited handler, so whatever that runs already finds the button
// pressed. Other mouse buttons pass through without changing the look.
void TSampleButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        m_pressed = true;
        Invalidate();
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TSampleButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        m_pressed = false;
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

TSampleCheck::TSampleCheck(TComponent* owner) : TGraphicControl(owner)
{
    SetParentColor(true);
}

// Setting the value it already has returns early and costs no repaint.
void TSampleCheck::SetChecked(bool on)
{
    if (m_checked == on) return;
    m_checked = on;
    Invalidate();
}

// Toggles first, so code run by the inherited Click reads the new state, not the one before the
// click.
void TSampleCheck::Click()
{
    SetChecked(!m_checked);
    TGraphicControl::Click();
}

// A graphic control has no window of its own and draws on its parent's, so nothing fills the
// background here; only the box and the caption are painted.
void TSampleCheck::Paint()
{
    TCanvas* c = Canvas();
    int top = (Height() - kBox) / 2;
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(m_checked ? kCheckedColor : clWindow);
    c->Rectangle(0, top, kBox, top + kBox);
    // The brush that filled the box has to be cleared before the caption, or the text would be
    // drawn on a block of the box's colour.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWindowText);
    SIZE size = c->TextExtent(Caption());
    c->TextOut(kBox + 6, (Height() - size.cy) / 2, Caption());
}

TSampleEdit::TSampleEdit(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetColor(clWindow);
}

// The caret is no system caret but a "|" put after the text while the control has the focus, so it
// stands at the end and does not blink.
void TSampleEdit::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    DrawEdge(c->Handle(), &r, EDGE_SUNKEN, BF_RECT);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWindowText);
    // The height comes from a fixed string with a capital and a descender, so the line stays at
    // the same place whatever the text is, even when it is empty.
    SIZE size = c->TextExtent(u"Xg");
    String shown = Text() + (Focused() ? u"|" : u"");
    c->TextOut(5, (r.bottom - size.cy) / 2, shown);
}

// Gaining or losing the focus changes what Paint draws (the "|"), so both DoEnter and DoExit must
// ask for a repaint.
void TSampleEdit::DoEnter()
{
    Invalidate();
    TCustomControl::DoEnter();
}

void TSampleEdit::DoExit()
{
    Invalidate();
    TCustomControl::DoExit();
}

void TSampleEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    SetFocus();
    TCustomControl::MouseDown(button, shift, x, y);
}

// Returns true when the key is used up. Backspace takes the last character off, and characters
// from the space upwards are appended; other control characters, and Backspace on an empty text,
// return false and leave the text alone.
bool TSampleEdit::KeyPress(WCHAR& key)
{
    // The inherited handler goes first and can swallow the key, in which case the text does not
    // change.
    if (TCustomControl::KeyPress(key)) return true;
    String text = Text();
    if (key == u'\b' && !text.empty())
        text.pop_back();
    else if (key >= u' ')
        text += key;
    else
        return false;
    SetText(text);
    Invalidate();
    return true;
}

TSamplePanel::TSamplePanel(TComponent* owner) : TCustomControl(owner)
{
    SetColor(clWindow);
}

void TSamplePanel::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    DrawEdge(c->Handle(), &r, EDGE_ETCHED, BF_RECT);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWindowText);
    SIZE size = c->TextExtent(Caption());
    c->TextOut((r.right - size.cx) / 2, (r.bottom - size.cy) / 2, Caption());
}

#ifdef DW_TRANSITION_SAMPLE
// TransitionSample.cpp, built where the transition manager is.
TCustomForm* MakeTransitionForm();
#endif

namespace {

// Creates a control owned by the form, so it is freed with the form and FindComponent can find it
// by name. The RECT is read as left, top, width and height, not as two corners: {244, 10, 90, 28}
// is a button 90 wide that ends at x 334. Callers that want the control on a tab page set the
// parent again afterwards, and the same left and top then count from that page.
template <typename T>
T* Place(TCustomForm* form, const String& name, const String& caption, RECT bounds)
{
    auto* c = new T(form);
    c->SetName(name);
    c->SetCaption(caption);
    c->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    c->SetParent(form);
    return c;
}

// One of each sample control, named as the scripted user's tests find them.
template <typename Tile = TSamplePanel>
TCustomForm* MakeControlsForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"SampleControls");
    form->SetCaption(u"Sample controls");
    form->SetBounds(40, 40, 360, 230);
    form->SetColor(clBtnFace);
    Place<TSampleEdit>(form, u"NameEdit", u"", RECT{12, 12, 220, 24});
    Place<TSampleButton>(form, u"OkButton", u"OK", RECT{244, 10, 90, 28});
    Place<TSampleCheck>(form, u"AgreeCheck", u"Burn when ready", RECT{12, 48, 200, 20});
    // The tile's class is the template's parameter, so the dragging sample can put in a tile with
    // a drag picture while the name and place stay the same.
    Place<Tile>(form, u"DragTile", u"Drag me", RECT{12, 84, 100, 60});
    auto* drop = Place<TSamplePanel>(form, u"DropBox", u"Drop here", RECT{150, 84, 184, 100});
    // Has to follow Place, since the panel's constructor sets clWindow.
    drop->SetColor(RGB(255, 250, 220));
    return form;
}

// Tab controls as a person meets them: pages with images and a highlighted
// tab above, side tabs on the left, rows of tabs and a strip that scrolls.
TCustomForm* MakeTabsForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"SampleTabs");
    form->SetCaption(u"Tab controls");
    form->SetBounds(40, 40, 600, 420);
    form->SetColor(clBtnFace);

    auto* images = new TImageList(form);
    images->SetName(u"TabImages");
    images->SetSize(16, 16);
    for (TColor color : {TColor(RGB(46, 125, 50)), TColor(RGB(21, 101, 192)), TColor(RGB(230, 81, 0))}) {
        QImage dot(16, 16, QImage::Format_ARGB32);
        dot.fill(Qt::transparent);
        // Fills a disc of radius 6 about the middle of the 16 pixel square, 7.5. On row 7, x = 2
        // gives 30.25 + 0.25 = 30.5, within 36, and is set; x = 1 gives 42.5 and stays
        // transparent. The disc is thus 12 pixels across.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) <= 36)
                    dot.setPixel(x, y, qRgb(GetRValue(color), GetGValue(color), GetBValue(color)));
        images->AddImage(dot);
    }

    auto* pages = Place<TPageControl>(form, u"Pages", u"", RECT{12, 12, 330, 200});
    pages->SetImages(images);
    const char16_t* captions[] = {u"General", u"Video", u"Audio"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new TTabSheet(form);
        page->SetName(String(captions[i]) + u"Page");
        page->SetCaption(captions[i]);
        page->SetImageIndex(i);
        // Pages are numbered in the order they join the page control, which the Pages(0) to
        // Pages(2) calls below depend on.
        page->SetPageControl(pages);
    }
    pages->Pages(2)->SetHighlighted(true);
    auto* general = pages->Pages(0);
    Place<TSampleCheck>(form, u"AutoPlayCheck", u"Start playing when opened", RECT{12, 16, 260, 20})
        ->SetParent(general);
    Place<TSampleEdit>(form, u"TitleEdit", u"", RECT{12, 48, 280, 24})->SetParent(general);
    Place<TSamplePanel>(form, u"VideoPanel", u"Video settings", RECT{12, 12, 290, 110})->SetParent(pages->Pages(1));
    Place<TSamplePanel>(form, u"AudioPanel", u"Audio settings", RECT{12, 12, 290, 110})->SetParent(pages->Pages(2));

    auto* side = Place<TPageControl>(form, u"SidePages", u"", RECT{356, 12, 230, 200});
    side->SetTabPosition(tpLeft);
    for (const char16_t* caption : {u"Disc", u"Menu", u"Burn"}) {
        auto* page = new TTabSheet(form);
        // Page and panel are both owned by the form, so the suffixes "Side" and "SidePanel" keep
        // their names apart for a lookup by name.
        page->SetName(String(caption) + u"Side");
        page->SetCaption(caption);
        page->SetPageControl(side);
        Place<TSamplePanel>(form, String(caption) + u"SidePanel", String(caption) + u" options", RECT{8, 8, 150, 80})
            ->SetParent(page);
    }

    auto* rows = Place<TTabControl>(form, u"RowTabs", u"", RECT{12, 224, 330, 160});
    rows->SetMultiLine(true);
    for (const char16_t* text :
         {u"Titles", u"Chapters", u"Menus", u"Buttons", u"Subtitles", u"Audio tracks", u"Angles", u"Preview"})
        rows->Tabs()->Add(text);

    auto* strip = Place<TTabControl>(form, u"StripTabs", u"", RECT{356, 224, 230, 160});
    strip->SetTabPosition(tpBottom);
    for (const char16_t* text : {u"January", u"February", u"March", u"April", u"May", u"June"})
        strip->Tabs()->Add(text);
    return form;
}

// A small picture for the list view samples: a rounded tile in one colour
// with a lighter band, as a file-type icon would look.
QImage Tile(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this the corners outside the rounded tile would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // The half-pixel offset puts the one-pixel outline on whole pixels, so that antialiasing does
    // not smear its straight sides. At size 16 the rectangle runs from 1.5 to 14.5.
    p.drawRoundedRect(QRectF(1.5, 1.5, size - 3, size - 3), size / 6.0, size / 6.0);
    p.fillRect(QRectF(size * 0.25, size * 0.3, size * 0.5, size * 0.12), colour.lighter(160));
    return image;
}

// Makes four tiles of the given size, with indexes 0 to 3 in the order of the colours; the image
// numbers in the list and tree samples refer to that order. The owner frees the list.
TImageList* Tiles(TComponent* owner, int size)
{
    auto* list = new TImageList(owner);
    list->SetSize(size, size);
    for (QColor c : {QColor(70, 120, 200), QColor(200, 120, 40), QColor(60, 160, 90), QColor(160, 70, 160)})
        list->AddImage(Tile(size, c));
    return list;
}

// A list view in report view (with its header) beside one in icon view.
TCustomForm* MakeListViewForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"SampleListView");
    form->SetCaption(u"Media files");
    form->SetBounds(40, 40, 600, 300);
    form->SetColor(clBtnFace);
    struct Row {
        const char16_t* name;
        const char16_t* size;
        const char16_t* kind;
        int image;
    } rows[] = {
        {u"Holiday 2026.mpg", u"412 MB", u"Video", 0}, {u"Intro music.mp3", u"6.1 MB", u"Audio", 1},
        {u"Beach.jpg", u"2.4 MB", u"Picture", 2},      {u"Menu background.png", u"880 KB", u"Picture", 2},
        {u"Chapter titles.txt", u"2 KB", u"Text", 3},  {u"Birthday party.avi", u"1.2 GB", u"Video", 0},
    };

    auto* files = Place<TListView>(form, u"FilesList", u"", RECT{12, 12, 340, 240});
    files->SetViewStyle(vsReport);
    files->SetSmallImages(Tiles(form, 16));
    files->SetRowSelect(true);
    files->SetGridLines(true);
    files->SetCheckboxes(true);
    files->SetFullDrag(true);
    const char16_t* captions[] = {u"Name", u"Size", u"Kind"};
    // The widths add up to 320, which fits in the list's 340 pixels.
    int widths[] = {170, 70, 80};
    for (int i = 0; i < 3; ++i) {
        TListColumn* column = files->Columns()->Add();
        column->SetCaption(captions[i]);
        column->SetWidth(widths[i]);
        if (i == 1) column->SetAlignment(taRightJustify);
    }
    auto* icons = Place<TListView>(form, u"IconsList", u"", RECT{364, 12, 224, 240});
    // No view style is set for this list: it relies on the VCL default, vsIcon, which draws the
    // large images.
    icons->SetLargeImages(Tiles(form, 32));
    for (const Row& r : rows) {
        TListItem* item = files->Items()->Add();
        item->SetCaption(r.name);
        item->SetImageIndex(r.image);
        // The caption fills the first column and the subitems fill the next ones in order, so size
        // must be added before kind to match the headers.
        item->SubItems()->Add(r.size);
        item->SubItems()->Add(r.kind);
        TListItem* icon = icons->Items()->Add();
        icon->SetCaption(r.name);
        icon->SetImageIndex(r.image);
    }
    files->Items()->Item(0)->SetChecked(true);
    files->Items()->Item(2)->SetSelected(true);
    files->Items()->Item(2)->SetFocused(true);
    // Keeps the selected row marked while the list does not have the focus.
    files->SetHideSelection(false);
    return form;
}

// A tile dragged with a picture of itself under the pointer.
class TPictureTile : public TSamplePanel {
public:
    explicit TPictureTile(TComponent* owner) : TSamplePanel(owner), m_images(new TDragImageList(this)) {}
    // The picture is made at the first drag and kept, so later changes to the tile's look or size
    // do not reach it.
    TDragImageList* GetDragImages() override
    {
        if (m_images->Count() > 0) return m_images;
        TBitmap shot;
        shot.SetSize(Width(), Height());
        PaintTo(shot.Canvas()->Handle(), 0, 0);
        m_images->SetSize(Width(), Height());
        m_images->Add(&shot, nullptr);
        // The hot spot is the middle of the tile, so a tile of 100 by 60 hangs under the pointer
        // at 50, 30.
        m_images->SetDragImage(0, Width() / 2, Height() / 2);
        return m_images;
    }

private:
    TDragImageList* m_images;
};

// The controls form caught in the middle of a drag: the tile's picture over
// the drop box, which accepts it.
TCustomForm* MakeDraggingForm()
{
    TCustomForm* form = MakeControlsForm<TPictureTile>();
    // The cast is unchecked; it holds because MakeControlsForm gives both names to controls it
    // places on this form.
    auto* tile = static_cast<TControl*>(form->FindComponent(u"DragTile"));
    auto* drop = static_cast<TControl*>(form->FindComponent(u"DropBox"));
    drop->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
    tile->SetDragMode(dmAutomatic);
    // Once the form is up: a picture made before would open under it.
    auto* start = new TTimer(form);
    start->SetInterval(10);
    start->SetOnTimer([start, tile, drop](TObject*) {
        // Stops the timer before the drag starts, so that the drag begins only once even if
        // messages are handled meanwhile.
        start->SetEnabled(false);
        tile->BeginDrag(true);
        POINT p = drop->ClientToScreen(POINT{70, 60});
        // Read after BeginDrag, since the move must go to the window that has the mouse capture
        // during the drag. WM_MOUSEMOVE carries client coordinates of its receiver, hence the way
        // from the drop box through the screen to that window.
        HWND capture = GetCapture();
        ScreenToClient(capture, &p);
        SendMessageW(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    });
    return form;
}

struct Sample {
    const char* name;
    TCustomForm* (*make)();
};

// A tree view whose nodes carry check boxes (the state images 1 and 2).
class TSampleCheckTree : public TTreeView {
public:
    using TTreeView::TTreeView;

protected:
    void CreateParams(TCreateParams& params) override
    {
        // The inherited call fills in the style, so the check box flag has to be added after it.
        TTreeView::CreateParams(params);
        params.Style |= TVS_CHECKBOXES;
    }
};

// A menu structure tree (pages, titles and chapters with images) beside a
// tree of titles to burn with check boxes.
TCustomForm* MakeTreeViewForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"SampleTreeView");
    form->SetCaption(u"Menu structure");
    form->SetBounds(40, 40, 560, 300);
    form->SetColor(clBtnFace);

    auto* menus = Place<TTreeView>(form, u"MenuTree", u"", RECT{12, 12, 300, 240});
    menus->SetImages(Tiles(form, 16));
    menus->SetHideSelection(false);
    TTreeNodes* nodes = menus->Items();
    auto add = [nodes](TTreeNode* parent, const String& text, int image) {
        TTreeNode* node = nodes->AddChild(parent, text);
        node->SetImageIndex(image);
        // The selected node has an image index of its own; giving it the same value keeps the
        // picture unchanged when the node is selected.
        node->SetSelectedIndex(image);
        return node;
    };
    TTreeNode* main = add(nullptr, u"Main menu", 0);
    TTreeNode* holiday = add(main, u"Title 1: Holiday 2026", 1);
    add(holiday, u"Chapter 1: Arrival", 2);
    add(holiday, u"Chapter 2: The beach", 2);
    add(holiday, u"Chapter 3: Fireworks", 2);
    TTreeNode* party = add(main, u"Title 2: Birthday party", 1);
    add(party, u"Chapter 1: Candles", 2);
    TTreeNode* scenes = add(nullptr, u"Scene selection", 0);
    add(scenes, u"Page 1", 3);
    add(scenes, u"Page 2", 3);
    add(nullptr, u"Credits", 0);
    // Expanded only after the children are there, and with false for this one level, so each
    // deeper node needs its own call.
    main->Expand(false);
    holiday->Expand(false);
    // Item counts from zero: this selects "Chapter 2: The beach".
    holiday->Item(1)->SetSelected(true);

    auto* burn = Place<TSampleCheckTree>(form, u"BurnTree", u"", RECT{328, 12, 216, 240});
    burn->SetReadOnly(true);
    TTreeNode* disc = burn->Items()->Add(nullptr, u"Disc 1");
    for (const char16_t* title : {u"Holiday 2026", u"Birthday party", u"Extras"}) burn->Items()->AddChild(disc, title);
    disc->Expand(false);
    // State image 2 is the checked box and 1 the empty one, so the disc and its first title show
    // as ticked.
    disc->SetStateIndex(2);
    disc->Item(0)->SetStateIndex(2);
    return form;
}

constexpr Sample kSamples[] = {
    {"controls", &MakeControlsForm<>},   {"dragging", &MakeDraggingForm},
    {"listview", &MakeListViewForm},     {"tabs", &MakeTabsForm},
    {"treeview", &MakeTreeViewForm},
#ifdef DW_TRANSITION_SAMPLE
    {"transition", &MakeTransitionForm},
#endif
};

// Forms registered by modules above this layer, by name.
std::vector<std::pair<std::string, TCustomForm* (*)()>>& Registered()
{
    // A static inside the function is built at the first call, so a module may register its form
    // during static initialisation, whatever order the modules are initialised in.
    static std::vector<std::pair<std::string, TCustomForm* (*)()>> forms;
    return forms;
}

} // namespace

// Each call builds a new form. Built-in names are tried first, so a registered form with the same
// name is not reached, and of two registered under one name the first is used. An unknown name
// throws std::invalid_argument.
TCustomForm* MakeSampleForm(const std::string& name)
{
    for (const Sample& s : kSamples)
        if (name == s.name) return s.make();
    for (const auto& [registered, make] : Registered())
        if (name == registered) return make();
    throw std::invalid_argument("no sample form is named " + name);
}

// Lists the built-in names in table order, then the registered ones in the order they came.
std::vector<std::string> SampleFormNames()
{
    std::vector<std::string> names;
    for (const Sample& s : kSamples) names.emplace_back(s.name);
    for (const auto& entry : Registered()) names.push_back(entry.first);
    return names;
}

// The constant true lets a module register by initialising a namespace-scope variable with this
// call.
bool RegisterSampleForm(const std::string& name, TCustomForm* (*make)())
{
    Registered().emplace_back(name, make);
    return true;
}

std::u16string SampleLanguage()
{
    const char* id = std::getenv("DW_LANGUAGE");
    if (!id || !*id) return u"ENU";
    // Widens byte by byte without decoding, which suits plain ASCII identifiers such as "ENU".
    return std::u16string(id, id + std::strlen(id));
}

} // namespace testsupport
