// Simulated register values of the Brask family: the next value of an item from a ramp,
// sine, random or constant model read from "bgsimio.ini" in the program's data folder, or
// from the built-in table.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/sync.h"
#include "servers/common/app_utils.h"
#include "servers/common/dev_reg_file.h"
#include "servers/common/device_types.h"
#include "servers/common/text_utils.h"
#include "servers/drivers/shared/exports.h"

namespace hv::drivers {
namespace {

enum SimMode { kRamp = 1, kSine = 2, kRandom = 3, kConstant = 4 };

struct SimModel {
    int mode = kConstant;
    double low = 0, high = 0, step = 0;
};

SimModel BuiltInModel(LONG kind, LONG number, LONG subNumber) {
    auto ramp = [](double lo, double hi, double step) { return SimModel{kRamp, lo, hi, step}; };
    auto constant = [](double value) { return SimModel{kConstant, value, 0, 0}; };
    if (kind == kSourceInp) {
        const LONG n = number;
        if (n == 0) return ramp(10000, 180000, 10);
        if (n == 2) return constant(32768);
        if (n == 3) return ramp(0, 150, 1);
        if (n == 4) return ramp(1000, 18000, 1);
        if (n == 5) return ramp(18000, 20000, 1);
        if (InRange(n, 6, 8)) return ramp(0, 2000, 10);
        if (InRange(n, 19, 24) || n == 28) return ramp(210, 230, 1);
        if (InList(n, {36, 38, 40, 1402, 1404, 1406})) return ramp(0, 200, 10);
        if (n == 43) return constant(153);
        if (n == 1102 || n == 1108) return constant(28311556);
        if (n == 4108) return constant(30);
    } else if (kind == kSourceCmd3) {
        const bool value = subNumber == 2, unit = subNumber == 3;
        switch (number) {
            case 1:
                if (value) return ramp(1, 18, 0.001);
                if (unit) return constant(45);
                break;
            case 2:
                if (value) return ramp(18, 20, 0.001);
                if (unit) return constant(45);
                break;
            case 3:
                if (value) return ramp(0, 1.5, 0.001);
                if (unit) return constant(120);
                break;
            case 4:
                if (value) return constant(3000);
                if (unit) return constant(36);
                break;
            default:
                break;
        }
    }
    return constant(0);
}

const char* KeyPrefix(LONG kind) {
    switch (kind) {
        case kSourceInp:
            return "inp";
        case kSourceDb:
            return "db";
        case kSourceCmd3:
            return "cmd3";
        case kSourceCmd48:
            return "cmd48";
        case kSourceIds:
            return "ids";
        default:
            return "inpsts";
    }
}

const std::string& SimFilePath() {
    static const std::string path = [] {
        CHLVString folder;
        GetDataFolder(folder, TRUE);
        return std::string(static_cast<const char*>(folder)) + "bgsimio.ini";
    }();
    return path;
}

// "mode,low,high,step"; a missing number reads as 0.
SimModel ParseModel(const char* text) {
    double numbers[4] = {};
    const char* p = text;
    for (int i = 0; i < 4 && p; ++i) {
        numbers[i] = i == 0 ? double(hv::DecimalPrefix(p)) : hv::ParseDecimal(p);
        p = std::strchr(p, ',');
        if (p) ++p;
    }
    return {int(numbers[0]), numbers[1], numbers[2], numbers[3]};
}

SimModel ModelOf(const SimIORequest& r) {
    if (r.section && *r.section) {
        const std::string key = std::string(KeyPrefix(r.kind)) + "." + std::to_string(r.number);
        char value[32] = {};
        ReadIniString(r.section, key.c_str(), "", value, sizeof value, SimFilePath().c_str());
        if (value[0]) return ParseModel(value);
    }
    return BuiltInModel(r.kind, r.number, r.subNumber);
}

// Truncation toward zero that stays defined for any double: out of range saturates, NaN is 0.
int64_t Trunc(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9.2e18) return INT64_MAX;
    if (x <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Integers keep the low bits of the truncated number, as a C cast to the type would.
template <class T>
T ToInteger(double x) {
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(Trunc(x))));
}

template <class T>
T RampInteger(T current, const SimModel& m, DWORD elapsedMs) {
    const T lo = ToInteger<T>(m.low), hi = ToInteger<T>(m.high);
    T v = current < lo ? lo : current;
    if (v > hi) v = lo;
    const T increment = static_cast<T>(ToInteger<T>(double(elapsedMs) * m.step) / 1000);
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(v) + static_cast<U>(increment)));
}

FLOAT RampFloat(FLOAT current, const SimModel& m, DWORD elapsedMs) {
    const FLOAT lo = static_cast<FLOAT>(m.low), hi = static_cast<FLOAT>(m.high);
    FLOAT v = current >= lo ? current : lo;  // a NaN value starts again from low
    if (v > hi) v = lo;
    return v + static_cast<FLOAT>(double(elapsedMs) * m.step) / 1000.0f;
}

void Store(VARIANT& v, double x) {
    switch (v.vt) {
        case VT_I2:
            v.iVal = ToInteger<SHORT>(x);
            break;
        case VT_UI2:
            v.uiVal = ToInteger<USHORT>(x);
            break;
        case VT_I4:
            v.lVal = ToInteger<LONG>(x);
            break;
        case VT_UI4:
            v.ulVal = ToInteger<ULONG>(x);
            break;
        case VT_R4:
            v.fltVal = static_cast<FLOAT>(x);
            break;
        default:
            break;
    }
}

void NextValue(const SimModel& m, VARIANT& v, DWORD elapsedMs) {
    if (!InList(v.vt, {VT_I2, VT_UI2, VT_I4, VT_UI4, VT_R4})) return;
    switch (m.mode) {
        case kRamp:
            switch (v.vt) {
                case VT_I2:
                    v.iVal = RampInteger<SHORT>(v.iVal, m, elapsedMs);
                    break;
                case VT_UI2:
                    v.uiVal = RampInteger<USHORT>(v.uiVal, m, elapsedMs);
                    break;
                case VT_I4:
                    v.lVal = RampInteger<LONG>(v.lVal, m, elapsedMs);
                    break;
                case VT_UI4:
                    v.ulVal = RampInteger<ULONG>(v.ulVal, m, elapsedMs);
                    break;
                case VT_R4:
                    v.fltVal = RampFloat(v.fltVal, m, elapsedMs);
                    break;
                default:
                    break;
            }
            break;
        case kSine: {
            // step: periods per day; t: seconds since the system started.
            const double t = double(GetTickCount() / 1000);
            const double half = (m.high - m.low) / 2;
            Store(v, m.low + half + half * std::sin(6.283185307 * m.step * t / 86400));
            break;
        }
        case kRandom:
            // One of 100 steps from low towards high, never outside the two.
            Store(v, m.low + double(std::rand() % 100) * (m.high - m.low) / 100);
            break;
        case kConstant:
            Store(v, m.low);
            break;
        default:
            break;
    }
}

}  // namespace
}  // namespace hv::drivers

HV_DRIVER_EXPORT HRESULT SimIO(const SimIORequest* request, VARIANT* value, DWORD elapsedMs) {
    using namespace hv::drivers;
    if (!request || !value) return E_INVALIDARG;
    if (request->protocol != kProtocolModbus && request->protocol != kProtocolHart)
        return DRV_E_PROTOCOL;
    NextValue(ModelOf(*request), *value, elapsedMs);
    return S_OK;
}
