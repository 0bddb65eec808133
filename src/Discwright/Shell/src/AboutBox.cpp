/*
 * Builds the splash window and the About box, and opens the web addresses kept in the agent
 * settings. One splash exists at a time, held in a file-wide pointer that ShowSplash sets and
 * CloseSplash clears, while each call of CreateAboutBox makes a new window. Both windows place
 * their labels in the constructor and fill in the version when they are shown. IsWebAddress
 * decides both which addresses the About box displays and which ones OpenWebAddress hands to the
 * desktop.
 */
#include "Shell/AboutBox.h"

#include <memory>

#include "LxControls/LxButtons.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "Shell/CommonFun.h"
#include "Shell/Version.h"
#include "ShellDialog.h"
#include "base/WString.h"

using namespace vcl;

namespace shell {

namespace {

constexpr TColor kWhite = 0x00FFFFFF, kGrey = 0x00B4AAA0;
constexpr char16_t kCopyright[] = u"Copyright (C) 2026 The Discwright developers.";
constexpr char16_t kRights[] = u"All rights reserved.";

// Owned by the application, which frees it at the end when nobody closed it.
TCustomForm* splash = nullptr;

// The version label is placed empty and gets its text in DoShow, after the constructor has
// translated the other labels.
class TFrmSplash : public lx::TSkinForm {
public:
    explicit TFrmSplash(TComponent* owner) : lx::TSkinForm(owner, 0)
    {
        SetName(u"FrmSplash");
        SetBorderStyle(bsNone);
        SetSkinName(u"SplashFrm");
        SetPosition(poScreenCenter);
        SetClientWidth(523);
        SetClientHeight(217);
        Font()->SetName(u"Tahoma");
        Font()->SetSize(ScaledFontSize(8));
        auto* version = PlaceLabel(this, u"lblVersion", Rect(303, 12, 208, 16), u"");
        version->SetAlignment(taRightJustify);
        version->Font()->SetColor(kWhite);
        PlaceLabel(this, u"lblCopyright", Rect(16, 176, 491, 14), kCopyright)->Font()->SetColor(kGrey);
        PlaceLabel(this, u"lblRights", Rect(16, 192, 491, 14), kRights)->Font()->SetColor(kGrey);
        lx::TranslateForm(this);
        // Walks the components the form owns at this moment, so it has to follow the last
        // PlaceLabel.
        MakeLabelsTransparent(this);
    }

protected:
    void DoShow() override
    {
        lx::TSkinForm::DoShow();
        // The label is looked up by name, so this text must match the one given to PlaceLabel in
        // the constructor; otherwise the version stays blank without an error.
        if (auto* version = dynamic_cast<lx::TLxLabel*>(FindComponent(u"lblVersion")))
            version->SetCaption(lx::TranslateDef(u"FrmSplash_Version", u"Version") + u" " + VersionText());
    }
};

class TFrmAbout : public TShellDialog {
public:
    explicit TFrmAbout(TComponent* owner) : TShellDialog(owner, u"FrmAbout", u"CommonSkinForm2")
    {
        SetCaption(u"About");
        SetClientWidth(382);
        SetClientHeight(264);
        auto* banner = Place<lx::TLxSkinImage>(this, u"imgBan", Rect(0, 0, 382, 80));
        banner->SetSkinName(u"ImgReg");
        // The "%s" is a placeholder that is never formatted: DoShow replaces the whole caption.
        m_version = PlaceLabel(this, u"lblVersion", Rect(20, 92, 342, 16), u"Version: %s");
        m_version->Font()->SetStyle(1u << fsBold);
        PlaceLabel(this, u"lblSupport", Rect(20, 118, 80, 16), u"Support:");
        m_support = Link(u"lblSupurl", Rect(100, 118, 262, 16));
        PlaceLabel(this, u"lblHomePage", Rect(20, 140, 80, 16), u"Homepage:");
        m_home = Link(u"lblHPurl", Rect(100, 140, 262, 16));
        PlaceLabel(this, u"lblCopyright", Rect(20, 172, 342, 16), kCopyright);
        PlaceLabel(this, u"lblRights", Rect(20, 190, 342, 16), kRights);
        auto* ok = Place<lx::TLxButton>(this, u"btnOK", Rect(282, 226, 80, 25));
        ok->SetSkinName(u"Button");
        ok->SetCaption(u"OK");
        ok->SetModalResult(mrOk);
        ok->SetDefault(true);
        // Escape presses this button just as Enter does, so ShowAbout returns true for either key.
        ok->SetCancel(true);
        lx::TranslateForm(this);
        MakeLabelsTransparent(this);
    }

protected:
    void DoShow() override
    {
        TShellDialog::DoShow();
        m_version->SetCaption(u"Version: " + VersionText());
        // The addresses are read from the settings at each showing, so a box that was built but
        // not shown has empty links.
        ShowLink(m_support, ReadAgentValue(u"SupportPage"));
        ShowLink(m_home, ReadAgentValue(u"HomePage"));
    }

private:
    lx::TLxLabel* Link(const String& name, const RECT& r)
    {
        auto* link = PlaceLabel(this, name, r, u"");
        link->SetWordWrap(false);
        link->SetIsHyperLink(true);
        link->SetUnderLineType(lx::hlAlways);
        return link;
    }
    // Only a web address is offered as a link.
    static void ShowLink(lx::TLxLabel* label, const String& address)
    {
        // An address that fails the check leaves both the caption and the target empty, so no dead
        // link is seen beside "Support:" or "Homepage:".
        const bool web = IsWebAddress(address);
        label->SetCaption(web ? address : String());
        label->SetHyperLink(web ? address : String());
    }

    lx::TLxLabel* m_version = nullptr;
    lx::TLxLabel* m_support = nullptr;
    lx::TLxLabel* m_home = nullptr;
};

} // namespace

void ShowSplash()
{
    // A second call leaves the splash that is already open as it is.
    if (splash) return;
    splash = new TFrmSplash(Application());
    splash->AfterConstruction();
    splash->Show();
    // Paints at once instead of waiting for the message loop, which start-up work may keep from
    // running.
    RepaintSplash();
}

void CloseSplash()
{
    if (!splash) return;
    splash->Close();
    delete splash;
    // With the pointer cleared, SplashForm answers null, RepaintSplash does nothing and ShowSplash
    // can build a new window.
    splash = nullptr;
}

TCustomForm* SplashForm()
{
    return splash;
}

void RepaintSplash()
{
    if (splash) splash->Repaint();
}

void RegisterAboutFormResources()
{
    lx::RegisterFormResource(u"TFrmSplash", [] { return lx::FormResourceOfNew<TFrmSplash>(nullptr); });
    lx::RegisterFormResource(u"TFrmAbout", [] { return lx::FormResourceOfNew<TFrmAbout>(nullptr); });
}

TCustomForm* CreateAboutBox(TCustomForm* owner)
{
    // Without an owner form the application owns the box, so it is freed at the end even if the
    // caller keeps it until then.
    auto* about = new TFrmAbout(owner ? static_cast<TComponent*>(owner) : Application());
    about->AfterConstruction();
    return about;
}

bool ShowAbout(TCustomForm* owner)
{
    std::unique_ptr<TCustomForm> about(CreateAboutBox(owner));
    return about->ShowModal() == mrOk;
}

bool LinkValue()
{
    return ReadAgentValue(u"AutoUpdate") == u"1";
}

bool IsWebAddress(const String& address)
{
    const String lower = base::ToLower(base::Trim(address));
    for (const char16_t* scheme : {u"http://", u"https://"}) {
        const String s(scheme);
        // Something must follow the scheme, and it must not be another slash. The bare scheme
        // fails on its length, and three slashes in a row fail because the host is empty. Case and
        // surrounding blanks do not matter, since the text was trimmed and lowered above.
        if (lower.size() > s.size() && lower.compare(0, s.size(), s) == 0 && lower[s.size()] != u'/') return true;
    }
    return false;
}

bool OpenLinkPage(const String& request)
{
    const String prefix = u"open:";
    // The prefix is compared case-sensitively and a name must follow it: "open:HomePage" reads the
    // value HomePage, "open:" alone is refused.
    if (request.size() <= prefix.size() || request.compare(0, prefix.size(), prefix) != 0) return false;
    // A missing setting comes back as an empty text, which OpenWebAddress turns down and logs.
    return OpenWebAddress(ReadAgentValue(request.substr(prefix.size())));
}

bool OpenWebAddress(const String& address)
{
    if (!IsWebAddress(address)) {
        LogText(u"Link not opened (no web address): " + address);
        return false;
    }
    // Trimmed again because IsWebAddress trims only its own copy.
    return lx::OpenHyperLink(base::Trim(address));
}

} // namespace shell
