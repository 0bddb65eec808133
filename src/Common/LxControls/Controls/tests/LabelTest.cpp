// Labels and skin images: which links a hyperlink label opens, the hover and
// trail text rules under the scripted user, auto-size, and where a skin
// image draws its part.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LxControls/LxExtCtrls.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;
using namespace std::chrono_literals;

namespace {

// Checks which links a label lets through to the desktop, how clicks and hovering are split
// between a label and its trail text, and where a skin image places its picture. Each test runs on
// a fresh sample form with the URL opener replaced by one that only records, so nothing is
// launched and the recorded list shows what would have been opened. The former opener is put back
// after each test.
struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

// The sample form "skinbars" with the desktop's URL handler replaced by a recorder.
class LabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder captures the fixture, so it must not stay installed longer than the fixture
        // lives. Its true tells the caller that the link was opened.
        m_previous = SetUrlOpener([this](const String& url) {
            m_opened.push_back(base::Utf16ToUtf8(url));
            return true;
        });
        m_form.reset(testsupport::MakeSampleForm("skinbars"));
        m_form->Show();
        m_user.WaitIdle();
    }
    void TearDown() override { SetUrlOpener(m_previous); }
    template <typename T>
    T& Get(const String& name)
    {
        return m_user.ControlAs<T>(*m_form, name);
    }

    testsupport::ScriptedUser m_user{2s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
    std::vector<std::string> m_opened;
    TUrlOpener m_previous;
};

TEST_F(LabelTest, OnlyWebAndMailAddressesAreOpened)
{
    const struct {
        const char16_t* link;
        bool opened;
    } cases[] = {
        {u"https://example.org/help", true},
        {u"http://example.org", true},
        {u"HTTPS://EXAMPLE.ORG/A?b=c", true},
        {u"mailto:support@example.org", true},
        {u"  https://example.org  ", true},
        {u"file:///etc/passwd", false},
        {u"/usr/bin/xterm", false},
        {u"xterm -e rm -rf ~", false},
        {u"javascript:alert(1)", false},
        {u"ftp://example.org/file", false},
        {u"smb://server/share", false},
        {u"http://", false},
        {u"mailto:", false},
        {u"example.org", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(base::Utf16ToUtf8(c.link));
        // Cleared for each link, so the size below counts this link alone.
        m_opened.clear();
        EXPECT_EQ(OpenHyperLink(c.link), c.opened);
        // A refused link must not reach the opener at all; a false result alone would not show
        // that.
        EXPECT_EQ(m_opened.size(), c.opened ? 1u : 0u);
    }
}

TEST_F(LabelTest, ClickOpensTheLinkOnlyWithoutHandlerAndNeverTheCaption)
{
    auto& link = Get<TLxLabel>(u"LinkLabel");
    // A click handler takes the place of opening the link. Without one the link is opened, but an
    // empty link does not fall back to the caption, and "/bin/sh" fails the scheme rule.
    const struct {
        const char16_t* caption;
        const char16_t* hyperLink;
        bool handler;
        std::vector<std::string> opened;
    } cases[] = {
        {u"Online help", u"https://example.org/help", false, {"https://example.org/help"}},
        {u"Online help", u"https://example.org/help", true, {}},
        {u"https://example.org/caption", u"", false, {}}, // the caption is never opened
        {u"Run", u"/bin/sh", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(base::Utf16ToUtf8(c.caption));
        m_opened.clear();
        int clicks = 0;
        link.SetCaption(c.caption);
        link.SetHyperLink(c.hyperLink);
        // The empty event removes the handler of the round before, which would otherwise take the
        // click and count into a variable that is gone.
        link.OnClick = c.handler ? TNotifyEvent([&](TObject*) { ++clicks; }) : TNotifyEvent();
        m_user.Click(link);
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_EQ(clicks, c.handler ? 1 : 0);
    }
}

TEST_F(LabelTest, TrailTextTakesItsOwnClickAndTheLabelGrowsForIt)
{
    auto& trail = Get<TLxLabel>(u"TrailLabel");
    auto& plain = Get<TLxLabel>(u"PlainLabel");
    EXPECT_GT(plain.Width(), 40); // auto-sized to its caption
    const int withTrail = trail.Width();
    trail.SetTrailLabel(u"");
    EXPECT_LT(trail.Width(), withTrail - 10);
    trail.SetTrailLabel(u"Change");
    // The width returns to exactly its first value, so the sample form's own trail text must be as
    // wide as "Change".
    EXPECT_EQ(trail.Width(), withTrail);
    int trailClicks = 0;
    int clicks = 0;
    trail.OnTrailLabelClick = [&](TObject*) { ++trailClicks; };
    trail.OnClick = [&](TObject*) { ++clicks; };
    // The trail text ends the label, so 3 pixels from the right edge hit it, while 3 from the left
    // edge hit the caption.
    m_user.Click(trail, POINT{trail.Width() - 3, trail.Height() / 2});
    EXPECT_TRUE(trail.MouseOverTrail());
    EXPECT_EQ(trailClicks, 1);
    EXPECT_EQ(clicks, 0);
    m_user.Click(trail, POINT{3, trail.Height() / 2});
    EXPECT_FALSE(trail.MouseOverTrail());
    EXPECT_TRUE(trail.MouseOver());
    EXPECT_EQ(trailClicks, 1);
    EXPECT_EQ(clicks, 1);
    // A point on the bare form takes the mouse off the label, which must end the hover state.
    m_user.MoveTo(*m_form, POINT{5, 5});
    EXPECT_FALSE(trail.MouseOver());
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(LabelTest, SkinImagePlacesItsPicture)
{
    auto& icon = Get<TLxSkinImage>(u"InfoImage");
    ASSERT_NE(icon.Part(), nullptr);
    EXPECT_TRUE(icon.Transparent());
    // Centring halves the spare room: 16 x 8 in 32 x 32 starts at (8, 12). Proportional uses one
    // factor for both sides: 64 x 32 is halved to 32 x 16 and centred at top 8, and 10 x 10 in 40
    // x 20 is doubled to 20 x 20. A picture with no width has no ratio and gets the whole client
    // area.
    const struct {
        int width, height;
        bool stretch, proportional, center;
        int w, h;
        RECT expected;
    } cases[] = {
        {32, 32, false, false, true, 16, 8, {8, 12, 24, 20}}, {32, 32, false, false, false, 16, 8, {0, 0, 16, 8}},
        {32, 32, true, false, false, 16, 8, {0, 0, 32, 32}},  {32, 32, true, true, true, 64, 32, {0, 8, 32, 24}},
        {32, 32, false, true, true, 16, 64, {12, 0, 20, 32}}, // larger than the client: shrunk
        {40, 20, true, true, false, 10, 10, {0, 0, 20, 20}},  {32, 32, false, false, true, 0, 8, {0, 0, 32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.width << "x" << c.height);
        // DestRect works from the current size and flags, so each round sets all of them and none
        // is left over from the last.
        icon.SetBounds(icon.Left(), icon.Top(), c.width, c.height);
        icon.SetStretch(c.stretch);
        icon.SetProportional(c.proportional);
        icon.SetCenter(c.center);
        const RECT r = icon.DestRect(c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    icon.SetSkinName(u"NoSuchPicture");
    EXPECT_EQ(icon.Part(), nullptr);
    EXPECT_TRUE(icon.Transparent());
    // Painting has to get through without a part to draw.
    icon.Repaint();
}

} // namespace
