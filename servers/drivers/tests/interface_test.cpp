// Every module answers the common part of the interface with its family's values.
#include <climits>
#include <cstring>

#include "servers/drivers/tests/driver_test_support.h"

namespace hv::drivers::testing {
namespace {

using InterfaceTest = DriverTest;

struct Identity {
    const char* name;
    const char* code;
    LONG blocks;
    const char* version;
    LONG number;
    LONG coils, registers;  // Modbus maximum counts
    bool protocols[6];      // 0 .. 5
};

constexpr Identity kFamilies[] = {
    {"bsk", "BSK", 23, "6.B1", 19, 2000, 125, {true, false, false, true, false, false}},
    {"ysl", "YSL", 23, "6.B1", 11, 2000, 125, {true, false, false, true, false, false}},
    {"vrn", "VRN", 11, "6.B1", 22, 800, 50, {true, false, false, true, true, false}},
    {"klt", "KLT", 11, "5.A0", 20, 800, 50, {true, false, false, true, true, false}},
    {"prn", "PRN", 1, "3.F2", 129, 2000, 125, {true, false, false, false, false, false}},
};

TEST_F(InterfaceTest, DeviceInfoOfEachFamily) {
    for (const auto& f : kFamilies) {
        SCOPED_TRACE(f.name);
        CDeviceInfo& m = Load(f.name);
        EXPECT_EQ(m.m_nDeviceType, f.number);
        char code[4] = {'x', 'x', 'x', 'x'};
        char version[8] = {};
        LONG blocks = 0, a = 0, b = 0, number = 0;
        ASSERT_EQ(m.m_pfnGetDeviceInfo(code, &blocks, &a, &b, version, &number), S_OK);
        EXPECT_EQ(std::string(code, 4), std::string(f.code, 3) + '\0');
        EXPECT_EQ(blocks, f.blocks);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 1);
        EXPECT_STREQ(version, f.version);
        EXPECT_EQ(number, f.number);
        // The device-type number is optional; the first five are not.
        EXPECT_EQ(m.m_pfnGetDeviceInfo(code, &blocks, &a, &b, version, nullptr), S_OK);
        EXPECT_EQ(m.m_pfnGetDeviceInfo(code, &blocks, &a, &b, nullptr, &number), E_INVALIDARG);
        EXPECT_EQ(m.m_pfnGetDeviceInfo(nullptr, &blocks, &a, &b, version, &number), E_INVALIDARG);
    }
}

TEST_F(InterfaceTest, ProtocolsByNumberAndByServerName) {
    const char* names[] = {"busgate", "GPUGATE", "iotgate", "LoopGate", "fieldgate", "opcserver"};
    for (const auto& f : kFamilies) {
        SCOPED_TRACE(f.name);
        CDeviceInfo& m = Load(f.name);
        for (LONG p = 0; p < 6; ++p) {
            const HRESULT want = f.protocols[p] ? S_OK : DRV_E_PROTOCOL;
            EXPECT_EQ(m.m_pfnIsProtocolSupported(p), want) << p;
            // A known name writes its number even when the family does not support it.
            LONG number = -1;
            EXPECT_EQ(m.m_pfnDecodeProtocol(names[p], &number), want) << names[p];
            EXPECT_EQ(number, p);
        }
        EXPECT_EQ(m.m_pfnIsProtocolSupported(-1), DRV_E_PROTOCOL);
        EXPECT_EQ(m.m_pfnIsProtocolSupported(6), DRV_E_PROTOCOL);
        LONG number = -1;
        EXPECT_EQ(m.m_pfnDecodeProtocol("xyz", &number), DRV_E_PROTOCOL);
        EXPECT_EQ(m.m_pfnDecodeProtocol("loopgate2", &number), DRV_E_PROTOCOL);
        EXPECT_EQ(number, -1);
        EXPECT_EQ(m.m_pfnDecodeProtocol(nullptr, &number), E_INVALIDARG);
        EXPECT_EQ(m.m_pfnDecodeProtocol("busgate", nullptr), E_INVALIDARG);
    }
}

TEST_F(InterfaceTest, ModbusBoundariesAndFlags) {
    for (const auto& f : kFamilies) {
        SCOPED_TRACE(f.name);
        CDeviceInfo& m = Load(f.name);
        const struct {
            LONG function;
            LONG count;  // -1: not written
        } cases[] = {{2, f.coils}, {3, f.registers}, {4, f.registers}, {16, f.registers},
                     {1, -1},      {6, -1},          {15, -1}};
        for (const auto& c : cases) {
            LONG lo = 0, hi = 0, count = -1;
            EXPECT_EQ(m.GetModbusBoundaries(1234, c.function, &lo, &hi, &count), S_OK);
            EXPECT_EQ(lo, INT_MIN);
            EXPECT_EQ(hi, INT_MAX);
            EXPECT_EQ(count, c.count) << c.function;
        }
        LONG lo, hi, count;
        EXPECT_EQ(m.GetModbusBoundaries(0, 3, nullptr, &hi, &count), E_INVALIDARG);
        EXPECT_EQ(m.GetModbusBoundaries(0, 3, &lo, nullptr, &count), E_INVALIDARG);
        EXPECT_EQ(m.GetModbusBoundaries(0, 3, &lo, &hi, nullptr), E_INVALIDARG);

        LONG flag = 7;
        EXPECT_EQ(m.IsModbusExRegMatchReq(&flag), S_OK);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(m.m_pfnIsDirectScanSupported(&flag), S_OK);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(m.IsModbusExRegMatchReq(nullptr), E_INVALIDARG);
        EXPECT_EQ(m.m_pfnIsDirectScanSupported(nullptr), E_INVALIDARG);
        ASSERT_NE(m.m_pfnReadDb, nullptr);
        ASSERT_NE(m.m_pfnWriteDb, nullptr);
        EXPECT_EQ(m.m_pfnReadDb(nullptr, nullptr), S_OK);
        EXPECT_EQ(m.m_pfnWriteDb(nullptr, nullptr), S_OK);
        // The names no family exports.
        EXPECT_EQ(m.m_pfnFormatField, nullptr);
        EXPECT_EQ(m.m_pfnGetDecodeDataSource, nullptr);
        EXPECT_EQ(m.m_pfnGetGaugeAddress, nullptr);
    }
}

}  // namespace
}  // namespace hv::drivers::testing
