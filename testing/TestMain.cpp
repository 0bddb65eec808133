#include <gtest/gtest.h>

#include "base/Path.h"

int main(int argc, char** argv)
{
    // Tests run from build/tests; the modules and data they load live in the
    // build's program folder.
    base::SetProgramFolder(DW_PROGRAM_FOLDER);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
