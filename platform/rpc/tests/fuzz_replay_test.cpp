// The fuzz target's corpus, replayed on every build (the libFuzzer target itself needs clang).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/rpc/fuzz/fuzz_decode.h"
#include "testing/root.h"

TEST(FuzzCorpus, EveryInputDecodesWithoutHarm) {
    const auto dir = hv::testing::SourceDir() / "platform/rpc/fuzz/corpus";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(e.path().filename().string());
        hv::rpc::fuzz::FuzzOne(data.data(), data.size());
        // Every prefix too: truncation anywhere must be harmless.
        for (size_t n = 0; n < data.size(); ++n) hv::rpc::fuzz::FuzzOne(data.data(), n);
        ++files;
    }
    EXPECT_GT(files, 0u);
}
