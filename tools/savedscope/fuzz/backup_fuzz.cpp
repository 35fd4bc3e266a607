// The backup reader on any bytes: the input up to its first NUL is the backup, the rest the
// device description "FZ1A0.ini" of its folder (a backup of type FZ and version 1A0 reads
// it). Reading, comparing with itself and exporting either succeed or fail with a
// RunTimeError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/fuzz_file.h"
#include "tools/savedscope/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string backup = input.substr(0, nul);
    const std::string description =
        nul == std::string::npos ? std::string() : input.substr(nul + 1);
    const std::string bak = hv::testing::FuzzInputFile(
        reinterpret_cast<const std::uint8_t*>(backup.data()), backup.size(), "fuzz.bak");
    const std::string ini = hv::testing::FuzzInputFile(
        reinterpret_cast<const std::uint8_t*>(description.data()), description.size(), "FZ1A0.ini");
    const QString folder = QString::fromStdString(ini).section('/', 0, -2);
    const savedscope::Report ignore = [](const char*, const savedscope::RunTimeError&) {};
    try {
        savedscope::BackupGrid grid = savedscope::ReadBackupGrid(
            QString::fromStdString(bak), folder, [] {}, ignore);
        savedscope::ReadCompareValues(
            QString::fromStdString(bak), grid.tables, grid.rows, [] {}, ignore);
        savedscope::CreateCfgFile(QString::fromStdString(bak), folder, "fuzz", [] {});
    } catch (const savedscope::RunTimeError&) {
    }
    return 0;
}
