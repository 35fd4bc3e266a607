#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/root.h"
#include "testing/root.h"

// Every test process gets a root of its own, and the platform finds it.
TEST(Smoke, EachTestHasItsOwnRoot) {
    const auto root = hv::testing::Root();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(hv::SystemRoot(), root);
    EXPECT_TRUE(std::filesystem::is_directory(hv::ProgramDir()));
    EXPECT_TRUE(hv::EnsureRunDir());
    const auto perms = std::filesystem::status(hv::RunDir()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}
