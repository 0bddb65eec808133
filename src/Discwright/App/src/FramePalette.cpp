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
        : TComponent(owner), step_(step), palette_(palette)
    {
    }

    // The styles for the element the editor has focused, else for the item type chosen.
    void ShowStylesForFocus()
    {
        if (!mgr_)
            Load();
        mgr_->SelectKind(KindForFocus());
    }

private:
    // Made on first showing: the step's templates exist by then.
    void Load()
    {
        mgr_ = std::make_unique<menudesign::TResMgr>(
            step_.Templates(), base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "BtnFrameRes")), palette_);
        mgr_->Editor = [this] { return step_.Editor(); };
        mgr_->MenuMgr = [this] { return step_.MenuMgr(); };
        mgr_->Tree = step_.tvMenuStruct;
        mgr_->LoadResources();
    }

public:
    // The palette's own menu: the chosen style to the focused element or to every frame.
    void MakeMenu()
    {
        menu_ = new TPopupMenu(this);
        menu_->SetName(u"pmBtnFrame");
        const auto add = [this](const String& name, const String& key, const String& caption, bool all) {
            auto* item = new TMenuItem(menu_);
            item->SetName(name);
            item->SetCaption(lx::TranslateDef(key, caption));
            item->OnClick = [this, all](TObject*) {
                if (mgr_)
                    all ? mgr_->ApplyToAllFrames() : mgr_->ApplyToFocused();
            };
            menu_->Items()->Add(item);
        };
        add(u"miApplyFrame", u"FrmMain_ApplyResource", u"Apply", false);
        add(u"miApplyAllFrames", u"FrmMain_ApplyResourceToAll", u"Apply to All Frames", true);
        palette_->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
            if (button != mbRight || !mgr_ || !mgr_->SelectedResource())
                return;
            const POINT p = palette_->ClientToScreen(POINT{x, y});
            menu_->Popup(p.x, p.y);
        };
    }

private:
    int KindForFocus() const
    {
        menudesign::TMenuEditor* editor = step_.Editor();
        menudesign::TDiagramItem* item = editor && editor->GetPage() ? editor->GetPage()->GetFocusedItem() : nullptr;
        if (dynamic_cast<menudesign::TDVDMenuFrameEx2*>(item))
            return menudesign::rkFrame;
        if (auto* button = dynamic_cast<menudesign::TDVDMenuImageEx2*>(item);
            button && button->ResourceKind >= menudesign::rkParent && button->ResourceKind <= menudesign::rkNext)
            return button->ResourceKind;
        const int type = step_.cbxItemType ? step_.cbxItemType->ItemIndex() : kItemFrames;
        return type == kItemButtons ? menudesign::rkParent : menudesign::rkFrame;
    }

    TFrmMenuStep& step_;
    lx::TLxPhotoView* palette_;
    std::unique_ptr<menudesign::TResMgr> mgr_;
    TPopupMenu* menu_ = nullptr;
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
        if (m.Msg == CM_VISIBLECHANGED && page->Visible())
            holder->ShowStylesForFocus();
    };
    if (step.cbxItemType) {
        TNotifyEvent typeChanged = step.cbxItemType->OnChange;
        step.cbxItemType->OnChange = [holder, typeChanged](TObject* sender) {
            if (typeChanged)
                typeChanged(sender);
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
