// INI documents: any text loads or is refused, and what loaded saves to a text that loads
// back to the same document.
#include <cstdlib>
#include <string>

#include "profilestore/inimodel.h"

using hv::profilestore::IniDocument;
using hv::profilestore::Ref;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = Ref<IniDocument>::Adopt(new IniDocument);
    if (FAILED(doc->LoadText(text))) return 0;
    std::string saved;
    if (FAILED(doc->SaveText(&saved))) return 0;
    auto again = Ref<IniDocument>::Adopt(new IniDocument);
    std::string resaved;
    if (FAILED(again->LoadText(saved)) || FAILED(again->SaveText(&resaved)) || resaved != saved)
        std::abort();
    return 0;
}
