#include <gtest/gtest.h>

#include "testing/root.h"

namespace {

// Each test starts in a fresh root, also when one process runs several: what a test leaves
// behind (device files, settings, logs) never reaches the next one. The tests of a suite that
// shares its world share its root.
class FreshRootPerTest : public ::testing::EmptyTestEventListener {
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { hv::testing::EndRootSharing(); }
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!first_ && !hv::testing::RootSharedInSuite()) {
            hv::testing::RemoveRoot();
            hv::testing::MakeRoot();
        }
        first_ = false;
    }
    bool first_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    hv::testing::MakeRoot();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest);
    const int rc = RUN_ALL_TESTS();
    hv::testing::RemoveRoot();
    return rc;
}
