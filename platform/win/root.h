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

// Everything in the root is the user's alone: the root and its well-known folders are narrowed
// to 0700 when they are this user's and open wider, whoever made them. Once per process.
void SecureSystemRoot();
// Creates dir (and missing parents) with mode 0700, or narrows an existing folder of this user
// to 0700. False when dir is not a folder of this user.
bool EnsurePrivateDir(const std::filesystem::path& dir);
// Narrows an existing file of this user to 0600 (symbolic links are left alone).
void MakePrivateFile(const std::filesystem::path& file);

}  // namespace hv
