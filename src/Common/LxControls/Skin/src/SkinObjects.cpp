/*
 * Turns the XML nodes of a skin into items, parts, states and slices, and answers which state or
 * bitmap to draw and where a control goes. Loading runs downwards: an item creates its parts, and
 * a part creates its states in document order, each continuing from the one before. A lookup runs
 * from a part id, through the map list for the engine's language, to a part and then to one of its
 * states. Pictures are opened only when first asked for, through the nearest image reference that
 * is set, and are shared by name in the engine. An image reference therefore needs its engine
 * before it can give a picture, and changes to a bitmap's alpha reach everything that shares it.
 */
#include "LxControls/SkinObjects.h"

#include <algorithm>
#include <cstdlib>

#include "LxControls/SkinEngine.h"
#include "LxControls/BitmapConvert.h"
#include "LxControls/KvLogFile.h"
#include "base/Format.h"
#include "base/WString.h"
#include "vcl/Forms.h"

namespace lx {

using namespace vcl;

// ---------------------------------------------------------------- values

namespace {

bool SameName(const String& a, const char16_t* b)
{
    return base::WEqualsNoCase(a, b);
}

bool IsElement(const IXMLNode& node)
{
    return node && node->GetNodeType() == ELEMENT_NODE;
}

// The child elements of node in document order.
std::vector<IXMLNode> ChildElements(const IXMLNode& node)
{
    std::vector<IXMLNode> out;
    // A null node gives an empty list, so callers can loop over the result without testing the
    // node first.
    if (!node || !node->HasChildNodes()) return out;
    for (const IXMLNode& child : node->GetChildNodes()->Items())
        if (IsElement(child)) out.push_back(child);
    return out;
}

// Looks only at direct children and ignores case; with several matches the first in document order
// wins, and no match gives null.
IXMLNode FirstChildElement(const IXMLNode& node, const char16_t* name)
{
    for (const IXMLNode& child : ChildElements(node))
        if (SameName(child->GetNodeName(), name)) return child;
    return nullptr;
}

// Decimal, or hexadecimal after '$'; nothing else (no spaces, no trailing text).
bool ParseSkinInt(const String& text, int& value)
{
    std::string s = base::Utf16ToUtf8(text);
    if (s.empty()) return false;
    int radix = 10;
    size_t start = 0;
    if (s[0] == '$') {
        radix = 16;
        start = 1;
    }
    if (start >= s.size()) return false;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str() + start, &end, radix);
    // Conversion must have used the whole text: "12px" stops at the p and is rejected instead of
    // counting as 12. On failure value is left untouched.
    if (*end != 0 || end == s.c_str() + start) return false;
    // Only the low 32 bits are kept, so a full 32-bit hexadecimal number becomes a signed one:
    // $FFFFFFFF is read as 4294967295 and stored as -1.
    value = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    return true;
}

int ScaledIf(bool scale, int value)
{
    return scale ? ScaleForDPI(value) : value;
}

// A picture that cannot be opened is written to the log once per skin, not at every paint.
void ReportPictureError(TLxSkinEngine* engine, const TSkinImageRef* ref, const std::exception& error)
{
    const String name = ref ? ref->Name : String();
    // Without an engine there is no record of earlier failures to ask, so the line is written on
    // each call.
    if (!engine || engine->FirstPictureFailure(name))
        WriteLogLine(base::WFormat(u"Skin picture \"%s\" cannot be drawn: %S", name.c_str(), error.what()));
}

} // namespace

bool SkinHasAttr(const IXMLNode& node, const String& name)
{
    return node && node->GetAttributeNode(name);
}

// Text that ParseSkinInt rejects, the empty string included, gives the default, so a caller cannot
// tell a malformed number from one that equals the default.
int SkinAttrInt(const IXMLNode& node, const String& name, int defaultValue)
{
    int value = 0;
    return node && ParseSkinInt(node->GetAttribute(name), value) ? value : defaultValue;
}

// Accepts true and false in any case, then falls back to a number, where 0 is false and anything
// else, such as 2 or -1, is true. Other text gives the default.
bool SkinAttrBool(const IXMLNode& node, const String& name, bool defaultValue)
{
    if (!node) return defaultValue;
    const String text = node->GetAttribute(name);
    if (SameName(text, u"true")) return true;
    if (SameName(text, u"false")) return false;
    int value = 0;
    return ParseSkinInt(text, value) ? value != 0 : defaultValue;
}

TColor SkinAttrColor(const IXMLNode& node, const String& name, TColor defaultValue)
{
    // Presence decides here, not content: an attribute that exists but is empty still goes to
    // StringToColor instead of giving the default.
    if (!SkinHasAttr(node, name)) return defaultValue;
    return StringToColor(node->GetAttribute(name));
}

// ---------------------------------------------------------------- records

void TBorderMargins::LoadFromXML(const IXMLNode& node)
{
    // Scale has to be read before the edges, because it decides whether each of them passes
    // through ScaleForDPI.
    Scale = SkinAttrBool(node, u"Scale", DefaultScale);
    Left = ScaledIf(Scale, SkinAttrInt(node, u"Left", 0));
    Top = ScaledIf(Scale, SkinAttrInt(node, u"Top", 0));
    Right = ScaledIf(Scale, SkinAttrInt(node, u"Right", 0));
    Bottom = ScaledIf(Scale, SkinAttrInt(node, u"Bottom", 0));
}

// Assigns every field it reads, falling back to a default for whatever the node lacks, so loading
// a second node replaces the first position as a whole and does not merge with it.
void TSkinItemPos::LoadFromXML(const IXMLNode& node)
{
    if (SkinHasAttr(node, u"RelPos")) {
        int value = 0;
        // An unreadable RelPos becomes -1 and a missing one 9. Both lie outside 0 to 8, so
        // CalcRect uses its default case and ApplyToControl sets no anchors.
        RelPos = ParseSkinInt(node->GetAttribute(u"RelPos"), value) ? static_cast<int8_t>(value) : -1;
    } else {
        RelPos = 9;
    }
    Scale = SkinAttrBool(node, u"Scale", true);
    X = ScaledIf(Scale, SkinAttrInt(node, u"X", 0));
    Y = ScaledIf(Scale, SkinAttrInt(node, u"Y", 0));
    X2 = ScaledIf(Scale, SkinAttrInt(node, u"X2", 0));
    Y2 = ScaledIf(Scale, SkinAttrInt(node, u"Y2", 0));
    Width = ScaledIf(Scale, SkinAttrInt(node, u"Width", 0));
    Height = ScaledIf(Scale, SkinAttrInt(node, u"Height", 0));
}

// X and Y count inwards from the edge the rectangle is tied to; X2 and Y2 matter only where it is
// stretched between two opposite edges. In a 200 by 100 area at the origin, RelPos 1 with X 10 and
// Width 30 spans 160 to 190 horizontally, while RelPos 8 with X and X2 of 10 spans 10 to 190. A
// Width or Height of 0 is used as it is.
RECT TSkinItemPos::CalcRect(const RECT& r) const
{
    switch (RelPos) {
    case 1: return RECT{r.right - X - Width, r.top + Y, r.right - X, r.top + Y + Height};
    case 2: return RECT{r.left + X, r.bottom - Y - Height, r.left + X + Width, r.bottom - Y};
    case 3: return RECT{r.right - X - Width, r.bottom - Y - Height, r.right - X, r.bottom - Y};
    case 4: return RECT{r.left + X, r.top + Y, r.left + X + Width, r.bottom - Y2};
    case 5: return RECT{r.left + X, r.top + Y, r.right - X2, r.top + Y + Height};
    case 6: return RECT{r.right - X - Width, r.top + Y, r.right - X, r.bottom - Y2};
    case 7: return RECT{r.left + X, r.bottom - Y - Height, r.right - X2, r.bottom - Y};
    case 8: return RECT{r.left + X, r.top + Y, r.right - X2, r.bottom - Y2};
    default: return RECT{r.left + X, r.top + Y, r.left + X + Width, r.top + Y + Height};
    }
}

void TSkinItemPos::ApplyToControl(TControl* control) const
{
    if (!control) return;
    // With no parent there is no client area to measure against, so only the size is applied. A
    // Width or Height of 0 means "not given" and keeps the control's current one.
    if (!control->Parent() || !IsSet()) {
        if (Width != 0 || Height != 0)
            control->SetBounds(control->Left(), control->Top(), Width ? Width : control->Width(),
                               Height ? Height : control->Height());
        return;
    }
    // Indexed by RelPos, so the order must match the cases of CalcRect: entry 4, for example, ties
    // left, top and bottom, just as case 4 stretches the height and keeps the width.
    static const TAnchors kAnchors[9] = {
        (1u << akLeft) | (1u << akTop),
        (1u << akTop) | (1u << akRight),
        (1u << akLeft) | (1u << akBottom),
        (1u << akRight) | (1u << akBottom),
        (1u << akLeft) | (1u << akTop) | (1u << akBottom),
        (1u << akLeft) | (1u << akTop) | (1u << akRight),
        (1u << akTop) | (1u << akRight) | (1u << akBottom),
        (1u << akLeft) | (1u << akRight) | (1u << akBottom),
        (1u << akLeft) | (1u << akTop) | (1u << akRight) | (1u << akBottom),
    };
    int L = control->Left(), T = control->Top();
    int W = Width ? Width : control->Width();
    int H = Height ? Height : control->Height();
    // Outside this range the control stays where it is, keeps its anchors and takes over only the
    // size.
    if (RelPos >= 0 && RelPos <= 8) {
        const TAnchors anchors = kAnchors[RelPos];
        control->SetAnchors(anchors);
        const int parentWidth = control->Parent()->ClientWidth();
        const int parentHeight = control->Parent()->ClientHeight();
        const bool left = anchors & (1u << akLeft), top = anchors & (1u << akTop);
        if (left) L = X;
        if (top) T = Y;
        // With both sides anchored the width is stretched, otherwise the control is pushed against
        // the right edge. In a parent 300 wide, X 10 and X2 20 give a width of 270; anchored right
        // only, a width of 50 with X 10 gives a left of 240. The bottom edge works the same way
        // with Y and Y2.
        if (anchors & (1u << akRight)) {
            if (left)
                W = parentWidth - X2 - X;
            else
                L = parentWidth - W - X;
        }
        if (anchors & (1u << akBottom)) {
            if (top)
                H = parentHeight - Y2 - Y;
            else
                T = parentHeight - H - Y;
        }
    }
    control->SetBounds(L, T, W, H);
}

namespace {

struct CharsetName {
    const char16_t* name;
    int value;
};
constexpr CharsetName kCharsets[] = {
    {u"ANSI_CHARSET", 0},      {u"DEFAULT_CHARSET", 1},    {u"SYMBOL_CHARSET", 2},
    {u"MAC_CHARSET", 77},      {u"SHIFTJIS_CHARSET", 128}, {u"HANGEUL_CHARSET", 129},
    {u"JOHAB_CHARSET", 130},   {u"GB2312_CHARSET", 134},   {u"CHINESEBIG5_CHARSET", 136},
    {u"GREEK_CHARSET", 161},   {u"TURKISH_CHARSET", 162},  {u"VIETNAMESE_CHARSET", 163},
    {u"HEBREW_CHARSET", 177},  {u"ARABIC_CHARSET", 178},   {u"BALTIC_CHARSET", 186},
    {u"RUSSIAN_CHARSET", 204}, {u"THAI_CHARSET", 222},     {u"EASTEUROPE_CHARSET", 238},
    {u"OEM_CHARSET", 255},
};

// Tries the names first, then a number, of which only the low byte is kept, so 260 becomes 4. Text
// that is neither gives 0, which TSkinFont::LoadFromXML takes as no charset to set.
int ParseCharset(const String& text)
{
    for (const CharsetName& c : kCharsets)
        if (SameName(text, c.name)) return c.value;
    int value = 0;
    return ParseSkinInt(text, value) ? value & 0xFF : 0;
}

// The index of text among keywords (case-insensitive); fallback when none matches.
int KeywordIndex(const String& text, std::initializer_list<const char16_t*> keywords, int fallback)
{
    int i = 0;
    for (const char16_t* k : keywords) {
        if (SameName(text, k)) return i;
        ++i;
    }
    return fallback;
}

} // namespace

// Merges into the values already held: a field the node does not give keeps its value. That lets a
// state start from the previous state's font and override only the size, for example. The node
// must not be null.
void TSkinFont::LoadFromXML(const IXMLNode& node)
{
    // TSkinItemState::LoadFromXML tests this flag before it falls back to the part's font.
    Loaded = true;
    const String name = node->GetAttribute(u"Name");
    if (!name.empty()) Name = name;
    const int size = SkinAttrInt(node, u"Size", 0);
    if (size != 0) Size = size;
    Color = SkinAttrColor(node, u"Color", Color);
    const int charset = ParseCharset(node->GetAttribute(u"Charset"));
    if (charset != 0) Charset = charset;
    if (SkinHasAttr(node, u"Style")) {
        const String style = base::ToLower(node->GetAttribute(u"Style"));
        // A Style attribute replaces the whole set and adds nothing to it, so an empty one removes
        // bold or italic taken over from an earlier font.
        Style = 0;
        const std::pair<const char16_t*, TFontStyle> words[] = {
            {u"bold", fsBold}, {u"italic", fsItalic}, {u"underline", fsUnderline}, {u"strikeout", fsStrikeOut}};
        // The words are searched for anywhere in the lowercased text, so the separator between
        // them does not matter and "fsBold" counts as bold.
        for (const auto& [word, flag] : words)
            if (style.find(word) != String::npos) Style |= 1u << flag;
        StyleGiven = true;
    }
}

// Writes only what the skin has set: an empty name, clNone, size 0 and charset 0 leave the font's
// own value alone. Style needs the separate StyleGiven flag because 0 is itself a valid style,
// meaning plain text.
void TSkinFont::ApplyToFont(TFont* font) const
{
    if (!font) return;
    if (!Name.empty()) font->SetName(Name);
    if (Color != clNone) font->SetColor(Color);
    if (Size != 0) font->SetSize(Size);
    if (StyleGiven) font->SetStyle(Style);
    if (Charset != 0) font->SetCharset(Charset);
}

void TSkinFont::AssignFont(const TFont* font)
{
    if (!font) return;
    Name = font->Name();
    Size = font->Size();
    Color = font->Color();
    Style = font->Style();
    StyleGiven = true;
    Charset = font->Charset();
}

void TSkinPen::LoadFromXML(const IXMLNode& node)
{
    Color = SkinAttrColor(node, u"Color", clNone);
    // The position in the list is the number stored, so "dot" gives 2 and reordering the words
    // would change the pen. Unknown or missing text gives 0, solid. The brush below uses its own
    // list in the same way.
    Style = static_cast<BYTE>(KeywordIndex(
        base::ToLower(node->GetAttribute(u"Style")),
        {u"solid", u"dash", u"dot", u"dashdot", u"dashdotdot", u"clear", u"insideframe", u"userstyle", u"alternate"},
        0));
    Width = SkinAttrInt(node, u"Width", 1);
}

void TSkinBrush::LoadFromXML(const IXMLNode& node)
{
    Color = SkinAttrColor(node, u"Color", clNone);
    Style = static_cast<BYTE>(KeywordIndex(
        node->GetAttribute(u"Style"),
        {u"solid", u"clear", u"horizontal", u"vertical", u"fdiagonal", u"bdiagonal", u"cross", u"diagcross"}, 0));
}

void TSkinFrames::LoadFromXML(const IXMLNode& node)
{
    Left = SkinAttrBool(node, u"left", false);
    Top = SkinAttrBool(node, u"top", false);
    Right = SkinAttrBool(node, u"right", false);
    Bottom = SkinAttrBool(node, u"bottom", false);
}

// Returns whether the first offset moves the shadow at all; X2, Y2 and the colours do not count
// towards that. The offsets are taken as written, without DPI scaling.
bool TSkinShadow::LoadFromXML(const IXMLNode& node)
{
    const String style = node->GetAttribute(u"style");
    // A missing style means offset, but a style that is given and not recognised means no shadow.
    Style = style.empty() || SameName(style, u"offset") ? ssOffset : SameName(style, u"double") ? ssDouble : ssNone;
    X = SkinAttrInt(node, u"X", 0);
    Y = SkinAttrInt(node, u"Y", 0);
    X2 = SkinAttrInt(node, u"X2", 0);
    Y2 = SkinAttrInt(node, u"Y2", 0);
    Color = SkinAttrColor(node, u"Color", clNone);
    Color2 = SkinAttrColor(node, u"Color2", clNone);
    return X != 0 || Y != 0;
}

void TSkinControlShape::LoadFromXML(const IXMLNode& node)
{
    const int kind = KeywordIndex(node->GetAttribute(u"type"), {u"Rect", u"RoundRect", u"Ellipse", u"Auto"}, -1);
    // The shift by one turns "no match", -1, into 0 and makes Rect 1, so the enumeration must keep
    // the same order as the keyword list.
    ShapeType = static_cast<TControlShapeType>(kind + 1);
    if (ShapeType == fstRoundRect) {
        Width = SkinAttrInt(node, u"width", 0);
        Height = SkinAttrInt(node, u"height", 0);
    }
}

void TSkinAnimation::LoadFromXML(const IXMLNode& node)
{
    FrameCount = SkinAttrInt(node, u"FrameCount", 1);
    FrameDelay = SkinAttrInt(node, u"FrameDelay", 10);
    const String arrange = node->GetAttribute(u"Arrange");
    // Any text other than "Horizontal" counts as vertical; only a missing or empty attribute falls
    // back to horizontal.
    Vertical = !arrange.empty() && !SameName(arrange, u"Horizontal");
}

// Frames lie next to each other in the picture, starting at the state's own rectangle. For a
// horizontal strip whose state is 0,0,16,16, index 2 gives 32,0,48,16. A single frame or an index
// out of range gives the state rectangle unchanged.
RECT TSkinAnimation::FrameRect(int index, const RECT& stateRect) const
{
    RECT r = stateRect;
    if (FrameCount <= 1 || index < 0 || index >= FrameCount) return r;
    if (Vertical)
        OffsetRect(&r, 0, index * (r.bottom - r.top));
    else
        OffsetRect(&r, index * (r.right - r.left), 0);
    return r;
}

void TSkinImageRef::LoadFromXML(const IXMLNode& node)
{
    Name = node->GetAttribute(u"Name");
    Type = node->GetAttribute(u"Type");
}

// Engine is left alone, so the target must have had its own set. Folder travels with the name, so
// the picture is still requested from the folder of the skin it came from.
void TSkinImageRef::AssignNames(const TSkinImageRef& source)
{
    Name = source.Name;
    Type = source.Type;
    Folder = source.Folder;
}

// Returns a picture held by the engine, so the caller must not delete it. Null means no engine, no
// name or nothing loaded; exceptions from the reader pass through to the caller.
TGraphic* TSkinImageRef::GetGraphic(int kind) const
{
    if (!Engine || !IsSet()) return nullptr;
    if (TGraphic* found = Engine->FindSharedImage(Name)) {
        const bool isBitmap = dynamic_cast<TBitmap*>(found) != nullptr;
        if (isBitmap == (kind == sgkBitmap)) return found;
        // Pictures are shared by name alone, so one name can hold only one kind at a time. Asking
        // for a bitmap where another graphic is held drops that entry and loads the name again in
        // the requested kind.
        Engine->DropSharedImage(Name);
    }
    std::unique_ptr<TGraphic> loaded = Engine->Reader()->LoadGraphic(Name, Type, kind, Folder);
    if (!loaded) return nullptr;
    // The plain pointer has to be taken before the move, which leaves loaded empty.
    TGraphic* picture = loaded.get();
    Engine->AddSharedImage(Name, std::move(loaded));
    return picture;
}

TBitmap* TSkinImageRef::GetBitmap() const
{
    return dynamic_cast<TBitmap*>(GetGraphic(sgkBitmap));
}

// ---------------------------------------------------------------- states

TSkinItemState::TSkinItemState(TSkinItem* item, TSkinItemPart* part) : Item(item), Part(part) {}

// Reads one state; previous supplies only the edges to continue from and may be null for the first
// state. The caller has already copied in the margins and font that carry over.
void TSkinItemState::LoadFromXML(const IXMLNode& node, const TSkinItemState* previous)
{
    // Transparency belongs to the part, so an attribute on one state changes the setting for all
    // states of that part.
    Part->ReadTransparency(node);
    const String type = node->GetAttribute(u"type");
    // "rectangle" is a second word for a box. For the rest the list position is the stored draw
    // type, and unknown or missing text means an image.
    DrawType = SameName(type, u"rectangle")
                   ? static_cast<BYTE>(sdtBox)
                   : static_cast<BYTE>(KeywordIndex(
                         type, {u"image", u"box", u"roundrect", u"ellipse", u"horizontalline", u"verticalline"},
                         sdtImage));

    // An absent or empty Left / Top continues from the previous state's right / bottom edge.
    const RECT before = previous ? previous->Rect : RECT{};
    int value = 0;
    // Both edges move on when both are left out: after a state at 0,0,20,10, a state with only
    // Width 20 and Height 10 gets 20,10,40,20. States laid out in one row therefore need Top given
    // each time.
    Rect.left = ParseSkinInt(node->GetAttribute(u"Left"), value) ? value : before.right;
    Rect.top = ParseSkinInt(node->GetAttribute(u"Top"), value) ? value : before.bottom;
    Rect.right = SkinAttrInt(node, u"Right", 0);
    // A Right other than 0 wins over Width. Left 20 with Width 16 and no Right gives 36. Bottom
    // and Height follow the same rule.
    if (Rect.right == 0) Rect.right = Rect.left + SkinAttrInt(node, u"Width", 0);
    Rect.bottom = SkinAttrInt(node, u"Bottom", 0);
    if (Rect.bottom == 0) Rect.bottom = Rect.top + SkinAttrInt(node, u"Height", 0);

    // The order of the Margins children carries meaning: the first fills Margins, the second
    // DestMargins, and further ones are ignored. With exactly one, the lines after the loop use it
    // for both.
    int marginsSeen = 0;
    for (const IXMLNode& child : ChildElements(node)) {
        const String name = child->GetNodeName();
        if (SameName(name, u"Color")) {
            Color = StringToColor(child->GetText());
        } else if (SameName(name, u"Margins")) {
            if (marginsSeen == 0)
                Margins.LoadFromXML(child);
            else if (marginsSeen == 1)
                DestMargins.LoadFromXML(child);
            ++marginsSeen;
        } else if (SameName(name, u"Spaces")) {
            Spaces.LoadFromXML(child);
        } else if (SameName(name, u"Alignment")) {
            // Trimming is needed because ParseSkinInt rejects trailing blanks or line breaks
            // around the element text. Unreadable text leaves Alignment as it was.
            if (ParseSkinInt(base::Trim(child->GetText()), value)) Alignment = static_cast<BYTE>(value);
        } else if (SameName(name, u"Font")) {
            Font.LoadFromXML(child);
        } else if (SameName(name, u"Pen")) {
            Pen.LoadFromXML(child);
        } else if (SameName(name, u"Brush")) {
            Brush.LoadFromXML(child);
        } else if (SameName(name, u"Shadow")) {
            Shadow.LoadFromXML(child);
        } else if (SameName(name, u"Frame")) {
            Frames.LoadFromXML(child);
        } else if (SameName(name, u"Animation")) {
            Animation.LoadFromXML(child);
        }
    }
    if (marginsSeen == 1) DestMargins = Margins;
    // The flag may also have come with the font copied from the previous state, so the part's font
    // is used only when neither this state nor its predecessor had one loaded.
    if (!Font.Loaded) Font = Part->Font;
}

// Opens the picture and, once per state, finishes the work that needs the real bitmap. It may
// throw; code that paints or measures should go through SafeImage.
TBitmap* TSkinItemState::GetImage()
{
    const TSkinImageRef* ref = Part->GetImageRef();
    TBitmap* bitmap = ref ? ref->GetBitmap() : nullptr;
    if (!bitmap) return nullptr;
    if (!RectChecked_) {
        // A state that reaches outside the bitmap is cleared altogether: a right edge of 48 in a
        // picture 40 wide gives an empty Rect. IsEmpty then reports an image state as empty.
        if (bitmap->Width() < Rect.right || bitmap->Height() < Rect.bottom || Rect.left < 0 || Rect.top < 0)
            Rect = RECT{};
        RectChecked_ = true;
    }
    if (!AlphaDone_) {
        // Follows the bounds check, so the rectangle passed on has already been cleared if it did
        // not fit. The shared bitmap itself is changed, not a copy; in alpha mode it is left as
        // loaded.
        if (Part->TransparentMode != stmAlpha) SetBitmapRectAlpha(bitmap, Rect, 255);
        AlphaDone_ = true;
    }
    return bitmap;
}

TBitmap* TSkinItemState::SafeImage()
{
    // A picture that cannot be opened is reported once; later paints draw nothing.
    if (ImageFailed_) return nullptr;
    try {
        return GetImage();
    } catch (const std::exception& e) {
        // Only an exception sets the flag. When GetImage merely returns null, the next call tries
        // again.
        ImageFailed_ = true;
        ReportPictureError(Item ? Item->Engine : nullptr, Part->GetImageRef(), e);
        return nullptr;
    }
}

// Can open the picture, which is why it is not const. That happens only while the check is still
// to be done and the right edge is 0; otherwise the rectangle comes back as it stands, possibly
// not yet compared with the bitmap.
RECT TSkinItemState::GetRect()
{
    if (!RectChecked_ && Rect.right == 0) SafeImage();
    return Rect;
}

int TSkinItemState::GetWidth()
{
    const RECT r = GetRect();
    return r.right - r.left;
}

int TSkinItemState::GetHeight()
{
    const RECT r = GetRect();
    return r.bottom - r.top;
}

// An image state needs an area to copy from; a drawn shape needs a pen or a brush, and its
// rectangle does not matter.
bool TSkinItemState::IsEmpty()
{
    if (DrawType == sdtImage) return IsRectEmpty(&Rect);
    return !Pen.IsSet() && !Brush.IsSet();
}

// Item and Part stay those of the target, so the copy finds its picture through its new owner.
// Reading the source's rectangle may open the source's picture.
void TSkinItemState::Assign(TSkinItemState& source)
{
    Rect = source.GetRect();
    Margins = source.Margins;
    DestMargins = source.DestMargins;
    Spaces = source.Spaces;
    Font = source.Font;
    Pen = source.Pen;
    Brush = source.Brush;
    Shadow = source.Shadow;
    Frames = source.Frames;
    Animation = source.Animation;
    DrawType = source.DrawType;
    Color = source.Color;
    Grey = source.Grey;
    Alignment = source.Alignment;
    // The copy may end up with a different bitmap, so the bounds check, the alpha step and any
    // earlier failure have to start afresh.
    RectChecked_ = AlphaDone_ = ImageFailed_ = false;
    RegionData_.reset();
}

// ---------------------------------------------------------------- parts

TSkinItemPart::TSkinItemPart(TSkinItem* item) : Item(item) {}

// A TransparentColor alone switches to mask mode. TransparentMode is read second so that it can
// override this: a colour together with "Alpha" keeps the colour but ends in alpha mode. With
// neither attribute nothing changes, so calls for several nodes add up.
void TSkinItemPart::ReadTransparency(const IXMLNode& node)
{
    if (SkinHasAttr(node, u"TransparentColor")) {
        TransparentColor = SkinAttrColor(node, u"TransparentColor", TransparentColor);
        TransparentMode = stmMask;
    }
    if (SkinHasAttr(node, u"TransparentMode")) {
        const String mode = node->GetAttribute(u"TransparentMode");
        TransparentMode = SameName(mode, u"Mask") ? stmMask : SameName(mode, u"Alpha") ? stmAlpha : stmNone;
    }
}

namespace {

// Serves both the FillMode and the Stretch attribute, hence True and False next to the mode words.
// Unknown or empty text gives sfmUndefined, which stays distinct from an explicit "none".
BYTE ParseFillMode(const String& text)
{
    static const std::pair<const char16_t*, BYTE> kModes[] = {{u"none", sfmNone},
                                                              {u"False", sfmNone},
                                                              {u"stretch", sfmStretch},
                                                              {u"True", sfmStretch},
                                                              {u"center", sfmCenter},
                                                              {u"tile", sfmTile},
                                                              {u"HCenterTile", sfmHCenterTile},
                                                              {u"VCenterTile", sfmVCenterTile}};
    for (const auto& [name, mode] : kModes)
        if (SameName(text, name)) return mode;
    return sfmUndefined;
}

} // namespace

void TSkinItemPart::LoadFromXML(const IXMLNode& node)
{
    // Only a bare node without attributes or children counts as empty. Such a part is a
    // placeholder that TSkinItem::InheritParts fills from the base item; even a lone id attribute
    // prevents that.
    Empty = !node->HasChildNodes() && node->GetAttributes()->GetLength() == 0;
    // The current Id is the default, because TSkinItem::LoadFromXML puts the running number there
    // before this call.
    Id = SkinAttrInt(node, u"id", Id);
    Name = node->GetAttribute(u"Name");
    Visible = SkinAttrBool(node, u"Visible", true);
    Enabled = SkinAttrBool(node, u"Enabled", true);
    LangID = SkinAttrInt(node, u"LangID", 0);
    KeepingSize = SameName(node->GetAttribute(u"KeepingSize"), u"Window") ? kstWindow : kstClient;
    FillMode = ParseFillMode(SkinHasAttr(node, u"FillMode") ? node->GetAttribute(u"FillMode")
                                                            : node->GetAttribute(u"Stretch"));
    // The part's own attributes are read as a position first; a Position child found later
    // replaces all of it.
    Position.LoadFromXML(node);
    // Has to happen before the loop, wherever the Font child stands, because a state without a
    // font copies the part's font while it is loading.
    if (IXMLNode font = FirstChildElement(node, u"Font")) Font.LoadFromXML(font);
    Graphic.Engine = Item->Engine;
    Graphic.Folder = Item->FileFolder();
    for (const IXMLNode& child : ChildElements(node)) {
        const String name = child->GetNodeName();
        if (SameName(name, u"State")) {
            // The pointer stays valid when the vector grows, since the vector holds owning
            // pointers and the states themselves do not move.
            TSkinItemState* previous = States.empty() ? nullptr : States.back().get();
            auto state = std::make_unique<TSkinItemState>(Item, this);
            if (previous) {
                state->Rect = previous->Rect;
                // Margins and font carry over from state to state until one gives its own. Pen,
                // brush, spaces and the other fields are not handed on.
                state->Margins = previous->Margins;
                state->Font = previous->Font;
            }
            state->LoadFromXML(child, previous);
            States.push_back(std::move(state));
            Empty = false;
        } else if (SameName(name, u"Position")) {
            Position.LoadFromXML(child);
        } else if (SameName(name, u"Margins")) {
            Margins.LoadFromXML(child);
        } else if (SameName(name, u"Padding")) {
            Padding.LoadFromXML(child);
        } else if (SameName(name, u"Graphic")) {
            Graphic.LoadFromXML(child);
        } else if (SameName(name, u"Shape")) {
            Shape.LoadFromXML(child);
        }
    }
    // Read after the states, so the part's own attributes win over those a state has set.
    ReadTransparency(node);
}

TSkinItemState* TSkinItemPart::GetState(int index) const
{
    return index >= 0 && index < StateCount() ? States[static_cast<size_t>(index)].get() : nullptr;
}

// The part keeps ownership of the new state; the returned pointer is valid until the states are
// cleared.
TSkinItemState* TSkinItemPart::AddState()
{
    States.push_back(std::make_unique<TSkinItemState>(Item, this));
    Empty = false;
    return States.back().get();
}

// The first state stands for the whole part in size and colour. Asking for the size can open the
// picture through GetRect.
int TSkinItemPart::GetWidth() const
{
    return States.empty() ? 0 : States.front()->GetWidth();
}
int TSkinItemPart::GetHeight() const
{
    return States.empty() ? 0 : States.front()->GetHeight();
}
SIZE TSkinItemPart::GetSize() const
{
    return SIZE{GetWidth(), GetHeight()};
}
TColor TSkinItemPart::GetColor() const
{
    return States.empty() ? clNone : States.front()->Color;
}

// The nearest picture wins: the part's own, then the item's, then the one of the skin file. Null
// means that none is set.
const TSkinImageRef* TSkinItemPart::GetImageRef() const
{
    return Graphic.IsSet() ? &Graphic : Item ? Item->GetImageRef() : nullptr;
}

// Builds the grey copy of the first state on first use and keeps it. Later changes to the first
// state do not reach it until Assign resets it. Null when the part has no states.
TSkinItemState* TSkinItemPart::GetDisabledState()
{
    if (!DisabledState_ && !States.empty()) {
        DisabledState_ = std::make_unique<TSkinItemState>(Item, this);
        DisabledState_->Assign(*States.front());
        DisabledState_->Grey = true;
    }
    return DisabledState_.get();
}

TSkinItemState* TSkinItemPart::SelectStateEx(bool enabled, bool hot, bool down, bool focused)
{
    // The states have fixed places: 0 normal, 1 hot, 2 down, 3 disabled, 4 focused. Disabled beats
    // down, down beats hot and hot beats focused, so a button that is both hot and pressed asks
    // for state 2.
    const int index = !enabled ? 3 : down ? 2 : hot ? 1 : focused ? 4 : 0;
    TSkinItemState* state = GetState(index);
    if (state && !state->IsEmpty()) return state;
    // A missing or empty disabled state is replaced by the grey copy of state 0.
    if (!enabled) state = GetDisabledState();
    return state ? state : GetState(0);
}

void TSkinItemPart::ApplyToControl(TControl* control) const
{
    if (!control) return;
    // In the form designer the skin is applied only while Ctrl is held; the top bit of GetKeyState
    // tells that the key is down.
    if ((control->ComponentState() & csDesigning) && !(GetKeyState(VK_CONTROL) & 0x8000)) return;
    Position.ApplyToControl(control);
    if (GetColor() != clNone) control->SetColor(GetColor());
    // Enabled and Visible only ever switch off here. A part with both true leaves the control as
    // the program has set it.
    if (!Enabled) control->SetEnabled(false);
    if (!Visible) control->SetVisible(false);
    Font.ApplyToFont(control->Font());
}

void TSkinItemPart::Assign(const TSkinItemPart& source)
{
    Id = source.Id;
    Name = source.Name;
    Position = source.Position;
    Font = source.Font;
    Margins = source.Margins;
    Padding = source.Padding;
    Graphic.AssignNames(source.Graphic);
    // AssignNames does not copy the engine, and without one the part's graphic could load nothing.
    Graphic.Engine = source.Graphic.Engine;
    Shape = source.Shape;
    Enabled = source.Enabled;
    Visible = source.Visible;
    FillMode = source.FillMode;
    TransparentMode = source.TransparentMode;
    TransparentColor = source.TransparentColor;
    LangID = source.LangID;
    Empty = source.Empty;
    States.clear();
    DisabledState_.reset();
    // States are created through AddState so that they point to this part and its item; only their
    // contents come from the source.
    for (const auto& state : source.States) AddState()->Assign(*state);
}

// ---------------------------------------------------------------- map lists, slices, items

void TSkinMapList::LoadFromXML(const IXMLNode& node)
{
    Items.clear();
    for (const IXMLNode& child : ChildElements(node))
        Items.push_back(TSkinMapItem{SkinAttrInt(child, u"Id", 0), SkinAttrInt(child, u"Mapto", 0),
                                     SkinAttrInt(child, u"LangId", 0)});
}

int32_t TSkinMapList::MapPartId(int32_t partId, int32_t langId) const
{
    // Language 0 is the skin's own language: its parts are used unmapped,
    // even where an entry names language 0 as the fallback of other languages.
    if (langId == 0) return partId;
    // An entry for the exact language goes first, then one for language 0, then the id itself.
    // With 5 to 12 for language 7 and 5 to 10 for language 0, part 5 becomes 12 in language 7, 10
    // in language 9 and stays 5 in language 0. Of duplicates, the first counts.
    for (const TSkinMapItem& m : Items)
        if (m.Id == partId && m.LangId == langId) return m.Mapto;
    for (const TSkinMapItem& m : Items)
        if (m.Id == partId && m.LangId == 0) return m.Mapto;
    return partId;
}

void TSkinItemSlice::LoadFromXML(const IXMLNode& node)
{
    Id = node->GetAttribute(u"Id");
    Rect.left = SkinAttrInt(node, u"Left", 0);
    Rect.top = SkinAttrInt(node, u"Top", 0);
    Rect.right = Rect.left + SkinAttrInt(node, u"Width", 0);
    Rect.bottom = Rect.top + SkinAttrInt(node, u"Height", 0);
    TransparentColor = SkinAttrColor(node, u"TransparentColor", clDefault);
    // The compact attribute is consulted only when the separate ones describe no area.
    if (IsRectEmpty(&Rect) && SkinHasAttr(node, u"rect")) {
        // left, top, width, height, taken one by one until one is missing or -1.
        const String text = node->GetAttribute(u"rect");
        int values[4] = {};
        int count = 0;
        size_t start = 0;
        while (count < 4 && start <= text.size()) {
            size_t comma = text.find(u',', start);
            const String field = base::Trim(text.substr(start, comma == String::npos ? String::npos : comma - start));
            int v = 0;
            if (!ParseSkinInt(field, v) || v == -1) break;
            values[count++] = v;
            if (comma == String::npos) break;
            start = comma + 1;
        }
        // Only the fields that were read replace anything. "10,20,30,40" gives 10,20,40,60, since
        // the last two are sizes; left and top must be set first because right and bottom are
        // computed from them.
        if (count > 0) Rect.left = values[0];
        if (count > 1) Rect.top = values[1];
        if (count > 2) Rect.right = Rect.left + values[2];
        if (count > 3) Rect.bottom = Rect.top + values[3];
    }
    if (IXMLNode margins = FirstChildElement(node, u"Margins")) Margins.LoadFromXML(margins);
}

TBitmap* TSkinItemSlice::GetBitmap()
{
    const TSkinImageRef* ref = Item ? Item->GetImageRef() : nullptr;
    TBitmap* bitmap = ref ? ref->GetBitmap() : nullptr;
    if (bitmap && !AlphaDone_) {
        // With a key colour the alpha of the slice's area in the shared bitmap is set to 255, once
        // per slice.
        if (KeyedColour()) SetBitmapRectAlpha(bitmap, Rect, 255);
        AlphaDone_ = true;
    }
    return bitmap;
}

void TSkinItemSlice::Draw(TCanvas* canvas, const RECT& rect)
{
    TBitmap* bitmap = nullptr;
    try {
        bitmap = GetBitmap();
    } catch (const std::exception& e) {
        // After a failure bitmap stays null and the test below ends the call. No failure is
        // remembered in the slice, so the next Draw tries to open the picture again.
        ReportPictureError(Item ? Item->Engine : nullptr, Item ? Item->GetImageRef() : nullptr, e);
    }
    if (!canvas || !bitmap || Width() <= 0 || Height() <= 0) return;
    // A key colour takes precedence over the bitmap's alpha channel, so even a 32-bit picture is
    // drawn by colour key when the slice has one.
    const BYTE mode = KeyedColour() ? kSliceColourKey : bitmap->PixelFormat == pf32bit ? kSliceAlpha : kSliceOpaque;
    DrawSliced(canvas->Handle(), rect, bitmap->Canvas()->Handle(), Rect, Margins.ToSlice(), Margins.ToSlice(), mode,
               KeyedColour() ? ColorToRGB(TransparentColor) : 0, kPieceAll, nullptr);
}

// Only a bitmap target is handled here; others go to the base class. Unlike Draw, it lets an
// exception from opening the picture reach the caller. With no bitmap the target stays unchanged.
void TSkinItemSlice::AssignTo(TPersistent* dest)
{
    auto* target = dynamic_cast<TBitmap*>(dest);
    if (!target) {
        TGraphic::AssignTo(dest);
        return;
    }
    TBitmap* bitmap = GetBitmap();
    if (!bitmap) return;
    CopyBitmapRect(bitmap, Rect, target);
    if (KeyedColour()) {
        target->TransparentColor = TransparentColor;
        target->Transparent = true;
    }
}

// Margins and transparent colour are not compared, so slices that differ only in these count as
// equal.
bool TSkinItemSlice::Equals(const TSkinItemSlice& other) const
{
    return Id == other.Id && Item == other.Item && EqualRect(&Rect, &other.Rect);
}

// The slice belongs to the item passed in, and from then on takes its picture from that item
// instead of the source's.
void TSkinItemSlice::CopyFrom(const TSkinItemSlice& source, TSkinItem* item)
{
    Item = item;
    Id = source.Id;
    Margins = source.Margins;
    Rect = source.Rect;
    TransparentColor = source.TransparentColor;
}

TSkinItem::TSkinItem(TLxSkinEngine* engine, const String& name, TSkinFile* file)
    : Engine(engine), File(file), Name(name)
{
    Graphic.Engine = engine;
}

String TSkinItem::FileFolder() const
{
    return File ? File->Folder : String();
}

void TSkinItem::LoadFromXML(const IXMLNode& node)
{
    InheritFrom = node->GetAttribute(u"InheritFrom");
    PartIdStart = SkinAttrInt(node, u"PartIdStart", 0);
    // Parts without an id are numbered onwards from the last one. With PartIdStart 10 the first
    // two get 10 and 11; if the next gives id 20, the one after it gets 21.
    int32_t runningId = PartIdStart;
    Graphic.Folder = FileFolder();
    for (const IXMLNode& child : ChildElements(node)) {
        const String name = child->GetNodeName();
        if (SameName(name, u"Part")) {
            auto part = std::make_unique<TSkinItemPart>(this);
            part->Id = runningId;
            part->LoadFromXML(child);
            runningId = part->Id + 1;
            Parts.push_back(std::move(part));
        } else if (SameName(name, u"Slice")) {
            auto slice = std::make_unique<TSkinItemSlice>(this);
            slice->LoadFromXML(child);
            Slices.push_back(std::move(slice));
        } else if (SameName(name, u"Graphic")) {
            // May stand after the parts in the XML, because pictures are looked up only when they
            // are needed.
            Graphic.LoadFromXML(child);
        } else if (SameName(name, u"MapList")) {
            auto maps = std::make_unique<TSkinMapList>();
            maps->LoadFromXML(child);
            MapList = std::move(maps);
        }
    }
}

TSkinItemPart* TSkinItem::GetPartByIndex(int index) const
{
    return index >= 0 && index < PartCount() ? Parts[static_cast<size_t>(index)].get() : nullptr;
}

TSkinItemPart* TSkinItem::FindPart(int32_t partId) const
{
    // Without an engine the language counts as 0, which leaves the id unmapped.
    const int32_t mapped = MapList ? MapList->MapPartId(partId, Engine ? Engine->LangID : 0) : partId;
    auto byId = [this](int32_t id) -> TSkinItemPart* {
        for (const auto& part : Parts)
            if (part->Id == id) return part.get();
        return nullptr;
    };
    TSkinItemPart* part = byId(mapped);
    // If the map names a part that this item does not have, the unmapped part is used instead of
    // none.
    if (!part && mapped != partId) part = byId(partId);
    return part;
}

TSkinItemState* TSkinItem::SelectPartState(int32_t partId, bool enabled, bool hot, bool down) const
{
    return SelectPartStateEx(partId, enabled, hot, down, false);
}

TSkinItemState* TSkinItem::SelectPartStateEx(int32_t partId, bool enabled, bool hot, bool down, bool focused) const
{
    TSkinItemPart* part = FindPart(partId);
    return part ? part->SelectStateEx(enabled, hot, down, focused) : nullptr;
}

TSkinItemState* TSkinItem::GetPartState(int32_t partId, int stateIndex) const
{
    if (partId >= PartCount()) return nullptr;
    TSkinItemPart* part = FindPart(partId);
    return part ? part->GetState(stateIndex) : nullptr;
}

TSkinItemSlice* TSkinItem::GetSlice(int index) const
{
    return index >= 0 && index < SliceCount() ? Slices[static_cast<size_t>(index)].get() : nullptr;
}

const TSkinImageRef* TSkinItem::GetImageRef() const
{
    if (Graphic.IsSet()) return &Graphic;
    if (File && File->Graphic.IsSet()) return &File->Graphic;
    return nullptr;
}

// Fills in parts from the base item; slices and the map list are not taken over. A null base
// changes nothing.
void TSkinItem::InheritParts(const TSkinItem* baseItem)
{
    if (!baseItem) return;
    Graphic.AssignNames(baseItem->Graphic);
    for (const auto& basePart : baseItem->Parts) {
        TSkinItemPart* part = FindPart(basePart->Id);
        if (!part) {
            Parts.push_back(std::make_unique<TSkinItemPart>(this));
            part = Parts.back().get();
            part->Graphic.Engine = Engine;
            part->Graphic.Folder = FileFolder();
        }
        // A part with content of its own keeps all of it; there is no merging field by field.
        if (part->Empty) part->Assign(*basePart);
    }
}

// Parts and slices are added to those already present, so the target should be a fresh item. Name,
// Engine and File stay its own, and the copied parts and slices point to this item.
void TSkinItem::Assign(const TSkinItem& source)
{
    PartIdStart = source.PartIdStart;
    InheritFrom = source.InheritFrom;
    Graphic.AssignNames(source.Graphic);
    for (const auto& part : source.Parts) {
        Parts.push_back(std::make_unique<TSkinItemPart>(this));
        Parts.back()->Assign(*part);
    }
    for (const auto& slice : source.Slices) {
        Slices.push_back(std::make_unique<TSkinItemSlice>(this));
        Slices.back()->CopyFrom(*slice, this);
    }
    // The copy gets its own map list: each item frees only what it owns.
    MapList = source.MapList ? std::make_unique<TSkinMapList>(*source.MapList) : nullptr;
}

} // namespace lx
