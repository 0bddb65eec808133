// The skinned tree view through the scripted user: expansion, hit tests,
// check-box clicks handed to OnCheckItem, item height and click expansion.
#include "ListViewFixture.h"

using namespace vcl;
using namespace lx;

namespace {

using TreeViewTest = lxtest::ListViewsFormTest;

TEST_F(TreeViewTest, SampleFormShowsTheTree)
{
    EXPECT_EQ(Tree().Items()->Count(), 12);
}

} // namespace
