// Load and Save of a device description file of about 1 MB, in bytes per second.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/codepage.h"
#include "profilestore/inimodel.h"
#ifdef PROFILESTORE_MODULE
#include "platform/com/comptr.h"
#include "profilestore/profilestore.h"
#endif

namespace {

using namespace hv::profilestore;

// Sections of register entries as the device description files hold them, with comments,
// blank lines and both line ends.
std::string DescriptionText(size_t bytes) {
    // The loader skips lines that start with ';' and blank lines, so the opening comment costs
    // parsing time but adds no item.
    std::string text = "; device description\r\n[INFO]\r\nName=Bench device\r\nVersion=1.0\r\n\r\n";
    for (int t = 1; text.size() < bytes; ++t) {
        text += "[HREG" + std::to_string(t) + "]\n";
        // 1500 entries keep a section below kMaxItems (2000), past which Load would fail. At
        // roughly 50 bytes an entry, 1 MiB gives about 14 sections, far below kMaxTags (250).
        for (int i = 1; i <= 1500 && text.size() < bytes; ++i) {
            text += "HREG_Entry" + std::to_string(i) + "=" + std::to_string(i * 2) + ",Register " +
                    std::to_string(i) + ",12,8,0.0,100.0,bar" + (i % 2 ? "\r\n" : "\n");
            if (i % 100 == 0) text += "; group\r\n\r\n";
        }
    }
    return text;
}

// Owns a temporary input file for one benchmark. The process id in its name keeps runs at the same
// time apart, and the destructor removes the file.
struct File {
    std::filesystem::path path;
    size_t size;
    explicit File(const char* name) {
        path = std::filesystem::temp_directory_path() /
               (std::string(name) + "." + std::to_string(::getpid()) + ".ini");
        const std::string text = DescriptionText(1 << 20);
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a benchmark loads it.
        std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        size = text.size();
    }
    ~File() { std::filesystem::remove(path); }
};

void BM_Load(benchmark::State& state) {
    File file("profilestore-load");
    const std::u16string name = hv::ToUtf16(file.path.string());
    for (auto _ : state) {
        // Load appends to what a document holds, so each pass needs a new one. In a reused
        // document the second pass would put its [HREG1] entries into the first tag of that text
        // and fail at the 501st, since 1500 + 500 reaches kMaxItems.
        auto doc = Ref<IniDocument>::Adopt(new IniDocument);
        if (doc->Load(name) != S_OK) state.SkipWithError("Load failed");
        benchmark::DoNotOptimize(doc.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

void BM_Save(benchmark::State& state) {
    File file("profilestore-save");
    const std::u16string name = hv::ToUtf16(file.path.string());
    auto doc = Ref<IniDocument>::Adopt(new IniDocument);
    if (doc->Load(name) != S_OK) state.SkipWithError("Load failed");
    // Saved text differs in size from the input: comments are gone and each line ends in CRLF.
    // Throughput is therefore counted from this text, not from file.size.
    std::string saved;
    doc->SaveText(&saved);
    for (auto _ : state) {
        if (doc->Save(name) != S_OK) state.SkipWithError("Save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(saved.size()));
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

#ifdef PROFILESTORE_MODULE
// A document made by the module's class factory, as CoCreateInstance would make it.
hv::ComPtr<ILIniDocument> NewComDocument(benchmark::State& state) {
    // Opened once, on the first call, and never closed, so the module's code stays mapped while
    // its objects live.
    static void* module = ::dlopen(PROFILESTORE_MODULE, RTLD_NOW);
    hv::ComPtr<ILIniDocument> doc;
    auto get = module
                   ? reinterpret_cast<PFN_DllGetClassObject>(::dlsym(module, "DllGetClassObject"))
                   : nullptr;
    hv::ComPtr<IClassFactory> factory;
    // The order matters: get is tested before it is called, and factory is used only once get has
    // succeeded. On failure the returned pointer is null, which callers test before use.
    if (!get || FAILED(get(CLSID_LIniDocument, IID_IClassFactory, factory.PutVoid())) ||
        FAILED(factory->CreateInstance(nullptr, IID_ILIniDocument, doc.PutVoid())))
        state.SkipWithError("cannot create an LIniDocument from " PROFILESTORE_MODULE);
    return doc;
}

void BM_LoadCom(benchmark::State& state) {
    File file("profilestore-loadcom");
    const hv::Bstr name(file.path.string());
    for (auto _ : state) {
        auto doc = NewComDocument(state);
        if (!doc || doc->Load(name.Get()) != S_OK) state.SkipWithError("Load failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

void BM_SaveCom(benchmark::State& state) {
    File file("profilestore-savecom");
    const hv::Bstr name(file.path.string());
    auto doc = NewComDocument(state);
    // This first Save, outside the timed loop, gives the file the size that is measured next. If a
    // step fails, SkipWithError keeps the loop below from running, so a null doc is never used
    // there.
    if (!doc || doc->Load(name.Get()) != S_OK || doc->Save(name.Get()) != S_OK)
        state.SkipWithError("Load or Save failed");
    const auto saved = int64_t(std::filesystem::file_size(file.path));
    for (auto _ : state) {
        if (doc->Save(name.Get()) != S_OK) state.SkipWithError("Save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * saved);
}

BENCHMARK(BM_LoadCom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCom)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
