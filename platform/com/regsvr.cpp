// regsvr [-u] [-q] <module.so>: calls the module's DllRegisterServer (or, with -u,
// DllUnregisterServer). Exit status 0 on S_OK; -q prints nothing.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/com.h"
#include "platform/win/paths.h"

// Parses the options, loads the module, then finds and calls one entry point. Each way of failing
// has its own exit status: 2 for bad usage, 3 for a failed load, 4 for a missing entry and 1 for a
// call that did not return S_OK.
int main(int argc, char** argv) {
    bool unregister = false, quiet = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0)
            unregister = true;
        else if (std::strcmp(argv[i], "-q") == 0 || std::strcmp(argv[i], "/s") == 0)
            quiet = true;
        else if (!module)
            module = argv[i];
        else
            module = nullptr, i = argc;  // more than one module: usage
    }
    if (!module) {
        std::fprintf(stderr, "usage: regsvr [-u] [-q] <module.so>\n");
        return 2;
    }
    HMODULE m = LoadLibraryA(module);
    if (!m) {
        if (!quiet)
            std::fprintf(stderr, "regsvr: cannot load %s: %s\n", module,
                         hv::LastLoaderError().c_str());
        return 3;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // Both entry points take no arguments and return an HRESULT, so one function type serves for
    // either.
    auto fn = reinterpret_cast<PFN_DllRegisterServer>(GetProcAddress(m, entry));
    if (!fn) {
        if (!quiet) std::fprintf(stderr, "regsvr: %s has no %s\n", module, entry);
        FreeLibrary(m);
        return 4;
    }
    const HRESULT hr = fn();
    if (!quiet) {
        if (hr == S_OK)
            std::printf("%s in %s succeeded.\n", entry, module);
        else
            std::fprintf(stderr, "%s in %s failed: 0x%08X\n", entry, module,
                         static_cast<unsigned>(hr));
    }
    // The module is released only after the call, as fn points into its code.
    FreeLibrary(m);
    // Only S_OK counts: another success code such as S_FALSE also exits with 1.
    return hr == S_OK ? 0 : 1;
}
