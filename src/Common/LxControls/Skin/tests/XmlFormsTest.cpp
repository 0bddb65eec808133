// XML form files: a form file read into a form creates its controls, sets
// every kind of property, collections, string lists, defined data and
// references, and binds events; errors name their place; form files come
// only from the program folder; binary form descriptions become XML.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LxControls/LxXmlForms.h"
#include "base/Path.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/TypInfo.h"

using namespace vcl;
using lx::String;

namespace {

// Paths and file contents are handled here as narrow UTF-8 strings, while the form reader takes
// and returns UTF-16; tests pass through this at the boundary.
String W(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// A component with a float and binary data of its own.
class TBlob : public TComponent {
public:
    using TComponent::TComponent;
    // The class record is built once, on the first call, and kept in a static. Its factory lets a
    // reader create a TBlob from the element name alone, and the published entries are what make
    // the attributes Ratio and Link settable by name.
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TBlob", &TComponent::Class(), [](TComponent* owner) { return new TBlob(owner); });
            Publisher<TBlob>(c)
                .Float(u"Ratio", &TBlob::Ratio, &TBlob::SetRatio)
                .Object(u"Link", &TBlob::Link, &TBlob::SetLink);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    TComponent* Link() const { return m_link; }
    void SetLink(TComponent* link) { m_link = link; }
    // Data is not a published property, so the filer gets a pair of callbacks for it instead. The
    // last argument says whether there is anything to store: an empty vector passes false.
    void DefineProperties(TFiler* filer) override
    {
        filer->DefineBinaryProperty(
            u"Data",
            [this](TStream* s) {
                // The vector must have its full size first, because ReadBuffer writes straight
                // into its memory.
                data.resize(static_cast<size_t>(s->Size()));
                s->ReadBuffer(data.data(), s->Size());
            },
            [this](TStream* s) { s->WriteBuffer(data.data(), static_cast<LONGLONG>(data.size())); }, !data.empty());
    }
    std::vector<BYTE> data;

private:
    double m_ratio = 0;
    TComponent* m_link = nullptr;
};

class TSampleForm : public TForm {
public:
    using TForm::TForm;
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TSampleForm", &TForm::Class(), [](TComponent* owner) { return new TSampleForm(owner); });
            // Publishing the method under its name is what allows OnClick="MemoClick" in a form
            // file to find it.
            PublishMethod<TSampleForm, TNotifyEvent>(c, u"MemoClick", &TSampleForm::MemoClick);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    void MemoClick(TObject*) { ++clicks; }
    // Counts calls, so a test can tell that the bound event reached this very form object.
    int clicks = 0;
};

// ActiveControl names Memo1 before that element has been read, so the reference can only be
// resolved once the children exist. The hex in Data mixes cases and is split by a space and a line
// break on purpose, and the Strings text holds a bare line break.
const char* kSampleForm = R"(<?xml version="1.0" encoding="utf-8"?>
<xform>
  <TSampleForm Name="SampleForm" Caption="Sample" BorderStyle="bsDialog" ActiveControl="Memo1" FilerFlags="inherited">
    <TMemo Name="Memo1" Left="8" Top="8" Width="200" Height="80" Color="clRed" ParentFont="False"
        Font.Style="[fsBold, fsItalic]" Font.Size="14" OnClick="MemoClick">
      <Lines ClassName="TStringList"><Strings>first
second</Strings></Lines>
    </TMemo>
    <TListView Name="List1" Top="100">
      <Columns ClassName="TListColumns">
        <item Caption="Name" Width="80"/>
        <item Caption="Size"/>
        <item Caption="Date"/>
      </Columns>
    </TListView>
    <TBlob Name="Blob1" Ratio="0.125">
      <Data>0A 0b
        FF</Data>
    </TBlob>
  </TSampleForm>
</xform>
)";

class XmlFormsTest : public ::testing::Test {
protected:
    // Child controls are created from their element names, so their classes must be registered
    // before any file is read. TSampleForm needs no entry, since the tests construct the root form
    // themselves.
    static void SetUpTestSuite()
    {
        RegisterClass(TMemo::Class());
        RegisterClass(TListView::Class());
        RegisterClass(TBlob::Class());
    }
    // The program folder is global state. It is pointed at a temporary folder for each test and
    // put back in TearDown, so no test sees another's files or leaves its folder behind.
    void SetUp() override
    {
        m_savedFolder = base::ProgramFolder();
        base::SetProgramFolder(m_folder.Path());
    }
    void TearDown() override { base::SetProgramFolder(m_savedFolder); }
    void Write(const std::string& relative, const std::string& text)
    {
        std::string path = base::JoinPath(m_folder.Path(), relative);
        std::filesystem::create_directories(base::FolderOf(path));
        // Binary mode keeps the line breaks exactly as given. The stream is a temporary, so the
        // file is closed and complete when this statement ends and can be read at once.
        std::ofstream(path, std::ios::binary) << text;
    }
    testsupport::TempFolder m_folder;
    std::string m_savedFolder;
};

TEST_F(XmlFormsTest, AFormFileCreatesControlsSetsEveryKindOfValueAndBindsEvents)
{
    Write("xforms/TSampleForm.xfm", kSampleForm);
    TSampleForm form(nullptr);
    String fileName;
    // The caller gives only a folder; the file name comes from the class of the form, here
    // TSampleForm.xfm, and the path found is returned in fileName.
    ASSERT_TRUE(lx::InitXMLFormComponent(&form, TCustomForm::Class(), u"xforms", fileName));
    EXPECT_EQ(fileName, W(base::JoinPath(m_folder.Path(), "xforms/TSampleForm.xfm")));

    EXPECT_EQ(form.Name(), u"SampleForm");
    EXPECT_EQ(form.Caption(), u"Sample");
    EXPECT_EQ(GetPropValue(&form, u"BorderStyle"), u"bsDialog");
    auto* memo = dynamic_cast<TMemo*>(form.FindComponent(u"Memo1"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Parent(), &form);
    EXPECT_EQ(memo->Width(), 200);
    EXPECT_EQ(memo->Color(), clRed);
    // A set property is a bit mask: each name in the brackets sets the bit at its enum value.
    EXPECT_EQ(memo->Font()->Style(), (1u << fsBold) | (1u << fsItalic));
    EXPECT_EQ(memo->Font()->Size(), 14);
    // The file holds "first", a bare line feed and "second"; the string list gives each line back
    // with a carriage return and line feed, the last one included.
    EXPECT_EQ(memo->Lines()->Text(), u"first\r\nsecond\r\n");
    EXPECT_EQ(form.ActiveControl(), memo);
    // The event is called directly, without a window or a mouse, and must raise clicks from 0 to
    // 1.
    memo->OnClick(memo);
    EXPECT_EQ(form.clicks, 1);
    auto* list = dynamic_cast<TListView*>(form.FindComponent(u"List1"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Columns()->Count(), 3);
    EXPECT_EQ(GetPropValue(list->Columns()->Items(2), u"Caption"), u"Date");
    // GetPropValue gives text even for a number, hence the string "80".
    EXPECT_EQ(GetPropValue(list->Columns()->Items(0), u"Width"), u"80");
    auto* blob = dynamic_cast<TBlob*>(form.FindComponent(u"Blob1"));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->Ratio(), 0.125);
    EXPECT_EQ(blob->data, (std::vector<BYTE>{0x0A, 0x0B, 0xFF}));
    // The loading flag must be cleared when reading ends, or the form would go on behaving as if
    // half built.
    EXPECT_EQ(form.ComponentState() & csLoading, 0u);

    // A second form from the same file while the first exists gets a name of its own.
    TSampleForm second(nullptr);
    ASSERT_TRUE(lx::InitXMLFormComponent(&second, TCustomForm::Class(), u"xforms", fileName));
    EXPECT_EQ(second.Name(), u"SampleForm_1");
}

TEST_F(XmlFormsTest, FormFilesComeOnlyFromTheProgramFolder)
{
    // The file lies in the program folder itself and not in xforms, so the lookup in xforms below
    // finds nothing, while the one with an empty folder succeeds.
    Write("TSampleForm.xfm", kSampleForm);
    TSampleForm form(nullptr);
    String fileName;
    EXPECT_FALSE(lx::InitXMLFormComponent(&form, TCustomForm::Class(), u"../elsewhere", fileName));
    EXPECT_FALSE(lx::InitXMLFormComponent(&form, TCustomForm::Class(), u"xforms", fileName));
    // No folder: the program folder itself, wherever the current folder is.
    EXPECT_TRUE(lx::InitXMLFormComponent(&form, TCustomForm::Class(), String(), fileName));
    EXPECT_EQ(form.Caption(), u"Sample");

    // The root element must be xform. Another root gives false, not an exception, and leaves the
    // form as it was; the caption is checked again below to prove it.
    Write("Other.xml", "<notaform><TSampleForm Caption=\"x\"/></notaform>");
    TComponent* target = &form;
    EXPECT_FALSE(lx::ReadXMLFormFile(W(m_folder.File("Other.xml")), target));
    EXPECT_FALSE(lx::ReadXMLFormFile(W(m_folder.File("Missing.xfm")), target));
    EXPECT_EQ(form.Caption(), u"Sample");
}

TEST_F(XmlFormsTest, BadValuesAreErrorsNamingTheirPlace)
{
    // The body is wrapped in an xform element, and the message is compared whole, place included.
    struct Case {
        const char* body;
        const char16_t* message;
    } cases[] = {
        {R"(<TSampleForm BorderStyle="bsNoSuch"/>)", u"Error reading Form.BorderStyle: Invalid property value"},
        {R"(<TSampleForm Font.Style="[fsBold,fsShiny]"/>)", u"Error reading Form.Font.Style: Invalid property value"},
        {R"(<TSampleForm OnShow="NoSuchMethod"/>)", u"Error reading Form.OnShow: Invalid property value"},
        {R"(<TSampleForm Bogus.Size="3"/>)", u"Error reading Form.Bogus.Size: Property Bogus does not exist"},
        {R"(<TSampleForm Caption.Size="3"/>)", u"Error reading Form.Caption.Size: Invalid property path"},
        {R"(<TSampleForm><TNoSuchControl Name="X1"/></TSampleForm>)", u"Class TNoSuchControl not found"},
        {R"(<TSampleForm><TBlob Name="Blob1"><Data>0G</Data></TBlob></TSampleForm>)",
         u"Error reading Blob1.Data: Invalid binary value"},
        {R"(<TSampleForm><TBlob Name="Blob1" Ratio="1,5"/></TSampleForm>)",
         u"Error reading Blob1.Ratio: '1,5' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        Write("Bad.xfm", std::string("<xform>") + c.body + "</xform>");
        TSampleForm form(nullptr);
        // None of the bodies names the root, so this name is the one that starts the messages, as
        // in "Form.BorderStyle".
        form.SetName(u"Form");
        TComponent* target = &form;
        try {
            lx::ReadXMLFormFile(W(m_folder.File("Bad.xfm")), target);
            // Reached only if nothing was thrown. The failure is recorded and the loop goes on, so
            // one run reports all the bad cases.
            ADD_FAILURE() << c.body;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.body;
        }
        EXPECT_EQ(form.FindComponent(u"X1"), nullptr);
    }
}

// A reference into a form that is not open yet is set once that form is read;
// one whose holder is gone by then is forgotten.
TEST_F(XmlFormsTest, ReferencesToAnotherFormWaitForThatForm)
{
    Write("A.xfm", R"(<xform><TForm Name="FormA"><TBlob Name="Blob1" Link="FormB.Memo1"/></TForm></xform>)");
    Write("B.xfm", R"(<xform><TForm Name="FormB"><TMemo Name="Memo1"/></TForm></xform>)");
    Write("C.xfm", R"(<xform><TForm Name="FormC"><TBlob Name="Blob1" Link="FormD.Memo1"/></TForm></xform>)");
    Write("D.xfm", R"(<xform><TForm Name="FormD"><TMemo Name="Memo1"/></TForm></xform>)");
    auto read = [&](TComponent* form, const char* file) { return lx::ReadXMLFormFile(W(m_folder.File(file)), form); };
    TForm a(nullptr);
    ASSERT_TRUE(read(&a, "A.xfm"));
    auto* blob = dynamic_cast<TBlob*>(a.FindComponent(u"Blob1"));
    ASSERT_NE(blob, nullptr);
    // FormB has not been read yet, so the link is still pending and must not count as an error.
    EXPECT_EQ(blob->Link(), nullptr);
    TForm b(nullptr);
    ASSERT_TRUE(read(&b, "B.xfm"));
    EXPECT_EQ(blob->Link(), b.FindComponent(u"Memo1"));

    // This form lives on the heap so that it can be destroyed between reading C and D. Its blob
    // waits for FormD.Memo1, and reading D must not write into the destroyed blob.
    auto c = std::make_unique<TForm>(nullptr);
    ASSERT_TRUE(read(c.get(), "C.xfm"));
    c.reset();
    TForm d(nullptr);
    EXPECT_TRUE(read(&d, "D.xfm"));
}

// Our writer's description of a form, as XML in both modes.
TEST_F(XmlFormsTest, BinaryFormDescriptionsBecomeXmlInFormAndLanguageMode)
{
    TForm source(nullptr);
    source.SetName(u"Dialog");
    // The ampersand and the quotes need escaping in XML and must come back unchanged.
    source.SetCaption(u"Fish & \"Chips\"");
    auto* memo = new TMemo(&source);
    memo->SetName(u"Memo1");
    memo->SetParent(&source);
    memo->Lines()->SetText(u"a\r\nb\r\n");
    auto* blob = new TBlob(&source);
    blob->SetName(u"Blob1");
    blob->data.assign(40, 0xAB);
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&source);

    // Writing left the position at the end of the stream; each conversion has to start from the
    // beginning.
    stream.SetPosition(0);
    lx::IXMLDocument form = lx::FormResourceToXML(&stream, false);
    ASSERT_TRUE(form);
    lx::IXMLNode root = form->GetDocumentElement();
    EXPECT_EQ(root->GetNodeName(), u"TForm");
    EXPECT_EQ(root->GetAttribute(u"Name"), u"Dialog");
    EXPECT_EQ(root->GetAttribute(u"Caption"), u"Fish & \"Chips\"");
    lx::IXMLNode memoNode = root->SelectSingleNode(u"TMemo");
    ASSERT_TRUE(memoNode);
    EXPECT_EQ(memoNode->GetAttribute(u"Name"), u"Memo1");
    lx::IXMLNode lines = memoNode->SelectSingleNode(u"Lines.Strings");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->GetText(), u"a\nb\n");
    String hex = root->SelectSingleNode(u"TBlob")->GetAttribute(u"Data");
    // Two lines, 32 and 8 bytes, each after a line break.
    String trimmed = base::Trim(hex);
    // Each byte takes two hex digits: 40 bytes make 80 digits, the first break comes after 64 of
    // them (32 bytes), and 16 (8 bytes) remain.
    EXPECT_EQ(trimmed.find_first_of(u" \r\n"), 64u);
    EXPECT_EQ(base::Trim(trimmed.substr(64)).size(), 16u);

    stream.SetPosition(0);
    lx::IXMLDocument language = lx::FormResourceToXML(&stream, true);
    root = language->GetDocumentElement();
    // In language mode elements are named after the components instead of their classes. The Name
    // attribute is therefore absent, and Width is left out while the caption stays.
    EXPECT_EQ(root->GetNodeName(), u"Dialog");
    EXPECT_EQ(root->GetAttribute(u"Caption"), u"Fish & \"Chips\"");
    EXPECT_FALSE(root->GetAttributeNode(u"Name"));
    EXPECT_FALSE(root->GetAttributeNode(u"Width"));
    ASSERT_TRUE(root->SelectSingleNode(u"Memo1"));
    EXPECT_TRUE(root->SelectSingleNode(u"Blob1"));
}

} // namespace
