// The binary form description: a form written by our writer reads back into
// a fresh form with its controls, every kind of value, collections, string
// lists, defined binary data and references; broken streams are reported.
#include <gtest/gtest.h>

#include "base/WString.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace {

// A component with data of its own beside its published properties.
class TBlob : public TComponent {
public:
    using TComponent::TComponent;
    // The class description is built once, on the first call. It names the parent class, gives a
    // factory that makes the component for an owner, and publishes Ratio with its getter and
    // setter so the filer can reach it.
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TBlob", &TComponent::Class(), [](TComponent* owner) { return new TBlob(owner); });
            Publisher<TBlob>(c).Float(u"Ratio", &TBlob::ratio, &TBlob::SetRatio);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    double ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    // Serves both directions: the first function reads the bytes, the second writes them, and the
    // last argument says whether there is anything to write.
    void DefineProperties(TFiler* filer) override
    {
        filer->DefineBinaryProperty(
            u"Data",
            [this](TStream* s) {
                // The buffer has to be sized before the read, which fills it directly. The
                // stream's whole size is taken as the length of the data.
                data.resize(static_cast<size_t>(s->Size()));
                s->ReadBuffer(data.data(), s->Size());
                // A first byte of 0xFF makes reading fail on purpose, so a test can see how the
                // reader passes on an error raised in here.
                if (!data.empty() && data[0] == 0xFF) throw EReadError(u"Bitmap image is not valid");
            },
            [this](TStream* s) { s->WriteBuffer(data.data(), static_cast<LONGLONG>(data.size())); }, !data.empty());
    }
    void Loaded() override
    {
        TComponent::Loaded();
        ++loadedCalls;
    }
    std::vector<BYTE> data;
    // Counts the Loaded calls, so the tests can tell a missing or repeated one from the single
    // call they expect.
    int loadedCalls = 0;

private:
    double m_ratio = 0;
};

class FilerTest : public ::testing::Test {
protected:
    // Child components are created from the class names in the stream, so their classes must be
    // registered before a test reads one. The root form is passed to the reader ready made.
    static void SetUpTestSuite()
    {
        RegisterClass(TMemo::Class());
        RegisterClass(TListView::Class());
        RegisterClass(TBlob::Class());
    }
    // The form description of `form`, as our writer makes it.
    static std::unique_ptr<TMemoryStream> Write(TComponent* form)
    {
        auto stream = std::make_unique<TMemoryStream>();
        TWriter writer(stream.get());
        writer.WriteRootComponent(form);
        // Writing leaves the position at the end; rewinding lets the caller read straight away.
        stream->SetPosition(0);
        return stream;
    }
};

TEST_F(FilerTest, AFormWithControlsCollectionsListsAndReferencesReadsBack)
{
    TForm source(nullptr);
    source.SetName(u"MainForm");
    // Letters outside ASCII show that the caption's text survives the binary format.
    source.SetCaption(u"Caf\u00e9 \u4e2d\u6587");
    auto* memo = new TMemo(&source);
    memo->SetName(u"Memo1");
    memo->SetParent(&source);
    memo->SetBounds(4, 5, 120, 60);
    memo->Lines()->SetText(u"first\r\nsecond\r\n");
    memo->SetColor(clRed);
    memo->SetParentFont(false);
    // The style is a set with one bit for each enum value; read back as text through the property
    // path it becomes [fsBold,fsItalic].
    memo->Font()->SetStyle((1u << fsBold) | (1u << fsItalic));
    auto* list = new TListView(&source);
    list->SetName(u"List1");
    list->SetParent(&source);
    list->Columns()->Add()->SetCaption(u"Name");
    list->Columns()->Add()->SetCaption(u"Size");
    auto* blob = new TBlob(&source);
    blob->SetName(u"Blob1");
    // 250 checks a byte above 127, and the first byte is not the 0xFF that TBlob refuses.
    blob->data = {1, 2, 3, 250};
    // 0.125 is an exact binary fraction, so it can be compared for plain equality after the round
    // trip.
    blob->SetRatio(0.125);
    // A reference to another component: after reading, it has to lead to the new form's memo and
    // not to this one.
    source.SetActiveControl(memo);

    auto stream = Write(&source);
    char sig[4];
    stream->ReadBuffer(sig, 4);
    EXPECT_EQ(std::string(sig, 4), "TPF0");
    // Checking the signature moved the position by 4, and the reader needs to see those bytes too.
    stream->SetPosition(0);

    TForm target(nullptr);
    TReader reader(stream.get());
    // The reader fills the form it is given and returns that same object.
    EXPECT_EQ(reader.ReadRootComponent(&target), &target);
    EXPECT_EQ(target.Name(), u"MainForm");
    EXPECT_EQ(target.Caption(), source.Caption());
    auto* memo2 = dynamic_cast<TMemo*>(target.FindComponent(u"Memo1"));
    ASSERT_NE(memo2, nullptr);
    EXPECT_EQ(memo2->Parent(), &target);
    EXPECT_EQ(memo2->Lines()->Text(), u"first\r\nsecond\r\n");
    EXPECT_EQ(memo2->Color(), clRed);
    EXPECT_EQ(GetPropPath(&target, u"Memo1.Font.Style"), u"[fsBold,fsItalic]");
    EXPECT_EQ(memo2->Left(), 4);
    EXPECT_EQ(memo2->Width(), 120);
    auto* list2 = dynamic_cast<TListView*>(target.FindComponent(u"List1"));
    ASSERT_NE(list2, nullptr);
    ASSERT_EQ(list2->Columns()->Count(), 2);
    EXPECT_EQ(list2->Columns()->Items(1)->DisplayName(), list->Columns()->Items(1)->DisplayName());
    auto* blob2 = dynamic_cast<TBlob*>(target.FindComponent(u"Blob1"));
    ASSERT_NE(blob2, nullptr);
    EXPECT_EQ(blob2->data, blob->data);
    EXPECT_EQ(blob2->ratio(), 0.125);
    EXPECT_EQ(blob2->loadedCalls, 1);
    EXPECT_EQ(target.ActiveControl(), memo2);
    // Both flags must be cleared once reading is over, or the components would go on behaving as
    // if half loaded.
    EXPECT_EQ(target.ComponentState() & (csLoading | csReading), 0u);
    EXPECT_EQ(memo2->ComponentState() & (csLoading | csReading), 0u);
}

// Everything read inside one loading step is told Loaded once, at its end.
TEST_F(FilerTest, ALoadingStepDefersLoadedToItsEnd)
{
    TForm source(nullptr);
    auto* blob = new TBlob(&source);
    blob->SetName(u"Blob1");
    auto stream = Write(&source);
    TForm target(nullptr);
    // Declared outside the block, because the last check comes after the loading step has ended.
    TBlob* read = nullptr;
    {
        // While the step lives, reading finishes but Loaded is held back and csLoading stays set.
        // Leaving the block ends the step, and the count goes from 0 to 1.
        TLoadingStep step;
        TReader(stream.get()).ReadRootComponent(&target);
        read = dynamic_cast<TBlob*>(target.FindComponent(u"Blob1"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->loadedCalls, 0);
        EXPECT_TRUE(target.ComponentState() & csLoading);
    }
    EXPECT_EQ(read->loadedCalls, 1);
}

TEST_F(FilerTest, BrokenStreamsAreReportedWithTheirPlace)
{
    TMemoryStream text;
    // The 20 characters leave out the closing null. They begin with "obje" where the binary form
    // has TPF0, so the reader has to stop at the signature.
    text.Write("object Form1: TForm1", 20);
    text.SetPosition(0);
    TForm form(nullptr);
    try {
        TReader(&text).ReadRootComponent(&form);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"Invalid stream format");
    }

    // Bad data in a defined binary property is an error, not dropped.
    TForm source(nullptr);
    auto* blob = new TBlob(&source);
    blob->SetName(u"Blob1");
    // TBlob writes these bytes without complaint and refuses them only when reading, so the stream
    // itself is well formed.
    blob->data = {0xFF, 0};
    auto stream = Write(&source);
    TForm target(nullptr);
    try {
        TReader(stream.get()).ReadRootComponent(&target);
        FAIL();
    } catch (const EReadError& e) {
        // The reader puts the component and property names in front of the text thrown by TBlob's
        // own reading function.
        EXPECT_EQ(e.Message(), u"Error reading Blob1.Data: Bitmap image is not valid");
    }
}

TEST_F(FilerTest, FloatsAndPropertyErrorsInText)
{
    // The short form is expected, not the digits of the nearest binary value, and small numbers
    // get an exponent of at least two digits.
    EXPECT_EQ(FloatToText(0.1), u"0.1");
    EXPECT_EQ(FloatToText(-2.5e-7), u"-2.5e-07");
    EXPECT_DOUBLE_EQ(TextToFloat(u" 3.25 "), 3.25);
    // Blanks around a number are accepted, but a decimal comma is an error, so the text does not
    // depend on local number formats.
    EXPECT_THROW(TextToFloat(u"3,25"), EConvertError);

    TForm form(nullptr);
    struct Case {
        // One case for each kind of named value: an enum value, a set with one good and one
        // unknown member, and an event whose method does not exist. They all give the same
        // message.
        String name, value;
    } cases[] = {{u"BorderStyle", u"bsNoSuchStyle"},
                 {u"BorderIcons", u"[biSystemMenu,biNoSuch]"},
                 {u"OnCreate", u"NoSuchMethod"}};
    for (const Case& c : cases) {
        try {
            SetPropValue(&form, c.name, c.value, &form);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run and the
            // output names the property that was wrongly accepted.
            ADD_FAILURE() << base::Utf16ToUtf8(c.name);
        } catch (const EPropertyError& e) {
            EXPECT_EQ(e.Message(), u"Invalid property value");
        }
    }
}

} // namespace
