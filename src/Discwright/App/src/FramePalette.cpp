#include "App/FramePalette.h"

#include <memory>

#include "App/MenuStep.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPhotoView.h"
#include "MenuDesigner/ResMgr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Menus.h"

using namespace vcl;

namespace app {

namespace {

constexpr TColor kPaletteColor = 0x00F6F4F3;
// The item type box's entries: templates, buttons, frames.
constexpr int kItemButtons = 1, kItemFrames = 2;

// Keeps the palette's manager as long as the page it is built into.
class TFramePalette : public TComponent {
public:
    TFramePalette(TComponent* owner, TFrmMenuStep& step, lx::TLxPhotoView* palette)
        : TComponent(owner), m_step(step), m_palette(palette)
    {
    }

    // The styles for the element the editor has focused, else for the item type chosen.
    void ShowStylesForFocus()
    {
        if (!m_mgr) Load();
        m_mgr->SelectKind(KindForFocus());
    }

private:
    // Made on first showing: the step's templates exist by then.
    void Load()
    {
        m_mgr = std::make_unique<menudesign::TResMgr>(
            m_step.Templates(), base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "BtnFrameRes")), m_palette);
        m_mgr->Editor = [this] { return m_step.Editor(); };
        m_mgr->MenuMgr = [this] { return m_step.MenuMgr(); };
        m_mgr->Tree = m_step.tvMenuStruct;
        m_mgr->LoadResources();
    }

public:
    // The palette's own menu: the chosen style to the focused element or to every frame.
    void MakeMenu()
    {
        m_menu = new TPopupMenu(this);
        m_menu->SetName(u"pmBtnFrame");
        const auto add = [this](const String& name, const String& key, const String& caption, bool all) {
            auto* item = new TMenuItem(m_menu);
            item->SetName(name);
            item->SetCaption(lx::TranslateDef(key, caption));
            item->OnClick = [this, all](TObject*) {
                if (m_mgr) all ? m_mgr->ApplyToAllFrames() : m_mgr->ApplyToFocused();
            };
            m_menu->Items()->Add(item);
        };
        add(u"miApplyFrame", u"FrmMain_ApplyResource", u"Apply", false);
        add(u"miApplyAllFrames", u"FrmMain_ApplyResourceToAll", u"Apply to All Frames", true);
        m_palette->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
            if (button != mbRight || !m_mgr || !m_mgr->SelectedResource()) return;
            const POINT p = m_palette->ClientToScreen(POINT{x, y});
            m_menu->Popup(p.x, p.y);
        };
    }

private:
    int KindForFocus() const
    {
        menudesign::TMenuEditor* editor = m_step.Editor();
        menudesign::TDiagramItem* item = editor && editor->GetPage() ? editor->GetPage()->GetFocusedItem() : nullptr;
        if (dynamic_cast<menudesign::TDVDMenuFrameEx2*>(item)) return menudesign::rkFrame;
        if (auto* button = dynamic_cast<menudesign::TDVDMenuImageEx2*>(item);
            button && button->ResourceKind >= menudesign::rkParent && button->ResourceKind <= menudesign::rkNext)
            return button->ResourceKind;
        const int type = m_step.cbxItemType ? m_step.cbxItemType->ItemIndex() : kItemFrames;
        return type == kItemButtons ? menudesign::rkParent : menudesign::rkFrame;
    }

    TFrmMenuStep& m_step;
    lx::TLxPhotoView* m_palette;
    std::unique_ptr<menudesign::TResMgr> m_mgr;
    TPopupMenu* m_menu = nullptr;
};

void BuildPalette(TFrmMenuStep& step, TWinControl* page)
{
    auto* palette = new lx::TLxPhotoView(page);
    palette->SetName(u"pvBtnFrame");
    palette->SetParent(page);
    palette->SetAlign(alClient);
    palette->SetColor(kPaletteColor);
    auto* holder = new TFramePalette(page, step, palette);
    holder->MakeMenu();
    // The page comes up when a frame or a button gets the focus, or the item type is chosen.
    TWndMethod pageProc = page->WindowProc;
    page->WindowProc = [page, holder, pageProc](TMessage& m) {
        pageProc(m);
        if (m.Msg == CM_VISIBLECHANGED && page->Visible()) holder->ShowStylesForFocus();
    };
    if (step.cbxItemType) {
        TNotifyEvent typeChanged = step.cbxItemType->OnChange;
        step.cbxItemType->OnChange = [holder, typeChanged](TObject* sender) {
            if (typeChanged) typeChanged(sender);
            holder->ShowStylesForFocus();
        };
    }
}

} // namespace

void RegisterFramePalette()
{
    TFrmMenuStep::MakeFramePalette = &BuildPalette;
}

} // namespace app
