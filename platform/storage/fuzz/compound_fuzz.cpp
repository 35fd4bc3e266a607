// The compound-file reader: any file either opens or is refused, and a file that opened is
// read through, then written back and opened again.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/storage/storage.h"
#include "testing/fuzz_file.h"

using namespace hv::storage;

namespace {

// Recursion stops below depth 8: the root is depth 0, so storages nested nine or more levels down
// are opened but not listed. Without the limit a deeply nested input could exhaust the stack.
void ReadAll(Storage& st, int depth) {
    std::vector<ElementInfo> list;
    if (st.EnumElements(list) != S_OK || depth > 8) return;
    for (const auto& e : list) {
        if (e.type == ElementType::kStream) {
            Stream s;
            // A name that was just listed has to open, so a failure here means the listing and the
            // lookup disagree.
            if (st.OpenStream(e.name, false, s) != S_OK) std::abort();
            std::vector<char> buf(4096);
            std::size_t got = 0;
            while (s.Read(buf.data(), buf.size(), &got) == S_OK && got > 0) {
            }
        } else {
            Storage sub;
            if (st.OpenStorage(e.name, false, sub) != S_OK) std::abort();
            ReadAll(sub, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = hv::testing::FuzzInputFile(data, size, "fuzz.dat");
    const HRESULT checked = CheckImage(std::string_view(reinterpret_cast<const char*>(data), size));
    Storage root;
    const HRESULT hr = OpenCompoundFile(file, OpenMode::kReadWriteExclusive, root);
    if (hr != checked) std::abort();
    if (FAILED(hr)) return 0;
    ReadAll(root, 0);
    Stream s;
    // With replace set, an element already called "fuzz" in the input is destroyed first.
    if (root.CreateStream(u"fuzz", true, s) != S_OK || s.Write("x", 1) != S_OK ||
        s.Commit() != S_OK)
        std::abort();
    s.Close();
    // Both handles share the file and its lock; with either left open, the shared reopen below
    // would be refused.
    root.Close();
    if (OpenCompoundFile(file, OpenMode::kReadShared, root) != S_OK) std::abort();
    ReadAll(root, 0);
    return 0;
}
