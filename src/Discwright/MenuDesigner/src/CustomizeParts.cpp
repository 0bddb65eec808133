/*
 * Builds ready-set controls for the dialog's tabs and hides the sender argument of their events
 * behind plain callbacks. Most builders go through Place, which names, parents and sizes a
 * control, and then add their own settings and handler. The rest are small shared steps: moving a
 * cut range onto a bar, turning seconds into text, and asking for or checking a file, where an
 * empty text stands for no file.
 */
#include "CustomizeParts.h"

#include <cmath>
#include <string>

#include "base/File.h"
#include "base/WString.h"

namespace menudesign::customize {

// Does not go through Place, which sets the bounds itself; auto-size has to be off by then.
lx::TLxLabel* PlaceLabel(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                         const String& text)
{
    // Fixed size: set before the bounds, or an empty label shrinks to nothing.
    auto* label = new lx::TLxLabel(owner);
    label->SetName(name);
    label->SetAutoSize(false);
    label->SetTransparent(true);
    label->SetParent(parent);
    label->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    label->SetCaption(text);
    return label;
}

lx::TLxSkinButton* PlaceSkinButton(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                                   const String& skin, std::function<void()> click)
{
    auto* button = Place<lx::TLxSkinButton>(owner, parent, name, r);
    button->SetSkinName(skin);
    button->SetCaption(u"");
    // Called without a test, so a handler is required here, while PlaceCheck accepts an empty one.
    button->OnClick = [click = std::move(click)](vcl::TObject*) { click(); };
    return button;
}

lx::TLxCheckBox* PlaceCheck(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                            const String& text, std::function<void()> click)
{
    auto* box = Place<lx::TLxCheckBox>(owner, parent, name, r);
    box->SetCaption(text);
    if (click) box->OnClick = [click = std::move(click)](vcl::TObject*) { click(); };
    return box;
}

lx::TLxTimeSpinEdit* PlaceTimeEdit(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                                   std::function<void()> changed)
{
    auto* edit = Place<lx::TLxTimeSpinEdit>(owner, parent, name, r);
    edit->SetMinSec(0);
    edit->SetMaxSec(lx::TLxCustomTimeSpinEdit::kMaxSecLimit);
    edit->SetTotalSec(0);
    // Attached last, so the limits and the zero set above cannot call back into a tab that is
    // still being built.
    edit->OnTimeChanged = [changed = std::move(changed)](vcl::TObject*, int, int) { changed(); };
    return edit;
}

lx::TLxVideoTrackBar* PlaceRangeBar(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r)
{
    auto* bar = Place<lx::TLxVideoTrackBar>(owner, parent, name, r);
    bar->SetSkinName(u"VideoTrackBar_ForCut");
    bar->SetMax(trim::kBarMax);
    bar->SetShowCuts(true);
    return bar;
}

lx::TLxButtonEdit* PlacePathEdit(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                                 std::function<void()> button)
{
    auto* edit = Place<lx::TLxButtonEdit>(owner, parent, name, r);
    edit->SetReadOnly(true);
    edit->SetButtonCaption(u"...");
    edit->OnButtonClick = [button = std::move(button)](vcl::TObject*) { button(); };
    return edit;
}

void SetCut(lx::TLxVideoTrackBar* bar, const trim::TCut& cut)
{
    // With an old range of 50 to 80 and a new one of 10 to 30, the end would meet the old start at
    // 50; with the start at 0 it can go to 30.
    bar->SetCutStartPos(0);
    bar->SetCutEndPos(cut.End);
    bar->SetCutStartPos(cut.Start);
    bar->SetPosition(cut.Position);
}

String TimeOf(double seconds)
{
    // The negated test also sends NaN to 0. The cap of 1e9 keeps the cast within int, and the cast
    // drops the fraction: 75.9 gives 75.
    if (!(seconds > 0) || !std::isfinite(seconds)) return lx::TimeText(0);
    return lx::TimeText(static_cast<int>(std::min(seconds, 1e9)));
}

String ChooseFile(vcl::TComponent* owner, const String& filterKey, const String& fallbackFilter)
{
    vcl::TOpenDialog dialog(owner);
    dialog.Filter = lx::TranslateDef(filterKey, fallbackFilter);
    dialog.Options = (1u << vcl::ofHideReadOnly) | (1u << vcl::ofPathMustExist) | (1u << vcl::ofFileMustExist);
    return dialog.Execute() ? dialog.FileName : String();
}

bool IsExistingFile(const String& path)
{
    return !path.empty() && base::FileExists(base::Utf16ToUtf8(path));
}

} // namespace menudesign::customize
