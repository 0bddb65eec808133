/*
 * Stores a whole menu as XML nodes and rebuilds it from them. WriteMenuState drives a Writer and
 * ReadMenuState a Reader, each keeping a sticky ok flag, so single steps need no checks and the
 * result is decided at the end. The reader treats damage in two ways: a broken structure clears ok
 * and fails the whole read, while an element with an unusable size, layout or font is left out and
 * reported in a note. Attributes the writer omits are those whose absence the reader turns back
 * into the same value, so both sides must change together.
 */
#include "MenuXml.h"

#include <algorithm>
#include <charconv>

#include "base/Path.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace vistaboard {
namespace {

// Files of the program folder are written as this marker and the path
// inside the folder.
constexpr std::u16string_view kProgramMarker = u"%ProgramFolder%/";

// The result is null both for a null node and for an object that is no DOM node; the callers
// answer either with E_INVALIDARG.
com::ComPtr<IXMLDOMNode> AsNode(IUnknown* node)
{
    com::ComPtr<IXMLDOMNode> out;
    if (node) node->QueryInterface(IID_IXMLDOMNode, out.OutVoid());
    return out;
}

std::u16string Num(long long v)
{
    return base::IntToWStr(v);
}

// Joins the values with commas and no spaces, the only form ParseNumbers accepts: 0, 0, 720, 576
// becomes "0,0,720,576".
template <typename It>
std::u16string List(It begin, It end)
{
    std::u16string out;
    for (It it = begin; it != end; ++it) {
        if (!out.empty()) out += u',';
        out += Num(*it);
    }
    return out;
}

std::u16string Hex(DWORD v)
{
    // A 32-bit value needs at most eight hex digits. to_chars writes no terminator, so the string
    // is built from the end pointer. There is no prefix or padding: 0xFF00 becomes "ff00".
    char buf[9];
    auto r = std::to_chars(buf, buf + 8, v, 16);
    return base::Utf8ToUtf16(std::string(buf, r.ptr));
}

// A path below the program folder is stored relative to it, so the project still finds the file
// when the program is installed elsewhere. Any other path is stored whole, with its separators
// normalized.
std::u16string EncodePath(const std::string& path, const std::string& program)
{
    if (path.empty()) return {};
    std::string norm = base::NormalizeSeparators(path);
    // The part inside the folder is cut from the resolved path that was judged
    // inside, never from the text as given (relative, or with "..").
    if (const auto rel = base::PathBelowFolder(norm, program))
        return std::u16string(kProgramMarker) + base::Utf8ToUtf16(*rel);
    return base::Utf8ToUtf16(norm);
}

bool DecodePath(const std::u16string& text, const std::string& program, std::string& out)
{
    // Text without the marker is a plain path and is taken as it is. Text shorter than the marker,
    // the empty one included, also compares unequal and ends up here.
    if (text.compare(0, kProgramMarker.size(), kProgramMarker) != 0) {
        out = base::Utf16ToUtf8(text);
        return true;
    }
    std::string rel = base::Utf16ToUtf8(std::u16string_view(text).substr(kProgramMarker.size()));
    out = base::JoinPath(program, rel);
    // The part after the marker may contain "..", so the joined path is checked again: the marker
    // followed by "../x" leads out of the folder and is refused.
    return base::IsInsideFolder(out, program);
}

// Add clears ok when a node cannot be made and returns null, and Set and Close accept null.
// Callers can therefore go on after a failure and look at ok once at the end.
class Writer {
public:
    Writer(XMLMake* maker, std::string program) : m_maker(maker), m_program(std::move(program)) {}
    bool ok = true;

    IXMLDOMNode* Add(IXMLDOMNode* parent, const char16_t* name)
    {
        IXMLDOMNode* n = m_maker->AddNode(parent, name);
        if (!n) ok = false;
        return n;
    }
    void Set(IXMLDOMNode* n, const char16_t* name, const std::u16string& value)
    {
        if (n && !m_maker->SetAttribute(n, name, value.c_str())) ok = false;
    }
    void SetPath(IXMLDOMNode* n, const char16_t* name, const std::string& path)
    {
        // An empty path writes no attribute, and the reader turns a missing one back into an empty
        // path.
        if (!path.empty()) Set(n, name, EncodePath(path, m_program));
    }
    void Close(IXMLDOMNode** n)
    {
        if (*n) m_maker->CloseNode(n);
    }

    void Element(IXMLDOMNode* parent, const ElementData& e)
    {
        IXMLDOMNode* n = Add(parent, u"Element");
        if (!n) return;
        Set(n, u"Kind", Num(e.kind));
        Set(n, u"Visible", Num(e.visible));
        Set(n, u"Level", Num(e.level));
        const INT rect[4] = {e.rect.x, e.rect.y, e.rect.w, e.rect.h};
        Set(n, u"Rect", List(std::begin(rect), std::end(rect)));
        // Angle, Background and FileKind are written only when they differ from zero. Portion
        // below is written for each element, because the reader fails without it.
        if (e.angle != 0) Set(n, u"Angle", base::Utf8ToUtf16(std::to_string(e.angle)));
        if (e.background) Set(n, u"Background", u"1");
        SetPath(n, u"File", e.file);
        if (e.fileKind) Set(n, u"FileKind", Num(e.fileKind));
        const LONGLONG portion[3] = {e.start, e.end, e.portionValue};
        Set(n, u"Portion", List(std::begin(portion), std::end(portion)));
        SetPath(n, u"Mask", e.mask);
        SetPath(n, u"Highlight", e.highlight);
        if (e.hasLayout) Set(n, u"Layout", List(e.layout.begin(), e.layout.end()));
        if (e.kind == MENU_ELEMENT_FRAME) {
            Set(n, u"Title", Num(e.title));
            Set(n, u"Chapter", Num(e.chapter));
            // The presence of the attribute says that the thumbnail is custom, and its value is
            // the kind. A custom thumbnail of kind 0 is written as "0", which differs from no
            // attribute.
            if (e.customThumb) Set(n, u"CustomThumb", Num(e.thumbKind));
            SetPath(n, u"ThumbFile", e.thumbFile);
        }
        if (e.kind == MENU_ELEMENT_TEXT) {
            Set(n, u"Text", e.text);
            Set(n, u"Color", Hex(e.argb));
            const LONG font[3] = {e.font.height, e.font.weight, LONG(e.font.italic)};
            Set(n, u"Font", List(std::begin(font), std::end(font)));
            Set(n, u"Face", std::u16string(base::View(e.font.face)));
        }
        Close(&n);
    }

    void Group(IXMLDOMNode* parent, const char16_t* name, const GroupState& g, bool action)
    {
        IXMLDOMNode* n = Add(parent, name);
        if (!n) return;
        // Only button groups carry an action; for the others the reader does not look for one.
        if (action) Set(n, u"Action", Num(g.action));
        for (const ElementData& e : g.elements) Element(n, e);
        Close(&n);
    }

    void Page(IXMLDOMNode* parent, const PageState& p)
    {
        IXMLDOMNode* n = Add(parent, u"Page");
        if (!n) return;
        Set(n, u"Type", Num(p.type));
        Set(n, u"Index", Num(p.index));
        Set(n, u"Range", List(std::begin(p.range), std::end(p.range)));
        Set(n, u"Durations", List(std::begin(p.durations), std::end(p.durations)));
        Set(n, u"Transition", p.transition);
        Set(n, u"Selected", Hex(p.selected));
        Set(n, u"Activated", Hex(p.activated));
        // Wraps the free elements in a group so that Group can write them; the action 0 is only a
        // filler and is not stored.
        GroupState free{0, p.free};
        Group(n, u"Free", free, false);
        for (const GroupState& g : p.frames) Group(n, u"Frame", g, false);
        for (const GroupState& g : p.buttons) Group(n, u"Button", g, true);
        IXMLDOMNode* a = Add(n, u"Audio");
        if (a) {
            SetPath(a, u"File", p.audio.file);
            const LONGLONG range[3] = {p.audio.start, p.audio.end, p.audio.repeat};
            Set(a, u"Range", List(std::begin(range), std::end(range)));
            const LONGLONG fades[2] = {p.audio.fadeIn, p.audio.fadeOut};
            Set(a, u"Fades", List(std::begin(fades), std::end(fades)));
            Set(a, u"Volume", Num(p.audio.volume));
            Set(a, u"Enabled", Num(p.audio.enabled));
            Close(&a);
        }
        Close(&n);
    }

private:
    XMLMake* m_maker;
    std::string m_program;
};

// "3,4,5": exactly `count` integers.
template <typename T>
bool ParseNumbers(const std::u16string& text, T* out, size_t count)
{
    std::string s = base::Utf16ToUtf8(text);
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        long long v = 0;
        size_t end = s.find(',', pos);
        std::string part = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        auto r = std::from_chars(part.data(), part.data() + part.size(), v);
        // Three checks: the part is a number, nothing follows it, and a comma follows each value
        // except the last. For a count of 3, "3,4" fails at the second value, where a comma is
        // missing, and "3,4,5,6" at the third, where one is left over. Spaces and empty parts fail
        // too.
        if (r.ec != std::errc() || r.ptr != part.data() + part.size() || (i + 1 < count) == (end == std::string::npos))
            return false;
        // Values are stored as they are parsed, so a failure can leave the first ones in out.
        // Callers must not use out after false.
        out[i] = static_cast<T>(v);
        pos = end + 1;
    }
    return true;
}

const char16_t* PageKind(INT type)
{
    return type == MENU_PAGE_MAIN ? u"Main" : type == MENU_PAGE_TITLE ? u"Title" : u"Chapter";
}

// Reads what Writer wrote. Once ok is false it stays false and the loops over elements and groups
// stop early, but the methods still return a value; it means nothing until ok has been checked.
class Reader {
public:
    Reader(XMLParse* parser, std::string program, std::vector<ReadNote>& notes)
        : m_parser(parser), m_program(std::move(program)), m_notes(notes)
    {
    }
    bool ok = true;

    std::u16string Attr(IXMLDOMNode* n, const char16_t* name)
    {
        std::u16string v;
        m_parser->GetAttribute(n, name, v);
        return v;
    }

    // Returns true only if all values were read. Malformed text clears ok in any case, while
    // missing text does so only when the attribute is required.
    template <typename T>
    bool Numbers(IXMLDOMNode* n, const char16_t* name, T* out, size_t count, bool required = true)
    {
        std::u16string text = Attr(n, name);
        if (text.empty()) {
            if (required) ok = false;
            return false;
        }
        if (ParseNumbers(text, out, count)) return true;
        ok = false;
        return false;
    }

    // A missing attribute gives the fallback and is no error. A malformed one also gives the
    // fallback but clears ok, so the two cases can still be told apart.
    INT Int(IXMLDOMNode* n, const char16_t* name, INT fallback)
    {
        INT v = fallback;
        if (!Attr(n, name).empty()) Numbers(n, name, &v, 1);
        return v;
    }

    DWORD HexAttr(IXMLDOMNode* n, const char16_t* name)
    {
        std::string s = base::Utf16ToUtf8(Attr(n, name));
        DWORD v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
        // Unlike Int there is no fallback: the attribute must be there and be hex digits to its
        // end. "0xff" fails, because parsing stops at the x.
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) ok = false;
        return v;
    }

    std::string Path(IXMLDOMNode* n, const char16_t* name)
    {
        std::string out;
        if (!DecodePath(Attr(n, name), m_program, out)) ok = false;
        return out;
    }

    // Fills every member, even after a problem. Doubts about single values go to Unusable, so that
    // Elements can drop this one element and the rest of the page survives.
    ElementData Element(IXMLDOMNode* n)
    {
        ElementData e;
        e.kind = Int(n, u"Kind", 0);
        if (e.kind < MENU_ELEMENT_FRAME || e.kind > MENU_ELEMENT_TEXT) ok = false;
        e.visible = Int(n, u"Visible", 1) ? 1 : 0;
        e.level = Int(n, u"Level", 0);
        INT rect[4] = {};
        // A missing Rect parses as empty text and fails like a malformed one, so the element is
        // left out. The size is checked here because a rectangle can parse well and still have a
        // width or height that cannot be used.
        if (!ParseNumbers(Attr(n, u"Rect"), rect, 4) || !ElementSizeUsable(rect[2], rect[3])) Unusable(n, u"Rect");
        e.rect = {rect[0], rect[1], rect[2], rect[3]};
        std::u16string angle = Attr(n, u"Angle");
        if (!angle.empty()) e.angle = std::atof(base::Utf16ToUtf8(angle).c_str());
        e.background = Int(n, u"Background", 0) == 1;
        e.file = Path(n, u"File");
        e.fileKind = Int(n, u"FileKind", 0);
        LONGLONG portion[3] = {};
        Numbers(n, u"Portion", portion, 3);
        e.start = portion[0];
        e.end = portion[1];
        e.portionValue = INT(portion[2]);
        e.mask = Path(n, u"Mask");
        e.highlight = Path(n, u"Highlight");
        if (const std::u16string layout = Attr(n, u"Layout"); !layout.empty()) {
            // What counts as usable depends on the element being a frame, so Kind has to be read
            // before this. A missing layout is fine, but a bad one costs the element.
            e.hasLayout = ParseNumbers(layout, e.layout.data(), e.layout.size()) &&
                          LayoutUsable(e.layout, e.kind == MENU_ELEMENT_FRAME);
            if (!e.hasLayout) Unusable(n, u"Layout");
        }
        e.title = Int(n, u"Title", -1);
        e.chapter = Int(n, u"Chapter", -1);
        // -1 stands for a missing attribute, thus no custom thumbnail. "0" gives a custom one of
        // kind 0 and "1" one of kind 1; any other value from 2 up falls back to kind 0.
        const INT thumb = Int(n, u"CustomThumb", -1);
        e.customThumb = thumb >= 0 ? 1 : 0;
        e.thumbKind = thumb == 1 ? 1 : 0;
        e.thumbFile = Path(n, u"ThumbFile");
        if (e.kind == MENU_ELEMENT_TEXT) {
            e.text = Attr(n, u"Text");
            e.argb = HexAttr(n, u"Color");
            LONG font[3] = {};
            if (!ParseNumbers(Attr(n, u"Font"), font, 3) || !FontHeightUsable(font[0])) Unusable(n, u"Font");
            e.font.height = font[0];
            e.font.weight = font[1];
            e.font.italic = font[2] ? 1 : 0;
            std::u16string face = Attr(n, u"Face");
            // Longer face names are cut to 31 characters, which leaves the last place of the
            // 32-character field for the terminator.
            size_t len = std::min<size_t>(face.size(), 31);
            std::copy_n(face.begin(), len, e.font.face);
            e.font.face[len] = 0;
        }
        return e;
    }

    // The usable elements of a group; false when the group had elements and
    // none of them was usable.
    bool Elements(IXMLDOMNode* group, std::vector<ElementData>& out)
    {
        const auto nodes = m_parser->FindNodes(group, u"Element");
        for (const com::ComPtr<IXMLDOMNode>& node : nodes) {
            if (!ok) break;
            // Cleared before each element, or one bad element would cause all later ones to be
            // dropped as well.
            m_unusable.clear();
            // Counts over the whole page and includes elements that are left out. With two free
            // elements, the first element of the first frame group is number 3 in the notes.
            ++m_element;
            ElementData e = Element(node.Get());
            if (m_unusable.empty())
                out.push_back(std::move(e));
            else
                Note(u"element " + Num(m_element), m_unusable + u" cannot be used: the element was left out");
        }
        return out.size() > 0 || nodes.empty();
    }

    void Groups(IXMLDOMNode* page, const char16_t* name, std::vector<GroupState>& out, bool action)
    {
        for (const com::ComPtr<IXMLDOMNode>& g : m_parser->FindNodes(page, name)) {
            if (!ok) break;
            GroupState gs;
            if (action) {
                // A missing action reads as 0 and fails the range check below, so a button group
                // cannot come in without one.
                gs.action = Int(g.Get(), u"Action", 0);
                if (gs.action < 1 || gs.action > 7) ok = false;
            }
            // A group whose every element was left out goes with them.
            if (!Elements(g.Get(), gs.elements)) continue;
            // Reached with an empty list only if the group had no element nodes at all. That is a
            // broken structure, not a set of unusable elements, and it fails the read.
            if (gs.elements.empty()) ok = false;
            out.push_back(std::move(gs));
        }
    }

    PageState Page(IXMLDOMNode* n)
    {
        PageState p;
        p.type = Int(n, u"Type", 0);
        if (p.type < MENU_PAGE_MAIN || p.type > MENU_PAGE_CHAPTER) ok = false;
        p.index = Int(n, u"Index", -1);
        if (p.index < 0) ok = false;
        // Set before anything below can write a note, since each note starts with it. Index 1 on a
        // title page gives "Title page 2".
        m_page = std::u16string(PageKind(p.type)) + u" page " + Num(p.index + 1);
        // Starts the element count again for each page.
        m_element = 0;
        Numbers(n, u"Range", p.range, 4);
        if (Numbers(n, u"Durations", p.durations, 3)) {
            bool clamped = false;
            for (LONGLONG& d : p.durations) {
                // A length out of range is corrected and noted instead of failing the read: -5
                // becomes 0, and anything above kLongestPhase becomes that limit.
                const LONGLONG usable = std::clamp<LONGLONG>(d, 0, kLongestPhase);
                clamped = clamped || usable != d;
                d = usable;
            }
            if (clamped) Note(u"phase lengths", u"Durations \"" + Attr(n, u"Durations") + u"\" brought into range");
        }
        p.transition = Attr(n, u"Transition");
        p.selected = HexAttr(n, u"Selected");
        p.activated = HexAttr(n, u"Activated");
        IXMLDOMNode* free = m_parser->FindNode(n, u"Free", 0);
        if (free) {
            // The result is ignored on purpose of the format: a page may lose all its free
            // elements and still be kept, whereas a frame or button group would be dropped.
            Elements(free, p.free);
            // FindNode returns a raw pointer that has to be given back here, unlike the nodes from
            // FindNodes, which release themselves.
            m_parser->ReleaseNode(&free);
        }
        Groups(n, u"Frame", p.frames, false);
        Groups(n, u"Button", p.buttons, true);
        IXMLDOMNode* a = m_parser->FindNode(n, u"Audio", 0);
        // Without an Audio node the page keeps the defaults of AudioData. If the node is there,
        // Range and Fades are both required.
        if (a) {
            p.audio.file = Path(a, u"File");
            LONGLONG range[3] = {}, fades[2] = {};
            Numbers(a, u"Range", range, 3);
            Numbers(a, u"Fades", fades, 2);
            p.audio.start = range[0];
            p.audio.end = range[1];
            p.audio.repeat = INT(range[2]);
            p.audio.fadeIn = fades[0];
            p.audio.fadeOut = fades[1];
            p.audio.volume = Int(a, u"Volume", 100);
            p.audio.enabled = Int(a, u"Enabled", 0) ? 1 : 0;
            if (p.audio.volume < 0 || p.audio.volume > 100) ok = false;
            m_parser->ReleaseNode(&a);
        }
        return p;
    }

private:
    // The first value of the element being read that cannot be used.
    void Unusable(IXMLDOMNode* n, const char16_t* name)
    {
        // Only the first problem is kept, so the note for an element with a bad Rect and a bad
        // Font names Rect alone. The text is quoted as it stands in the file.
        if (m_unusable.empty()) m_unusable = std::u16string(name) + u" \"" + Attr(n, name) + u"\"";
    }
    void Note(const std::u16string& where, const std::u16string& what)
    {
        m_notes.push_back({m_page + u", " + where, what});
    }

    XMLParse* m_parser;
    std::string m_program;
    std::vector<ReadNote>& m_notes;
    std::u16string m_page, m_unusable;
    INT m_element = 0;
};

// Pages beyond this many titles are taken as a damaged file.
constexpr INT kMostTitles = 10000;

} // namespace

// Writes below the given node, first the template, then the main page, the titles and the chapters
// title by title. Nodes made before a failure are not removed, so after E_FAIL the tree may be
// incomplete.
HRESULT WriteMenuState(const MenuState& state, XMLMake* maker, IUnknown* node, const std::string& programFolder)
{
    com::ComPtr<IXMLDOMNode> element = AsNode(node);
    if (!maker || !element) return E_INVALIDARG;
    Writer w(maker, programFolder);
    IXMLDOMNode* t = w.Add(element.Get(), u"Template");
    w.Set(t, u"ID", state.templateId);
    w.Set(t, u"Aspect", Num(state.aspect));
    w.Close(&t);
    if (state.main) w.Page(element.Get(), *state.main);
    for (const PageState& p : state.titles) w.Page(element.Get(), p);
    // The list number is not stored. On reading, a chapter page finds its list again through the
    // first value of its range, so that value must agree with the list it is in.
    for (const auto& list : state.chapters)
        for (const PageState& p : list) w.Page(element.Get(), p);
    return w.ok ? S_OK : E_FAIL;
}

// Clears state first and then fills it page by page, so after a failure it may hold part of the
// menu and should be used only on S_OK. Notes are appended and can be present even when the read
// succeeds.
HRESULT ReadMenuState(XMLParse* parser, IUnknown* node, const std::string& programFolder, MenuState& state,
                      std::vector<ReadNote>& notes)
{
    com::ComPtr<IXMLDOMNode> element = AsNode(node);
    if (!parser || !element) return E_INVALIDARG;
    Reader r(parser, programFolder, notes);
    state = MenuState();
    IXMLDOMNode* t = parser->FindNode(element.Get(), u"Template", 0);
    if (t) {
        state.templateId = r.Attr(t, u"ID");
        state.aspect = r.Int(t, u"Aspect", 0);
        parser->ReleaseNode(&t);
    }
    // Catches a number other than 0 or 1. Malformed text gives 0 and passes here, but it has
    // cleared r.ok and so fails the read at the end.
    if (state.aspect != 0 && state.aspect != 1) return E_FAIL;
    for (const com::ComPtr<IXMLDOMNode>& n : parser->FindNodes(element.Get(), u"Page")) {
        PageState p = r.Page(n.Get());
        if (!r.ok) break;
        if (p.type == MENU_PAGE_MAIN) {
            // A menu has at most one main page; a second one fails the read instead of replacing
            // the first.
            if (state.main) return E_FAIL;
            state.main = std::move(p);
        } else if (p.type == MENU_PAGE_TITLE) {
            state.titles.push_back(std::move(p));
        } else {
            INT title = p.range[0];
            // The number comes from the file and decides the size of the list below, so it is
            // bounded before the resize.
            if (title < 0 || title >= kMostTitles) return E_FAIL;
            // Grows the outer list just far enough: title 3 with an empty list makes four lists,
            // of which 0 to 2 stay empty until their pages come. Chapter pages can therefore
            // arrive in any order of titles, and within a title they keep the order of the file.
            if (state.chapters.size() <= size_t(title)) state.chapters.resize(title + 1);
            state.chapters[title].push_back(std::move(p));
        }
    }
    // Also covers errors in the template node when there are no pages at all.
    return r.ok ? S_OK : E_FAIL;
}

} // namespace vistaboard
