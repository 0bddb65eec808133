#include "MenuDesigner/CustomizeMenu.h"

#include <memory>

#include "CustomizeTabs.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxPanels.h"
#include "LxControls/SkinForm.h"
#include "Shell/CommonFun.h"

using namespace vcl;

namespace menudesign {

namespace {

// Posted to itself once shown: the thumbnail view to the front, the
// background's cover away, the tab change handler run once.
constexpr UINT WM_THUMBLOADED = WM_USER + 1, WM_UNCOVER = WM_USER + 2, WM_TABCHANGE = WM_USER + 3;

String TextOf(const char16_t* key, const char16_t* fallback) { return lx::TranslateDef(key, fallback); }

template <typename T>
T* Place(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

lx::TLxTabSheet* AddSheet(TComponent* owner, lx::TLxPageControl* pages, const String& name, const String& caption)
{
    auto* sheet = new lx::TLxTabSheet(owner);
    sheet->SetName(name);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
    return sheet;
}

class TFrmCustomizeMenu final : public lx::TSkinForm {
public:
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TFrmCustomizeMenu", &lx::TSkinForm::Class());
            OnMessage(c, WM_THUMBLOADED, &TFrmCustomizeMenu::WMThumbLoaded);
            OnMessage(c, WM_UNCOVER, &TFrmCustomizeMenu::WMUncover);
            OnMessage(c, WM_TABCHANGE, &TFrmCustomizeMenu::WMTabChange);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }

    explicit TFrmCustomizeMenu(TComponent* owner) : lx::TSkinForm(owner, 0)
    {
        shell::SetUpDialog(*this, {.name = u"FrmCustomizeMenu",
                                   .caption = TextOf(u"FrmCustomizeMenu_Caption", u"Customize Menu"),
                                   .clientWidth = 650, .clientHeight = 483, .skinName = u"EditChapterForm",
                                   .borderStyle = bsSingle});
        Build();
        lx::TranslateForm(this);
        shell::MakeLabelsTransparent(this);
        shell::ScaleControlFonts(this);
        if (shell::SavedPixelsPerInch == 120) pages_->Font()->SetSize(pages_->Font()->Size() + 1);
    }
    ~TFrmCustomizeMenu() override
    {
        // The players go before the controls they draw into. The page
        // control goes next, with its pages and every control on them, so
        // that no page, going later, asks it to switch to another page and
        // look at a focused control that is already gone.
        tabs_.reset();
        SetActiveControl(nullptr);
        delete pages_;
    }

    void Init(TMenuMgr* manager, int startTab)
    {
        startTab_ = startTab;
        const bool thumbnail = tabs_->Init(manager);
        thumbSheet_->SetTabVisible(thumbnail);
        pages_->SetActivePageIndex(thumbnail ? ctiNone : ctiBackground);
    }
    project::TMediaPlayer* Player(int tab) const { return tabs_->Player(tab); }

protected:
    void DoShow() override
    {
        lx::TSkinForm::DoShow();
        tabs_->LoadThumbnail();
        PostMessageW(Handle(), WM_THUMBLOADED, 0, 0);
        if (tabs_->LoadBackground()) PostMessageW(Handle(), WM_UNCOVER, 0, 0);
        tabs_->LoadMusic();
        if (startTab_ == cstMusic)
            pages_->SetActivePageIndex(ctiMusic);
        else if (startTab_ == cstThumbnail && thumbSheet_->TabVisible())
            pages_->SetActivePageIndex(ctiThumbnail);
        else
            pages_->SetActivePageIndex(ctiBackground);
        PostMessageW(Handle(), WM_TABCHANGE, 0, 0);
    }
    void DoClose(TCloseAction& action) override
    {
        tabs_->StopAll();
        lx::TSkinForm::DoClose(action);
    }

private:
    void Build()
    {
        pages_ = Place<lx::TLxPageControl>(this, this, u"pcCustomizeMenu", 8, 8, 634, 430);
        pages_->SetSkinName(u"ETabControl");
        // Only the tab in front plays.
        pages_->OnChange = [this](TObject*) { tabs_->PauseAll(); };
        auto* background =
            AddSheet(this, pages_, u"tsBackground", TextOf(u"FrmCustomizeMenu_TabBackground", u"Background"));
        auto* music = AddSheet(this, pages_, u"tsAudio", TextOf(u"FrmCustomizeMenu_TabMusic", u"Background Music"));
        thumbSheet_ =
            AddSheet(this, pages_, u"tsFrameContent", TextOf(u"FrmCustomizeMenu_TabThumbnail", u"Thumbnail"));
        auto* playerHost = Place<lx::TLxPanel>(this, this, u"pnlForAudioPlayer", 0, 0, 8, 8);
        playerHost->SetVisible(false);
        tabs_ = customize::MakeCustomizeTabs(this, {background, music, thumbSheet_, playerHost},
                                             [this] { PostMessageW(Handle(), WM_TABCHANGE, 0, 0); });

        auto* ok = Place<lx::TLxButton>(this, this, u"btnOk", 462, 448, 84, 26);
        ok->SetSkinName(u"BtnReset");
        ok->SetCaption(TextOf(u"INF_BtnOk", u"OK"));
        ok->OnClick = [this](TObject*) {
            tabs_->StopAll();
            tabs_->Write();
            SetModalResult(mrOk);
        };
        auto* cancel = Place<lx::TLxButton>(this, this, u"btnCancel", 556, 448, 84, 26);
        cancel->SetSkinName(u"BtnReset");
        cancel->SetCaption(TextOf(u"INF_BtnCancel", u"Cancel"));
        cancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    }

    void WMThumbLoaded(TMessage&) { tabs_->ShowThumbnailView(); }
    void WMUncover(TMessage&) { tabs_->Uncover(); }
    void WMTabChange(TMessage&) { tabs_->PauseAll(); }

    lx::TLxPageControl* pages_ = nullptr;
    TTabSheet* thumbSheet_ = nullptr;
    std::unique_ptr<customize::TCustomizeTabs> tabs_;
    int startTab_ = cstBackground;
};

} // namespace

TCustomForm* CreateCustomizeMenu(TComponent* owner, TMenuMgr* manager, int startTab)
{
    auto* form = new TFrmCustomizeMenu(owner ? owner : Application());
    form->AfterConstruction();
    form->Init(manager, startTab);
    return form;
}

bool ShowCustomizeMenu(TComponent* owner, TMenuMgr* manager, int startTab)
{
    std::unique_ptr<TCustomForm> form(CreateCustomizeMenu(owner, manager, startTab));
    return form->ShowModal() == mrOk;
}

project::TMediaPlayer* CustomizeMenuPlayer(TCustomForm* dialog, int tab)
{
    auto* form = dynamic_cast<TFrmCustomizeMenu*>(dialog);
    return form ? form->Player(tab) : nullptr;
}

} // namespace menudesign
