// What the customize-menu dialog's tabs share: placing skinned controls,
// the play/pause pair of a tab, the time texts, a bar's events switched off
// while its values are set, and one number put into a language text.
#pragma once

#include <functional>

#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "LxControls/LxTrackBar.h"
#include "MenuDesigner/CustomizeTrim.h"
#include "Project/MediaPlayer.h"
#include "vcl/Dialogs.h"

namespace menudesign::customize {

using lx::String;

inline RECT Box(int left, int top, int width, int height)
{
    return RECT{left, top, left + width, top + height};
}

// A control owned by `owner` (so that it is found by name) placed on `parent`.
template <typename T>
T* Place(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return control;
}

lx::TLxLabel* PlaceLabel(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                         const String& text);
lx::TLxSkinButton* PlaceSkinButton(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                                   const String& skin, std::function<void()> click);
lx::TLxCheckBox* PlaceCheck(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                            const String& text, std::function<void()> click);
lx::TLxTimeSpinEdit* PlaceTimeEdit(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                                   std::function<void()> changed);
// The range bar of a tab: 0 .. kBarMax with its cut range shown.
lx::TLxVideoTrackBar* PlaceRangeBar(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name,
                                    const RECT& r);
// A read-only path edit with a "..." button.
lx::TLxButtonEdit* PlacePathEdit(vcl::TComponent* owner, vcl::TWinControl* parent, const String& name, const RECT& r,
                                 std::function<void()> button);

// Sets the bar's cut range and position (the start first to 0, so that
// neither mark is held back by the other's old place); the bar's own
// events run unless the caller switched them off.
void SetCut(lx::TLxVideoTrackBar* bar, const trim::TCut& cut);

// "hh:mm:ss" of whole seconds; hours are not wrapped, negative counts as 0.
String TimeOf(double seconds);

// Play and Pause share one place; one of them shows.
struct TPlayPause {
    lx::TLxSkinButton* Play = nullptr;
    lx::TLxSkinButton* Pause = nullptr;
    void ShowPlay() { Show(false); }
    void ShowPause() { Show(true); }

private:
    void Show(bool pause)
    {
        Pause->SetVisible(pause);
        Play->SetVisible(!pause);
    }
};

// Switches a set of event handlers off while values are set, and on again
// afterwards (also when the setting throws).
class TMute {
public:
    explicit TMute(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~TMute() { m_flag = m_was; }
    TMute(const TMute&) = delete;
    TMute& operator=(const TMute&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// Runs the open dialog with the filter of the language key; the chosen file
// or an empty text.
String ChooseFile(vcl::TComponent* owner, const String& filterKey, const String& fallbackFilter);

// True when the path names an existing file (a folder is no file).
bool IsExistingFile(const String& path);

} // namespace menudesign::customize
