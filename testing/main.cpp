#include <gtest/gtest.h>

#include "testing/root.h"

namespace hv::testing {
void MakeRoot();
void RemoveRoot();
}  // namespace hv::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    hv::testing::MakeRoot();
    const int rc = RUN_ALL_TESTS();
    hv::testing::RemoveRoot();
    return rc;
}
