// The option object: defaults, checked setters, its part of the project XML
// and its undo history.
#include "LedgerlyFixture.h"

using namespace ledgerlytest;

namespace {

// Both pointers are interfaces of one object, so a change made through option is what data writes,
// reads and undoes. Members initialise in declaration order, and data is queried from option, so
// option must stay first.
struct Options {
    com::ComPtr<IProjectOption> option = Create<IProjectOption>(CLSID_ProjectOptionObj, IID_IProjectOption);
    com::ComPtr<IProjectData> data = Query<IProjectData>(option, IID_IProjectData);

    INT Value(HRESULT (IProjectOption::*get)(INT*))
    {
        // -1 lies outside every range tested here, so a getter that returns S_OK without storing
        // anything fails the caller's comparison.
        INT v = -1;
        EXPECT_EQ((option.Get()->*get)(&v), S_OK);
        return v;
    }
    std::u16string Label()
    {
        base::Bstr label;
        EXPECT_EQ(option->GetVolumeLabel(label.Out()), S_OK);
        return label.Str();
    }
};

using Getter = HRESULT (IProjectOption::*)(INT*);
using Setter = HRESULT (IProjectOption::*)(INT);

// Writes the options into a document and reads them back into `into`.
HRESULT RoundTrip(IProjectData* from, IProjectData* into, const std::u16string& replace = {})
{
    XMLMake maker(0, nullptr);
    IXMLDOMNode* node = maker.AddNode(nullptr, u"Options");
    // The checks here are EXPECT, because ASSERT returns without a value and cannot be used in a
    // function returning HRESULT.
    EXPECT_EQ(from->Write(&maker, node), S_OK);
    maker.CloseNode(&node);
    std::u16string xml;
    EXPECT_TRUE(maker.GetXML(xml));
    // An empty replacement keeps the written XML. Otherwise the given text is parsed instead,
    // though the write above still runs and is checked.
    if (!replace.empty()) xml = replace;
    XMLParse parser;
    EXPECT_TRUE(parser.LoadXML(xml.c_str()));
    IXMLDOMNode* element = parser.FindNode(nullptr, u"Options", 0);
    // The result is returned unchecked so that callers can expect either success or refusal. The
    // element is released on both paths.
    HRESULT hr = into->Read(&parser, element);
    parser.ReleaseNode(&element);
    return hr;
}

} // namespace

TEST(OptionTest, DefaultsAndRanges)
{
    Options o;
    const struct {
        Getter get;
        Setter set;
        INT byDefault, low, high;
    } fields[] = {
        {&IProjectOption::GetAspect, &IProjectOption::SetAspect, 1, 0, 1},
        {&IProjectOption::GetQuality, &IProjectOption::SetQuality, 1, 0, 2},
        {&IProjectOption::GetVideoStandard, &IProjectOption::SetVideoStandard, 1, 1, 2},
        {&IProjectOption::GetPlayMode, &IProjectOption::SetPlayMode, 0, 0, 2},
        {&IProjectOption::GetDiscType, &IProjectOption::SetDiscType, 1, 1, 2},
    };
    // For Quality (default 1, range 0 to 2), -1 and 3 are refused, the value is still 1, and then
    // 2 is stored. The loop leaves each field at its high end, which the copy check below relies
    // on.
    for (const auto& f : fields) {
        EXPECT_EQ(o.Value(f.get), f.byDefault);
        // The inner parentheses are required: a call binds tighter than the pointer-to-member
        // operator.
        EXPECT_EQ((o.option.Get()->*f.set)(f.low - 1), E_INVALIDARG);
        EXPECT_EQ((o.option.Get()->*f.set)(f.high + 1), E_INVALIDARG);
        EXPECT_EQ(o.Value(f.get), f.byDefault);
        EXPECT_EQ((o.option.Get()->*f.set)(f.high), S_OK);
        EXPECT_EQ(o.Value(f.get), f.high);
    }
    EXPECT_EQ(o.Label(), u"");
    EXPECT_EQ(o.option->SetVolumeLabel(base::Bstr(u"DISC\x01").Get()), E_INVALIDARG);
    EXPECT_EQ(o.option->SetVolumeLabel(base::Bstr(u"Été 2026").Get()), S_OK);
    EXPECT_EQ(o.Label(), u"Été 2026");
    EXPECT_EQ(o.option->GetAspect(nullptr), E_POINTER);

    Options copy;
    EXPECT_EQ(copy.option->CopyOptions(o.option.Get()), S_OK);
    EXPECT_EQ(copy.Value(&IProjectOption::GetQuality), 2);
    EXPECT_EQ(copy.Label(), u"Été 2026");
    EXPECT_EQ(copy.option->ResetOptions(), S_OK);
    EXPECT_EQ(copy.Value(&IProjectOption::GetQuality), 1);
    EXPECT_EQ(copy.Label(), u"");
}

TEST(OptionTest, XmlRoundTripAndBadValues)
{
    Options from, into;
    // Play mode 1 and standard 2 both differ from the defaults of 0 and 1, so the reads below
    // cannot pass on an untouched object.
    ASSERT_EQ(from.option->SetPlayMode(1), S_OK);
    ASSERT_EQ(from.option->SetVideoStandard(2), S_OK);
    // The ampersand has to be escaped in XML, so the label also covers escaping and its reversal.
    ASSERT_EQ(from.option->SetVolumeLabel(base::Bstr(u"A & B").Get()), S_OK);
    ASSERT_EQ(RoundTrip(from.data.Get(), into.data.Get()), S_OK);
    EXPECT_EQ(into.Value(&IProjectOption::GetPlayMode), 1);
    EXPECT_EQ(into.Value(&IProjectOption::GetVideoStandard), 2);
    EXPECT_EQ(into.Label(), u"A & B");

    // A bad value anywhere refuses the whole element and changes nothing.
    for (const char16_t* xml : {u"<Options><PlayMode>0</PlayMode><Aspect>2</Aspect></Options>",
                                u"<Options><PlayMode>0</PlayMode><Quality>1x</Quality></Options>",
                                u"<Options><PlayMode>0</PlayMode><DiscType></DiscType></Options>"}) {
        SCOPED_TRACE(base::Utf16ToUtf8(xml));
        EXPECT_TRUE(FAILED(RoundTrip(from.data.Get(), into.data.Get(), xml)));
        // The three documents fail on an Aspect above its range, a number with trailing text and
        // an empty element. Each has a valid PlayMode of 0 first, so a read that stored values as
        // it went would leave 0 here instead of 1.
        EXPECT_EQ(into.Value(&IProjectOption::GetPlayMode), 1);
    }
    EXPECT_EQ(into.data->Read(nullptr, nullptr), E_INVALIDARG);
}

TEST(OptionTest, UndoHistory)
{
    Options o;
    ProjectLock lock;
    ASSERT_EQ(o.data->SetCriticalSection(&lock), S_OK);
    LONG changed = -1;
    // Steps 1 and 3 change the options; 2 belongs to another part.
    ASSERT_EQ(o.option->SetAspect(0), S_OK);
    // The push follows the setter, so step 1 stands for the change already made. The second
    // argument is the lowest step to keep.
    ASSERT_EQ(o.data->PushOperation(1, 0), S_OK);
    ASSERT_EQ(o.option->SetQuality(0), S_OK);
    ASSERT_EQ(o.data->PushOperation(3, 0), S_OK);

    // Undoing step 3 takes back only the Quality change; Aspect stays 0 until step 1 is undone.
    ASSERT_EQ(o.data->PopOperation(3, &changed), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(o.Value(&IProjectOption::GetQuality), 1);
    // A step number with no entry here is not an error: the call succeeds and reports 0.
    ASSERT_EQ(o.data->PopOperation(2, &changed), S_OK);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(o.data->PopOperation(1, &changed), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(o.Value(&IProjectOption::GetAspect), 1);
    // Nothing below the first step.
    ASSERT_EQ(o.data->PopOperation(0, &changed), S_OK);
    EXPECT_EQ(changed, 0);

    // Redoing step 1 restores Aspect 0, while Quality stays 1 because step 3 is still undone.
    ASSERT_EQ(o.data->RepopOperation(1, &changed), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(o.Value(&IProjectOption::GetAspect), 0);
    EXPECT_EQ(o.Value(&IProjectOption::GetQuality), 1);

    // A new step after an undo drops the redo branch.
    ASSERT_EQ(o.option->SetDiscType(2), S_OK);
    ASSERT_EQ(o.data->PushOperation(2, 0), S_OK);
    // Step 3 was still available for redo until step 2 was pushed. Had it survived, Quality would
    // return to 0.
    ASSERT_EQ(o.data->RepopOperation(3, &changed), S_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(o.Value(&IProjectOption::GetQuality), 1);

    // Steps below the lowest kept are dropped.
    ASSERT_EQ(o.option->SetPlayMode(2), S_OK);
    // With 3 as the lowest kept step, the entry for step 2 goes, so undoing 2 below reports 0 and
    // DiscType stays 2.
    ASSERT_EQ(o.data->PushOperation(4, 3), S_OK);
    ASSERT_EQ(o.data->PopOperation(4, &changed), S_OK);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(o.data->PopOperation(2, &changed), S_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(o.Value(&IProjectOption::GetDiscType), 2);

    EXPECT_EQ(o.data->PushOperation(-1, 0), E_INVALIDARG);
    // The changed flag is optional: null is accepted.
    EXPECT_EQ(o.data->PopOperation(1, nullptr), S_OK);
    EXPECT_EQ(o.data->SetCriticalSection(nullptr), E_INVALIDARG);
}
