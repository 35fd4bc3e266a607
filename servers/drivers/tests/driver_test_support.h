// Test support: the driver modules loaded from a staged root through the loader, as the
// servers load them, and small helpers to call them.
#pragma once

#include <limits>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/com/comptr.h"
#include "platform/win/root.h"
#include "servers/common/driver_loader.h"
#include "testing/root.h"

namespace hv::drivers::testing {

namespace fs = std::filesystem;

// A definition as a server hands it over: everything the module may leave alone holds a mark.
inline DataSourceDef FreshDef(LONG ethernet = 0) {
    DataSourceDef d{};
    d.number = -7;
    d.subNumber = -7;
    d.vt = 0x7777;
    d.isSigned = -7;
    d.wordSwap = -7;
    d.dataType = -7;
    d.serverData[0] = 0x5EED;
    d.serverData[1] = 0x5EED;
    d.ethernet = ethernet;
    return d;
}
inline constexpr LONG kKept = -7;

inline std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        // Undo what an earlier test of this process changed in the program folder.
        for (const char* name : {"bsk.ini", "Ysolde.ini", "vrn.ini", "klt.ini", "prn.ini"})
            RestoreProgramFile(name);
        fs::create_directories(ProgramDir() / "Data");
        fs::copy_file(hv::testing::BuildDir() / "bin" / "Data" / "bgsimio.ini",
                      ProgramDir() / "Data" / "bgsimio.ini", fs::copy_options::overwrite_existing);
    }

    // The module of a device-type name, loaded through the loader; the test stops when it
    // does not load.
    CDeviceInfo& Load(const char* name) {
        CDeviceInfo* info = nullptr;
        WORD index = 0;
        if (!types_.FindOrLoad(name, &info, &index, FALSE) || !info) {
            ADD_FAILURE() << "cannot load " << name;
            throw std::runtime_error("module not loaded");
        }
        return *info;
    }

    static fs::path ProgramDir() { return hv::ProgramDir(); }

    // Replaces a file of the program folder (a link into the build tree) by a file of ours.
    static void WriteProgramFile(const std::string& name, const std::string& text) {
        fs::remove(ProgramDir() / name);
        std::ofstream(ProgramDir() / name, std::ios::binary) << text;
    }
    static void RemoveProgramFile(const std::string& name) { fs::remove(ProgramDir() / name); }
    static void RestoreProgramFile(const std::string& name) {
        fs::remove(ProgramDir() / name);
        fs::create_symlink(hv::testing::BuildDir() / "bin" / name, ProgramDir() / name);
    }

    static HRESULT Def(const CDeviceInfo& m, LONG protocol, const std::string& tag,
                       DataSourceDef& def) {
        return m.GetDataSourceDef(protocol, Wide(tag).c_str(), &def);
    }

    CDeviceTypes types_;
};

// A numeric VARIANT of the given type, and the number a VARIANT holds (NaN for others).
inline VARIANT Make(VARTYPE vt, double v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = vt;
    switch (vt) {
        case VT_I2:
            x.iVal = static_cast<SHORT>(v);
            break;
        case VT_UI2:
            x.uiVal = static_cast<USHORT>(v);
            break;
        case VT_I4:
            x.lVal = static_cast<LONG>(v);
            break;
        case VT_UI4:
            x.ulVal = static_cast<ULONG>(v);
            break;
        case VT_R4:
            x.fltVal = static_cast<FLOAT>(v);
            break;
        case VT_R8:
            x.dblVal = v;
            break;
        case VT_BOOL:
            x.boolVal = static_cast<VARIANT_BOOL>(v);
            break;
        case VT_DATE:
            x.date = v;
            break;
        default:
            break;
    }
    return x;
}

inline double Num(const VARIANT& x) {
    switch (x.vt) {
        case VT_I2:
            return x.iVal;
        case VT_UI2:
            return x.uiVal;
        case VT_I4:
            return x.lVal;
        case VT_UI4:
            return x.ulVal;
        case VT_R4:
            return x.fltVal;
        case VT_R8:
            return x.dblVal;
        case VT_BOOL:
            return x.boolVal;
        case VT_DATE:
            return x.date;
        default:
            return std::numeric_limits<double>::quiet_NaN();
    }
}

}  // namespace hv::drivers::testing
