// The custom-frame sample form shown for a test, with the scripted user and
// the window's coordinates: shared by the headless and the on-screen tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "LxControls/FormBase.h"
#include "SampleForms.h"
#include "ScriptedUser.h"

namespace skintest {

class SkinFrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = dynamic_cast<lx::TBaseForm*>(testsupport::MakeSampleForm("skinframe"));
        ASSERT_NE(form, nullptr);
        form->Show();
        user.WaitIdle();
        ASSERT_TRUE(form->IsCustomFrame());
    }
    void TearDown() override
    {
        if (form) form->Release();
        user.WaitIdle();
    }

    RECT WindowRect()
    {
        RECT r;
        GetWindowRect(form->Handle(), &r);
        return r;
    }
    // A point of the window (window coordinates) as the scripted user's
    // client coordinates of the form.
    POINT FromWindow(int x, int y)
    {
        const RECT r = WindowRect();
        const POINT origin = form->ClientOrigin();
        return POINT{r.left + x - origin.x, r.top + y - origin.y};
    }

    testsupport::ScriptedUser user{std::chrono::seconds(10)};
    lx::TBaseForm* form = nullptr;
};

} // namespace skintest
