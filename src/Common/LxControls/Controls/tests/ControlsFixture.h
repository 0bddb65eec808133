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

// Derived fixtures only name a sample; SetUp then creates and shows that form and waits until it
// is idle, so a test starts with its controls ready to be worked.
class SampleFormTest : public ::testing::Test {
protected:
    // Only the pointer is kept, so the name must outlive the fixture, as a string literal does.
    explicit SampleFormTest(const char* sample) : m_sample(sample) {}
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm(m_sample));
        m_form->Show();
        m_user.WaitIdle();
    }
    template <typename T>
    T& Get(const vcl::String& name)
    {
        return m_user.ControlAs<T>(*m_form, name);
    }
    const char* m_sample;
    testsupport::ScriptedUser m_user{2s};
    // Declared after m_user, so the form is destroyed first, while the user still exists.
    FormPtr m_form;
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
