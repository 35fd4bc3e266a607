// The system root: one folder that holds what the Windows build kept in the registry, the
// program folder and the suite's shared folder. $HOLVISTA_ROOT, else $XDG_DATA_HOME/holvista,
// else ~/.local/share/holvista.
#pragma once

#include <filesystem>
#include <string>

namespace hv {

std::filesystem::path SystemRoot();

// Well-known folders below the root. They are not created here.
std::filesystem::path RegistryDir();  // <root>/registry
std::filesystem::path ProgramDir();   // <root>/bin: programs, modules, server INI files
std::filesystem::path SharedDir();    // <root>/shared: device description and .csr files
std::filesystem::path ConfigDir();    // <root>/config
std::filesystem::path LogsDir();      // <root>/logs
std::filesystem::path RunDir();       // <root>/run: sockets and locks, mode 0700

// Creates <root>/run with mode 0700 if missing and checks that it belongs to this user and
// is not open to others; returns false (and leaves it alone) when it is not safe to use.
bool EnsureRunDir();

}  // namespace hv
