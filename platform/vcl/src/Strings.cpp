// String lists: lines, name=value pairs, delimited and comma text, sorting,
// and reading and writing text files in their encoding.
#include "vcl/Classes.h"

#include <algorithm>

#include "TextCodec.h"
#include "base/WString.h"

namespace vcl {
namespace {

// Throws through ListIndexError unless 0 <= index < count, so an empty list refuses any index.
void CheckIndex(int index, int count)
{
    if (index < 0 || index >= count) ListIndexError(index);
}

// Doubles each quote mark inside the text, so that SetDelimitedText can tell it from the closing
// one: with " as the quote, a"b becomes "a""b".
String Quote(const String& s, WCHAR quote)
{
    String out(1, quote);
    for (WCHAR c : s) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

} // namespace

TClass& TStrings::Class()
{
    static TClass cls(u"TStrings", &TPersistent::Class());
    return cls;
}

// Replaces a line by deleting it and inserting the new text. The object is read first because
// Delete takes it out along with the line; PutObject then ties it to the new one.
void TStrings::Put(int index, const String& s)
{
    TObject* o = GetObject(index);
    Delete(index);
    Insert(index, s);
    PutObject(index, o);
}

int TStrings::Add(const String& s)
{
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const String& s, TObject* object)
{
    // A sorted list picks the place itself, so the object goes to the index that Add returns. When
    // a TStringList ignores a duplicate, that is the line already there, and its object is
    // replaced.
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings* strings)
{
    BeginUpdate();
    for (int i = 0; i < strings->Count(); ++i) AddObject(strings->Get(i), strings->GetObject(i));
    EndUpdate();
}

int TStrings::IndexOf(const String& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (base::WEqualsNoCase(Get(i), s)) return i;
    return -1;
}

// Names gives an empty name for a line without '=', so a search for the empty name stops at the
// first such line or at one that starts with '='.
int TStrings::IndexOfName(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (base::WEqualsNoCase(Names(i), name)) return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

// The index `to` counts in the list after the line has been taken out: moving 0 to 2 in A, B, C
// gives B, C, A.
void TStrings::Move(int from, int to)
{
    if (from == to) return;
    String s = Get(from);
    TObject* o = GetObject(from);
    BeginUpdate();
    Delete(from);
    Insert(to, s);
    PutObject(to, o);
    EndUpdate();
}

void TStrings::Exchange(int a, int b)
{
    // Both lines and both objects are read before anything is written; otherwise the second Put
    // would store the text that the first had just put there.
    String sa = Get(a), sb = Get(b);
    TObject *oa = GetObject(a), *ob = GetObject(b);
    BeginUpdate();
    Put(a, sb);
    PutObject(a, ob);
    Put(b, sa);
    PutObject(b, oa);
    EndUpdate();
}

// The name ends at the first '=', and ValueFromIndex takes all that follows it: "a=b=c" has the
// name "a" and the value "b=c".
String TStrings::Names(int index) const
{
    String s = Get(index);
    size_t eq = s.find(u'=');
    return eq == String::npos ? String() : s.substr(0, eq);
}

String TStrings::ValueFromIndex(int index) const
{
    String s = Get(index);
    size_t eq = s.find(u'=');
    return eq == String::npos ? String() : s.substr(eq + 1);
}

// A missing name and a name with an empty value both give an empty string; IndexOfName tells them
// apart.
String TStrings::Values(const String& name) const
{
    int i = IndexOfName(name);
    return i < 0 ? String() : ValueFromIndex(i);
}

// An empty value removes the line instead of storing a bare "name=". Changing an existing value
// goes through Put, which a sorted TStringList refuses with an exception.
void TStrings::SetValue(const String& name, const String& value)
{
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i < 0) {
        Add(name + u"=" + value);
    } else {
        Put(i, name + u"=" + value);
    }
}

String TStrings::Text() const
{
    String out;
    // The last line gets a break too. SetText adds no empty line for a break at the very end, so
    // lines without breaks of their own come back in the same number.
    for (int i = 0; i < Count(); ++i) out += Get(i) + u"\r\n";
    return out;
}

void TStrings::SetText(const String& text)
{
    BeginUpdate();
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == String::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        // CR LF counts as one break, a lone CR or LF as one each. In "a\r\nb" the break is found
        // at 1 and the next line starts at 3, while "a\n\nb" yields an empty line in the middle.
        start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    EndUpdate();
}

String TStrings::DelimitedText() const
{
    String out;
    for (int i = 0; i < Count(); ++i) {
        String s = Get(i);
        // Outside strict mode, spaces and control characters separate items on reading, so a line
        // that holds one must be quoted. An empty line is quoted so that it still shows as an
        // item.
        bool needsQuote = !StrictDelimiter &&
                          (s.empty() || s.find_first_of(String(u" ") + Delimiter + QuoteChar) != String::npos ||
                           std::any_of(s.begin(), s.end(), [](WCHAR c) { return c < 0x20; }));
        // Strict mode leaves spaces as they are; a delimiter inside the line is what calls for
        // quotes there.
        if (StrictDelimiter && s.find(Delimiter) != String::npos) needsQuote = true;
        if (i) out += Delimiter;
        out += needsQuote ? Quote(s, QuoteChar) : s;
    }
    return out;
}

void TStrings::SetDelimitedText(const String& text)
{
    BeginUpdate();
    Clear();
    size_t i = 0;
    // Outside strict mode, characters 1 to 32 separate items just as the delimiter does: "a b,c"
    // gives a, b and c.
    auto isSpace = [&](WCHAR c) { return !StrictDelimiter && c > 0 && c <= u' '; };
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size()) break;
        String item;
        // Within quotes, delimiters and spaces are plain text. A quote that is not closed runs to
        // the end of the text.
        if (text[i] == QuoteChar) {
            ++i;
            while (i < text.size()) {
                if (text[i] == QuoteChar) {
                    // Two quote marks in a row stand for one in the item; a single one ends it.
                    if (i + 1 < text.size() && text[i + 1] == QuoteChar) {
                        item += QuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != Delimiter && !isSpace(text[i])) item += text[i++];
        }
        Add(item);
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i < text.size() && text[i] == Delimiter) {
            ++i;
            // A delimiter with nothing but spaces after it still announces one more item, which
            // the outer loop would not see: "a," gives a and an empty line.
            size_t j = i;
            while (j < text.size() && isSpace(text[j])) ++j;
            if (j >= text.size()) Add(String());
        }
    }
    EndUpdate();
}

String TStrings::CommaText() const
{
    // DelimitedText reads its settings from the fields, so they are set to the comma form for the
    // call and put back afterwards, which needs the cast in a const method.
    auto* self = const_cast<TStrings*>(this);
    WCHAR d = Delimiter, q = QuoteChar;
    bool strict = StrictDelimiter;
    self->Delimiter = u',';
    self->QuoteChar = u'"';
    self->StrictDelimiter = false;
    String out = DelimitedText();
    self->Delimiter = d;
    self->QuoteChar = q;
    self->StrictDelimiter = strict;
    return out;
}

void TStrings::SetCommaText(const String& text)
{
    WCHAR d = Delimiter, q = QuoteChar;
    bool strict = StrictDelimiter;
    Delimiter = u',';
    QuoteChar = u'"';
    StrictDelimiter = false;
    SetDelimitedText(text);
    Delimiter = d;
    QuoteChar = q;
    StrictDelimiter = strict;
}

void TStrings::BeginUpdate()
{
    if (m_updateCount++ == 0) SetUpdateState(true);
}

// Updates nest, and just the outermost EndUpdate reports. The count is already zero when
// SetUpdateState runs, so Changed passes its test and OnChange fires once for the whole batch.
void TStrings::EndUpdate()
{
    if (--m_updateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromStream(TStream* stream)
{
    // Takes what lies between the stream's present position and its end, not the whole stream.
    std::string bytes(static_cast<size_t>(stream->Size() - stream->Position()), '\0');
    stream->ReadBuffer(bytes.data(), static_cast<LONGLONG>(bytes.size()));
    TTextEncoding found;
    // With false here, bytes without a byte-order mark are read as Windows-1252 even if they are
    // valid UTF-8. SaveToStream therefore writes the mark, without which accented text would come
    // back garbled.
    SetText(DecodeText(bytes, false, found));
}

void TStrings::SaveToStream(TStream* stream) const
{
    std::string bytes = EncodeText(Text(), TTextEncoding::Utf8Bom);
    stream->WriteBuffer(bytes.data(), static_cast<LONGLONG>(bytes.size()));
}

void TStrings::LoadFromFile(const String& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(&f);
}

void TStrings::SaveToFile(const String& fileName) const
{
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

void TStrings::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TStrings*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    Clear();
    // The lines are copied, but the objects are the same pointers as in the source.
    AddStrings(other);
    Delimiter = other->Delimiter;
    QuoteChar = other->QuoteChar;
    StrictDelimiter = other->StrictDelimiter;
    EndUpdate();
}

// Compares the text exactly, case included, and in order; the objects do not count.
bool TStrings::Equals(const TStrings* other) const
{
    if (!other || other->Count() != Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other->Get(i)) return false;
    return true;
}

// ---- TStringList ----
TClass& TStringList::Class()
{
    static TClass cls(u"TStringList", &TStrings::Class(), nullptr);
    return cls;
}

TStringList::~TStringList()
{
    // The handlers are dropped first so that Clear, which also frees owned objects, does not call
    // into a program while the list is being destroyed.
    OnChange = nullptr;
    OnChanging = nullptr;
    Clear();
}

String TStringList::Get(int index) const
{
    CheckIndex(index, Count());
    return m_items[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const String& s)
{
    // New text could break the order that the binary search in Find depends on.
    if (m_sorted) throw EListError(u"Operation not allowed on sorted list");
    CheckIndex(index, Count());
    Changing();
    m_items[static_cast<size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const
{
    CheckIndex(index, Count());
    return m_items[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object)
{
    CheckIndex(index, Count());
    Changing();
    m_items[static_cast<size_t>(index)].object = object;
    Changed();
}

void TStringList::Insert(int index, const String& s)
{
    if (m_sorted) throw EListError(u"Operation not allowed on sorted list");
    // An index equal to Count is valid here and appends. Any index that reaches CheckIndex is out
    // of range, so the call throws.
    if (index < 0 || index > Count()) CheckIndex(index, Count());
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, nullptr});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index, Count());
    Changing();
    // The pointer is taken before the item is erased, and the object is freed after it, so a
    // destructor that looks at the list no longer finds the item.
    TObject* owned = OwnsObjects ? m_items[static_cast<size_t>(index)].object : nullptr;
    m_items.erase(m_items.begin() + index);
    delete owned;
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list raises no events.
    if (m_items.empty()) return;
    Changing();
    if (OwnsObjects)
        for (Item& i : m_items) delete i.object;
    m_items.clear();
    Changed();
}

int TStringList::Add(const String& s)
{
    if (!m_sorted) {
        int index = Count();
        Insert(index, s);
        return index;
    }
    int index = 0;
    // Find also gives the place that keeps the order, used when the text is new or duplicates are
    // accepted. The item goes straight into m_items because Insert refuses a sorted list.
    if (Find(s, index)) {
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw EListError(u"String list does not allow duplicates");
    }
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, nullptr});
    Changed();
    return index;
}

// Sort and Find must share this one ordering, or the binary search would miss lines that are
// there.
int TStringList::Compare(const String& a, const String& b) const
{
    return CaseSensitive ? a.compare(b) : base::WStrICmp(a.c_str(), b.c_str());
}

int TStringList::IndexOf(const String& s) const
{
    if (!m_sorted) {
        for (int i = 0; i < Count(); ++i)
            if (Compare(m_items[static_cast<size_t>(i)].text, s) == 0) return i;
        return -1;
    }
    int index = 0;
    return Find(s, index) ? index : -1;
}

// Binary search; without a match, index is where the text belongs. Looking for B in A, C: A is
// smaller, so lo becomes 1; C is larger, so hi becomes 0, and index is 1.
bool TStringList::Find(const String& s, int& index) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(m_items[static_cast<size_t>(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates one match is enough, and lo = mid ends the loop.
                // With them the search goes on to the left and ends at the first of the equal
                // lines.
                if (Duplicates != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort()
{
    Changing();
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
    Changed();
}

void TStringList::CustomSort(const std::function<int(TStringList*, int, int)>& compare)
{
    // Sort a permutation with the caller's index-based comparison, then apply it.
    std::vector<int> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // The callback looks items up in this list by index, so they must stay in place until the
    // order is settled. An order of 2, 0, 1 then puts old item 2 first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    std::vector<Item> sorted;
    for (int i : order) sorted.push_back(m_items[static_cast<size_t>(i)]);
    Changing();
    m_items = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted == m_sorted) return;
    // The items are put in order before the flag is set, since Add and IndexOf rely on that order
    // once it is. Switching the flag off leaves the order as it is.
    if (sorted) Sort();
    m_sorted = sorted;
}

void TStringList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

} // namespace vcl
