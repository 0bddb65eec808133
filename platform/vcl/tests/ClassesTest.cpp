/*
 * Exercises the non-visual part of the vcl library: string lists, ini files, properties reached by
 * name, streams, component creation and collections. The file tests write bytes or text into a
 * temporary folder, let the library read or rewrite them, and compare the result with literal
 * bytes or strings, which fixes both encodings and line breaks. The property test registers two
 * sample classes, builds an owned tree from their names, and then sets and reads values through
 * dotted text paths. The sample classes describe themselves in a static class record, and that
 * record is what the path functions and the creation by name work from. Registration must come
 * before any lookup by name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"
#include "vcl/IniFiles.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace {

// Opens in binary mode so that carriage returns and byte-order marks arrive exactly as stored. A
// file that cannot be opened gives an empty string, so a comparison with the expected bytes then
// fails rather than throwing.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths from the temporary folder are UTF-8 std::string, while the vcl classes take UTF-16
// strings; this bridges the two.
String W(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

TEST(StringsTest, LinesValuesAndDelimitedText)
{
    TStringList list;
    // Both kinds of line break separate lines, and the break at the end does not start a fourth,
    // empty one.
    list.SetText(u"one\r\ntwo\nthree=3\r\n");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(2), u"three=3");
    // Names are matched without regard to case, and the value is what follows the equals sign.
    EXPECT_EQ(list.Values(u"THREE"), u"3");
    // A name that is not in the list yet is appended as a new name=value line, here at index 3.
    list.SetValue(u"four", u"4");
    EXPECT_EQ(list.Get(3), u"four=4");
    // An empty value removes the whole line, so "four=4" moves up from index 3 to 2.
    list.SetValue(u"three", u"");
    EXPECT_EQ(list.IndexOfName(u"three"), -1);
    // Text ends each line with CR LF, the last one too, whatever break the line was read with.
    EXPECT_EQ(list.Text(), u"one\r\ntwo\r\nfour=4\r\n");
    EXPECT_THROW(list.Get(10), EListError);

    // Quotes protect the space in "b c", a doubled quote inside quotes stands for one, and the
    // space after the last comma is skipped.
    list.SetCommaText(u"a,\"b c\",\"d\"\"e\", f");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(1), u"b c");
    EXPECT_EQ(list.Get(2), u"d\"e");
    EXPECT_EQ(list.Get(3), u"f");
    // Writing quotes only the items that need it: a and f stay bare, and the space before f is not
    // restored.
    EXPECT_EQ(list.CommaText(), u"a,\"b c\",\"d\"\"e\",f");
    TStringList back;
    back.SetCommaText(list.CommaText());
    EXPECT_TRUE(back.Equals(&list));

    // With StrictDelimiter set, only the semicolon separates items; the space in "x y" is ordinary
    // text.
    list.Delimiter = u';';
    list.StrictDelimiter = true;
    list.SetDelimitedText(u"x y;z");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0), u"x y");
}

TEST(StringsTest, SortedListsFindAndRejectDuplicates)
{
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.SetSorted(true);
    // Each Add puts the string at its sorted place, whatever order the calls come in: the result
    // is Apple, fig, pear at 0, 1 and 2.
    for (const char16_t* s : {u"pear", u"Apple", u"fig", u"apple"}) list.Add(s);
    EXPECT_EQ(list.Count(), 3); // "apple" is a duplicate of "Apple" (case-insensitive), ignored
    EXPECT_EQ(list.Get(0), u"Apple");
    int index = -1;
    EXPECT_TRUE(list.Find(u"FIG", index));
    EXPECT_EQ(index, 1);
    // A search that fails still sets index, to the place where the string would go: grape sorts
    // after fig (1) and before pear, hence 2.
    EXPECT_FALSE(list.Find(u"grape", index));
    EXPECT_EQ(index, 2);
    // A caller's own position could break the order that Find depends on, so Insert is refused
    // while the list is sorted.
    EXPECT_THROW(list.Insert(0, u"x"), EListError);
    // The same repeated string that was dropped silently above now raises an error.
    list.Duplicates = dupError;
    EXPECT_THROW(list.Add(u"pear"), EListError);
    list.BeginUpdate();
    list.Add(u"kiwi");
    list.Add(u"lime");
    // Taken after both additions, so the comparison counts only what EndUpdate itself reports: one
    // change for the whole batch.
    int before = changes;
    list.EndUpdate();
    EXPECT_EQ(changes, before + 1);
}

TEST(StringsTest, FilesKeepTheirText)
{
    testsupport::TempFolder tmp;
    String path = W(tmp.File("list.txt"));
    TStringList list;
    // Größe would fit Windows-1252 but 日本 does not, so the pair survives only if the file is saved
    // in a Unicode encoding that loading recognises.
    list.Add(u"Größe");
    list.Add(u"日本");
    list.SaveToFile(path);
    TStringList read;
    read.LoadFromFile(path);
    EXPECT_TRUE(read.Equals(&list));

    // Without a byte-order mark the file is in the ANSI code page.
    std::ofstream(tmp.File("ansi.txt"), std::ios::binary) << "caf\xE9\r\nb";
    // The temporary ofstream closed at the end of its statement, so the bytes are on disk by now.
    // The single byte E9 is é in Windows-1252.
    read.LoadFromFile(W(tmp.File("ansi.txt")));
    EXPECT_EQ(read.Get(0), u"café");
    EXPECT_THROW(read.LoadFromFile(W(tmp.File("missing.txt"))), EStreamError);
}

TEST(IniFileTest, RoundTripsAndKeepsEncoding)
{
    testsupport::TempFolder tmp;
    String path = W(tmp.File("Discwright.ini"));
    {
        // The inner scope destroys this writer before the same path is opened again, so the values
        // below come from the file and not from a live object.
        TIniFile ini(path);
        ini.WriteString(u"Product", u"ProductName", u"Disc writer");
        ini.WriteInteger(u"System", u"LogMaxSize_M", 2);
        ini.WriteBool(u"System", u"UseWideApi", true);
        ini.WriteString(u"Product", u"NeedOpenProjectName", u"/home/user/Проект.dwp");
    }
    TMemIniFile ini(path);
    // Section and key names are both found regardless of case.
    EXPECT_EQ(ini.ReadString(u"product", u"productname", u""), u"Disc writer");
    EXPECT_EQ(ini.ReadInteger(u"System", u"LogMaxSize_M", 0), 2);
    EXPECT_TRUE(ini.ReadBool(u"System", u"UseWideApi", false));
    EXPECT_EQ(ini.ReadString(u"Product", u"NeedOpenProjectName", u""), u"/home/user/Проект.dwp");
    EXPECT_EQ(ini.ReadString(u"Product", u"Missing", u"def"), u"def");
    // The key exists, but "Disc writer" is not a number, so the caller's default comes back just
    // as for a missing key.
    EXPECT_EQ(ini.ReadInteger(u"Product", u"ProductName", 7), 7);
    TStringList sections;
    ini.ReadSections(&sections);
    // Sections are listed in the order in which they were first written, each once, although
    // Product was written to twice.
    EXPECT_EQ(sections.CommaText(), u"Product,System");
    // TMemIniFile changes its copy in memory; UpdateFile has to follow before another object can
    // see the section gone.
    ini.EraseSection(u"System");
    ini.UpdateFile();
    TIniFile again(path);
    EXPECT_FALSE(again.SectionExists(u"System"));

    // An ANSI file stays ANSI while its text fits the code page.
    std::ofstream(tmp.File("ansi.ini"), std::ios::binary) << "[A]\r\nname=caf\xE9\r\n";
    TIniFile ansi(W(tmp.File("ansi.ini")));
    EXPECT_EQ(ansi.ReadString(u"A", u"name", u""), u"café");
    // The object is still alive when the bytes are compared below, so the write must reach the
    // disk within WriteString, without waiting for the destructor.
    ansi.WriteString(u"A", u"other", u"x");
    EXPECT_EQ(ReadBytes(tmp.File("ansi.ini")), "[A]\r\nname=caf\xE9\r\nother=x\r\n");
}

// Which encoding a file is read in, and which one a write leaves it in.
TEST(IniFileTest, OneEncodingRule)
{
    const std::string bom = "\xEF\xBB\xBF";
    // One row: the file's bytes before the write, the value stored under section A, key k, and the
    // exact bytes expected afterwards.
    struct Case {
        const char* name;
        std::string before; // empty: no file yet
        const char16_t* value;
        std::string after;
    };
    // The UTF-16 row passes explicit lengths because its literals hold zero bytes, at which a
    // std::string made from a plain literal would stop. The lengths are counted in bytes: 2 for
    // the mark plus 5 characters of 2 bytes make 12, and k, =, U+6C34, CR and LF add 10 for 22.
    // Adjust them whenever the text changes.
    const Case cases[] = {
        {"new file: UTF-8 with a mark", "", u"Zoë Müller", bom + "[A]\r\nk=Zoë Müller\r\n"},
        {"UTF-8 without a mark reads as UTF-8 and stays so", "[A]\r\nn=Zoë\r\n", u"Ж", "[A]\r\nn=Zoë\r\nk=Ж\r\n"},
        {"UTF-8 with a mark keeps it", bom + "[A]\r\n", u"x", bom + "[A]\r\nk=x\r\n"},
        {"Windows-1252 stays while it holds the text", "[A]\r\nn=caf\xE9\r\n", u"Müller",
         "[A]\r\nn=caf\xE9\r\nk=M\xFCller\r\n"},
        {"Windows-1252 that cannot hold the text becomes UTF-8 with a mark", "[A]\r\nn=caf\xE9\r\n", u"Проект",
         bom + "[A]\r\nn=café\r\nk=Проект\r\n"},
        {"UTF-16 stays UTF-16", std::string("\xFF\xFE[\0A\0]\0\r\0\n\0", 12), u"\u6C34",
         std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\x34\x6C\r\0\n\0", 22)},
        {"comments and blank lines stay", "; settings\r\n[A]\r\nn=1\r\n\r\n[B]\r\n", u"2",
         "; settings\r\n[A]\r\nn=1\r\nk=2\r\n\r\n[B]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder tmp;
        std::string path = tmp.File("s.ini");
        // Without earlier content no file is created at all, which differs from an empty file: the
        // first row needs the path to be absent.
        if (!c.before.empty()) std::ofstream(path, std::ios::binary) << c.before;
        {
            TIniFile ini(W(path));
            ini.WriteString(u"A", u"k", c.value);
        }
        EXPECT_EQ(ReadBytes(path), c.after);
        // Checks the other direction: the new bytes must also lead a fresh reader to the right
        // encoding and so to the same value.
        TMemIniFile again(W(path));
        EXPECT_EQ(again.ReadString(u"A", u"k", u""), c.value);
    }
}

// A component with published properties of every kind and an event.
enum TShape { stRectangle, stCircle, stStar };
// The names stand in the order of the enumerators. One table serves both the single-valued Shape
// and the set Options.
const EnumInfo ShapeInfo{u"TShape", {u"stRectangle", u"stCircle", u"stStar"}};

class TSample : public TComponent {
public:
    // The record is a function-local static, built on the first call and then returned by
    // reference, so the class has one TClass for the whole run. It links to the parent's record
    // and carries a factory, which is how a class found by name can produce a TSample.
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TSample", &TComponent::Class(), [](TComponent* owner) { return new TSample(owner); });
            // Each entry ties a published name to accessors. Font and Items have a getter alone:
            // paths go through the object they return and do not replace it. Link has a setter as
            // well, so it can be pointed at another component.
            Publisher<TSample>(c)
                .Integer(u"Count", &TSample::Count, &TSample::SetCount)
                .Enum(u"Shape", ShapeInfo, &TSample::Shape, &TSample::SetShape)
                .Set(u"Options", ShapeInfo, &TSample::Options, &TSample::SetOptions)
                .Str(u"Caption", &TSample::Caption, &TSample::SetCaption)
                .Float(u"Ratio", &TSample::Ratio, &TSample::SetRatio)
                .Boolean(u"Checked", &TSample::Checked, &TSample::SetChecked)
                .Color(u"Color", &TSample::Color, &TSample::SetColor)
                .Object(u"Font", &TSample::Font)
                .Object(u"Link", &TSample::Link, &TSample::SetLink)
                .Object(u"Items", &TSample::Items)
                .Method(u"OnChange", &TSample::OnChange);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    // The collection gets a factory for Item, so its Add makes items of this class.
    explicit TSample(TComponent* owner) : TComponent(owner), m_items([](TCollection* c) { return new Item(c); }, this)
    {
    }
    // Withdraws the notification request from the linked component; otherwise that component would
    // later notify an object that no longer exists.
    ~TSample() override { SetLink(nullptr); }

    class Item : public TCollectionItem {
    public:
        static TClass& Class()
        {
            static TClass cls = [] {
                // No factory is given here, as items are made by the collection's own lambda and
                // not by class name.
                TClass c(u"TSampleItem", &TCollectionItem::Class());
                Publisher<Item>(c).Str(u"Caption", &Item::Caption, &Item::SetCaption);
                return c;
            }();
            return cls;
        }
        const TClass& ClassType() const override { return Class(); }
        using TCollectionItem::TCollectionItem;
        String Caption() const { return caption; }
        void SetCaption(const String& s) { caption = s; }
        // The cast is unchecked: source must be an Item and not null.
        void Assign(TPersistent* source) override { caption = static_cast<Item*>(source)->caption; }
        String caption;
    };

    int Count() const { return count; }
    void SetCount(int v) { count = v; }
    TShape Shape() const { return shape; }
    void SetShape(TShape v) { shape = v; }
    unsigned Options() const { return options; }
    void SetOptions(unsigned v) { options = v; }
    String Caption() const { return caption; }
    void SetCaption(const String& s) { caption = s; }
    double Ratio() const { return ratio; }
    void SetRatio(double v) { ratio = v; }
    bool Checked() const { return checked; }
    void SetChecked(bool v) { checked = v; }
    TColor Color() const { return color; }
    void SetColor(TColor v) { color = v; }
    TFont* Font() const { return font.get(); }
    TSample* Link() const { return link; }
    // Leaves the old target before registering with the new one, so a single request is
    // outstanding at a time. Setting the same target again removes and renews it, and null simply
    // ends the link.
    void SetLink(TSample* v)
    {
        if (link) link->RemoveFreeNotification(this);
        link = v;
        if (v) v->FreeNotification(this);
    }
    // The getter is const like the others, but callers need to add and change items, so the
    // constness is cast away here.
    TCollection* Items() const { return const_cast<TCollection*>(&m_items); }
    TNotifyEvent OnChange;

    int count = 0;
    TShape shape = stRectangle;
    unsigned options = 0;
    String caption;
    double ratio = 0;
    bool checked = false;
    TColor color = clBlack;
    std::unique_ptr<TFont> font = std::make_unique<TFont>();
    TSample* link = nullptr;

protected:
    // Called when a component is removed. Clearing link at that point keeps it from dangling; the
    // removed component gets no call back, as it is already going away.
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        if (op == opRemove && c == link) link = nullptr;
    }

private:
    TCollection m_items;
};

// The root of a tree built by name: its published method handles the event.
class TSampleRoot : public TComponent {
public:
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TSampleRoot", &TComponent::Class(), [](TComponent* owner) { return new TSampleRoot(owner); });
            // Publishing the method under a name lets an event property be set from the text
            // "SampleChange".
            PublishMethod<TSampleRoot, TNotifyEvent>(c, u"SampleChange", &TSampleRoot::SampleChange);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    using TComponent::TComponent;
    void SampleChange(TObject* sender) { changedBy = sender; }
    TObject* changedBy = nullptr;
};

TEST(PropertyTest, ComponentTreeBuiltAndSetByName)
{
    // Both lookups by name below depend on these registrations.
    RegisterClass(TSample::Class());
    RegisterClass(TSampleRoot::Class());
    // Created without an owner, so the unique_ptr owns the root, while the components created with
    // root as owner are freed along with it.
    std::unique_ptr<TComponent> root(GetClass(u"TSampleRoot").Create(nullptr));
    root->SetName(u"Root");
    // The lookup ignores case. FindClass returns a pointer, whereas GetClass returns a reference
    // and throws for an unknown name.
    auto* first = As<TSample>(FindClass(u"tsample")->Create(root.get()));
    first->SetName(u"First");
    auto* second = As<TSample>(GetClass(u"TSample").Create(root.get()));
    second->SetName(u"Second");
    // Names must differ by more than case among the components of one owner.
    EXPECT_THROW(second->SetName(u"first"), EComponentError);
    EXPECT_THROW(GetClass(u"TNoSuchClass"), EClassNotFound);

    // A value need not read back as written: $10 is hexadecimal and returns as 16, and the space
    // inside a set is dropped. Rows run in order on the same component, so a later row replaces
    // the value of an earlier one.
    struct Case {
        const char16_t* path;
        const char16_t* value;
        const char16_t* readBack;
    } cases[] = {{u"First.Count", u"42", u"42"},
                 {u"First.Count", u"$10", u"16"},
                 {u"First.Shape", u"stStar", u"stStar"},
                 {u"First.Options", u"[stCircle, stStar]", u"[stCircle,stStar]"},
                 {u"First.Caption", u"Hello", u"Hello"},
                 {u"First.Ratio", u"1.5", u"1.5"},
                 {u"First.Checked", u"True", u"True"},
                 {u"First.Color", u"clBtnFace", u"clBtnFace"},
                 {u"First.Color", u"$00112233", u"$00112233"},
                 {u"First.Font.Size", u"12", u"12"},
                 {u"First.Font.Style", u"[fsBold]", u"[fsBold]"},
                 {u"First.Link", u"Second", u"Second"}};
    for (const Case& c : cases) {
        SetPropPath(root.get(), c.path, c.value);
        EXPECT_EQ(GetPropPath(root.get(), c.path), c.readBack) << base::Utf16ToUtf8(c.path);
    }
    // Setting the size through the path changed the height too: 12 points at 96 dots per inch are
    // 12 * 96 / 72 = 16 pixels, negative by the Windows convention for character height.
    EXPECT_EQ(first->Font()->Height(), -16);
    EXPECT_EQ(first->link, second);

    first->Items()->Add();
    first->Items()->Add();
    // Indexes in a path count from zero, so [1] is the second of the two items and [5] lies
    // outside.
    SetPropPath(root.get(), u"First.Items[1].Caption", u"Second item");
    EXPECT_EQ(static_cast<TSample::Item*>(first->Items()->Items(1))->caption, u"Second item");
    EXPECT_THROW(SetPropPath(root.get(), u"First.Items[5].Caption", u"x"), EPropertyError);

    // The name is resolved to the method published by the root, with the root as its receiver;
    // calling the event then stores the sender in changedBy.
    SetPropPath(root.get(), u"First.OnChange", u"SampleChange");
    first->OnChange(first);
    EXPECT_EQ(static_cast<TSampleRoot*>(root.get())->changedBy, first);

    // One rejected text for each kind of property, plus an unknown property name. Only the common
    // base Exception is expected, so the exact error class is left open.
    struct Bad {
        const char16_t* path;
        const char16_t* value;
    } bad[] = {{u"First.Count", u"12x"},        {u"First.Shape", u"stSquare"}, {u"First.Options", u"[stNone]"},
               {u"First.Color", u"clNoSuch"},   {u"First.Missing", u"1"},      {u"First.Link", u"Nobody"},
               {u"First.OnChange", u"NoMethod"}};
    for (const Bad& b : bad)
        EXPECT_THROW(SetPropPath(root.get(), b.path, b.value), Exception) << base::Utf16ToUtf8(b.path);

    // Freeing the referenced component clears the reference.
    delete second;
    // The deleted component reaches first through Notification, which resets the pointer.
    EXPECT_EQ(first->link, nullptr);
    // The root no longer counts the deleted component, so destroying the root will not free it a
    // second time.
    EXPECT_EQ(root->ComponentCount(), 1);
}

TEST(StreamTest, MemoryAndFileStreams)
{
    testsupport::TempFolder tmp;
    TMemoryStream m;
    const char data[] = "0123456789";
    // The array has an eleventh byte, the terminating zero, which is left out of the stream.
    m.WriteBuffer(data, 10);
    EXPECT_EQ(m.Size(), 10);
    m.SetPosition(4);
    char four[4];
    m.ReadBuffer(four, 4);
    EXPECT_EQ(std::string(four, 4), "4567");
    // The last read ended at position 8, so two bytes remain. ReadBuffer fails unless it can
    // deliver all four.
    EXPECT_THROW(m.ReadBuffer(four, 4), EStreamError);
    // Saves the whole stream regardless of the current position, as the file size of 10 shows.
    m.SaveToFile(W(tmp.File("m.bin")));
    TFileStream f(W(tmp.File("m.bin")), fmOpenRead);
    EXPECT_EQ(f.Size(), 10);
    TMemoryStream copy;
    // A count of 0 stands for the entire source stream, not for nothing.
    copy.CopyFrom(&f, 0);
    EXPECT_EQ(std::string(static_cast<char*>(copy.Memory()), 10), "0123456789");
    // fmCreate makes a file but not the folder that should hold it.
    EXPECT_THROW(TFileStream(W(tmp.File("nope/x.bin")), fmCreate), EStreamError);
}

// Form files, lists and pictures read by path: a folder or a named pipe in
// place of the file fails to open at once, for reading and for writing.
TEST(StreamTest, FileStreamsOpenRegularFilesOnly)
{
    testsupport::TempFolder tmp;
    const std::string pipe = tmp.File("pipe.bin");
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    // Four combinations: the folder and the pipe, each opened for reading and for reading and
    // writing.
    for (const std::string& path : {tmp.Path(), pipe})
        for (const unsigned mode : {unsigned(fmOpenRead), unsigned(fmOpenReadWrite)}) {
            bool refused = false;
            // Opening a named pipe for reading normally blocks until something opens it for
            // writing, so the attempt runs under a helper that checks that it returns. The flag is
            // kept apart because returning alone does not prove that the open was refused.
            EXPECT_TRUE(testsupport::ReturnsWithoutWriter(pipe,
                                                          [&] {
                                                              try {
                                                                  TFileStream f(W(path), mode);
                                                              } catch (const EFOpenError&) {
                                                                  refused = true;
                                                              }
                                                          }))
                << path << " " << mode;
            EXPECT_TRUE(refused) << path << " " << mode;
        }
    TStringList list;
    EXPECT_TRUE(
        testsupport::ReturnsWithoutWriter(pipe, [&] { EXPECT_THROW(list.LoadFromFile(W(pipe)), EStreamError); }));
}

} // namespace

namespace {

// Counts the AfterConstruction calls, so a creation path that skips the call or makes it twice
// shows in the number.
class TCounted : public TComponent {
public:
    static TClass& Class()
    {
        static TClass cls(u"TCounted", &TComponent::Class(), [](TComponent* owner) { return new TCounted(owner); });
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    using TComponent::TComponent;
    void AfterConstruction() override { ++constructed; }
    int constructed = 0;
};

TEST(PropertyTest, CreationByClassRunsAfterConstruction)
{
    std::unique_ptr<TComponent> made(TCounted::Class().Create(nullptr));
    EXPECT_EQ(static_cast<TCounted*>(made.get())->constructed, 1);
    // A C++ constructor cannot reach a derived override, so the call has to come once the object
    // is complete. Both Create on the class record and New make it, exactly once.
    std::unique_ptr<TCounted> direct(New<TCounted>(nullptr));
    EXPECT_EQ(direct->constructed, 1);
    EXPECT_THROW(TComponent::Class().Create(nullptr), EClassNotFound);
}

// An item moved to another collection keeps its identity; both collections
// are told, and an item that places itself while it is made is listed once.
TEST(CollectionTest, ItemsMoveBetweenCollections)
{
    // The item joins the collection through its base constructor and again through SetCollection,
    // all before Add has returned. The count of 2 after two Adds shows that neither is listed
    // twice.
    struct Placing : TCollectionItem {
        explicit Placing(TCollection* c) : TCollectionItem(c) { SetCollection(c); }
    };
    // Declared before the collections and therefore destroyed after them, since the handlers hold
    // references to these counters.
    int firstUpdates = 0, secondUpdates = 0;
    TCollection first([](TCollection* c) { return new Placing(c); });
    TCollection second([](TCollection* c) { return new Placing(c); });
    first.OnUpdate = [&](TCollectionItem*) { ++firstUpdates; };
    second.OnUpdate = [&](TCollectionItem*) { ++secondUpdates; };
    TCollectionItem* a = first.Add();
    TCollectionItem* b = first.Add();
    ASSERT_EQ(first.Count(), 2);
    EXPECT_EQ(b->Index(), 1);
    // Adding the items may already have reported updates; only those of the move should count.
    firstUpdates = secondUpdates = 0;
    a->SetCollection(&second);
    EXPECT_EQ(a->Collection(), &second);
    EXPECT_EQ(first.Count(), 1);
    EXPECT_EQ(first.Items(0), b);
    EXPECT_EQ(second.Items(0), a);
    // At least one report is required on each side; the exact number is not part of the contract.
    EXPECT_GE(firstUpdates, 1);
    EXPECT_GE(secondUpdates, 1);
    // An item without a collection belongs to nobody, which is why b is deleted by hand while a
    // stays with the second collection.
    b->SetCollection(nullptr);
    EXPECT_EQ(first.Count(), 0);
    delete b;
}

} // namespace
