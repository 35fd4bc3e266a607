// Test support of gdx/core: a fresh program context per test that records the boxes shown,
// and language files built from csrbuild sources.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdx/core/context.h"
#include "testing/root.h"

namespace gdx::test {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetContext();
        Ctx().ShowBox = [this](const BoxRequest& b) { boxes.push_back(b); };
    }
    void TearDown() override { ResetContext(); }

    std::vector<BoxRequest> boxes;
};

// Builds <root>/<folder>/<name> from csrbuild statements; returns the folder.
inline std::filesystem::path BuildCsr(const std::string& folder, const std::string& name,
                                      const std::string& statements) {
    const auto dir = hv::testing::Root() / folder;
    std::filesystem::create_directories(dir);
    const auto src = dir / (name + ".txt");
    std::ofstream(src) << "product \"test\"\nversion \"1\"\ninclude \"t.h\"\nhelpbase 0\n"
                       << statements;
    const std::string cmd = (hv::testing::BuildDir() / "bin" / "csrbuild").string() + " " +
                            src.string() + " " + (dir / name).string() + " >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dir;
}

// The built English language folder (the build's shared folder).
inline std::filesystem::path BuiltLanguageFolder() {
    return hv::testing::BuildDir() / "shared";
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace gdx::test
