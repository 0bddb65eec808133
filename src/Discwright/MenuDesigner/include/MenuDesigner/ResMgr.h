// The button-frame palette of the menu step: picture-frame styles and
// navigation-button styles, from the loaded menu templates and from the
// folders under the program's button-frame folder, shown as thumbnails and
// applied to the focused element of the menu editor's page.
//
// A resource folder holds "Frame.png", "Mask.png" and "HighLight.png" for a
// frame style, and "<Glyph>.png" with "HL<Glyph>.png" for each navigation
// button (Parent, First, Last, Pre, Next), with an optional "Res.Ini" of
// integer keys (missing keys read 0):
//   [ResInfo]            MskLeft MskTop MskWidth MskHeight MskLevel
//                        ImgLeft ImgTop ImgWidth ImgHeight ImgLevel
//                        HLLeft HLTop HLWidth HLHeight HLLevel
//   [ResBtnInfo_Par] [ResBtnInfo_Fir] [ResBtnInfo_Las] [ResBtnInfo_Pre]
//   [ResBtnInfo_Nex]     the Img* and HL* keys above
// The top of the highlight rectangle is read from "HLTop". A frame style
// whose layout has no mask size is left out: its mask could not be fitted.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MenuDesigner/DVDMenuBound.h"
#include "vcl/ComCtrls.h"

namespace lx {
class TLxPhotoView;
class TLxListItem;
class TLxCustomListView;
} // namespace lx

namespace menudesign {

class TMenuEditor;
class TMenuMgr;
class TMenuTemplatesMgr;

// Kinds of resources: a frame, then the navigation buttons.
enum TResKind : int { rkFrame = 0, rkParent = 1, rkFirst = 2, rkLast = 3, rkPrevious = 4, rkNext = 5 };
inline constexpr int kResKindCount = 6;
// SelectKind's "show no kind".
inline constexpr int kNoResKind = 7;

struct TResObj {
    std::u16string Picture; // the frame picture or the button picture
    std::u16string Mask;    // empty for buttons
    std::u16string HighLight;
    int Kind = rkFrame;
    std::unique_ptr<TResLayout> Layout; // null without a layout
};

// The layout of a "Res.Ini" section; null when the file is missing or unreadable.
std::unique_ptr<TResLayout> ReadResLayout(const std::u16string& iniFile, const std::u16string& section, bool frame);
// A frame style can be fitted only with a mask size (or without any layout).
bool UsableFrameLayout(const TResLayout* layout);

class TResMgr {
public:
    // templates and palette may be null (no template resources, nothing shown).
    TResMgr(TMenuTemplatesMgr* templates, std::u16string folder, lx::TLxPhotoView* palette);
    ~TResMgr();
    TResMgr(const TResMgr&) = delete;
    TResMgr& operator=(const TResMgr&) = delete;

    void LoadResources();
    const std::vector<std::unique_ptr<TResObj>>& Resources(int kind) const { return m_lists.at(kind); }

    // Shows a kind in the palette (kNoResKind: nothing changes).
    void SelectKind(int kind);
    int CurrentKind() const { return m_kind; }
    TResObj* SelectedResource() const { return m_selected; }
    void SelectResource(TResObj* resource) { m_selected = resource; }

    // The selected resource to the page's focused element, or to every frame of the page.
    bool ApplyToFocused();
    bool ApplyToAllFrames();

    // The editor whose page receives the resources (it changes with the project).
    std::function<TMenuEditor*()> Editor;
    // After a frame changed, the menu manager shows the page of the
    // structure tree's selected node again (either may be null).
    std::function<TMenuMgr*()> MenuMgr;
    vcl::TCustomTreeView* Tree = nullptr;
    std::function<void(TResMgr* sender, int kind)> OnKindChanged;

private:
    void LoadTemplateResources();
    void LoadFolder(const std::u16string& folder);
    void Add(std::unique_ptr<TResObj> resource);
    void RebuildPalette();
    void HookPalette();
    bool Apply(bool allFrames);
    bool ApplyTo(TDiagramItem* item, const TResObj& resource, bool allFrames);

    TMenuTemplatesMgr* m_templates;
    std::u16string m_folder;
    lx::TLxPhotoView* m_palette;
    std::array<std::vector<std::unique_ptr<TResObj>>, kResKindCount> m_lists;
    int m_kind = kNoResKind;
    TResObj* m_selected = nullptr;
};

} // namespace menudesign
