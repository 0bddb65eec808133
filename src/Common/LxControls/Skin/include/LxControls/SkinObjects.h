// The objects a skin file becomes: an item holds numbered parts, a part holds
// drawing states cut out of a picture or drawn as shapes, and each of them
// owns small descriptive records (margins, position, font, pen, brush, frame
// sides, shadow, window shape, animation, picture reference). Forms and
// controls ask the engine (SkinEngine.h) for an item or part, pick a state
// for their condition and let the state draw itself.
//
// Element names, attribute names and keywords are compared without regard to
// ASCII letter case. Colours are class-library colours (0x00BBGGRR, system
// colours with the top byte set, clNone for "none").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "LxControls/LxCommon.h"
#include "LxControls/LxXMLDOM.h"
#include "LxControls/SlicedDraw.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace lx {

class TLxSkinEngine;
class TSkinFile;
class TSkinItem;
class TSkinItemPart;
class TSkinItemState;

// Reading helpers shared by every reader: an attribute as an integer
// (decimal, or hexadecimal after '$'), a boolean ("true"/"false" or an
// integer), a colour (a colour name or an integer; malformed text throws
// EConvertError, which discards the whole file).
int SkinAttrInt(const IXMLNode& node, const String& name, int defaultValue);
bool SkinAttrBool(const IXMLNode& node, const String& name, bool defaultValue);
vcl::TColor SkinAttrColor(const IXMLNode& node, const String& name, vcl::TColor defaultValue);
bool SkinHasAttr(const IXMLNode& node, const String& name);

struct TBorderMargins {
    explicit TBorderMargins(bool defaultScale = false) : Scale(defaultScale), DefaultScale(defaultScale) {}
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Scale;
    bool DefaultScale;
    bool IsEmpty() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
    TSliceMargins ToSlice() const { return TSliceMargins{Left, Top, Right, Bottom}; }
    void LoadFromXML(const IXMLNode& node);
};

// Where a part sits inside a container; RelPos 9 = no rule, -1 = unparsable.
struct TSkinItemPos {
    int RelPos = 9;
    int X = 0, Y = 0, X2 = 0, Y2 = 0, Width = 0, Height = 0;
    bool Scale = true;
    bool IsSet() const { return RelPos < 9 || X || Y || X2 || Y2 || Width || Height; }
    RECT CalcRect(const RECT& container) const;
    void LoadFromXML(const IXMLNode& node);
    void ApplyToControl(vcl::TControl* control) const;
};

struct TSkinFont {
    String Name;
    int Size = 0;
    vcl::TColor Color = vcl::clNone;
    int Charset = 0;
    vcl::TFontStyles Style = 0;
    bool StyleGiven = false;
    bool Loaded = false;
    void LoadFromXML(const IXMLNode& node);
    // Copies onto font only what was given.
    void ApplyToFont(vcl::TFont* font) const;
    void AssignFont(const vcl::TFont* font);
};

// Pen styles in keyword order: solid, dash, dot, dashdot, dashdotdot, clear,
// insideframe, userstyle, alternate.
struct TSkinPen {
    BYTE Style = 0;
    int Width = 1;
    vcl::TColor Color = vcl::clNone;
    bool IsSet() const { return Color != vcl::clNone || Style != 0; }
    void LoadFromXML(const IXMLNode& node);
};

// Brush styles in keyword order: solid, clear, horizontal, vertical,
// fdiagonal, bdiagonal, cross, diagcross.
struct TSkinBrush {
    vcl::TColor Color = vcl::clNone;
    BYTE Style = 0;
    bool IsSet() const { return Color != vcl::clNone; }
    void LoadFromXML(const IXMLNode& node);
};

struct TSkinFrames {
    bool Left = true, Top = true, Right = true, Bottom = true;
    bool AllSides() const { return Left && Top && Right && Bottom; }
    void LoadFromXML(const IXMLNode& node);
};

enum TSkinShadowStyle : BYTE { ssNone = 0, ssOffset = 1, ssDouble = 2 };

struct TSkinShadow {
    int X = 0, Y = 0, X2 = 0, Y2 = 0;
    vcl::TColor Color = vcl::clNone, Color2 = vcl::clNone;
    BYTE Style = ssNone;
    bool IsActive() const { return Style != ssNone && (X != 0 || Y != 0); }
    bool LoadFromXML(const IXMLNode& node);
};

enum TControlShapeType { fstNormal, fstRect, fstRoundRect, fstEllipse, fstAuto };

struct TSkinControlShape {
    int Width = 0, Height = 0;
    TControlShapeType ShapeType = fstNormal;
    void LoadFromXML(const IXMLNode& node);
};

struct TSkinAnimation {
    int FrameCount = 1;
    int FrameDelay = 10;
    bool Vertical = false;
    // The state rectangle moved to frame index; unchanged outside 0..FrameCount-1.
    RECT FrameRect(int index, const RECT& stateRect) const;
    void LoadFromXML(const IXMLNode& node);
};

// A picture named by a Graphic element. Pictures are shared by name across
// all skin files and owned by the engine, never by the reference.
enum TSkinGraphicKind { sgkBitmap = 1, sgkGdiPlus = 2 };

struct TSkinImageRef {
    String Name;
    String Type;
    String Folder;
    TLxSkinEngine* Engine = nullptr;
    bool IsSet() const { return !Name.empty(); }
    void LoadFromXML(const IXMLNode& node);
    // Copies the names; nothing loaded is copied.
    void AssignNames(const TSkinImageRef& source);
    // The picture from the engine's shared list, loaded on first use. A
    // missing picture of type "bmp" (or without type) throws EFOpenError;
    // other pictures that cannot be opened give null.
    vcl::TGraphic* GetGraphic(int kind) const;
    vcl::TBitmap* GetBitmap() const;
};

enum TSkinDrawType : BYTE { sdtImage = 0, sdtBox = 1, sdtRoundRect = 2, sdtEllipse = 3, sdtHLine = 4, sdtVLine = 5 };
enum TSkinFillMode : BYTE {
    sfmUndefined = 0,
    sfmNone = 1,
    sfmStretch = 2,
    sfmCenter = 3,
    sfmTile = 4,
    sfmHCenterTile = 5,
    sfmVCenterTile = 6
};
enum TSkinTransparentMode : BYTE { stmNone = 0, stmMask = 1, stmAlpha = 2 };
enum TKeepingSizeType { kstUndefine, kstClient, kstWindow };

struct RegionDataDeleter {
    void operator()(RGNDATA* data) const { std::free(data); }
};

// One look of a part. By convention state 0 is normal, 1 hot, 2 pressed,
// 3 disabled and 4 focused.
class TSkinItemState {
public:
    TSkinItemState(TSkinItem* item, TSkinItemPart* part);
    TSkinItemState(const TSkinItemState&) = delete;
    TSkinItemState& operator=(const TSkinItemState&) = delete;

    TSkinItem* Item;
    TSkinItemPart* Part;
    TBorderMargins Margins{false};
    TBorderMargins DestMargins{true};
    TBorderMargins Spaces{true};
    TSkinFont Font;
    TSkinPen Pen;
    TSkinBrush Brush;
    TSkinFrames Frames;
    TSkinShadow Shadow;
    TSkinAnimation Animation;
    RECT Rect{};
    vcl::TColor Color = vcl::clNone;
    BYTE Alignment = 0;
    BYTE DrawType = sdtImage;
    bool Grey = false;

    // previous: the state before this one in its part, or null.
    void LoadFromXML(const IXMLNode& node, const TSkinItemState* previous);
    // The part's picture; the first fetch checks the rectangle against it
    // and makes the rectangle's alpha opaque unless the part blends alpha.
    vcl::TBitmap* GetImage();
    RECT GetRect();
    int GetWidth();
    int GetHeight();
    bool IsEmpty();
    void Assign(TSkinItemState& source);

    // Drawing; a missing picture draws nothing and answers false.
    bool DrawAt(vcl::TCanvas* canvas, int x, int y, int frame = 0, BYTE piece = 0, const RECT* clip = nullptr);
    bool Draw(vcl::TCanvas* canvas, const RECT& rect, int frame = 0, BYTE piece = 0, const RECT* clip = nullptr,
              bool center = false, bool skipIfLarger = false);
    bool DrawToDC(HDC dc, const RECT& rect, int frame = 0, BYTE piece = 0, const RECT* clip = nullptr,
                  bool center = false, bool skipIfLarger = false);
    // A window region of the picture's opaque pixels at width x height (the
    // caller owns it); null for an empty rectangle or no picture.
    HRGN CreateRegion(int width, int height);

private:
    friend class TSkinItemPart;
    void DrawShape(HDC dc, const RECT& rect, bool shadowPass, vcl::TColor shadowColour, bool hEdge, bool vEdge);
    void DrawShadowPass(HDC dc, const RECT& rect, int dx, int dy, vcl::TColor colour, bool& hEdge, bool& vEdge);
    bool DrawPicture(HDC dc, const RECT& rect, int frame, BYTE piece, const RECT* clip, bool center, bool skipIfLarger);
    vcl::TBitmap* SafeImage();
    bool RectChecked_ = false;
    bool AlphaDone_ = false;
    bool ImageFailed_ = false;
    std::unique_ptr<RGNDATA, RegionDataDeleter> RegionData_;
};

class TSkinItemPart {
public:
    explicit TSkinItemPart(TSkinItem* item);
    TSkinItemPart(const TSkinItemPart&) = delete;
    TSkinItemPart& operator=(const TSkinItemPart&) = delete;

    TSkinItem* Item;
    std::vector<std::unique_ptr<TSkinItemState>> States;
    TBorderMargins Margins{true};
    TSkinItemPos Position;
    TSkinFont Font;
    int32_t Id = 0;
    String Name;
    bool Enabled = true;
    bool Visible = true;
    BYTE FillMode = sfmUndefined;
    BYTE TransparentMode = stmNone;
    vcl::TColor TransparentColor = vcl::clFuchsia;
    int32_t LangID = 0;
    bool Empty = true;
    TSkinImageRef Graphic;
    TSkinControlShape Shape;
    TBorderMargins Padding{true};
    TKeepingSizeType KeepingSize = kstClient;
    bool Opaque = false;

    void LoadFromXML(const IXMLNode& node);
    int StateCount() const { return static_cast<int>(States.size()); }
    TSkinItemState* GetState(int index) const;
    TSkinItemState* AddState();
    int GetWidth() const;
    int GetHeight() const;
    SIZE GetSize() const;
    bool HasStates() const { return !States.empty(); }
    bool IsTransparent() const { return TransparentMode == stmMask || TransparentMode == stmAlpha; }
    vcl::TColor GetColor() const;
    const TSkinImageRef* GetImageRef() const;
    // Normal 0, hot 1, pressed 2, disabled 3, focused 4; see the .cpp.
    TSkinItemState* SelectState(bool enabled, bool hot, bool down) { return SelectStateEx(enabled, hot, down, false); }
    TSkinItemState* SelectStateEx(bool enabled, bool hot, bool down, bool focused);
    // The grey copy of state 0, made on first use and kept.
    TSkinItemState* GetDisabledState();
    void ApplyToControl(vcl::TControl* control) const;
    void Assign(const TSkinItemPart& source);

private:
    void ReadTransparency(const IXMLNode& node);
    friend class TSkinItemState;
    std::unique_ptr<TSkinItemState> DisabledState_;
};

struct TSkinMapItem {
    int32_t Id = 0;
    int32_t Mapto = 0;
    int32_t LangId = 0;
};

struct TSkinMapList {
    std::vector<TSkinMapItem> Items;
    void LoadFromXML(const IXMLNode& node);
    int32_t MapPartId(int32_t partId, int32_t langId) const;
};

// A rectangle of its item's picture, usable as a stand-alone picture.
class TSkinItemSlice : public vcl::TGraphic {
public:
    explicit TSkinItemSlice(TSkinItem* item) : Item(item) {}
    TSkinItem* Item;
    String Id;
    TBorderMargins Margins{false};
    RECT Rect{};
    vcl::TColor TransparentColor = vcl::clDefault;

    void LoadFromXML(const IXMLNode& node);
    vcl::TBitmap* GetBitmap();
    int Width() const override { return Rect.right - Rect.left; }
    int Height() const override { return Rect.bottom - Rect.top; }
    void SetWidth(int width) { Rect.right = Rect.left + width; }
    void SetHeight(int height) { Rect.bottom = Rect.top + height; }
    void Draw(vcl::TCanvas* canvas, const RECT& rect) override;
    // Slices are never stored: stream loading and saving do nothing.
    void LoadFromStream(vcl::TStream*) override {}
    void SaveToStream(vcl::TStream*) override {}
    // Copies the rectangle into a bitmap, with its transparent colour.
    void AssignTo(vcl::TPersistent* dest) override;
    bool Equals(const TSkinItemSlice& other) const;
    void CopyFrom(const TSkinItemSlice& source, TSkinItem* item);

private:
    bool KeyedColour() const { return TransparentColor != vcl::clNone && TransparentColor != vcl::clDefault; }
    bool AlphaDone_ = false;
};

class TSkinItem {
public:
    TSkinItem(TLxSkinEngine* engine, const String& name, TSkinFile* file);
    TSkinItem(const TSkinItem&) = delete;
    TSkinItem& operator=(const TSkinItem&) = delete;

    TLxSkinEngine* Engine;
    TSkinFile* File;
    String Name;
    std::vector<std::unique_ptr<TSkinItemPart>> Parts;
    std::vector<std::unique_ptr<TSkinItemSlice>> Slices;
    std::unique_ptr<TSkinMapList> MapList;
    int32_t PartIdStart = 0;
    String InheritFrom;
    TSkinImageRef Graphic;

    void LoadFromXML(const IXMLNode& node);
    int PartCount() const { return static_cast<int>(Parts.size()); }
    TSkinItemPart* GetPartByIndex(int index) const;
    TSkinItemPart* FindPart(int32_t partId) const;
    TSkinItemState* SelectPartState(int32_t partId, bool enabled, bool hot, bool down) const;
    TSkinItemState* SelectPartStateEx(int32_t partId, bool enabled, bool hot, bool down, bool focused) const;
    TSkinItemState* GetPartState(int32_t partId, int stateIndex) const;
    TSkinItemSlice* GetSlice(int index) const;
    int SliceCount() const { return static_cast<int>(Slices.size()); }
    bool HasStates() const { return !Parts.empty() && Parts.front()->HasStates(); }
    const TSkinImageRef* GetImageRef() const;
    String FileFolder() const;
    void InheritParts(const TSkinItem* baseItem);
    // Copies parts and slices (appended) and a duplicate of the map list.
    void Assign(const TSkinItem& source);
};

} // namespace lx

namespace lx {

// A progress bar from a part: state 0 is the track, state 1 the bar; without
// both, a framed blue-on-white bar. The text is the percentage of Position
// between Min and Max (a position below Min counts as Min).
void DrawSkinProgressBar(vcl::TCanvas* canvas, const RECT& rect, TSkinItemPart* part, int position, int min, int max,
                         bool showText);
void DrawProgressBarStates(vcl::TCanvas* canvas, const RECT& rect, TSkinItemState* trackState, TSkinItemState* barState,
                           int position, int min, int max, bool showText);

} // namespace lx
