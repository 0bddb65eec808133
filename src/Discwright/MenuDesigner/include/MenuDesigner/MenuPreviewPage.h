// The highlights of the menu page in play in the menu preview: one per frame
// and per button of the page, placed in rows by their top edge, linked to
// their neighbours in the four directions in reading order, and moved,
// selected and activated by the remote control's keys and by the mouse. The
// selection shows through the element's own highlight look in the menu model
// (IMenuHighlight); activating passes the kind and index on to the owner,
// which resolves the link. Nothing here touches a window or a clock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "win32/WinDef.h"

namespace menudesign {

// What a highlight stands for.
enum THighlightKind : int { hkFrame = 1, hkButton = 2 };
// Its look: normal, selected (highlight on), activated.
enum THighlightState : int { hsNormal = 0, hsSelected = 1, hsActivated = 2 };

// The frame engine's menu frame height (the width is 1024 either way): 768
// for 4:3 (aspect 0), 576 for 16:9 (any other aspect).
int MenuFrameHeight(int aspect);

// up, down, ok, left, right: which remote keys lead anywhere.
using TNavigationEvent = std::function<void(bool up, bool down, bool ok, bool left, bool right)>;
using THighlightActionEvent = std::function<void(int kind, int index)>;

class THighlight {
public:
    // The rectangle is the element's play-phase position and size in page
    // units times `scale`, truncated; empty when the element cannot tell.
    THighlight(com::ComPtr<IUnknown> element, int index, int kind, double scale);
    ~THighlight();
    THighlight(const THighlight&) = delete;
    THighlight& operator=(const THighlight&) = delete;

    void Select();
    // Fires the action every time, also when already activated.
    void Activate();
    void Clear();
    // A point in the rectangle (or the companion's): selects, or activates
    // when `activate`; answers whether it hit.
    bool HitTest(POINT point, bool activate);

    const RECT& Rect() const { return m_rect; }
    int Kind() const { return m_kind; }
    int Index() const { return m_index; }
    int State() const { return m_state; }
    IUnknown* Element() const { return m_element.Get(); }
    void SetCompanion(std::unique_ptr<THighlight> companion) { m_companion = std::move(companion); }

    THighlight* Up = nullptr;
    THighlight* Down = nullptr;
    THighlight* Left = nullptr;
    THighlight* Right = nullptr;
    THighlightActionEvent OnAction;
    std::function<void()> OnClearOthers;

private:
    void ShowState(int state);

    RECT m_rect{};
    int m_kind;
    int m_index;
    int m_state = hsNormal;
    com::ComPtr<IUnknown> m_element;
    std::unique_ptr<THighlight> m_companion; // only its rectangle counts, as a further hit area
};

class TPlayingPage {
public:
    // `panelHeight`: the player panel's height in pixels; page units are
    // scaled by it over the menu frame height of `aspect`.
    TPlayingPage(com::ComPtr<IMenuPage> page, int aspect, int panelHeight);
    ~TPlayingPage();
    TPlayingPage(const TPlayingPage&) = delete;
    TPlayingPage& operator=(const TPlayingPage&) = delete;

    IMenuPage* Page() const { return m_page.Get(); }
    double Scale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    // Builds the highlights again at the current scale (after a resize); the
    // selected frame or button stays selected.
    void Rebuild();

    // Frame 0 when the page has one, else button 0.
    void SelectDefault();
    void MoveUp();
    void MoveDown();
    void MoveLeft();
    void MoveRight();
    void ActivateSelected();
    // Mouse moves and releases select, presses activate.
    void HitTest(POINT point, bool activate);
    void AnnounceNavigation();
    void ClearHighlights();
    // Every highlight normal and every remote key off.
    void Reset();

    THighlight* Selected() const { return m_selected; }
    const std::vector<std::vector<std::unique_ptr<THighlight>>>& Rows() const { return m_rows; }

    THighlightActionEvent OnAction;
    TNavigationEvent OnNavigation;

private:
    void BuildHighlights();
    std::unique_ptr<THighlight> MakeHighlight(com::ComPtr<IUnknown> element, int index, int kind);
    // Places the highlights in rows and links them by the reading-order rule.
    void Arrange(std::vector<std::unique_ptr<THighlight>> all);
    void MoveTo(THighlight* target);
    THighlight* Find(int kind, int index) const;

    com::ComPtr<IMenuPage> m_page;
    double m_scale;
    std::vector<std::vector<std::unique_ptr<THighlight>>> m_rows;
    THighlight* m_selected = nullptr;
};

} // namespace menudesign
