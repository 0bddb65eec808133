// The engine: lookups and their cache, loading files on demand, letter case
// in names and file names, reloads with their notifications, pictures, part
// references and the binding record of controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "SkinFixture.h"
#include "vcl/Controls.h"

using namespace lx;
using skintest::SkinFolder;
using skintest::U;

namespace {

// The picture is fetched when a state asks for it, not when the file is loaded:
// FindItemCachesTheNameExactlyButFindsWithoutCase writes no b.png and still finds the item.
const char* kButton = R"(<Item name="Button"><Graphic Name="b.png"/><Part><State Width="4" Height="4"/></Part></Item>)";

TEST(SkinEngineTest, FindItemCachesTheNameExactlyButFindsWithoutCase)
{
    SkinFolder skin;
    skin.Xml("Controls.xml", kButton);
    skin.Use();
    ASSERT_TRUE(skin.engine->LoadSkinFile(u"Controls"));
    TSkinItem* exact = skin.engine->FindItem(u"Button");
    ASSERT_NE(exact, nullptr);
    // Comparing pointers shows that another spelling reaches the same item and not a second copy.
    EXPECT_EQ(skin.engine->FindItem(u"button"), exact);
    EXPECT_EQ(skin.engine->FindItem(u"BUTTON"), exact);
    // A longer name that merely begins like an item's name must not match.
    EXPECT_EQ(skin.engine->FindItem(u"Buttons"), nullptr);
}

TEST(SkinEngineTest, FileNamesAreMatchedWithoutLetterCase)
{
    SkinFolder skin;
    // The names on disk differ in case from the ones asked for, both for the XML file and for the
    // picture, which the item calls b.png. This matters on file systems that tell the cases apart.
    skin.Xml("controls.XML", kButton);
    skin.Picture("B.PNG", 4, 4, 0xFF00FF00);
    skin.Use();
    ASSERT_TRUE(skin.engine->LoadSkinFile(u"CONTROLS"));
    TSkinItem* item = skin.Item("Button");
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->GetPartByIndex(0)->GetState(0)->GetImage(), nullptr);
}

TEST(SkinEngineTest, TheFirstFileToDefineAnItemWins)
{
    SkinFolder skin;
    skin.Xml("One.xml", R"(<Item name="Shared"><Part Name="one"/></Item>)");
    // "shared" and "Shared" count as one name, so this file adds no item that a lookup can reach.
    // It is still reported as loaded and counted.
    skin.Xml("Two.xml", R"(<Item name="shared"><Part Name="two"/></Item>)");
    skin.Use();
    ASSERT_TRUE(skin.engine->LoadSkinFile(u"One.xml"));
    EXPECT_TRUE(skin.engine->LoadSkinFile(u"Two.xml")); // kept: it had an Item element
    EXPECT_EQ(skin.engine->FileCount(), 2);
    EXPECT_EQ(skin.Item("Shared")->GetPartByIndex(0)->Name, u"one");
}

TEST(SkinEngineTest, ANamelessItemIsFoundByTheNameItsFileWasLoadedUnder)
{
    SkinFolder skin;
    skin.Xml("Dialog.xml", R"(<Item><Part Name="frame"/></Item>)");
    skin.Use();
    // No LoadSkinFile comes first: the lookup itself loads Dialog.xml, and the item, having no
    // name attribute, takes the file's.
    TSkinItem* item = skin.Item("Dialog");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetPartByIndex(0)->Name, u"frame");
}

TEST(SkinEngineTest, AFailedLookupIsRememberedUntilTheNextReload)
{
    SkinFolder skin;
    skin.Use();
    // This lookup has to come before the file is written, since its failure is what gets
    // remembered. The later "late" shows that the memory ignores letter case too.
    EXPECT_EQ(skin.Item("Late"), nullptr);
    skin.Xml("Late.xml", R"(<Item name="Late"><Part/></Item>)");
    EXPECT_EQ(skin.Item("late"), nullptr); // no second read of the disk
    skin.engine->Reload();
    EXPECT_NE(skin.Item("Late"), nullptr);
}

TEST(SkinEngineTest, ReloadNotifiesBothPhasesWhileTheOldSkinIsReadable)
{
    SkinFolder first, second;
    first.Xml("Controls.xml", R"(<Item name="Button"><Part Name="old"/></Item>)");
    second.Xml("Controls.xml", R"(<Item name="Button"><Part Name="new"/></Item>)");
    // A separate engine moves between the two folders; the engines inside first and second are not
    // used.
    TLxSkinEngine engine;
    engine.SetSkinPath(U(first.folder.Path()));
    // Read again only inside the handler, while the old skin still exists. Nothing touches it once
    // SetSkinPath has returned.
    TSkinItem* old = engine.GetItem(u"Button");
    ASSERT_NE(old, nullptr);
    std::vector<std::string> seen;
    // The address of seen is the key of the registration. An entry holds the phase, the old item's
    // part name and the name a lookup gives now, so "0old/new" means that in phase 0 the old item
    // is still readable while lookups already answer from the new skin.
    engine.AddChangeHandler(&seen, [&](TLxSkinEngine* e, BYTE phase) {
        seen.push_back(std::to_string(phase) + base::Utf16ToUtf8(old->GetPartByIndex(0)->Name) + "/" +
                       base::Utf16ToUtf8(e->GetItem(u"Button")->GetPartByIndex(0)->Name));
    });
    // Adding under a known key answers true but keeps the first handler; the two entries recorded
    // below would be missing if nullptr had replaced it.
    EXPECT_TRUE(engine.AddChangeHandler(&seen, nullptr)); // registered once
    engine.SetSkinPath(U(first.folder.Path()));           // the same folder: nothing
    EXPECT_TRUE(seen.empty());
    engine.SetSkinPath(U(second.folder.Path()));
    EXPECT_EQ(seen, (std::vector<std::string>{"0old/new", "1old/new"}));
    EXPECT_TRUE(engine.RemoveChangeHandler(&seen));
    EXPECT_FALSE(engine.RemoveChangeHandler(&seen));
}

TEST(SkinEngineTest, ABoundPartIsLookedUpAgainAfterAReload)
{
    SkinFolder first, second;
    first.Xml("Controls.xml", R"(<Item name="Button"><Part Name="old"/><Part Name="old1"/></Item>)");
    second.Xml("Controls.xml", R"(<Item name="Button"><Part Name="new"/><Part Name="new1"/></Item>)");
    // The binding is given no engine, so the test has to work on the shared one.
    TLxSkinEngine* engine = SkinEngine();
    engine->SetSkinPath(U(first.folder.Path()));
    TControlSkinPart binding;
    binding.Init(nullptr);
    binding.SetSkinName(u"Button(1)");
    EXPECT_EQ(binding.Part(), nullptr); // setting the name looks nothing up
    binding.Update();
    ASSERT_NE(binding.Part(), nullptr);
    EXPECT_EQ(binding.Part()->Name, u"old1");
    // No second Update follows: the reload alone makes the binding find part 1 of the new item.
    engine->SetSkinPath(U(second.folder.Path()));
    ASSERT_NE(binding.Part(), nullptr);
    EXPECT_EQ(binding.Part()->Name, u"new1");
    binding.SetSkinName(u"Button(1)"); // the same reference: kept
    EXPECT_EQ(binding.PartId, 1);
    // The shared engine outlives this test, so it is taken off the folders before they are
    // removed.
    engine->SetSkinPath(u"");
}

TEST(SkinEngineTest, PartReferencesParseAndPrint)
{
    // An id that is no number becomes 0, reading stops at the first character that does not belong
    // to the number ("12,3" gives 12), and the closing bracket may be absent. Without a name the
    // reference is not found, and its id is 0 as well.
    const struct {
        const char16_t* text;
        const char16_t* name;
        int id;
        bool found;
    } cases[] = {
        {u"ComboBox(1)", u"ComboBox", 1, true}, {u"ComboBox", u"ComboBox", 0, true},
        {u"ComboBox(x)", u"ComboBox", 0, true}, {u"(3)", u"", 0, false},
        {u"Btn(12,3)", u"Btn", 12, true},       {u"Btn(-2", u"Btn", -2, true},
    };
    for (const auto& c : cases) {
        String name;
        // Starting at 99 exposes a parser that leaves the id untouched, as no case expects that
        // value.
        int32_t id = 99;
        EXPECT_EQ(ParseSkinPartName(c.text, name, id), c.found) << base::Utf16ToUtf8(c.text);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(id, c.id) << base::Utf16ToUtf8(c.text);
    }
    // Id 0 is printed without brackets, which parses back to 0. An empty name stays empty instead
    // of becoming "(2)".
    EXPECT_EQ(MakeSkinPartName(u"ComboBox", 0), u"ComboBox");
    EXPECT_EQ(MakeSkinPartName(u"ComboBox", 2), u"ComboBox(2)");
    EXPECT_EQ(MakeSkinPartName(u"", 2), u"");
}

TEST(SkinEngineTest, AMissingBitmapRaisesToTheCallerButDrawsNothingInAPaint)
{
    SkinFolder skin;
    skin.Xml("Gone.xml",
             R"(<Item name="Gone"><Graphic Name="missing.bmp"/><Part><State Width="4" Height="4"/></Part></Item>
        <Item name="GonePng"><Graphic Name="missing.png"/><Part><State Width="4" Height="4"/></Part></Item>)");
    skin.Use();
    TSkinItemState* state = skin.Item("Gone")->GetPartByIndex(0)->GetState(0);
    // The two kinds of file fail differently: a missing .bmp throws, a missing .png gives nullptr.
    EXPECT_THROW(state->GetImage(), vcl::EFOpenError);
    EXPECT_EQ(skin.Item("GonePng")->GetPartByIndex(0)->GetState(0)->GetImage(), nullptr);
    vcl::TBitmap target;
    target.SetSize(8, 8);
    // The same failure must not escape from a paint, so Draw turns the exception into false, on
    // the first call and on later ones.
    EXPECT_FALSE(state->Draw(target.Canvas(), RECT{0, 0, 8, 8}));
    EXPECT_FALSE(state->Draw(target.Canvas(), RECT{0, 0, 8, 8}));
    // The failure was written to the log by the first paint; no later one writes it again.
    EXPECT_FALSE(skin.engine->FirstPictureFailure(u"MISSING.bmp"));
}

TEST(SkinEngineTest, APictureAskedForAsAnotherKindStaysAliveForItsHolders)
{
    SkinFolder skin;
    skin.Picture("p.png", 4, 4, 0xFF0000FF);
    skin.Use();
    // Declared after skin and so destroyed before it, which keeps the raw Engine pointer valid for
    // as long as ref exists.
    TSkinImageRef ref;
    ref.Engine = skin.engine.get();
    ref.Name = u"P.png";
    ref.Folder = U(skin.folder.Path());
    vcl::TBitmap* bitmap = ref.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(ref.GetBitmap(), bitmap); // shared by name
    // Asking for the other kind makes the cache drop the bitmap, yet the raw pointer from above
    // must stay usable.
    EXPECT_NE(ref.GetGraphic(sgkGdiPlus), nullptr);
    EXPECT_EQ(bitmap->Width(), 4); // the dropped bitmap is still whole
}

// Records the order in which controls get the skin-changed message.
class Recorder : public vcl::TWinControl {
public:
    // The log is held by reference, so it must be declared before the recorders and outlive them.
    Recorder(vcl::TWinControl* parent, const char* name, std::vector<std::string>& log)
        : TWinControl(nullptr), m_name(name), m_log(log)
    {
        if (parent) SetParent(parent);
    }
    void WndProc(vcl::TMessage& message) override
    {
        // Logged before the base class handles the message, so whatever that handling sets off is
        // recorded after this control.
        if (message.Msg == CM_SKINCHANGED) m_log.push_back(m_name);
        TWinControl::WndProc(message);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

TEST(SkinEngineTest, SkinChangesReachNestedControlsDepthFirst)
{
    std::vector<std::string> log;
    Recorder form(nullptr, "form", log);
    Recorder panel(&form, "panel", log);
    Recorder inner(&panel, "inner", log);
    Recorder button(&form, "button", log);
    BroadcastSkinChanged(&form);
    // "inner" before "button" is the telling pair: going level by level would reach button, a
    // child of the form, before the grandchild inner.
    EXPECT_EQ(log, (std::vector<std::string>{"form", "panel", "inner", "button"}));
}

} // namespace
