// Test support: every test process runs in a fresh system root of its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hv::testing {

// Makes the process's root and sets $HOLVISTA_ROOT (the test main does it before the tests);
// RemoveRoot takes it away again unless $HV_KEEP_ROOT is set.
void MakeRoot();
void RemoveRoot();
// Ends the programs of <root>/bin still running (SIGTERM, after 10 s SIGKILL); RemoveRoot
// does it first, so that no server of a test outlives it.
void StopRootPrograms();

// Each test runs in a fresh root (the test main makes one before every test but the first). A
// suite whose tests share one world keeps one root for all of them: ShareRootInSuite, called
// from the suite's SetUpTestSuite, makes a fresh root that lasts until the suite ends
// (EndRootSharing, called by the test main then).
void ShareRootInSuite();
bool RootSharedInSuite();
void EndRootSharing();

// The root made for this test process ($HOLVISTA_ROOT); removed when the process ends.
std::filesystem::path Root();

// The build tree ($HV_BUILD_DIR) and the source tree ($HV_SOURCE_DIR).
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();

// The small hand-written register set `name` (bsk2A0.ini, vrn2A0.ini) that the shipped
// descriptions of its families start from: tests that place registers of their own build on it.
std::filesystem::path SmallDescription(const std::string& name);

// The section `name` ("Device_Capabilities") of the description `file` as the build ships it,
// with its header line: for a test's own register set that takes the shipped commands.
std::string ShippedSection(const std::string& file, const std::string& name);

// For a program run by hand from the build tree (benchmarks/<program> beside bin/): sets
// $HV_BUILD_DIR from the program's own place when it is not set.
void UseBuildDirOfProgram();

// Links the built programs and modules into <root>/bin and copies the built shared folder
// (device files, .csr files) into <root>/shared, as the staging step does. Idempotent.
void StageRoot();

// Runs a program of <root>/bin (after StageRoot) with arguments and waits; returns its exit
// status, or -1 when it could not be run or was killed. The program gets the standard streams
// and the descriptors in keep, no others of the test's.
int RunProgram(const std::string& name, const std::vector<std::string>& args,
               std::vector<int> keep = {});

// Registers an in-process module of <root>/bin by calling its DllRegisterServer (through the
// staged "regsvr" tool). Returns the HRESULT.
long RegisterModule(const std::string& moduleFile);

}  // namespace hv::testing
