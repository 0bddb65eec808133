/*
 * Manages the pictures that can be put on menu frames and navigation buttons. LoadResources
 * gathers them from the templates and from the resource folders into one list per kind, and
 * SelectKind shows one of these lists in the palette. The chosen palette item becomes m_selected,
 * and a double click or one of the Apply methods hands it to the focused item of the editor's
 * page. The lists own the resources; the palette items and m_selected only point to them.
 */
#include "MenuDesigner/ResMgr.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "LxControls/LxPhotoView.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuMgr.h"
#include "MenuDesigner/MenuTemplates.h"
#include "Shell/CommonFun.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "vcl/IniFiles.h"

using namespace vcl;

namespace menudesign {

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::u16string& text)
{
    return fs::path(base::Utf16ToUtf8(text));
}
// Gives forward slashes on every system, matching the `/` that LoadFolder uses to append file
// names.
std::u16string TextOf(const fs::path& path)
{
    return base::Utf8ToUtf16(path.generic_string());
}

// An empty name, a folder or a path that cannot be read all count as missing; the error code keeps
// the check from throwing.
bool Exists(const std::u16string& file)
{
    std::error_code ec;
    return !file.empty() && fs::is_regular_file(PathOf(file), ec);
}

// The navigation buttons of a resource folder: picture, highlight picture, "Res.Ini" section.
struct TButtonFiles {
    int kind;
    const char16_t* picture;
    const char16_t* highlight;
    const char16_t* section;
};
constexpr TButtonFiles kButtons[] = {
    {rkParent, u"Parent.png", u"HLParent.png", u"ResBtnInfo_Par"},
    {rkFirst, u"First.png", u"HLFirst.png", u"ResBtnInfo_Fir"},
    {rkLast, u"Last.png", u"HLLast.png", u"ResBtnInfo_Las"},
    {rkPrevious, u"Pre.png", u"HLPre.png", u"ResBtnInfo_Pre"},
    {rkNext, u"Next.png", u"HLNext.png", u"ResBtnInfo_Nex"},
};

// Keeps a window from redrawing while resources are applied.
class TRedrawLock {
public:
    // Windows can lock only one window at a time, and passing null releases the lock. Holding it
    // in an object releases it on every way out of the scope, exceptions included.
    explicit TRedrawLock(HWND wnd) { LockWindowUpdate(wnd); }
    ~TRedrawLock() { LockWindowUpdate(nullptr); }
    TRedrawLock(const TRedrawLock&) = delete;
    TRedrawLock& operator=(const TRedrawLock&) = delete;
};

constexpr TColor kSilver = 0x00C0C0C0;

} // namespace

// A missing file gives null, while a missing key gives 0. The mask fields are read only for
// frames; for buttons they keep their initial values.
std::unique_ptr<TResLayout> ReadResLayout(const std::u16string& iniFile, const std::u16string& section, bool frame)
{
    if (!Exists(iniFile)) return nullptr;
    try {
        TIniFile ini(iniFile);
        auto layout = std::make_unique<TResLayout>();
        auto read = [&](const char16_t* key) { return ini.ReadInteger(section, key, 0); };
        if (frame) {
            layout->MskLeft = read(u"MskLeft");
            layout->MskTop = read(u"MskTop");
            layout->MskWidth = read(u"MskWidth");
            layout->MskHeight = read(u"MskHeight");
            layout->MskLevel = read(u"MskLevel");
        }
        layout->ImgLeft = read(u"ImgLeft");
        layout->ImgTop = read(u"ImgTop");
        layout->ImgWidth = read(u"ImgWidth");
        layout->ImgHeight = read(u"ImgHeight");
        layout->ImgLevel = read(u"ImgLevel");
        layout->HLLeft = read(u"HLLeft");
        layout->HLTop = read(u"HLTop");
        layout->HLWidth = read(u"HLWidth");
        layout->HLHeight = read(u"HLHeight");
        layout->HLLevel = read(u"HLLevel");
        return layout;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// No layout at all is accepted, but a layout whose mask has no width or height is not. Add relies
// on this to let frames without a Res.Ini through.
bool UsableFrameLayout(const TResLayout* layout)
{
    return !layout || (layout->MskWidth > 0 && layout->MskHeight > 0);
}

TResMgr::TResMgr(TMenuTemplatesMgr* templates, std::u16string folder, lx::TLxPhotoView* palette)
    : m_templates(templates), m_folder(std::move(folder)), m_palette(palette)
{
    HookPalette();
}

TResMgr::~TResMgr()
{
    // The handlers capture this object, so they are taken off before it goes. The palette must
    // still exist at this point.
    if (m_palette) {
        m_palette->OnSelectItem = nullptr;
        m_palette->OnDblClick = nullptr;
        m_palette->OnAdvancedCustomDrawItem = nullptr;
    }
}

void TResMgr::HookPalette()
{
    if (!m_palette) return;
    m_palette->SetDoubleBuffered(true);
    m_palette->OnSelectItem = [this](TObject*, lx::TLxListItem* item, bool selected) {
        // The event also comes when an item loses its selection, which resets the pointer. Without
        // an editor nothing is taken as selected.
        m_selected = selected && item && Editor && Editor() ? static_cast<TResObj*>(item->Data()) : nullptr;
    };
    m_palette->OnDblClick = [this](TObject*) { ApplyToFocused(); };
    m_palette->OnAdvancedCustomDrawItem = [this](lx::TLxCustomListView*, lx::TLxListItem* item, TCustomDrawState,
                                                 TCustomDrawStage stage, bool&) {
        // Drawn after the item itself, so the silver border lies on top, three pixels outside the
        // icon. The clear brush keeps the rectangle from covering the picture.
        if (stage != cdPostPaint || !item || !item->Data()) return;
        RECT r = item->DisplayRect(drIcon);
        TCanvas* canvas = m_palette->Canvas();
        canvas->Brush()->SetStyle(bsClear);
        canvas->Pen()->SetColor(kSilver);
        canvas->Rectangle(r.left - 3, r.top - 3, r.right + 3, r.bottom + 3);
    };
}

// ---------------------------------------------------------------- loading

void TResMgr::Add(std::unique_ptr<TResObj> resource)
{
    // Takes ownership either way: a frame with an unusable mask is logged and destroyed here
    // instead of reaching the palette.
    if (resource->Kind == rkFrame && !UsableFrameLayout(resource->Layout.get())) {
        shell::LogText(u"Button-frame resource left out, its mask has no size: " + resource->Picture);
        return;
    }
    // `at` throws for a kind that has no list.
    m_lists.at(resource->Kind).push_back(std::move(resource));
}

void TResMgr::LoadResources()
{
    // Reset first, because it points into the lists that are emptied next.
    m_selected = nullptr;
    for (auto& list : m_lists) list.clear();
    // Template resources come before those of the folders in every list, and they are loaded even
    // when no resource folder is set.
    LoadTemplateResources();
    std::error_code ec;
    if (m_folder.empty() || !fs::is_directory(PathOf(m_folder), ec)) return;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(PathOf(m_folder), ec))
        if (entry.is_directory(ec)) folders.push_back(entry.path());
    // Sorted, so that the palette shows the same order on every system.
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) LoadFolder(TextOf(folder));
}

void TResMgr::LoadTemplateResources()
{
    if (!m_templates) return;
    for (int t = 0; t < m_templates->GetCount(); ++t) {
        // The exception is caught per template, so one bad template does not keep the others from
        // loading.
        try {
            com::ComPtr<IMenuTemplate> menuTemplate;
            // Through the loader: reading a template's resources must not
            // move the template list's highlight.
            if (m_templates->Loader()->GetTemplate(t, menuTemplate.Out()) < 0 || !menuTemplate) continue;
            for (int kind = 0; kind < kResKindCount; ++kind) {
                base::Bstr picture, mask, highlight;
                auto layout = std::make_unique<TResLayout>();
                // Only the address of the first field is handed over, so check what the call
                // writes before changing the order of the fields in TResLayout.
                if (menuTemplate->GetResourceEx(kind, picture.Out(), mask.Out(), highlight.Out(), &layout->MskLeft) < 0)
                    continue;
                // A frame is accepted without its picture file being there. RebuildPalette and
                // ApplyTo check the files again, so such a frame is not shown.
                if (kind != rkFrame && !Exists(picture.Str())) continue;
                auto resource = std::make_unique<TResObj>();
                resource->Picture = picture.Str();
                resource->Mask = mask.Str();
                resource->HighLight = highlight.Str();
                resource->Kind = kind;
                resource->Layout = std::move(layout);
                Add(std::move(resource));
            }
        } catch (const std::exception& e) {
            shell::LogText(u"Button-frame resources of a template skipped: " + base::Utf8ToUtf16(e.what()));
        }
    }
}

// A frame needs all three of its pictures, a button its picture and its highlight. Incomplete sets
// are skipped silently, and one folder can supply a frame and several buttons.
void TResMgr::LoadFolder(const std::u16string& folder)
{
    auto file = [&](const char16_t* name) { return folder + u"/" + name; };
    const std::u16string ini = file(u"Res.Ini");
    if (Exists(file(u"Frame.png")) && Exists(file(u"Mask.png")) && Exists(file(u"HighLight.png"))) {
        auto resource = std::make_unique<TResObj>();
        resource->Picture = file(u"Frame.png");
        resource->Mask = file(u"Mask.png");
        resource->HighLight = file(u"HighLight.png");
        resource->Kind = rkFrame;
        resource->Layout = ReadResLayout(ini, u"ResInfo", true);
        Add(std::move(resource));
    }
    for (const TButtonFiles& button : kButtons) {
        if (!Exists(file(button.picture)) || !Exists(file(button.highlight))) continue;
        auto resource = std::make_unique<TResObj>();
        resource->Picture = file(button.picture);
        resource->HighLight = file(button.highlight);
        resource->Kind = button.kind;
        // Each button has its own section in the shared Res.Ini. Without that file the layout is
        // null and the button is still added.
        resource->Layout = ReadResLayout(ini, button.section, false);
        Add(std::move(resource));
    }
}

// ---------------------------------------------------------------- the palette

void TResMgr::SelectKind(int kind)
{
    // Avoids a rebuild that would lose the selection when the same kind is chosen again. An empty
    // palette is built anyway, as resources may have been loaded since.
    if (kind == m_kind && m_palette && m_palette->GetItems()->Count() > 0) return;
    m_kind = kind;
    if (kind < 0 || kind >= kResKindCount) return;
    RebuildPalette();
    if (OnKindChanged) OnKindChanged(this, kind);
}

void TResMgr::RebuildPalette()
{
    if (!m_palette) return;
    // Clearing the items ends the selection, so the pointer goes with it.
    m_selected = nullptr;
    lx::TLxPhotoList* items = m_palette->GetItems();
    items->Clear();
    m_palette->SetHideLabels(true);
    m_palette->SetThumbnailSize(lx::tsCustom);
    const auto& list = m_lists.at(m_kind);
    const int width = m_palette->ClientWidth(), height = m_palette->ClientHeight();
    if (m_kind == rkFrame) {
        m_palette->SetCustomThumbWidth(80);
        m_palette->SetCustomThumbHeight(60);
        // Centres a single column: a palette 200 wide gets (200 - 80) / 2 = 60 on the side. The
        // lower bound of 0 covers a palette narrower than the thumbnail.
        m_palette->SetThumbSpacingX(std::max(0, (width - 80) / 2));
        m_palette->SetThumbSpacingY(20);
    } else {
        m_palette->SetCustomThumbWidth(40);
        m_palette->SetCustomThumbHeight(30);
        m_palette->SetThumbSpacingY(20);
        // Two columns while every button fits them, else three.
        const bool threeColumns = height / (20 + 30) * 2 < static_cast<int>(list.size());
        // With a width of 220, 140 is left beside two thumbnails; that gives 140 / 7 * 3 = 60 for
        // two columns and 140 / 10 * 3 = 42 for three.
        m_palette->SetThumbSpacingX(std::max(0, (width - 2 * 40) / (threeColumns ? 10 : 7) * 3));
    }
    items->BeginUpdate();
    try {
        // Resources whose picture file is missing are left out, so palette positions need not
        // match positions in the list. The item's data is what links it back to its resource.
        for (const auto& resource : list)
            if (Exists(resource->Picture)) items->Add(resource->Picture)->SetData(resource.get());
    } catch (...) {
        // Ends the update before passing the exception on, as the palette would otherwise stay
        // frozen.
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
}

// ---------------------------------------------------------------- applying

bool TResMgr::ApplyToFocused()
{
    return Apply(false);
}

bool TResMgr::ApplyToAllFrames()
{
    return Apply(true);
}

// Needs a selected resource, an open page and a focused item, also for all frames, because the
// focused item decides how the resource is applied.
bool TResMgr::Apply(bool allFrames)
{
    TMenuEditor* editor = Editor ? Editor() : nullptr;
    if (!m_selected || !editor || !editor->GetPage()) return false;
    TDiagramItem* item = editor->GetPage()->GetFocusedItem();
    if (!item) return false;
    bool applied = false;
    {
        // The inner block releases the lock before the page is shown again below. An editor
        // without a window handle yields null, which locks nothing.
        const TRedrawLock lock(
            editor->HostControl && editor->HostControl->HandleAllocated() ? editor->HostControl->Handle() : nullptr);
        applied = ApplyTo(item, *m_selected, allFrames);
    }
    // The page is shown again from the model, so that the frame shows its new picture.
    TMenuMgr* menu = MenuMgr ? MenuMgr() : nullptr;
    // Selecting the current tree node once more is what reloads the page. It is done only for
    // frames.
    if (applied && menu && Tree && Tree->Selected() && dynamic_cast<TDVDMenuFrameEx2*>(item))
        menu->SelectTreeNode(Tree->Selected());
    return applied;
}

// The kind of the resource and the type of the item must fit together; any other pairing returns
// false and changes nothing. The files are checked again here, since they may have vanished after
// loading.
bool TResMgr::ApplyTo(TDiagramItem* item, const TResObj& resource, bool allFrames)
{
    if (resource.Kind == rkFrame) {
        if (auto* frame = dynamic_cast<TDVDMenuFrameEx2*>(item)) {
            if (!Exists(resource.Picture) || !Exists(resource.Mask) || !Exists(resource.HighLight)) return false;
            if (allFrames) {
                // The focused frame only leads to its editor, which does the work for all frames.
                // The result is then true in any case.
                frame->Editor->ApplyFrameResourceToAll(resource.Picture, resource.Mask, resource.HighLight,
                                                       resource.Layout.get());
                return true;
            }
            return frame->ApplyFrameResource(resource.Picture, resource.Mask, resource.HighLight,
                                             resource.Layout.get());
        }
        // A frame resource can also go on a single picture element. Just its picture is used then;
        // mask, highlight and layout are ignored.
        auto* picture = dynamic_cast<TDVDMenuImageEx2*>(item);
        if (!allFrames && picture && picture->GetElement() && Exists(resource.Picture))
            return picture->ApplyImageResource(resource.Picture);
        return false;
    }
    // Button resources go only on the one focused item, and only if that picture has the button
    // role. The kind of button, such as next or previous, is not compared.
    auto* button = dynamic_cast<TDVDMenuImageEx2*>(item);
    if (allFrames || !button || button->Role != TDVDMenuImageEx2::roButton || !Exists(resource.Picture) ||
        !Exists(resource.HighLight))
        return false;
    return button->ApplyButtonResource(resource.Picture, resource.HighLight, resource.Layout.get());
}

} // namespace menudesign
