/*
 * Loads language files, applies their texts to forms and writes template files for translators.
 * LoadLanguages lists the files, Select loads the chosen one and makes it current, and the
 * translate functions then ask that current item, falling back to the caller's default text.
 * Translating a form walks its XML element beside its components, sets published properties by
 * name and finally tells each control that the language changed. The template path runs the other
 * way: registered form data is converted to XML and saved when a command line switch asks for it.
 */
#include "LxControls/LxLanguage.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "LxControls/LxXmlForms.h"
#include "LxControls/SkinEngine.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/TypInfo.h"

namespace lx {

using namespace vcl;

namespace {

IXMLNode Child(const IXMLNode& node, const String& name)
{
    // The first match wins, and letter case in element names does not matter.
    for (const IXMLNode& child : ChildElements(node))
        if (SameNameNoCase(child->GetNodeName(), name)) return child;
    return nullptr;
}

// The element's text children joined as they stand.
String RawValue(const IXMLNode& element)
{
    String out;
    for (const IXMLNode& child : element->GetChildNodes()->Items())
        if (child->GetNodeType() == TEXT_NODE || child->GetNodeType() == CDATA_SECTION_NODE)
            out += child->GetNodeValue();
    return out;
}

// An integer of a language file: absent is the default, anything but a
// decimal number an error naming the key.
int32_t IntegerOf(const String& key, const String& text, int32_t defaultValue)
{
    String t = base::Trim(text);
    if (t.empty()) return defaultValue;
    std::string s = base::Utf16ToUtf8(t);
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(s, &used, 10);
    } catch (const std::exception&) {
        // Text that is no number, or too large even for 64 bits, ends up with nothing used and so
        // fails the check below.
        used = 0;
    }
    // The whole text must be consumed: "12px" stops after 2 of 4 characters and is an error. The
    // wider type lets values beyond 32 bits be noticed here rather than cut off.
    if (used != s.size() || v < INT32_MIN || v > INT32_MAX)
        throw EConvertError(u"Invalid integer value '" + t + u"' for " + key);
    return static_cast<int32_t>(v);
}

// A colour name ("clRed", any letter case) or a decimal integer.
int32_t ColorOrInteger(const String& key, const String& text, int32_t defaultValue)
{
    String t = base::Trim(text);
    if (t.size() > 2 && base::WEqualsNoCase(t.substr(0, 2), u"cl")) return StringToColor(t);
    return IntegerOf(key, t, defaultValue);
}

const std::map<String, int>& Charsets()
{
    static const std::map<String, int> charsets{
        {u"ANSI_CHARSET", 0},      {u"DEFAULT_CHARSET", 1},  {u"SYMBOL_CHARSET", 2},        {u"SHIFTJIS_CHARSET", 128},
        {u"HANGEUL_CHARSET", 129}, {u"GB2312_CHARSET", 134}, {u"CHINESEBIG5_CHARSET", 136}, {u"GREEK_CHARSET", 161},
        {u"TURKISH_CHARSET", 162}, {u"HEBREW_CHARSET", 177}, {u"ARABIC_CHARSET", 178},      {u"BALTIC_CHARSET", 186},
        {u"RUSSIAN_CHARSET", 204}, {u"THAI_CHARSET", 222},   {u"EASTEUROPE_CHARSET", 238},  {u"OEM_CHARSET", 255}};
    return charsets;
}

bool ContainsNoCase(const String& text, const String& word)
{
    return base::ToUpper(text).find(base::ToUpper(word)) != String::npos;
}

// A published integer or string property from language text: integers are
// decimal or colour names ("clRed"); other kinds are left alone.
bool SetPropertyFromText(TObject* object, const String& name, const String& text)
{
    const PropInfo* p = GetPropInfo(object, name);
    if (!p) return false;
    switch (p->kind) {
    case TypeKind::Integer:
    // Blank text sets 0, the default passed here. A malformed number throws, which TranslateObject
    // catches.
    case TypeKind::Color: SetOrdProp(object, name, ColorOrInteger(name, text, 0)); return true;
    case TypeKind::String: SetStrProp(object, name, text); return true;
    default: return false;
    }
}

void DepthFirst(TControl* control, const std::function<bool(TControl*)>& visit)
{
    // False skips the children of this control but not its siblings, so a visitor that wants to
    // end the whole walk must go on returning false.
    if (!visit(control)) return;
    if (auto* parent = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < parent->ControlCount(); ++i) DepthFirst(parent->Controls(i), visit);
}

// Raises a nesting counter for the length of a block and lowers it even when an exception leaves
// the block, so that a guard resting on the counter cannot stay closed.
struct CounterScope {
    explicit CounterScope(std::atomic<int>& c) : counter(c) { counter.fetch_add(1); }
    ~CounterScope() { counter.fetch_sub(1); }
    std::atomic<int>& counter;
};

} // namespace

// ---- TLanguageItem ----
TLanguageItem::TLanguageItem(const String& fileName) : Font(std::make_unique<TFont>()), FileName(fileName)
{
    FullPath = base::Utf8ToUtf16(base::NormalizeSeparators(base::Utf16ToUtf8(WideExpandFileName(fileName))));
    // Kept with its trailing backslash because Load puts the help file name directly behind it.
    Folder = WideIncludeTrailingBackslash(WideExtractFilePath(FullPath));
}

TLanguageItem::~TLanguageItem() = default;

void TLanguageItem::FreeDocument()
{
    Document = nullptr;
    // The cached node belongs to the document. If the path stayed, SelectCached would return that
    // node for the next document too.
    m_cachedPath.clear();
    m_cachedNode = nullptr;
}

bool TLanguageItem::Load()
{
    // A document already in memory is read again without opening the file. Select frees it first
    // to pick up the file's present content.
    XmlRef<TXMLDocument> document = Document ? Document : LoadXMLDocument(FileName);
    IXMLNode root = document ? document->GetDocumentElement() : nullptr;
    if (!root || !SameNameNoCase(root->GetNodeName(), u"LanguageResource")) {
        FreeDocument();
        return false;
    }
    // Everything that can throw on a bad number is read into locals first. The fields change from
    // the Document assignment on, so a malformed file leaves the item's earlier values in place.
    int32_t langId = IntegerOf(u"LangID", root->GetAttribute(u"LangID"), 0);
    int32_t codePage = IntegerOf(u"CodePage", root->GetAttribute(u"CodePage"), 0);
    IXMLNode defaults = Child(root, u"Default");
    IXMLNode font = Child(defaults, u"Font");
    auto newFont = std::make_unique<TFont>();
    // Starts from the present font, so an attribute missing from the file keeps its value. Style
    // is the exception: it is rebuilt from the attribute, and an absent one clears all styles.
    newFont->Assign(Font.get());
    if (font) {
        // Either a name or a number will do: "GB2312_CHARSET" and "134" both give 134. An unknown
        // name reaches IntegerOf and throws.
        String charset = base::Trim(font->GetAttribute(u"Charset"));
        if (auto it = Charsets().find(base::ToUpper(charset)); it != Charsets().end())
            newFont->SetCharset(it->second);
        else if (!charset.empty())
            newFont->SetCharset(IntegerOf(u"Charset", charset, newFont->Charset()));
        if (String name = font->GetAttribute(u"Name"); !name.empty()) newFont->SetName(name);
        newFont->SetSize(IntegerOf(u"Size", font->GetAttribute(u"Size"), newFont->Size()));
        newFont->SetColor(
            static_cast<TColor>(ColorOrInteger(u"Color", font->GetAttribute(u"Color"), newFont->Color())));
        String style = font->GetAttribute(u"Style");
        TFontStyles styles = 0;
        const std::pair<const char16_t*, TFontStyle> names[] = {
            {u"bold", fsBold}, {u"italic", fsItalic}, {u"underline", fsUnderline}, {u"strikeout", fsStrikeOut}};
        for (const auto& [word, bit] : names)
            if (ContainsNoCase(style, word)) styles |= 1u << bit;
        newFont->SetStyle(styles);
    }
    IXMLNode help = Child(defaults, u"Help");
    String helpFile = help ? help->GetAttribute(u"file") : String();

    Document = document;
    Id = root->GetAttribute(u"Id");
    Name = root->GetAttribute(u"name");
    LocaleName = root->GetAttribute(u"LocaleName");
    LangID = langId;
    CodePage = codePage;
    Font = std::move(newFont);
    // The file gives the help name relative to the language file's folder.
    HelpFile = helpFile.empty() ? String() : Folder + helpFile;
    m_cachedPath.clear();
    m_cachedNode = nullptr;
    return true;
}

String TLanguageItem::Translate(const String& key, const String& defaultText)
{
    // Without a loaded document, as after FreeDocument, the caller gets the default text back.
    if (!Document) return defaultText;
    IXMLNode text = Child(Child(Document->GetDocumentElement(), u"Strings"), key);
    return text ? text->GetText() : defaultText;
}

IXMLNode TLanguageItem::SelectCached(const String& path)
{
    // Remembers just the last path, including one that found nothing, so translating the same form
    // again does not repeat the search. Document must be loaded.
    if (path != m_cachedPath) {
        m_cachedNode = Document->SelectSingleNode(path);
        m_cachedPath = path;
    }
    return m_cachedNode;
}

String TLanguageItem::ChildName(const IXMLNode& element) const
{
    if (ByNameAttribute)
        if (String name = element->GetAttribute(u"name"); !name.empty()) return name;
    return element->GetNodeName();
}

int TLanguageItem::TranslateForm(TCustomForm* form)
{
    // The language's font is applied even if the form has no texts in the file or no document is
    // loaded.
    form->Font()->SetCharset(Font->Charset());
    form->Font()->SetName(Font->Name());
    form->Font()->SetSize(Font->Size());
    if (!Document) return 1;
    String rootName = Document->GetDocumentElement()->GetNodeName();
    // First looks for an element named after the form, such as /LanguageResource/Forms/MainForm.
    // If there is none, it tries an element named after the class whose name attribute is the
    // form's name.
    IXMLNode element = SelectCached(u"/" + rootName + u"/Forms/" + form->Name());
    if (!element) {
        element = SelectCached(u"/" + rootName + u"/Forms/" + form->ClassName() + u"[@name=\"" + form->Name() + u"\"]");
        // From here on ChildName prefers the name attribute to the element name. The flag stays
        // set for the forms this item translates later.
        if (element) ByNameAttribute = true;
    }
    if (element) {
        // The form takes its own attributes without descending; the loop below goes through the
        // children, which must name components of the form.
        TranslateObject(form, form, element, false);
        for (const IXMLNode& child : ChildElements(element))
            if (TComponent* component = form->FindComponent(ChildName(child)))
                TranslateObject(form, component, child, true);
    }
    // Sent even when the file has no element for this form, so controls that fetch their own texts
    // still hear of the change.
    Broadcast(form);
    return 1;
}

bool TLanguageItem::TranslatedByControl(TComponent* owner, TObject* object)
{
    auto* start = dynamic_cast<TControl*>(owner);
    // While a control is being asked, its handler may translate objects itself. Those nested calls
    // are not offered round again, which would otherwise recurse without end.
    if (!start || m_queryDepth.load() > 0) return false;
    CounterScope scope(m_queryDepth);
    bool answered = false;
    // Scrolling containers are asked in turn whether they translate the object themselves; the
    // first nonzero answer ends the search and makes TranslateObject leave the object alone.
    DepthFirst(start, [&](TControl* c) {
        if (answered) return false;
        if (dynamic_cast<TScrollingWinControl*>(c))
            answered = c->Perform(WM_LANGTRANSLATE, reinterpret_cast<WPARAM>(object), reinterpret_cast<LPARAM>(this)) !=
                       0;
        return !answered;
    });
    return answered;
}

void TLanguageItem::TranslateObject(TComponent* owner, TObject* object, const IXMLNode& element, bool descend)
{
    if (TranslatedByControl(owner, object)) return;
    try {
        for (const IXMLNode& attr : element->GetAttributes()->Items())
            if (!SameNameNoCase(attr->GetNodeName(), u"Name"))
                SetPropertyFromText(object, attr->GetNodeName(), attr->GetNodeValue());
    } catch (...) {
        // A bad value is reported and ends the attributes of this element. Its children are still
        // translated.
        Application()->HandleException(owner);
    }
    if (!descend) return;
    for (const IXMLNode& child : ChildElements(element)) {
        String name = ChildName(child);
        TObject* target = nullptr;
        try {
            TObject* current = object;
            size_t start = 0;
            // Follows a dotted name through properties that hold objects: "A.B" takes object A of
            // the current object, then object B of that. A missing part, or one of another kind,
            // gives null and leaves the name to the component searches below.
            for (;;) {
                size_t dot = name.find(u'.', start);
                String part = name.substr(start, dot == String::npos ? String::npos : dot - start);
                const PropInfo* p = GetPropInfo(current, part);
                current = p && p->kind == TypeKind::Class ? p->objGet(current) : nullptr;
                if (!current || dot == String::npos) break;
                start = dot + 1;
            }
            // A path that leads back to the object itself counts as not found, or the object would
            // be translated again from its own child element.
            target = current != object ? current : nullptr;
        } catch (const Exception&) {
            target = nullptr;
        }
        // Names that are no property are looked up among the owner's components first, then among
        // those the object itself owns.
        if (!target) target = owner->FindComponent(name);
        if (!target)
            if (auto* component = dynamic_cast<TComponent*>(object)) target = component->FindComponent(name);
        if (!target) continue;
        if (auto* collection = dynamic_cast<TCollection*>(target)) {
            std::vector<IXMLNode> items = ChildElements(child);
            // Collection items pair with child elements by position, not by name. Whichever side
            // has more, the surplus is ignored.
            for (int i = 0; i < collection->Count() && i < static_cast<int>(items.size()); ++i)
                TranslateObject(owner, collection->Items(i), items[static_cast<size_t>(i)], descend);
        } else if (auto* strings = dynamic_cast<TStrings*>(target)) {
            // Replaces the whole list with the element's raw text, so line breaks and spaces in
            // the file count.
            strings->SetText(RawValue(child));
        } else {
            TranslateObject(owner, target, child, true);
        }
    }
}

void TLanguageItem::Broadcast(TCustomForm* form)
{
    // A handler may translate a form again while the message goes round; the nested broadcast of
    // this item is dropped.
    if (m_broadcastDepth.load() > 0) return;
    CounterScope scope(m_broadcastDepth);
    DepthFirst(form, [&](TControl* c) {
        TMessage m{WM_LANGCHANGED, static_cast<WPARAM>(LangID), reinterpret_cast<LPARAM>(this), 0};
        // Sent through WindowProc with a message of our own, so that the result can be read
        // afterwards.
        c->WindowProc(m);
        // A control that leaves the result at 0 has not dealt with the change and gets a skin
        // change message instead. The starting form and forms nested in it are left out.
        if (c != form && m.Result == 0 && !dynamic_cast<TCustomForm*>(c)) c->Perform(CM_SKINCHANGED, 0, 0);
        return true;
    });
}

// ---- TLanguageList ----
TLanguageItem* TLanguageList::AddFile(const String& path)
{
    auto item = std::make_unique<TLanguageItem>(path);
    if (!item->IsValid()) return nullptr;
    m_items.push_back(std::move(item));
    // The list owns the item. The pointer stays good while more files are added, because the list
    // stores pointers and not the items themselves.
    return m_items.back().get();
}

int TLanguageList::IndexOfId(const String& id) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (base::WEqualsNoCase(m_items[i]->Id, id)) return static_cast<int>(i);
    return -1;
}

// ---- TLanguageMgr ----
int TLanguageMgr::LoadLanguageFiles(const String& mask)
{
    // Cleared before the list is emptied, because Current points at an item the list owns. An
    // empty mask still drops the selection but leaves the listed languages in place.
    Current = nullptr;
    ItemIndex = -1;
    if (mask.empty()) return 0;
    Languages.Clear();
    String folder = WideExtractFilePath(mask);
    TSearchRec rec;
    int count = 0;
    if (WideFindFirst(mask, faAnyFile & ~faDirectory, rec) == 0) {
        do {
            if (rec.Attr & faDirectory) continue;
            try {
                if (TLanguageItem* item = Languages.AddFile(folder + rec.Name)) {
                    // Listing needs just the fields read from the file. The document is released
                    // here and loaded again by Select.
                    item->FreeDocument();
                    ++count;
                }
            } catch (...) {
                // One broken file is reported and not counted, and the search goes on with the
                // next.
                Application()->HandleException(this);
            }
        } while (WideFindNext(rec) == 0);
        WideFindClose(rec);
    }
    return count;
}

bool TLanguageMgr::Select(const String& id)
{
    int index = Languages.IndexOfId(id);
    if (index < 0) return false;
    TLanguageItem* item = Languages.Items(index);
    try {
        // Forces Load to open the file again, so edits made since the last selection take effect.
        item->FreeDocument();
        if (!item->Load()) return false;
    } catch (...) {
        Application()->HandleException(this);
        return false;
    }
    // True just for a change from one language to another. The first selection, or choosing the
    // current language again, does not retranslate open forms.
    bool switched = Current && Current != item;
    ItemIndex = index;
    Current = item;
    SkinEngine()->LangID = item->LangID;
    // Open forms show the new language at once.
    if (switched)
        for (int i = 0; i < Screen()->FormCount(); ++i) item->TranslateForm(Screen()->Forms(i));
    return true;
}

String TLanguageMgr::Translate(const String& key, const String& defaultText)
{
    return Current ? Current->Translate(key, defaultText) : defaultText;
}

int TLanguageMgr::TranslateForm(TCustomForm* form)
{
    // 0 means that no language is selected; the item itself returns 1.
    return Current ? Current->TranslateForm(form) : 0;
}

TLanguageMgr* LanguageMgr()
{
    static TLanguageMgr* manager = TSingleton::Create<TLanguageMgr>();
    return manager;
}

// ---- Generated files ----
namespace {

std::vector<std::pair<String, std::function<std::vector<BYTE>()>>>& FormResources()
{
    // Made on first use, so forms may register during static initialisation in any order.
    static std::vector<std::pair<String, std::function<std::vector<BYTE>()>>> resources;
    return resources;
}

// The parameter's text after "/name", "-name" or "--name" (letter case
// ignored), without a leading ':' or '='; nullopt when it is not that switch.
std::optional<String> SwitchValue(const String& param, const String& name)
{
    // "--" is tested first, because such a parameter also starts with "-". A result of 0 means no
    // switch prefix at all.
    size_t start = param.starts_with(u"--") ? 2 : (param.starts_with(u"-") || param.starts_with(u"/")) ? 1 : 0;
    if (start == 0 || param.size() < start + name.size() ||
        !base::WEqualsNoCase(std::u16string_view(param).substr(start, name.size()), name))
        return std::nullopt;
    // On systems where paths start with '/', a parameter may name a real file, and that reading
    // takes precedence.
    if (param[0] == u'/' && base::FileExists(base::Utf16ToUtf8(param))) return std::nullopt;
    String rest = param.substr(start + name.size());
    // "/MakeLangRes:a.dat" and "--MakeLangRes=a.dat" both give "a.dat". The bare switch gives an
    // empty value, for which the caller picks a default name.
    if (!rest.empty() && (rest[0] == u':' || rest[0] == u'='))
        rest.erase(0, 1);
    else if (!rest.empty() && param[0] == u'/')
        return std::nullopt; // "/MakeLangResX/..." is a path, not the switch
    return rest;
}

// The message texts of the language the program's own texts are written in,
// so that a template holds every text to translate.
void CopyBaseStrings(const IXMLNode& root)
{
    const TLanguageList& list = LanguageMgr()->Languages;
    const int index = list.IndexOfId(kBaseLanguageId);
    if (index < 0) return;
    // Read again from disk because LoadLanguageFiles released the documents of the listed items.
    XmlRef<TXMLDocument> base = LoadXMLDocument(list.Items(index)->FullPath);
    IXMLNode strings = base ? Child(base->GetDocumentElement(), u"Strings") : IXMLNode();
    // A node belongs to its document, so a deep copy made for the target document is added instead
    // of the original.
    if (strings) root->AppendChild(strings->CloneNode(root->OwnerDocument(), true));
}

} // namespace

void RegisterFormResource(const String& name, std::vector<BYTE> data)
{
    // The data moves into the producer, which hands out a fresh copy each time it is called.
    RegisterFormResource(name, [data = std::move(data)] { return data; });
}

void RegisterFormResource(const String& name, std::function<std::vector<BYTE>()> produce)
{
    // Only stored here. The producer runs when MakeLanguageResource goes through the list, so
    // registering a form costs little.
    FormResources().emplace_back(name, std::move(produce));
}

std::vector<BYTE> FormResourceOf(TComponent* root)
{
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(root);
    return stream.Bytes();
}

bool FindResourceSwitch(bool& languageMode, String& fileName)
{
    // The language switch is sought through all parameters before the form switch, so it wins
    // wherever it stands. Parameter 0 is the program itself and is skipped.
    for (bool lang : {true, false})
        for (int i = 1; i <= WideParamCount(); ++i)
            if (auto value = SwitchValue(WideParamStr(i), lang ? u"MakeLangRes" : u"MakeFormRes")) {
                languageMode = lang;
                fileName = !value->empty() ? *value : lang ? u"MakeNewLang.dat" : u"MakeForms.xml";
                return true;
            }
    return false;
}

bool MakeLanguageResource(const String& fileName, bool languageMode)
{
    XmlRef<TXMLDocument> document = TXMLDocument::CreateWithRoot(u"LanguageResource");
    IXMLNode root = document->GetDocumentElement();
    if (languageMode) CopyBaseStrings(root);
    for (const auto& [name, produce] : FormResources()) {
        // Resources whose name does not start with "T" are passed over.
        if (!name.starts_with(u"T")) continue;
        const std::vector<BYTE> data = produce();
        // "TPF0" is the signature of a binary component stream; shorter data or another format is
        // left out.
        if (data.size() < 4 || std::string(data.begin(), data.begin() + 4) != "TPF0") continue;
        IXMLNode forms = root->GetOrAddChild(u"Forms");
        TMemoryStream stream;
        stream.WriteBuffer(data.data(), static_cast<LONGLONG>(data.size()));
        // Writing left the position at the end, and the converter needs to read from the start.
        stream.SetPosition(0);
        IXMLDocument converted = FormResourceToXML(&stream, languageMode);
        // An element already present under this name makes way, so a form registered twice does
        // not appear twice.
        if (IXMLNode old = Child(forms, name)) forms->RemoveChild(old);
        forms->AppendChild(converted->GetDocumentElement()->CloneNode(document.get(), true));
    }
    return SaveXMLDocument(document.get(), fileName);
}

namespace {
bool g_resourceFileWritten = false;
}

int LoadLanguages(const String& mask)
{
    // Must come before the template is written, because CopyBaseStrings looks up the base language
    // in this list.
    int count = LanguageMgr()->LoadLanguageFiles(mask);
    bool languageMode = false;
    String fileName;
    if (FindResourceSwitch(languageMode, fileName) && MakeLanguageResource(fileName, languageMode)) {
        // Set only after a successful save. It lets the start-up code learn through
        // ResourceFileWritten that this run wrote a template and is ending.
        g_resourceFileWritten = true;
        String text = u"Make language resource file successfully complete.\r\n" + fileName;
        MessageBoxW(nullptr, text.c_str(), u"Information", MB_OK | MB_ICONINFORMATION);
        Application()->Terminate();
    }
    return count;
}

bool ResourceFileWritten()
{
    return g_resourceFileWritten;
}

bool SelectLanguage(const String& id)
{
    return LanguageMgr()->Select(id);
}
String Translate(const String& key)
{
    // A key without a translation gives an empty string; TranslateDef lets the caller supply the
    // fallback.
    return LanguageMgr()->Translate(key, String());
}
String TranslateDef(const String& key, const String& defaultText)
{
    return LanguageMgr()->Translate(key, defaultText);
}
int TranslateForm(TCustomForm* form)
{
    return LanguageMgr()->TranslateForm(form);
}

namespace {

// Where the first placeholder at or after `from` starts, or npos.
size_t FindPlaceholder(const String& text, size_t from)
{
    // A '%' at the very end, or before another character such as in "50% off", is stepped over and
    // the search goes on behind it.
    for (size_t at = text.find(u'%', from); at != String::npos && at + 1 < text.size(); at = text.find(u'%', at + 1)) {
        const char16_t kind = text[at + 1];
        if (kind == u's' || kind == u'd' || kind == u'u' || kind == u'i') return at;
    }
    return String::npos;
}

} // namespace

String FillPlaceholders(String text, const std::vector<String>& values)
{
    size_t at = 0;
    for (const String& value : values) {
        at = FindPlaceholder(text, at);
        if (at == String::npos) break;
        text.replace(at, 2, value);
        // Continues behind the inserted text, so a "%s" inside a value is not filled by the next
        // one. "%s of %d" with "3" and "10" becomes "3 of %d", then "3 of 10". Surplus values are
        // dropped and surplus placeholders stay.
        at += value.size();
    }
    return text;
}

String FillPlaceholder(const String& text, const String& value)
{
    // A text without a placeholder gets the value appended, so the value is shown even if a
    // translation lost its placeholder.
    return FindPlaceholder(text, 0) == String::npos ? text + value : FillPlaceholders(text, {value});
}

std::string DesktopLocale()
{
    // The usual POSIX order of precedence; a variable that is set but empty is passed over.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

String LanguageIdOfLocale(const std::string& locale)
{
    // ISO 639-1 codes and the primary language of a Windows language id.
    static const std::map<std::string, int32_t> primaryLanguages{{"de", 0x07}, {"en", 0x09}, {"es", 0x0A}, {"fr", 0x0C},
                                                                 {"it", 0x10}, {"ja", 0x11}, {"nl", 0x13}, {"pl", 0x15},
                                                                 {"pt", 0x16}, {"ru", 0x19}};
    std::string code = locale.substr(0, 2);
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "de", "de_DE", "de.UTF-8", "de@euro"; a three-letter code is another language.
    if (locale.size() > 2 && std::isalpha(static_cast<unsigned char>(locale[2]))) return {};
    const auto found = primaryLanguages.find(code);
    // "C" is not in the table and "POSIX" already failed the letter test above, so both give an
    // empty id.
    if (found == primaryLanguages.end()) return {};
    const TLanguageList& list = LanguageMgr()->Languages;
    for (int i = 0; i < list.Count(); ++i)
        if ((list.Items(i)->LangID & 0x3FF) == found->second) return list.Items(i)->Id;
    return {};
}

} // namespace lx
