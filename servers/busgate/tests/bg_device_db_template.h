// The device database template busgate names at start-up, staged below the templates folder
// of the test's root (an empty file is an empty database: devcatalog adds its tables on open).
#pragma once

#include <filesystem>
#include <fstream>

#include "servers/common/registry_helper.h"

namespace bgtest {

inline void StageDeviceDbTemplate() {
    CHLVString templates;
    CRegistryHelper::GetTemplatesFolder(templates);
    const std::filesystem::path server =
        std::filesystem::path(static_cast<const char*>(templates)) / "Server";
    std::filesystem::create_directories(server);
    std::ofstream(server / "Devicedb_bg.mdb").flush();
}

}  // namespace bgtest
