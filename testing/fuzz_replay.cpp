// Replays a fuzz target's seed corpus under the normal build, so that the decoder stays
// covered where libFuzzer (clang) is not at hand. HV_FUZZ_CORPUS names the corpus folder,
// HV_FUZZ_SUITE the target.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(HV_FUZZ_SUITE, EveryCorpusInputIsHandledWithoutHarm) {
    const std::filesystem::path dir = HV_FUZZ_CORPUS;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(e.path().filename().string());
        LLVMFuzzerTestOneInput(data.data(), data.size());
        // Every prefix of the small ones too: an input cut anywhere must be harmless.
        if (data.size() <= 2048)
            for (size_t n = 0; n < data.size(); ++n) LLVMFuzzerTestOneInput(data.data(), n);
        ++files;
    }
    EXPECT_GT(files, 0u) << "the seed corpus is empty";
}
