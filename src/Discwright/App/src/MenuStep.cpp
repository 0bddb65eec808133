/*
 * Builds the menu step's page and keeps its tree, design page, template list and output boxes in
 * step with the project. The constructor makes the controls and loads the templates, but the menu
 * manager and its editor exist only after ManagersMade, which must run before a project is filled
 * or the step entered. Edits come back through the manager's callbacks, which push undo data and
 * refresh the commands. The output boxes write to the project's options and end in SetCapacity.
 * m_noMenu, shared by most of these paths, tells whether the tree lists plain titles and chapters
 * instead of menu pages.
 */
#include "App/MenuStep.h"

#include "MenuDesigner/CustomizeMenu.h"
#include "MenuDesigner/EditChapter.h"

#include <exception>
#include <utility>

#include "Burn/BurnPreSet.h"
#include "LxControls/LxImgList.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "MenuDesigner/FontBar.h"
#include "Project/LatchkitLib.h"
#include "Project/LedgerlyMgr.h"
#include "Project/WellspringMgr.h"
#include "Shell/AboutBox.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Bstr.h"
#include "base/Format.h"
#include "base/WString.h"

using namespace vcl;
using menudesign::TDiagramItem;
using menudesign::TDVDMenuFrameEx2;
using menudesign::TDVDMenuImageEx2;
using menudesign::TDVDMenuLabelEx2;
using menudesign::TDVDMenuPageEx2;

namespace app {

// An optional hook that fills the second notebook page. CreateControls calls it once, so it has to
// be assigned before the step is constructed; assigned later, the page stays empty while
// OnDesignItemFocused already switches to it.
std::function<void(TFrmMenuStep& step, TWinControl* page)> TFrmMenuStep::MakeFramePalette;

namespace {

// Page kinds of the menu editor.
constexpr int kMainPage = 1, kTitlePage = 2;
// Template list items and their thumbnails, by aspect (0 4:3, 1 16:9).
constexpr int kItemHeight[2] = {124, 103};
// The heights follow from the width: 112 * 3 / 4 = 84 and 112 * 9 / 16 = 63. A list row adds 10
// above and 30 below for the name, which gives the item heights 84 + 40 = 124 and 63 + 40 = 103.
// Change them together.
constexpr int kThumbWidth = 112, kThumbHeight[2] = {84, 63};
constexpr int kThumbTop = 10;
// Layout of the page.
constexpr int kMargin = 8, kTreeWidth = 200, kSideWidth = 232, kComboHeight = 22;
// The rows are taller than what stands in them, and the rest is split evenly: a button of 28 in a
// row of 36 has 4 above and below, a box of 22 in the output row of 40 has 9.
constexpr int kButtonSize = 28, kButtonRow = 36, kOutputRow = 40;
constexpr int kDvdIcon = 32;
constexpr vcl::TColor kCapacityColor = 0x00DCF8FF; // cream

// Texts of the boxes (language key, text built in) and the capacity bar's
// segments (name, skin item), in their order.
using TTextPair = std::pair<const char16_t*, const char16_t*>;
// The position is the meaning: ItemTypeChanged takes 0 for the template list, and
// OnDesignItemFocused sets 1 for a button and 2 for a frame.
constexpr TTextPair kItemTypes[] = {
    {u"FrmMain_TemplateConst", u"Templates"}, {u"FrmMain_ButtonConst", u"Buttons"}, {u"FrmMain_FrameConst", u"Frames"}};
// The position in this table is the quality number itself, stored as such in the project's options
// and in the settings. A reordered table would give saved projects another quality.
constexpr TTextPair kQualities[] = {{u"FrmMain_QualityStandard", u"Standard quality"},
                                    {u"FrmMain_QualityHigh", u"High quality"},
                                    {u"FrmMain_QualityBest", u"Best quality"}};
// The names are also the keys by which SetCapacity gives the segments their values, so both places
// have to use the same spelling.
constexpr TTextPair kCapacityItems[] = {
    {u"Menu", u"ImgMenuCapacity"}, {u"Slideshow", u"ImgSlideshowCapacity"}, {u"Video", u"ImgVideoCapacity"}};

// The structure tree's images: main page 0, title page 1, chapter page 2,
// title 3, chapter 4; without a menu the first two levels list titles and
// chapters.
void ApplyTreeImage(TTreeNode* node, bool noMenu)
{
    // Starting from the present image leaves a node alone when no case below fits it, such as a
    // node without info, or one deeper than the second level when there is no menu.
    int image = node->ImageIndex();
    if (noMenu) {
        if (node->Level() == 0)
            image = 3;
        else if (node->Level() == 1)
            image = 4;
    } else if (const menudesign::TtitleInfo* info = menudesign::InfoOf(node)) {
        // The page flags are tested before the title number, so a page node keeps its page image
        // even if it carries a title. Without a page flag, Title 2 with Chapter -1 gives image 3,
        // and Title 2 with Chapter 0 gives image 4.
        if (info->MainPageNode)
            image = 0;
        else if (info->PageNode)
            image = info->TitlePageNode ? 1 : 2;
        else if (info->Title >= 0)
            image = info->Chapter < 0 ? 3 : 4;
    }
    // Each change lays the whole tree out again: only a new image is sent.
    if (node->ImageIndex() != image) node->SetImageIndex(image);
    // A tree node has a second image index for its selected state; left behind, the image would
    // change when the node is clicked.
    if (node->SelectedIndex() != image) node->SetSelectedIndex(image);
}

// A null template or a failed call gives an empty name. When OnTemplateApplied stores such a name,
// GetConfiguredTemplateIndex later reads it as no choice and takes the first template.
String TemplateName(IMenuTemplate* menuTemplate)
{
    base::Bstr name;
    if (!menuTemplate || menuTemplate->GetName(name.Out()) < 0) return String();
    return name.Str();
}

String TemplateID(IMenuTemplate* menuTemplate)
{
    base::Bstr id;
    if (!menuTemplate || menuTemplate->GetID(id.Out()) < 0) return String();
    return id.Str();
}

// The aspect is 0 for 4:3 and 1 for 16:9. A failure gives an empty path, which the callers pass on
// as it is.
String PreviewFileOf(IMenuTemplate* menuTemplate, int aspect)
{
    base::Bstr path;
    if (!menuTemplate || menuTemplate->GetPreviewFile(aspect, path.Out()) < 0) return String();
    return path.Str();
}

// Null at any stage, a missing skin item or part, gives null. Callers draw only when they get a
// state, so a skin that lacks a picture merely leaves it out.
lx::TSkinItemState* FirstState(lx::TSkinItem* item, int part)
{
    lx::TSkinItemPart* p = item ? item->GetPartByIndex(part) : nullptr;
    return p ? p->GetState(0) : nullptr;
}

} // namespace

// The class record is built on the first call and shared from then on. It names the base page's
// record as its parent and adds the handler for WM_STEPENTERED, the message that StepEntered posts
// to this window.
TClass& TFrmMenuStep::Class()
{
    static TClass cls = [] {
        TClass c(u"TFrmMenuStep", &shell::TStepPageForm::Class());
        OnMessage(c, WM_STEPENTERED, &TFrmMenuStep::WMStepEntered);
        return c;
    }();
    return cls;
}

// The order matters. LoadTemplates hands pvTemplates to the template manager, so the controls come
// first, and the project gets the page last, when it can answer calls about its controls. The menu
// manager is still null at the end of the constructor.
TFrmMenuStep::TFrmMenuStep(TCustomForm* window, TProjectHost& project)
    : shell::TStepPageForm(window, 0), m_project(project)
{
    SetName(u"FrmMenuStep");
    // A child of the window from the start, as the source page is.
    SetParent(window);
    SetSkinName(u"pnlMediaSrc");
    SetColor(0x00F6F4F3);
    SetClientWidth(992);
    SetClientHeight(616);
    CreateControls();
    lx::TranslateForm(this);
    shell::ScaleControlFonts(this);
    shell::MakeLabelsTransparent(this);
    LoadTemplates();
    // The design page is made on the host panel at its laid-out size.
    LayoutControls();
    m_project.SetMenuPart(this);
}

// The registrations are cleared only if they still point to this step's objects, so a successor
// that has already registered is not wiped out. The menu manager goes here, in the body, while the
// tree and the preview panel it was given still exist; the base class frees those controls
// afterwards.
TFrmMenuStep::~TFrmMenuStep()
{
    if (m_project.MenuPart() == this) m_project.SetMenuPart(nullptr);
    if (burn::ConvMgr == m_converter.get()) burn::ConvMgr = nullptr;
    m_menuMgr.reset();
    m_templates.reset();
}

// m_editor is a plain pointer to an object that the menu manager owns. Tying the answer to the
// manager keeps callers from getting a pointer that outlived it.
menudesign::TMenuEditor* TFrmMenuStep::Editor() const
{
    return m_menuMgr ? m_editor : nullptr;
}

// ---- Controls ----

lx::TLxComboBox* TFrmMenuStep::AddCombo(const String& name, int width)
{
    auto* combo = new lx::TLxComboBox(this);
    combo->SetName(name);
    combo->SetParent(this);
    combo->SetStyle(csDropDownList);
    // Only the width counts for the boxes of the output row: LayoutControls reads it back and sets
    // the position from it.
    combo->SetBounds(0, 0, width, kComboHeight);
    // The comparison with cbxRatio is made when the box is entered, not here. While AddCombo runs,
    // the member has not been assigned yet.
    combo->OnEnter = [this, combo](TObject*) {
        CloseFloatingTools();
        // The aspect changes the page under an open label edit.
        if (combo == cbxRatio && m_editor && m_editor->GetPage()) m_editor->GetPage()->FinishLabelEdit();
    };
    return combo;
}

// The action is a member function without parameters, called on this step at each click. Size and
// position given here are provisional; LayoutControls places the button.
lx::TLxSkinButton* TFrmMenuStep::AddPageButton(const String& name, const String& skin, const String& hintKey,
                                               const String& hint, void (TFrmMenuStep::*action)())
{
    auto* button = new lx::TLxSkinButton(this);
    button->SetName(name);
    button->SetSkinName(skin);
    button->SetHint(lx::TranslateDef(hintKey, hint));
    button->SetShowHint(true);
    button->SetBounds(0, 0, kButtonSize, kButtonSize);
    button->SetParent(this);
    button->OnClick = [this, action](TObject*) { (this->*action)(); };
    return button;
}

void TFrmMenuStep::HookStructureHints()
{
    // The application starts a hint only for a control with a text; the
    // node under the mouse replaces it, as long page and title names are
    // cut off by the tree's width.
    tvMenuStruct->SetHint(u" ");
    // The former window procedure is captured by value and gets each message not answered below.
    // Without that call the tree would no longer paint or react.
    TWndMethod inherited = tvMenuStruct->WindowProc;
    tvMenuStruct->WindowProc = [this, inherited](TMessage& m) {
        if (m.Msg == CM_HINTSHOW && m.LParam) {
            POINT p{};
            GetCursorPos(&p);
            p = tvMenuStruct->ScreenToClient(p);
            TTreeNode* node = tvMenuStruct->GetNodeAt(p.x, p.y);
            if (node) *reinterpret_cast<String*>(m.LParam) = node->Text();
            // A result of 0 lets the hint appear and 1 cancels it. Over the empty part of the tree
            // the hint is therefore cancelled, and the blank placeholder text is not shown.
            m.Result = node ? 0 : 1;
            return;
        }
        inherited(m);
    };
}

void TFrmMenuStep::CreateControls()
{
    tvMenuStruct = new lx::TLxTreeView(this);
    tvMenuStruct->SetName(u"tvMenuStruct");
    tvMenuStruct->SetParent(this);
    tvMenuStruct->SetHideSelection(false);
    tvMenuStruct->SetReadOnly(true);
    tvMenuStruct->SetShowHint(true);
    HookStructureHints();
    auto* treeImages = new lx::TSkinImageList(this);
    treeImages->SetSkinName(u"MenuTreeImages");
    tvMenuStruct->SetImages(treeImages);

    pnlPreview = new lx::TLxPanel(this);
    pnlPreview->SetName(u"pnlPreview");
    pnlPreview->SetParent(this);
    pnlPreview->SetCaption(u"");
    pnlPreview->SetColor(0x00E8E4E0);
    // A template dragged from the list and dropped on the page is applied.
    pnlPreview->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState, bool& accept) {
        accept = source == pvTemplates;
    };
    pnlPreview->OnDragDrop = [this](TObject*, TObject* source, int, int) {
        if (source == pvTemplates && miApply->Enabled()) ApplySelectedTemplate();
    };

    cbxItemType = AddCombo(u"cbxItemType", kSideWidth);
    for (const auto& [key, text] : kItemTypes) cbxItemType->Items()->Add(lx::TranslateDef(key, text));
    // The handler is attached after the first choice is set, since ItemTypeChanged uses the two
    // notebook panels, which are created below.
    cbxItemType->SetItemIndex(0);
    cbxItemType->OnChange = [this](TObject*) { ItemTypeChanged(); };

    // The two panels share one place and act as a notebook: ShowNotebookPage shows one and hides
    // the other. The templates are in front at the start.
    nbMenuTemplate = new lx::TLxPanel(this);
    nbMenuTemplate->SetName(u"nb_MenuTemplate");
    nbMenuTemplate->SetParent(this);
    nbMenuTemplate->SetCaption(u"");
    nbResMgr = new lx::TLxPanel(this);
    nbResMgr->SetName(u"nb_ResMgr");
    nbResMgr->SetParent(this);
    nbResMgr->SetCaption(u"");
    nbResMgr->SetColor(kTemplateListColor);
    nbResMgr->SetVisible(false);
    if (MakeFramePalette) MakeFramePalette(*this, nbResMgr);

    pvTemplates = new TListBox(this);
    pvTemplates->SetName(u"pvTemplates");
    pvTemplates->SetParent(nbMenuTemplate);
    pvTemplates->SetAlign(alClient);
    pvTemplates->SetStyle(lbOwnerDrawFixed);
    pvTemplates->SetColor(kTemplateListColor);
    pvTemplates->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, TOwnerDrawState state) {
        DrawTemplate(index, rect, state);
    };
    // A template pressed is selected at once: before its menu opens, and
    // before a drag that starts with the first move takes it to the page.
    pvTemplates->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        if (button == mbRight || button == mbLeft) {
            const int index = pvTemplates->ItemAtPos(POINT{x, y}, true);
            if (index >= 0) pvTemplates->SetItemIndex(index);
        }
    };
    pvTemplates->OnMouseMove = [this](TObject*, TShiftState shift, int, int) {
        // The shift state is a bit set indexed by the button's enum value. The test of Dragging()
        // keeps further moves with the button down from starting the drag again.
        if ((shift & (1u << ssLeft)) && !pvTemplates->Dragging() && pvTemplates->ItemIndex() >= 0)
            pvTemplates->BeginDrag(true);
    };
    pvTemplates->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        // A release that reaches the list itself ends the drag without a drop, so a template is
        // not applied by letting go of it over the list.
        if (button == mbLeft && pvTemplates->Dragging()) pvTemplates->EndDrag(false);
        if (button == mbRight) {
            const POINT p = pvTemplates->ClientToScreen(POINT{x, y});
            pmTemplate->Popup(p.x, p.y);
        }
    };
    // The skin items are looked up once and kept for the drawing code. They may be null;
    // FirstState takes care of that.
    m_chaptersSkin = lx::SkinEngine()->FindItem(u"CreateChapters");
    m_ratioSkin = lx::SkinEngine()->FindItem(u"Ratio");

    CreateCommandButtons();
    CreateOutputControls();
    CreateEditorMenu();
    CreateTemplateMenu();
}

void TFrmMenuStep::CreateCommandButtons()
{
    btnShowSafeRgn = AddPageButton(u"btnShowSafeRgn", u"btnShowSafeRgn", u"FrmMain_SafeRegion", u"Show the safe region",
                                   &TFrmMenuStep::ToggleSafeRegion);
    btnAddLabel = AddPageButton(u"btnAddLabel", u"btnAddLabel", u"FrmMain_AddLabel", u"Add a text label",
                                &TFrmMenuStep::AddLabel);
    btnSetBG = AddPageButton(u"btnSetBG", u"btnSetBG", u"FrmMain_SetBackground", u"Background, music and thumbnails",
                             &TFrmMenuStep::SetBackground);
    btnSetChapter = AddPageButton(u"btnSetChapter", u"btnSetChapter", u"FrmMain_SetChapter", u"Edit chapters",
                                  &TFrmMenuStep::EditChapters);
    btnPre = AddPageButton(u"btnPre", u"btnMenuPre", u"FrmMain_PrevPage", u"Previous page", &TFrmMenuStep::PrevPage);
    btnNext = AddPageButton(u"btnNext", u"BtnMenuNext", u"FrmMain_NextPage", u"Next page", &TFrmMenuStep::NextPage);
    btnSetFont = AddPageButton(u"btnSetFont", lx::MakeSkinPartName(u"MainFrm", 21), u"FrmMain_SetFont",
                               u"Font of the text", &TFrmMenuStep::ShowFontBar);
    btnMenuResDLoad = AddPageButton(u"btnMenuResDLoad", u"BtnDownURL", u"FrmMain_DownloadMenus",
                                    u"Download more menu templates", &TFrmMenuStep::OpenMenuDownloads);
}

void TFrmMenuStep::OpenMenuDownloads()
{
    shell::OpenWebAddress(lx::ProgramConfig.ReadString(u"HTTP", u"DownMenusURL", u""));
}

void TFrmMenuStep::CreateOutputControls()
{
    cbxRatio = AddCombo(u"cbxRatio", 92);
    cbxRatio->Items()->Add(u"4:3");
    cbxRatio->Items()->Add(u"16:9");
    // The box turns into an owner-drawn one here, so that a small picture of the aspect can stand
    // before the text. Item 0 is 4:3 and item 1 is 16:9, the same numbers that the options, the
    // settings and the tables by aspect use.
    cbxRatio->SetStyle(csOwnerDrawFixed);
    cbxRatio->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, TOwnerDrawState state) {
        TCanvas* c = cbxRatio->Canvas();
        c->Brush()->SetColor((state & odSelected) ? clHighlight : clWindow);
        c->FillRect(rect);
        int left = rect.left + 3;
        // The picture is the skin part with the item's number. Without it the text starts at the
        // left edge plus 3; with a picture 20 wide it starts at 3 + 20 + 4 = 27.
        if (lx::TSkinItemState* picture = FirstState(m_ratioSkin, index)) {
            picture->DrawAt(c, left, (rect.top + rect.bottom - picture->GetHeight()) / 2);
            left += picture->GetWidth() + 4;
        }
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor((state & odSelected) ? clHighlightText : clWindowText);
        const String text = cbxRatio->Items()->Strings(index);
        c->TextOut(left, (rect.top + rect.bottom - c->TextHeight(text)) / 2, text);
        // The canvas is used again for the next item, whose background has to be filled with a
        // solid brush.
        c->Brush()->SetStyle(bsSolid);
    };
    cbxRatio->SetItemIndex(1);
    cbxRatio->OnChange = [this](TObject*) { RatioChanged(); };

    cbxDiscType = AddCombo(u"cbxDiscType", 56);
    cbxDiscType->Items()->Add(u"D5");
    cbxDiscType->Items()->Add(u"D9");
    // The index is one less than the disc type: D5 is item 0 and type 1, D9 is item 1 and type 2.
    // DiscTypeChanged and LoadOutputSettings convert between them.
    cbxDiscType->SetItemIndex(0);
    cbxDiscType->OnChange = [this](TObject*) { DiscTypeChanged(); };

    cbxOutQuality = AddCombo(u"cbxOutQuality", 110);
    for (const auto& [key, text] : kQualities) cbxOutQuality->Items()->Add(lx::TranslateDef(key, text));
    cbxOutQuality->SetItemIndex(1);
    cbxOutQuality->OnChange = [this](TObject*) { QualityChanged(); };

    capacityBar = new lx::TDVDResRate(this);
    capacityBar->SetName(u"FCapacityBar");
    capacityBar->SetParent(this);
    capacityBar->SetBackgroudColor(kCapacityColor);
    capacityBar->SetHasSample(false);
    capacityBar->SetBackGroudSkinName(u"ImgDVDCapacityBg");
    capacityBar->SetOverPartColor(clRed);
    capacityBar->SetOverPartSkineName(u"ImgDVDOverRapacity");
    for (const auto& [text, skin] : kCapacityItems) {
        lx::TDVDItem* item = capacityBar->Items()->Add();
        item->SetText(text);
        item->SetSkinName(skin);
    }
    capacityBar->SetMaxValue(kD5Capacity);
    capacityBar->SetDesc(base::WFormat(u"0/%d(MB)", kD5Capacity));
}

TMenuItem* TFrmMenuStep::AddEditorItem(const String& name, const String& captionKey, const String& caption,
                                       void (TFrmMenuStep::*action)())
{
    auto* item = new TMenuItem(pmEditor);
    item->SetName(name);
    item->SetCaption(lx::TranslateDef(captionKey, caption));
    // A separator passes no action and the caption "-", and so gets no handler.
    if (action) item->OnClick = [this, action](TObject*) { (this->*action)(); };
    pmEditor->Items()->Add(item);
    return item;
}

// Makes the items of the design page's menu once and keeps most of them as members.
// UpdateMenuCommands later shows, hides and enables them for the focused element, so a new item
// needs a place in its branches too, or it stays visible for every element.
void TFrmMenuStep::CreateEditorMenu()
{
    pmEditor = new TPopupMenu(this);
    pmEditor->SetName(u"pmEditor");
    pmEditor->OnPopup = [this](TObject*) { CloseFloatingTools(); };
    miSetBG = AddEditorItem(u"miSetBG", u"FrmMain_MiSetBG", u"Background...", &TFrmMenuStep::CustomizeBackground);
    miSetAudio = AddEditorItem(u"miSetAudio", u"FrmMain_MiSetAudio", u"Background music...",
                               &TFrmMenuStep::CustomizeAudio);
    miSetTitleThumb = AddEditorItem(u"miSetTitleThumb", u"FrmMain_MiSetTitleThumb", u"Thumbnail...",
                                    &TFrmMenuStep::CustomizeTitleThumb);
    miSetTextContent = AddEditorItem(u"miSetTextContent", u"FrmMain_MiSetTextContent", u"Edit text",
                                     &TFrmMenuStep::EditCaption);
    miSetTextFont = AddEditorItem(u"miSetTextFont", u"FrmMain_MiSetTextFont", u"Font...", &TFrmMenuStep::ShowFontBar);
    miClearText = AddEditorItem(u"miClearText", u"FrmMain_MiClearText", u"Clear text",
                                &TFrmMenuStep::ClearLabelCaption);
    miCopyText = AddEditorItem(u"miCopyText", u"FrmMain_MiCopyText", u"Copy", &TFrmMenuStep::CopyText);
    miCutText = AddEditorItem(u"miCutText", u"FrmMain_MiCutText", u"Cut", &TFrmMenuStep::CutText);
    miPastText = AddEditorItem(u"miPastText", u"FrmMain_MiPastText", u"Paste", &TFrmMenuStep::PasteText);
    miDeleteText = AddEditorItem(u"miDeleteText", u"FrmMain_MiDeleteText", u"Delete", &TFrmMenuStep::DeleteText);
    AddEditorItem(u"miLine2", u"", u"-", nullptr);
    miEnterMainPage = AddEditorItem(u"miEnterMainPage", u"FrmMain_MiEnterMainPage", u"Go to the main menu",
                                    &TFrmMenuStep::EnterMainPage);
    miEnterTitlePage = AddEditorItem(u"miEnterTitlePage", u"FrmMain_MiEnterTitlePage", u"Go to the title menu",
                                     &TFrmMenuStep::EnterTitlePage);
    miEnterChapterPage = AddEditorItem(u"miEnterChapterPage", u"FrmMain_MiEnterChapterPage", u"Go to the chapter menu",
                                       &TFrmMenuStep::EnterChapterPage);
    miEnterPrePage = AddEditorItem(u"miEnterPrePage", u"FrmMain_MiEnterPrePage", u"Previous page",
                                   &TFrmMenuStep::PrevPage);
    miEnterNextPage = AddEditorItem(u"miEnterNextPage", u"FrmMain_MiEnterNextPage", u"Next page",
                                    &TFrmMenuStep::NextPage);
}

void TFrmMenuStep::CreateTemplateMenu()
{
    pmTemplate = new TPopupMenu(this);
    pmTemplate->SetName(u"pmTemplate");
    miApply = new TMenuItem(pmTemplate);
    miApply->SetName(u"miApply");
    miApply->SetCaption(lx::TranslateDef(u"FrmMain_MiApply", u"Apply"));
    miApply->OnClick = [this](TObject*) { ApplySelectedTemplate(); };
    pmTemplate->Items()->Add(miApply);
    // The mouse-down handler has selected the pressed row by now. The command is offered if a row
    // is selected, and an empty list gets a menu without it.
    pmTemplate->OnPopup = [this](TObject*) {
        const bool selected = pvTemplates->ItemIndex() >= 0;
        miApply->SetVisible(selected);
        miApply->SetEnabled(selected);
    };
}

void TFrmMenuStep::Paint()
{
    shell::TStepPageForm::Paint();
    // The icon is painted, not a control. It stands at the left margin, centred in the output row
    // with (40 - 32) / 2 = 4 above it; LayoutControls keeps the capacity bar clear of that place.
    if (lx::TSkinItemState* icon = FirstState(lx::SkinEngine()->FindItem(u"imgDvd"), 0))
        icon->DrawAt(Canvas(), kMargin, ClientHeight() - kOutputRow + (kOutputRow - kDvdIcon) / 2);
}

void TFrmMenuStep::Resize()
{
    shell::TStepPageForm::Resize();
    LayoutControls();
}

void TFrmMenuStep::LayoutControls()
{
    // The bar is the last created of the controls placed here, so once it exists the others do
    // too. Resize can come earlier, as the constructor sets the client size before it makes the
    // controls.
    if (!capacityBar) return;
    const int w = ClientWidth(), h = ClientHeight();
    // The page is divided from the bottom up and from the right. At 992 x 616 the output row
    // starts at 576, the button row at 540 and the side column at 752, which leaves the preview
    // panel a left edge of 216, a width of 528 and a height of 532.
    const int outputTop = h - kOutputRow;
    const int buttonsTop = outputTop - kButtonRow;
    const int sideLeft = w - kMargin - kSideWidth;
    tvMenuStruct->SetBounds(kMargin, kMargin, kTreeWidth, outputTop - 2 * kMargin);
    const int pageLeft = kMargin + kTreeWidth + kMargin;
    pnlPreview->SetBounds(pageLeft, kMargin, sideLeft - kMargin - pageLeft, buttonsTop - kMargin);
    int x = pageLeft;
    for (lx::TLxSkinButton* b : {btnShowSafeRgn, btnAddLabel, btnSetBG, btnSetChapter, btnSetFont, btnMenuResDLoad}) {
        b->SetBounds(x, buttonsTop + (kButtonRow - kButtonSize) / 2, kButtonSize, kButtonSize);
        x += kButtonSize + 6;
    }
    const int navRight = sideLeft - kMargin;
    btnNext->SetBounds(navRight - kButtonSize, buttonsTop + (kButtonRow - kButtonSize) / 2, kButtonSize, kButtonSize);
    btnPre->SetBounds(navRight - 2 * kButtonSize - 6, btnNext->Top(), kButtonSize, kButtonSize);
    cbxItemType->SetBounds(sideLeft, kMargin, kSideWidth, kComboHeight);
    const int nbTop = kMargin + kComboHeight + 6;
    for (lx::TLxPanel* page : {nbMenuTemplate, nbResMgr})
        page->SetBounds(sideLeft, nbTop, kSideWidth, outputTop - kMargin - nbTop);

    // The output row: the disc icon, the capacity bar, then the three boxes.
    const int comboTop = outputTop + (kOutputRow - kComboHeight) / 2;
    // The boxes are placed from right to left, so the list runs backwards to what is seen. At a
    // width of 992 the quality box starts at 874, the disc box at 812 and the ratio box at 714;
    // the bar then fills 44 to 702.
    int right = w - kMargin;
    for (lx::TLxComboBox* combo : {cbxOutQuality, cbxDiscType, cbxRatio}) {
        right -= combo->Width();
        combo->SetBounds(right, comboTop, combo->Width(), kComboHeight);
        right -= 6;
    }
    const int barLeft = kMargin + kDvdIcon + 4;
    capacityBar->SetBounds(barLeft, outputTop + (kOutputRow - 22) / 2, right - 6 - barLeft, 22);
    Invalidate();
}

void TFrmMenuStep::ShowNotebookPage(lx::TLxPanel* page)
{
    nbMenuTemplate->SetVisible(page == nbMenuTemplate);
    nbResMgr->SetVisible(page == nbResMgr);
}

// ---- The project ----

void TFrmMenuStep::ManagersMade()
{
    // The output driver binds to one project's objects for its life.
    com::ComPtr<IPressmark> server;
    // A failure is not fatal. Without the driver the step still works on menus, and SetCapacity
    // leaves the values of the bar as they are.
    if (FAILED(project::CreateProgramObject(u"Pressmark.dll", CLSID_PressmarkObj, IID_IPressmark, server.OutVoid())))
        server.Reset();
    // The global pointer is cleared first because the assignment to m_converter destroys the
    // converter it may point to.
    if (burn::ConvMgr == m_converter.get()) burn::ConvMgr = nullptr;
    m_pressmark = server;
    m_converter = std::make_unique<burn::TConverterMgr>(server);
    burn::ConvMgr = m_converter.get();
    MakeMenuMgr();
    if (m_menuMgr->ProjectData()) m_project.Ledgerly().AddProjectData(m_menuMgr->ProjectData());
    m_menuMgr->AttachMediaSources(m_project.Sources().SourceManager.Get());
    // The boxes show the new project's choices, and the settings keep them.
    SaveOutputSettings();
    // The options have just been written to the settings, and the boxes are now filled from there.
    // The aspect and the row height below depend on this, so they follow.
    LoadOutputSettings();
    m_menuMgr->SetAspect(Aspect());
    SetTemplateItemHeight();
    try {
        // An exception while the first template is built is logged and goes no further, so the
        // project still opens. A person can then choose another template.
        SelectTemplate(GetConfiguredTemplateIndex());
    } catch (const std::exception& e) {
        shell::LogText(u"Menu template at start: " + base::Utf8ToUtf16(e.what()));
    }
}

void TFrmMenuStep::MakeMenuMgr()
{
    // The old manager is destroyed before the new one is made, since both work on the same tree
    // and preview panel. m_editor pointed to the old manager's editor and has to be cleared with
    // it.
    m_menuMgr.reset();
    m_editor = nullptr;
    m_menuMgr = std::make_unique<menudesign::TMenuMgr>(tvMenuStruct, [this](IMenuMgr* model) {
        auto editor = std::make_unique<menudesign::TMenuEditor>(this, pnlPreview, model);
        // The plain pointer is taken before ownership passes to the manager. The code after the
        // constructor uses m_editor without a test, so it relies on the manager having called this
        // function by then.
        m_editor = editor.get();
        // The design page fills the panel: a template dropped on it is dropped on the panel.
        if (TDVDMenuPageEx2* page = m_editor->GetPage()) {
            page->OnDragOver = pnlPreview->OnDragOver;
            page->OnDragDrop = pnlPreview->OnDragDrop;
        }
        return std::unique_ptr<menudesign::IMenuPageEditor>(std::move(editor));
    });
    menudesign::TMenuMgr& menu = *m_menuMgr;
    menu.OnChange = [this](TObject*) { MenuChanged(); };
    // A changed frame content is pushed as the sources' data, unlike most menu edits, which
    // MenuChanged pushes as the menu's own data.
    menu.OnFrameContentChange = [this](TObject*) {
        project::UndoRedoMgr->Push(m_project.Sources().ProjectData.Get(), false);
    };
    menu.OnChaptersChange = [this](TObject*) { m_project.SourcesChanged(); };
    // The commands are updated for each selection, null included, so that no command of the
    // previous item stays enabled. Only the notebook is kept from following the editor's own focus
    // changes.
    menu.OnSelect = [this](TDiagramItem* item) {
        UpdateMenuCommands(item);
        // The palette follows the items a person focuses, not the one the
        // editor focuses after building a page (a template applied, a page turned).
        if (item && !(m_editor && m_editor->ServingOwnFocus())) OnDesignItemFocused(item);
        return false;
    };
    menu.OnTitleRename = [this](int, const std::u16string&) { TitleRenamed(); };
    menu.OnChapterRename = [this](TObject*) { ChapterRenamed(); };
    m_editor->HostControl = dynamic_cast<TWinControl*>(Owner());
    m_editor->Popup = pmEditor;
    m_editor->SetFontBar(&menudesign::MenuFontBar());
    m_editor->OnPageBuild = [this](menudesign::TMenuEditor* editor) { OnMenuPageBuilt(editor); };
    // A press on the bare page brings the template list back even if the selection does not change
    // and OnSelect stays silent.
    m_editor->OnPageMouseDown = [this](TDVDMenuPageEx2* page) { OnDesignItemFocused(page); };
}

// A new project needs just the limit and the bar refreshed. A loaded one brings its own options,
// template and sources: the boxes are set first, then the manager's aspect, then the template is
// applied, as pages are built for the aspect in force.
void TFrmMenuStep::ProjectFilled(bool loaded)
{
    if (!loaded) {
        UpdateCapacityLimit();
        return;
    }
    project::TProjectOption& options = m_project.Ledgerly().Options();
    cbxOutQuality->SetItemIndex(options.GetQuality());
    cbxRatio->SetItemIndex(options.GetAspect() == 1 ? 1 : 0);
    m_menuMgr->SetAspect(Aspect());
    SetTemplateItemHeight();
    IWellspring* sources = m_project.Sources().SourceManager.Get();
    m_menuMgr->AttachMediaSources(sources);
    String id = m_menuMgr->GetTemplateID();
    // A project may name a template that is not installed here. Then the one from the settings
    // stands in; if the list is empty its index 0 is out of range, the id stays empty and no
    // template is applied.
    if (!m_templates->HasTemplate(id)) {
        const int index = GetConfiguredTemplateIndex();
        const auto& ids = m_templates->Loader()->IDs();
        id = index >= 0 && index < static_cast<int>(ids.size()) ? ids[index] : String();
    }
    com::ComPtr<IMenuTemplate> found;
    if (!id.empty() && m_templates->GetTemplateByID(id, found.Out()) >= 0 && found) {
        // The flag is cleared before the pages are built, as GetConfiguredTemplateIndex may have
        // set it from the settings. It is set again below if the template in use is the empty one.
        m_noMenu = false;
        ApplyTemplate(found.Get());
    }
    m_menuMgr->AttachMediaSources(sources);
    m_menuMgr->UpdateMenus(m_noMenu);
    SaveOutputSettings();
    LoadOutputSettings();
    SetCapacity(true);
    // For the empty template the tree is rebuilt as a list without menu pages. The flag has to be
    // set before UpdateMenuCommands, which gives the nodes their images according to it.
    if (id == kNoMenuTemplateID) {
        m_menuMgr->RebuildStructure(true);
        m_noMenu = true;
    }
    UpdateMenuCommands(nullptr);
}

void TFrmMenuStep::StepEntered()
{
    // The design page focuses an item while its menus are rebuilt and the
    // step shows; that is not a person's choice of the item, so the templates
    // stay until the focus messages posted meanwhile have been served.
    m_notebookFollowsFocus = false;
    BringMenusUpToDate();
    ShowNotebookPage(nbMenuTemplate);
    cbxItemType->SetItemIndex(0);
    // Posted, not sent: the message waits behind the focus messages already in the queue, and
    // WMStepEntered turns the following on again after them.
    PostMessageW(Handle(), WM_STEPENTERED, 0, 0);
    m_project.Ledgerly().Document().MenuStepActive = true;
    UpdateMenuCommands(nullptr);
}

void TFrmMenuStep::WMStepEntered(TMessage&)
{
    m_notebookFollowsFocus = true;
}

// Rebuilds the menus when either of two marks says that the sources changed since the last build,
// and otherwise leaves the pages alone. SourcesChanged below does not rebuild anything, so this is
// where such changes reach the menus.
void TFrmMenuStep::BringMenusUpToDate()
{
    project::TWellspring& sources = m_project.Sources();
    project::TLedgerlyObj& document = m_project.Ledgerly().Document();
    if (sources.MenusOutdated || document.SourcesChanged) {
        document.SourcesChanged = false;
        // Both the structure and the media sources are handed over before UpdateMenus, which
        // builds from them.
        m_menuMgr->StructMgr()->SetSources(sources.SourceManager.Get());
        m_menuMgr->AttachMediaSources(sources.SourceManager.Get());
        m_menuMgr->UpdateMenus(m_noMenu);
        btnShowSafeRgn->SetEnabled(!m_noMenu);
        btnAddLabel->SetEnabled(!m_noMenu);
        // Cleared after the rebuild, so if that throws with this mark set, the mark survives and
        // the next visit tries again.
        sources.MenusOutdated = false;
        SetCapacity(true);
    }
}

// Runs the first menu update. An exception is logged, not passed on, so it cannot stop the program
// from starting, and the buttons are still set for a project without a menu.
void TFrmMenuStep::StartupDone()
{
    try {
        m_menuMgr->UpdateMenus(m_noMenu);
    } catch (const std::exception& e) {
        shell::LogText(u"Menus at start: " + base::Utf8ToUtf16(e.what()));
    }
    if (m_noMenu) {
        btnShowSafeRgn->SetEnabled(false);
        btnAddLabel->SetEnabled(false);
    }
}

void TFrmMenuStep::SourcesChanged()
{
    // Only the size is worked out at once. The menu pages wait until the step is entered, as each
    // change in the source list would otherwise rebuild them.
    SetCapacity(true);
}

// Called with a bit mask of the parts that were restored. The boxes are set from the options
// without writing back to them, and the limit follows the disc box, so UpdateCapacityLimit has to
// come after it.
void TFrmMenuStep::PartsRestored(int mask)
{
    if (mask & project::CHANGED_SOURCES) SetCapacity(true);
    if (mask & project::CHANGED_OPTIONS) {
        project::TProjectOption& options = m_project.Ledgerly().Options();
        cbxOutQuality->SetItemIndex(options.GetQuality());
        cbxRatio->SetItemIndex(options.GetAspect() == 1 ? 1 : 0);
        int discType = 0;
        // A disc type that cannot be read, or is neither 1 nor 2, leaves the box as it was.
        if (options.GetDiscType(discType) && (discType == 1 || discType == 2)) cbxDiscType->SetItemIndex(discType - 1);
        UpdateCapacityLimit();
    }
    if (mask & project::CHANGED_MENU) m_menuMgr->Reload();
    UpdateMenuCommands(nullptr);
    pvTemplates->Invalidate();
}

bool TFrmMenuStep::EditingText() const
{
    return m_editor && m_editor->GetPage() && m_editor->GetPage()->IsEditing();
}

// ---- Output settings and the capacity bar ----

void TFrmMenuStep::LoadOutputSettings()
{
    // A missing setting gives 1 for each value, that is high quality, 16:9 and D5, the same
    // choices the boxes have when they are created.
    cbxOutQuality->SetItemIndex(lx::ProgramConfig.ReadInteger(u"Output", u"DVDVideoQuality", 1));
    cbxRatio->SetItemIndex(lx::ProgramConfig.ReadInteger(u"Output", u"DVDVideoAspect", 1));
    const int discType = lx::ProgramConfig.ReadInteger(u"Output", u"DVDType", 1);
    // Any other value leaves the box and the maximum as they are.
    if (discType == 1 || discType == 2) {
        cbxDiscType->SetItemIndex(discType - 1);
        capacityBar->SetMaxValue(discType == 1 ? kD5Capacity : kD9Capacity);
    }
}

void TFrmMenuStep::SaveOutputSettings()
{
    project::TProjectOption& options = m_project.Ledgerly().Options();
    int aspect = 0, quality = 0, standard = 0, playMode = 0, discType = 0;
    // The chain stops at the first option that cannot be read, and then the full set of defaults
    // is written. The settings thus hold either the project's values or the defaults, not a
    // mixture.
    const bool read = options.QueryAspect(aspect) && options.QueryQuality(quality) &&
                      options.QueryVideoStandard(standard) && options.QueryPlayMode(playMode) &&
                      options.GetDiscType(discType);
    const String label = options.GetVolumeLabel();
    if (!read) {
        WriteDefaultOutputSettings();
        return;
    }
    shell::TryWriteSetting(u"Output", [&] {
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoAspect", aspect);
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoQuality", quality);
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoStandard", standard);
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDPlayMode", playMode);
        lx::ProgramConfig.WriteString(u"Output", u"DiscLabel", label);
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDType", discType);
    });
}

void TFrmMenuStep::WriteDefaultOutputSettings()
{
    shell::TryWriteSetting(u"Output", [] {
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoAspect", 1);
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoQuality", 1);
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoStandard", 1);
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDPlayMode", 0);
        lx::ProgramConfig.WriteString(u"Output", u"DiscLabel", burn::DefaultDiscLabel());
        lx::ProgramConfig.WriteInteger(u"Output", u"DVDType", 1);
    });
}

void TFrmMenuStep::SetCapacity(bool rebuild)
{
    // The manager is tested first because ManagersMade makes the converter before it: a manager
    // that exists means that m_converter can be used. The converter needs the present sources,
    // menu model and options before the driver is asked for sizes.
    if (!m_menuMgr || !m_converter->Initialize(m_project.Sources().SourceManager.Get(), m_menuMgr->Model(),
                                               m_project.Ledgerly().Options().Option.Get())) {
        shell::LogText(u"TFrmMain.SetCapacity - >  ConvMgr.Initialize  Failed ");
        return;
    }
    if (!rebuild) m_menuMgr->UpdateMenus(m_noMenu);
    LONGLONG video = 0, slideshow = 0, menus = 0;
    if (!m_pressmark || FAILED(m_pressmark->GetOutputSpaceEx(&video, &slideshow, &menus))) return;
    constexpr LONGLONG kMB = 1048576;
    capacityBar->SetItemValue(u"Video", video / kMB);
    capacityBar->SetItemValue(u"Slideshow", slideshow / kMB);
    capacityBar->SetItemValue(u"Menu", menus / kMB);
    // The bytes are added before the division, so the total can be more than the sum of the
    // segments. Two parts of 1.5 MB show as 1 and 1, but the total is 3.
    const LONGLONG total = (video + slideshow + menus) / kMB;
    // The limit comes from the bar, not from the options, so whoever changes the disc type has to
    // set the maximum first.
    capacityBar->SetDesc(base::WFormat(u"%lld/%lld(MB)", static_cast<long long>(total),
                                       static_cast<long long>(capacityBar->MaxValue())));
}

// Sets the maximum before SetCapacity writes the description, which quotes it. Any index but 1
// counts as D5, including -1 for no choice.
void TFrmMenuStep::UpdateCapacityLimit()
{
    capacityBar->SetMaxValue(cbxDiscType->ItemIndex() == 1 ? kD9Capacity : kD5Capacity);
    SetCapacity(true);
}

void TFrmMenuStep::DiscTypeChanged()
{
    m_project.Ledgerly().Options().SetDiscType(cbxDiscType->ItemIndex() == 1 ? 2 : 1);
    UpdateCapacityLimit();
}

void TFrmMenuStep::QualityChanged()
{
    m_project.Ledgerly().Options().SetQuality(cbxOutQuality->ItemIndex());
    SetCapacity(true);
}

void TFrmMenuStep::RatioChanged()
{
    // The question is asked only if there are edits to lose and the person has not switched it
    // off. Otherwise the change goes straight through.
    if (!lx::ProgramConfig.ReadBool(u"System", u"NoAlawysShow", false) && m_editor && m_editor->PageChanged) {
        auto* window = dynamic_cast<TCustomForm*>(Owner());
        String title = window ? window->Caption() : String();
        // The dialog's title is the part of the window caption before the first dash, so "Name -
        // Project" gives "Name " with its blank. A caption without a dash is used whole.
        if (const size_t dash = title.find(u'-'); dash != String::npos) title = title.substr(0, dash);
        bool dontAskAgain = false;
        if (!shell::ShowCustomDialog(
                lx::TranslateDef(u"FrmMain_SetAspect",
                                 u"Changing the aspect rebuilds the menus from the template; the changes made "
                                 u"to the menu pages are lost. Go on?"),
                title, dontAskAgain)) {
            // The manager has not been given the new aspect yet, so it still knows the old one and
            // the box can go back to it.
            cbxRatio->SetItemIndex(m_menuMgr->Aspect() == 1 ? 1 : 0);
            return;
        }
        if (dontAskAgain)
            shell::TryWriteSetting(u"NoAlawysShow",
                                   [] { lx::ProgramConfig.WriteBool(u"System", u"NoAlawysShow", true); });
        // The rebuilt pages hold no edits, so the next change of aspect need not ask.
        m_editor->PageChanged = false;
    }
    const int aspect = Aspect();
    m_project.Ledgerly().Options().SetAspect(aspect);
    // The manager's aspect and the row height are set before SelectTemplate, which builds the
    // pages and picks the preview file for the new aspect.
    m_menuMgr->SetAspect(aspect);
    SetTemplateItemHeight();
    SelectTemplate(m_templates->SelectedIndex());
    if (project::UndoRedoMgr && m_menuMgr->ProjectData()) {
        project::UndoRedoMgr->Push(m_menuMgr->ProjectData(), false);
        m_project.Sources().ContentEdited = true;
        m_project.Sources().Modified = true;
    }
    SetCapacity(true);
}

// ---- Templates ----

void TFrmMenuStep::LoadTemplates()
{
    project::LatchkitLib.Load();
    m_templates = std::make_unique<menudesign::TMenuTemplatesMgr>(pvTemplates);
    const String folder = lx::WideAppSubFilePath(u"Templates", u"");
    // Without the folder the list stays empty. SelectTemplate allows for that by testing the
    // count.
    if (lx::WideDirectoryExists(folder)) m_templates->LoadFolder(folder);
    m_templates->OnApply = [this](IMenuTemplate* menuTemplate) { OnTemplateApplied(menuTemplate); };
    SetTemplateItemHeight();
}

void TFrmMenuStep::SetTemplateItemHeight()
{
    // The aspect is used as an index here and in DrawTemplate, so it has to be 0 or 1.
    pvTemplates->SetItemHeight(kItemHeight[Aspect()]);
    pvTemplates->Invalidate();
}

void TFrmMenuStep::DrawTemplate(int index, const RECT& rect, TOwnerDrawState state)
{
    const int aspect = Aspect();
    TCanvas* c = pvTemplates->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(kTemplateListColor);
    c->FillRect(rect);
    // The thumbnail is centred across the row: in a row 200 wide it starts at (200 - 112) / 2 =
    // 44. For 4:3 it spans 10 to 94 from the row's top and the name starts at 102, inside the 124
    // of the row.
    const int thumbLeft = rect.left + (rect.right - rect.left - kThumbWidth) / 2;
    const int thumbTop = rect.top + kThumbTop;
    const RECT thumb{thumbLeft, thumbTop, thumbLeft + kThumbWidth, thumbTop + kThumbHeight[aspect]};
    if (state & odSelected) {
        if (lx::TSkinItemState* selected = FirstState(m_chaptersSkin, 1)) selected->Draw(c, rect);
    } else if (lx::TSkinItemState* frame = FirstState(m_chaptersSkin, 0)) {
        // The frame reaches 10 past the thumbnail at the top and sides and 26 below it, so that it
        // encloses the name as well. For 4:3 it ends at 94 + 26 = 120, still 4 above the next row.
        frame->Draw(c, RECT{thumb.left - 10, thumb.top - 10, thumb.right + 10, thumb.bottom + 26});
    }
    // A template without its picture leaves the thumbnail empty.
    const String picture = m_templates->GetThumbnailFile(index);
    if (!picture.empty() && lx::WideFileExists(picture)) {
        // The picture is read from its file at each drawing. A file that cannot be loaded is
        // logged, and the row still gets its name.
        try {
            TPicture image;
            image.LoadFromFile(picture);
            c->StretchDraw(thumb, image.Graphic());
        } catch (const std::exception& e) {
            shell::LogText(u"Template preview " + picture + u": " + base::Utf8ToUtf16(e.what()));
        }
    }
    // The empty template is named by the program; the others by their files.
    const String stored = m_templates->GetTemplateName(index);
    // The translation is for display alone. Comparisons and the saved setting use the stored name,
    // so they hold when the language changes.
    const String name = stored == kNoMenuName ? lx::TranslateDef(u"FrmMain_NoMenuTemplate", stored) : stored;
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(pvTemplates->Font());
    c->TextOut(rect.left + (rect.right - rect.left - c->TextWidth(name)) / 2, thumbTop + kThumbHeight[aspect] + 8,
               name);
    c->Brush()->SetStyle(bsSolid);
}

// Besides finding the index this sets m_noMenu from the stored name, so callers change the step's
// state by asking. An empty or unknown name gives 0, even for an empty list; the caller has to
// check the range.
int TFrmMenuStep::GetConfiguredTemplateIndex()
{
    const String name = lx::ProgramConfig.ReadString(u"System", u"MenuTemplate", u"");
    m_noMenu = name == kNoMenuName;
    if (name.empty()) return 0;
    for (int i = 0; i < m_templates->GetCount(); ++i)
        if (m_templates->GetTemplateName(i) == name) return i;
    return 0;
}

// Marks the template in the list and builds the pages from it for the present aspect. An index for
// which the loader has no template leaves the pages as they are, and the capacity is refreshed
// either way.
void TFrmMenuStep::SelectTemplate(int index)
{
    const int aspect = Aspect();
    if (m_templates->GetCount() > 0) m_templates->SelectTemplate(aspect, index);
    com::ComPtr<IMenuTemplate> chosen;
    if (m_templates->Loader()->GetTemplate(index, chosen.Out()) >= 0 && chosen) {
        m_menuMgr->SetTemplateFile(PreviewFileOf(chosen.Get(), aspect));
        m_menuMgr->ClearPageIfNoTitles();
        m_menuMgr->CreateFromTemplate(chosen.Get(), aspect, 1);
    }
    SetCapacity(true);
}

// The manager tries first to apply the template; only if it reports failure, and a model exists,
// are pages created directly from the template. ProjectFilled uses this for loaded projects, while
// a template chosen by a person goes through OnTemplateApplied.
void TFrmMenuStep::ApplyTemplate(IMenuTemplate* menuTemplate)
{
    m_menuMgr->SetTemplateFile(m_templates->GetCurrentThumbnailFile());
    if (!m_menuMgr->ApplyTemplate(menuTemplate) && m_menuMgr->Model())
        m_menuMgr->Model()->CreatePages(menuTemplate, Aspect(), 0, 0);
}

// The menu command and the drop on the page both come here. The template manager then calls back
// through OnApply, so the work is done in OnTemplateApplied.
void TFrmMenuStep::ApplySelectedTemplate()
{
    m_templates->ApplySelected();
}

void TFrmMenuStep::OnTemplateApplied(IMenuTemplate* menuTemplate)
{
    if (m_menuMgr && menuTemplate) {
        // The floating tools are closed before the rebuild, which replaces the label they may
        // belong to.
        CloseFloatingTools();
        const String name = TemplateName(menuTemplate);
        const bool noMenu = name == kNoMenuName;
        if (m_editor && m_editor->GetPage() && m_editor->GetPage()->CanFocus()) m_editor->GetPage()->SetFocus();
        // The structure learns about the mode and the sources before the pages are created, since
        // they are built from both.
        m_menuMgr->StructMgr()->SetNoMenu(noMenu);
        m_menuMgr->StructMgr()->SetSources(m_project.Sources().SourceManager.Get());
        m_menuMgr->CreateFromTemplate(menuTemplate, Aspect(), 1);
        m_menuMgr->SetTemplateFile(PreviewFileOf(menuTemplate, Aspect()));
        m_menuMgr->NoMenuActive = noMenu;
        if (!noMenu) {
            m_menuMgr->ClearPageIfNoTitles();
            m_noMenu = false;
            EnablePageButtons(true);
            // The person's choice is kept in m_safeRegionShown while a project has no menu, and
            // comes back here with the next real template.
            m_menuMgr->SetShowSafeRegion(m_safeRegionShown);
        } else {
            m_menuMgr->RebuildStructure(true);
            m_noMenu = true;
            EnablePageButtons(false);
            m_menuMgr->SetShowSafeRegion(false);
        }
        MenuChanged();
        // The pages come fresh from the template, so there are no edits for RatioChanged to warn
        // about. This has to follow the calls above, which may mark the page as changed while
        // building it.
        if (m_editor) m_editor->PageChanged = false;
        shell::TryWriteSetting(u"MenuTemplate",
                               [&] { lx::ProgramConfig.WriteString(u"System", u"MenuTemplate", name); });
    }
    SetCapacity(true);
    // Needed because m_noMenu is set after RebuildStructure: images given during the rebuild still
    // followed the old value.
    RefreshTreeImages();
}

void TFrmMenuStep::RefreshTreeImages()
{
    // GetNext goes through the tree across its levels, so children are reached without recursion.
    for (TTreeNode* node = tvMenuStruct->Items()->GetFirstNode(); node; node = node->GetNext())
        ApplyTreeImage(node, m_noMenu);
    tvMenuStruct->Invalidate();
}

// Switching on does not enable everything: the background needs a page, the chapter editor a title
// page, and the two arrows a neighbour in the tree. Switching off disables these and the font
// button outright.
void TFrmMenuStep::EnablePageButtons(bool on)
{
    btnSetBG->SetEnabled(on && PageShown());
    btnSetChapter->SetEnabled(on && TitlePageShown());
    btnAddLabel->SetEnabled(on);
    btnShowSafeRgn->SetEnabled(on);
    if (on) {
        UpdatePageSteps();
    } else {
        btnSetFont->SetEnabled(false);
        btnPre->SetEnabled(false);
        btnNext->SetEnabled(false);
    }
}

bool TFrmMenuStep::PageShown() const
{
    return m_editor && m_editor->CurrentPage() != nullptr;
}

bool TFrmMenuStep::TitlePageShown() const
{
    return PageShown() && m_editor->PageKind() == kTitlePage;
}

void TFrmMenuStep::UpdatePageSteps()
{
    btnPre->SetEnabled(m_menuMgr->HasPrevTreePage());
    btnNext->SetEnabled(m_menuMgr->HasNextTreePage());
}

// A missing source manager or a failed call counts as no sources, and UpdateMenuCommands then
// turns the page commands off.
int TFrmMenuStep::SourceCount() const
{
    INT count = 0;
    IWellspring* sources = m_project.Sources().SourceManager.Get();
    if (!sources || FAILED(sources->GetMediaSrcCount(&count))) return 0;
    return count;
}

// ---- Project changes from the menu ----

void TFrmMenuStep::MenuChanged()
{
    // Called after the change, so the data pushed is the new state. The undo manager is a global
    // that may be absent, and the menu data may be missing; the window is told in either case.
    if (project::UndoRedoMgr && m_menuMgr->ProjectData()) project::UndoRedoMgr->Push(m_menuMgr->ProjectData(), true);
    if (auto* window = shell::MainWindow()) window->ProjectPartChanged();
}

void TFrmMenuStep::TitleRenamed()
{
    // The new name concerns the sources and the menu, so both parts are pushed: the sources first
    // with true, the menu after it with false. ChapterRenamed does the same, but leaves the
    // capacity alone.
    if (project::UndoRedoMgr) {
        project::UndoRedoMgr->Push(m_project.Sources().ProjectData.Get(), true);
        if (m_menuMgr->ProjectData()) project::UndoRedoMgr->Push(m_menuMgr->ProjectData(), false);
    }
    SetCapacity(true);
}

void TFrmMenuStep::ChapterRenamed()
{
    if (project::UndoRedoMgr) {
        project::UndoRedoMgr->Push(m_project.Sources().ProjectData.Get(), true);
        if (m_menuMgr->ProjectData()) project::UndoRedoMgr->Push(m_menuMgr->ProjectData(), false);
    }
}

void TFrmMenuStep::OnMenuPageBuilt(menudesign::TMenuEditor* editor)
{
    // Undo and redo rebuild pages themselves. Recording a page built meanwhile would add the
    // restoring as a new edit.
    if (m_project.UndoBusy() || !project::UndoRedoMgr || !m_menuMgr || !m_menuMgr->ProjectData()) return;
    if (editor)
        project::UndoRedoMgr->Push(m_menuMgr->ProjectData(), true);
    else
        project::UndoRedoMgr->ResetOperation(m_menuMgr->ProjectData());
}

// ---- Commands by the focused element ----

TDVDMenuLabelEx2* TFrmMenuStep::FocusedLabel() const
{
    return m_editor ? m_editor->GetFocusedLabel() : nullptr;
}

void TFrmMenuStep::CloseFloatingTools()
{
    if (m_editor) m_editor->HideFloatingTools();
}

// Sets the buttons and the editor menu for the focused element, or for none when it is null.
// General defaults come first, then one branch by the element's type overrides them and mostly
// returns. Settings made before the branches therefore hold only where a branch does not change
// them.
void TFrmMenuStep::UpdateMenuCommands(TObject* element)
{
    // Every rebuild of the tree (template, sources, undo, rename) ends in a
    // selection change that lands here.
    RefreshTreeImages();
    // The clipboard items start hidden, and only the branches for the page and for free labels
    // show them again.
    for (TMenuItem* item : {miDeleteText, miCopyText, miPastText, miCutText}) item->SetVisible(false);
    const auto closing = [this] {
        for (TMenuItem* item : {miSetTextContent, miDeleteText, miSetTextFont, miClearText, miEnterMainPage,
                                miEnterTitlePage, miEnterChapterPage, miEnterPrePage})
            item->SetVisible(false);
        miEnterPrePage->SetEnabled(false);
        miEnterNextPage->SetVisible(false);
        miEnterNextPage->SetEnabled(false);
    };
    const auto hideCustomize = [this] {
        for (TMenuItem* item : {miSetBG, miSetAudio, miSetTitleThumb}) item->SetVisible(false);
    };
    // Without sources or menu there is nothing to edit, and the method stops before the code that
    // uses the manager.
    if (SourceCount() == 0 || !m_menuMgr || m_menuMgr->NoMenuActive) {
        for (lx::TLxSkinButton* b : {btnSetBG, btnSetChapter, btnPre, btnNext, btnSetFont}) b->SetEnabled(false);
        hideCustomize();
        closing();
        return;
    }
    if (m_noMenu) {
        for (lx::TLxSkinButton* b : {btnSetBG, btnSetChapter, btnPre, btnNext, btnAddLabel}) b->SetEnabled(false);
    } else {
        hideCustomize();
        for (TMenuItem* item : {miEnterTitlePage, miSetTextContent, miSetTextFont, miClearText})
            item->SetVisible(false);
        btnSetBG->SetEnabled(PageShown());
        btnSetChapter->SetEnabled(TitlePageShown());
        UpdatePageSteps();
        btnAddLabel->SetEnabled(true);
        if (dynamic_cast<TDVDMenuPageEx2*>(element))
            for (TMenuItem* item : {miSetBG, miSetAudio, miSetTitleThumb, miEnterTitlePage}) item->SetVisible(true);
    }
    // The main page has kind 1 and gets no entries for the previous and next page; kinds from 2 up
    // do.
    const bool titleOrChapter = m_editor && m_editor->PageKind() >= kTitlePage;
    if (dynamic_cast<TDVDMenuPageEx2*>(element)) {
        miSetBG->SetVisible(PageShown());
        miSetAudio->SetVisible(PageShown());
        miSetTitleThumb->SetVisible(false);
        btnSetFont->SetEnabled(false);
        for (TMenuItem* item : {miSetTextContent, miSetTextFont, miClearText, miDeleteText, miEnterChapterPage})
            item->SetVisible(false);
        miEnterMainPage->SetVisible(m_menuMgr->CanEnterMainPage());
        miEnterTitlePage->SetVisible(m_menuMgr->CanEnterTitlePage());
        miEnterPrePage->SetVisible(titleOrChapter);
        miEnterNextPage->SetVisible(titleOrChapter);
        miEnterPrePage->SetEnabled(m_menuMgr->HasPrevPage());
        miEnterNextPage->SetEnabled(m_menuMgr->HasNextPage());
        miPastText->SetVisible(true);
        miPastText->SetEnabled(m_editor->CanPaste());
        return;
    }
    if (dynamic_cast<TDVDMenuFrameEx2*>(element)) {
        miSetBG->SetVisible(false);
        miSetAudio->SetVisible(false);
        // A frame's thumbnail can be set on a title page alone, so on other pages the item stays
        // hidden.
        miSetTitleThumb->SetVisible(TitlePageShown());
        btnSetFont->SetEnabled(false);
        for (TMenuItem* item : {miSetTextContent, miSetTextFont, miClearText, miDeleteText, miEnterMainPage,
                                miEnterTitlePage, miEnterPrePage, miEnterNextPage})
            item->SetVisible(false);
        miEnterChapterPage->SetVisible(m_menuMgr->CanEnterChapterPage());
        return;
    }
    if (auto* picture = dynamic_cast<TDVDMenuImageEx2*>(element)) {
        // A picture that belongs to a button keeps the general state set above.
        if (picture->Role == TDVDMenuImageEx2::roButton) return;
        const bool editable = picture->IsEditablePicture || picture->EditablePicture;
        if (picture->Role == TDVDMenuImageEx2::roFree && !editable) {
            // The paste item was hidden at the top of the method, so this also disables it.
            miPastText->SetEnabled(miPastText->Visible());
            return;
        }
        if (editable) {
            miSetBG->SetVisible(false);
            miSetAudio->SetVisible(false);
            miSetTitleThumb->SetVisible(true);
            btnSetFont->SetEnabled(false);
            for (TMenuItem* item : {miSetTextContent, miSetTextFont, miClearText, miDeleteText, miEnterMainPage,
                                    miEnterTitlePage, miEnterChapterPage, miEnterPrePage, miEnterNextPage})
                item->SetVisible(false);
            return;
        }
    }
    if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(element)) {
        hideCustomize();
        btnSetFont->SetEnabled(true);
        for (TMenuItem* item : {miSetTextContent, miSetTextFont, miClearText, miDeleteText}) item->SetVisible(true);
        // A label inside a button group is part of that button: its text and font can be changed,
        // but it cannot be deleted, copied, cut or pasted over. A free label gets those commands
        // in the block below.
        if (label->InButtonGroup) miDeleteText->SetVisible(false);
        for (TMenuItem* item : {miEnterMainPage, miEnterTitlePage, miEnterChapterPage, miEnterPrePage, miEnterNextPage})
            item->SetVisible(false);
        if (!label->InButtonGroup) {
            for (TMenuItem* item : {miDeleteText, miCopyText, miCutText, miPastText}) item->SetVisible(true);
            miPastText->SetEnabled(m_editor->CanPaste());
            // A read-only text can still be copied and get another font, but the commands that
            // would change or remove it are hidden.
            if (label->ReadOnlyText)
                for (TMenuItem* item : {miClearText, miSetTextContent, miDeleteText, miCutText})
                    item->SetVisible(false);
        }
        return;
    }
    // Reached with null and with elements no branch has dealt with, such as a picture that is
    // neither free, nor a button, nor editable.
    hideCustomize();
    btnSetFont->SetEnabled(false);
    closing();
}

void TFrmMenuStep::OnDesignItemFocused(TObject* element)
{
    // The item type box and the notebook page follow the element; the
    // palette's page is shown for frames and buttons only where a palette
    // was built into it, an empty page would only hide the templates.
    if (!m_notebookFollowsFocus) return;
    const bool palette = static_cast<bool>(MakeFramePalette);
    if (dynamic_cast<TDVDMenuFrameEx2*>(element)) {
        if (palette) {
            ShowNotebookPage(nbResMgr);
            cbxItemType->SetItemIndex(2);
        }
    } else if (auto* picture = dynamic_cast<TDVDMenuImageEx2*>(element)) {
        // The test for visibility leaves the item box alone when the templates already show.
        // Frames and buttons set page and box together, so that the two agree.
        if (picture->Role == TDVDMenuImageEx2::roFree && !nbMenuTemplate->Visible()) {
            ShowNotebookPage(nbMenuTemplate);
            cbxItemType->SetItemIndex(0);
        } else if (picture->Role == TDVDMenuImageEx2::roButton && palette) {
            ShowNotebookPage(nbResMgr);
            cbxItemType->SetItemIndex(1);
        }
    } else if (dynamic_cast<TDVDMenuPageEx2*>(element)) {
        ShowNotebookPage(nbMenuTemplate);
        cbxItemType->SetItemIndex(0);
    }
}

void TFrmMenuStep::ItemTypeChanged()
{
    // Buttons and frames share the second page, so any index but 0 leads there.
    ShowNotebookPage(cbxItemType->ItemIndex() == 0 ? nbMenuTemplate : nbResMgr);
}

// ---- Page buttons and menu commands ----

void TFrmMenuStep::ToggleSafeRegion()
{
    // The button's Tag holds its pressed state as 0 or 1; any other value counts as off and turns
    // to 1.
    btnShowSafeRgn->Tag = btnShowSafeRgn->Tag == 1 ? 0 : 1;
    m_safeRegionShown = btnShowSafeRgn->Tag == 1;
    m_menuMgr->SetShowSafeRegion(m_safeRegionShown);
}

void TFrmMenuStep::AddLabel()
{
    m_menuMgr->AddLabel();
}

void TFrmMenuStep::DeleteText()
{
    m_menuMgr->DeleteSelectedItems();
}

void TFrmMenuStep::EditCaption()
{
    if (TDVDMenuLabelEx2* label = FocusedLabel()) label->BeginEdit();
}

void TFrmMenuStep::ClearLabelCaption()
{
    if (TDVDMenuLabelEx2* label = FocusedLabel()) label->ClearCaption();
}

void TFrmMenuStep::CopyText()
{
    if (m_editor && m_editor->CanCopy()) m_editor->CopySelectedLabels();
}

void TFrmMenuStep::CutText()
{
    if (m_editor && m_editor->CanCut()) m_editor->CutSelectedLabels();
}

void TFrmMenuStep::PasteText()
{
    if (m_editor && m_editor->CanPaste()) m_editor->PasteLabels();
}

void TFrmMenuStep::ShowFontBar()
{
    // A label can only come from the editor, so m_editor needs no test of its own here.
    if (TDVDMenuLabelEx2* label = FocusedLabel()) m_editor->ShowFontBar(m_editor->GetPage(), label);
}

void TFrmMenuStep::EnterMainPage()
{
    if (m_menuMgr->CanEnterMainPage()) m_menuMgr->EnterMainPage();
}

void TFrmMenuStep::EnterTitlePage()
{
    if (m_menuMgr->CanEnterTitlePage()) m_menuMgr->EnterTitlePage();
}

void TFrmMenuStep::EnterChapterPage()
{
    if (m_menuMgr->CanEnterChapterPage()) m_menuMgr->EnterChapterPage();
}

void TFrmMenuStep::PrevPage()
{
    if (m_menuMgr->HasPrevTreePage()) m_menuMgr->EnterPrevPage();
    // Updated even if no step was taken, so that the arrow is disabled at the first or last page
    // of the tree.
    UpdatePageSteps();
}

void TFrmMenuStep::NextPage()
{
    if (m_menuMgr->HasNextTreePage()) m_menuMgr->EnterNextPage();
    UpdatePageSteps();
}

TTreeNode* TFrmMenuStep::SelectedNode() const
{
    return tvMenuStruct->Selected();
}

void TFrmMenuStep::ShowCustomizeMenu(int tab)
{
    if (!PageShown() || !m_editor->GetPage()) return;
    // If the dialog reports a change, the selected node is selected again, so that the page is
    // shown with it.
    if (menudesign::ShowCustomizeMenu(this, m_menuMgr.get(), tab))
        if (TTreeNode* node = SelectedNode()) m_menuMgr->SelectTreeNode(node);
}

void TFrmMenuStep::SetBackground()
{
    CloseFloatingTools();
    TDVDMenuPageEx2* page = m_editor ? m_editor->GetPage() : nullptr;
    TDiagramItem* focused = page ? page->GetFocusedItem() : nullptr;
    // The dialog opens on the tab that fits the focus: 0 for a picture or a frame, 1 for another
    // item. With nothing focused the main page opens on 0 and other pages on 1, after their tree
    // node has been selected again.
    if (dynamic_cast<TDVDMenuImageEx2*>(focused) || dynamic_cast<TDVDMenuFrameEx2*>(focused)) {
        ShowCustomizeMenu(0);
    } else if (focused) {
        ShowCustomizeMenu(1);
    } else if (m_editor && m_editor->PageKind() == kMainPage) {
        ShowCustomizeMenu(0);
    } else {
        if (page && SelectedNode()) m_menuMgr->SelectTreeNode(SelectedNode());
        ShowCustomizeMenu(1);
    }
}

void TFrmMenuStep::EditChapters()
{
    CloseFloatingTools();
    if (!m_project.HasTitleWithSource()) return;
    const menudesign::TtitleInfo* info = menudesign::InfoOf(SelectedNode());
    // The numbers are noted, not the node: UpdateMenus below may rebuild the tree, and neither the
    // node nor its info can be counted on afterwards. Without info both are -1.
    const int title = info ? info->Title : -1, chapter = info ? info->Chapter : -1;
    // Disabled while the editor is open; at the end the state is worked out anew from the page
    // then shown.
    btnSetChapter->SetEnabled(false);
    TDiagramItem* focused = m_editor->GetPage() ? m_editor->GetPage()->GetFocusedItem() : nullptr;
    if (!dynamic_cast<TDVDMenuFrameEx2*>(focused) && SelectedNode()) m_menuMgr->SelectTreeNode(SelectedNode());
    if (menudesign::ShowChapterEditor(this, m_menuMgr.get())) {
        m_editor->StructureChanged = true;
        // Edited chapters count as page edits, so a later change of aspect asks before it discards
        // them.
        m_editor->PageChanged = true;
        m_menuMgr->UpdateMenus(m_noMenu);
        // The menus have just been rebuilt, so this mark need not cause a second rebuild at the
        // next visit.
        m_project.Sources().MenusOutdated = false;
        for (TTreeNode* node = tvMenuStruct->Items()->GetFirstNode(); node; node = node->GetNext()) {
            const menudesign::TtitleInfo* n = menudesign::InfoOf(node);
            if (n && n->Title == title && n->Chapter == chapter) {
                m_menuMgr->SelectTreeNode(node);
                break;
            }
        }
        Application()->ProcessMessages();
        // The selection is read anew, as the messages just served may have moved it. If the node
        // has children, the first of them is selected, which leads one level down from the node
        // found above.
        if (TTreeNode* node = SelectedNode(); node && node->GetFirstChild())
            m_menuMgr->SelectTreeNode(node->GetFirstChild());
    }
    btnSetChapter->SetEnabled(TitlePageShown());
}

} // namespace app
