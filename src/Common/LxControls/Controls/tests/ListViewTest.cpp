// The skinned list view through messages and the scripted user.
#include "ListViewFixture.h"

using namespace vcl;
using namespace lx;

namespace {

using ListViewTest = lxtest::ListViewsFormTest;

TEST_F(ListViewTest, SampleFormShowsTheRows)
{
    EXPECT_EQ(List().Items()->Count(), 6);
}

} // namespace
