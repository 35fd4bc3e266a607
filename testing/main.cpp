#include <gtest/gtest.h>

#include "testing/root.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    hv::testing::MakeRoot();
    const int rc = RUN_ALL_TESTS();
    hv::testing::RemoveRoot();
    return rc;
}
