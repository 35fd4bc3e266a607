// Register definition files, full and compact: any file loads (what does not fit is left
// out), and every register's tables read back within their records.
#include <memory>
#include <string>
#include <vector>

#include "servers/common/dev_reg_file.h"
#include "testing/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool compact = data[0] & 1;
    const std::string file = hv::testing::FuzzInputFile(data + 1, size - 1, "vrn2A0.ini");
    std::unique_ptr<CDevRegFile> f = compact ? std::make_unique<CDevRegFileCompact>(file.c_str())
                                             : std::make_unique<CDevRegFile>(file.c_str());
    f->Load(data[0] & 2);
    std::vector<CDevRegTableEntry> items;
    for (const CDevRegMap* map : {&f->GetHoldingMap(), &f->GetInputMap()}) {
        int tables = 0;  // each table read goes through the file again: the first few do
        for (const auto& [number, info] : *map) {
            if (++tables > 32) break;
            f->GetEnumTable(*info, items, true);
            f->GetBitfieldTable(*info, items);
            CRegisterInfo* found = nullptr;
            f->GetRegister(info->m_nRegisterKind, info->m_szIdentifier, &found);
            f->GetRegister(info->m_nRegisterKind, number, &found);
            info->IsWordSwapped();
        }
    }
    return 0;
}
