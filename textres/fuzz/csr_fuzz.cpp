// .csr resource files: any file opens or is refused as damaged, and every record the
// directory lists loads or is reported unreadable; an edit session saves only what it read
// whole.
#include <string>

#include "testing/fuzz_file.h"
#include "textres/message.h"
#include "textres/resedit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        hv::textres::SetMessageHandler([](const hv::textres::MessageBoxRequest&) { return IDOK; });
        return true;
    }();
    (void)quiet;
    const std::string file = hv::testing::FuzzInputFile(data, size, "fuzz.csr");
    CKVRResourcesEdit edit;
    if (!edit.OpenResources(file.c_str(), FALSE, TRUE)) return 0;
    for (int i = 0; i < edit.GetSize(); ++i) {
        CKVRResAbout* a = edit.GetAt(i);
        edit.LoadResource(a);
        if (a->m_bType == KVR_RES_STRING) edit.GetString(a->m_wId);
    }
    if (edit.LoadAllResources()) edit.SaveAs((file + ".saved").c_str(), FALSE);
    return 0;
}
