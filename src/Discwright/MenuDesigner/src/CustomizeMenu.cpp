/*
 * Builds and runs the modal dialog for customizing a menu: a skinned form with a page control of
 * three sheets, whose contents are made and driven by a TCustomizeTabs object. CreateCustomizeMenu
 * constructs the form and hands it the menu manager through Init; this has to happen before the
 * form is shown, because DoShow loads the tabs and picks the starting one. Work that must wait
 * until the show handler has returned is posted to the form as window messages. OK stops playback,
 * has the tabs write their values and closes; Cancel closes without writing.
 */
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

String TextOf(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

// `owner` frees the control, while `parent` is the window it appears in; left and top count from
// the parent's corner.
template <typename T>
T* Place(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The order of the calls in Build gives the sheets their page indexes, which the cti constants
// have to match: background, music, thumbnail.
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
    // The record is made on the first call and kept in a static. A further posted message needs
    // its own OnMessage entry here to reach its method.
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
                                   .clientWidth = 650,
                                   .clientHeight = 483,
                                   .skinName = u"EditChapterForm",
                                   .borderStyle = bsSingle});
        // Translation, transparent labels and font scaling work on controls that already exist, so
        // Build comes first.
        Build();
        lx::TranslateForm(this);
        shell::MakeLabelsTransparent(this);
        shell::ScaleControlFonts(this);
        if (shell::SavedPixelsPerInch == 120) m_pages->Font()->SetSize(m_pages->Font()->Size() + 1);
    }
    ~TFrmCustomizeMenu() override
    {
        // The players go before the controls they draw into. The page
        // control goes next, with its pages and every control on them, so
        // that no page, going later, asks it to switch to another page and
        // look at a focused control that is already gone.
        m_tabs.reset();
        SetActiveControl(nullptr);
        delete m_pages;
    }

    // The result of m_tabs->Init decides whether the thumbnail tab can be seen; without it
    // Background is selected at once. DoShow makes the final choice from m_startTab.
    void Init(TMenuMgr* manager, int startTab)
    {
        m_startTab = startTab;
        const bool thumbnail = m_tabs->Init(manager);
        m_thumbSheet->SetTabVisible(thumbnail);
        m_pages->SetActivePageIndex(thumbnail ? ctiNone : ctiBackground);
    }
    project::TMediaPlayer* Player(int tab) const { return m_tabs->Player(tab); }

protected:
    void DoShow() override
    {
        lx::TSkinForm::DoShow();
        m_tabs->LoadThumbnail();
        PostMessageW(Handle(), WM_THUMBLOADED, 0, 0);
        // The cover is taken away only if LoadBackground reports true.
        if (m_tabs->LoadBackground()) PostMessageW(Handle(), WM_UNCOVER, 0, 0);
        m_tabs->LoadMusic();
        // A request for the thumbnail tab while that tab is hidden ends at Background, as does any
        // other start value.
        if (m_startTab == cstMusic)
            m_pages->SetActivePageIndex(ctiMusic);
        else if (m_startTab == cstThumbnail && m_thumbSheet->TabVisible())
            m_pages->SetActivePageIndex(ctiThumbnail);
        else
            m_pages->SetActivePageIndex(ctiBackground);
        PostMessageW(Handle(), WM_TABCHANGE, 0, 0);
    }
    // Stops playback on the ways out that do not go through OK, such as Cancel, whose handler just
    // sets the result.
    void DoClose(TCloseAction& action) override
    {
        m_tabs->StopAll();
        lx::TSkinForm::DoClose(action);
    }

private:
    void Build()
    {
        m_pages = Place<lx::TLxPageControl>(this, this, u"pcCustomizeMenu", 8, 8, 634, 430);
        m_pages->SetSkinName(u"ETabControl");
        // Only the tab in front plays.
        m_pages->OnChange = [this](TObject*) { m_tabs->PauseAll(); };
        auto* background = AddSheet(this, m_pages, u"tsBackground",
                                    TextOf(u"FrmCustomizeMenu_TabBackground", u"Background"));
        auto* music = AddSheet(this, m_pages, u"tsAudio", TextOf(u"FrmCustomizeMenu_TabMusic", u"Background Music"));
        m_thumbSheet = AddSheet(this, m_pages, u"tsFrameContent",
                                TextOf(u"FrmCustomizeMenu_TabThumbnail", u"Thumbnail"));
        auto* playerHost = Place<lx::TLxPanel>(this, this, u"pnlForAudioPlayer", 0, 0, 8, 8);
        playerHost->SetVisible(false);
        // The callback posts the message instead of calling PauseAll, so the pause comes after the
        // handler that asked for it has finished.
        m_tabs = customize::MakeCustomizeTabs(this, {background, music, m_thumbSheet, playerHost},
                                              [this] { PostMessageW(Handle(), WM_TABCHANGE, 0, 0); });

        auto* ok = Place<lx::TLxButton>(this, this, u"btnOk", 462, 448, 84, 26);
        ok->SetSkinName(u"BtnReset");
        ok->SetCaption(TextOf(u"INF_BtnOk", u"OK"));
        ok->OnClick = [this](TObject*) {
            m_tabs->StopAll();
            m_tabs->Write();
            SetModalResult(mrOk);
        };
        auto* cancel = Place<lx::TLxButton>(this, this, u"btnCancel", 556, 448, 84, 26);
        cancel->SetSkinName(u"BtnReset");
        cancel->SetCaption(TextOf(u"INF_BtnCancel", u"Cancel"));
        cancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
        // Makes Esc act as a click on this button.
        cancel->SetCancel(true);
    }

    void WMThumbLoaded(TMessage&) { m_tabs->ShowThumbnailView(); }
    void WMUncover(TMessage&) { m_tabs->Uncover(); }
    void WMTabChange(TMessage&) { m_tabs->PauseAll(); }

    lx::TLxPageControl* m_pages = nullptr;
    // Kept because Init sets its visibility and DoShow asks for it; the other sheets are needed in
    // Build alone.
    TTabSheet* m_thumbSheet = nullptr;
    std::unique_ptr<customize::TCustomizeTabs> m_tabs;
    int m_startTab = cstBackground;
};

} // namespace

void RegisterCustomizeMenuFormResource()
{
    lx::RegisterFormResource(u"TFrmCustomizeMenu", [] { return lx::FormResourceOfNew<TFrmCustomizeMenu>(nullptr); });
}

// Without an owner the application owns the form. AfterConstruction is called by hand, since a C++
// constructor does not run it, and before Init.
TCustomForm* CreateCustomizeMenu(TComponent* owner, TMenuMgr* manager, int startTab)
{
    auto* form = new TFrmCustomizeMenu(owner ? owner : Application());
    form->AfterConstruction();
    form->Init(manager, startTab);
    return form;
}

// The form is destroyed before this returns, so no pointer to it or its players may outlive the
// call. Closing by anything but OK gives false.
bool ShowCustomizeMenu(TComponent* owner, TMenuMgr* manager, int startTab)
{
    std::unique_ptr<TCustomForm> form(CreateCustomizeMenu(owner, manager, startTab));
    return form->ShowModal() == mrOk;
}

// Null when `dialog` is null or another kind of form. Fetch the player anew for each use: the
// music tab replaces its own whenever it loads or returns to defaults.
project::TMediaPlayer* CustomizeMenuPlayer(TCustomForm* dialog, int tab)
{
    auto* form = dynamic_cast<TFrmCustomizeMenu*>(dialog);
    return form ? form->Player(tab) : nullptr;
}

} // namespace menudesign
