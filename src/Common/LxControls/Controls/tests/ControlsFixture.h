// A sample form shown for a test, and the scripted user that works it:
// "skincontrols" (ControlsFormTest) and "skinpanels" (PanelsFormTest).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace lxtest {

using namespace std::chrono_literals;

struct FormDeleter {
    void operator()(vcl::TCustomForm* f) const { delete f; }
};
using FormPtr = std::unique_ptr<vcl::TCustomForm, FormDeleter>;

class SampleFormTest : public ::testing::Test {
protected:
    explicit SampleFormTest(const char* sample) : sample_(sample) {}
    void SetUp() override
    {
        form_.reset(testsupport::MakeSampleForm(sample_));
        form_->Show();
        user_.WaitIdle();
    }
    template <typename T>
    T& Get(const vcl::String& name)
    {
        return user_.ControlAs<T>(*form_, name);
    }
    const char* sample_;
    testsupport::ScriptedUser user_{2s};
    FormPtr form_;
};

class ControlsFormTest : public SampleFormTest {
protected:
    ControlsFormTest() : SampleFormTest("skincontrols") {}
};

class PanelsFormTest : public SampleFormTest {
protected:
    PanelsFormTest() : SampleFormTest("skinpanels") {}
};

} // namespace lxtest
