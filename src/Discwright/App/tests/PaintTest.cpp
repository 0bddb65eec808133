// The program's windows on a real display after a person has worked them
// with the real keyboard: what the controls hold is what was typed, and the
// scripted user's checks see every window repaint to what it showed.
#include <gtest/gtest.h>

#include <memory>

#include "App/Startup.h"
#include "Burn/BurnPreSet.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"

using namespace vcl;

namespace {

class Paint : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_environment = new apptest::ProgramEnvironment();
        app::SetUpSettings();
        app::LoadSkins();
    }
    static void TearDownTestSuite()
    {
        delete s_environment;
        s_environment = nullptr;
    }

    testsupport::ScriptedUser m_user;
    static apptest::ProgramEnvironment* s_environment;
};

apptest::ProgramEnvironment* Paint::s_environment = nullptr;

// Ctrl+A selects the whole text and what is typed then replaces it.
TEST_F(Paint, TheDiscLabelIsReplacedByWhatIsTypedAfterSelectingAll)
{
    burn::TNoBurnProject project;
    std::unique_ptr<TCustomForm> form(burn::AsForm(burn::CreateBurnPreSet(nullptr, project)));
    form->Show();
    m_user.WaitIdle();
    auto& label = m_user.ControlAs<TCustomEdit>(*form, u"EdtVolLabel");
    m_user.Click(label);
    m_user.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(label.SelLength(), static_cast<int>(label.Text().size()));
    m_user.Type(u"Holiday");
    EXPECT_EQ(label.Text(), u"Holiday");
}

} // namespace
