// Starting a simulator for a test: devices from the repository's description files, the
// pseudo-terminal and/or HART-IP endpoints, and the master-side clients.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/hartsim/simulator.h"
#include "testing/hartsim/tests/client.h"
#include "testing/root.h"

namespace hartsim_test {

inline std::string DataFile(const std::string& name) {
    return (hv::testing::SourceDir() / "data" / name).string();
}

// A Vorn device (manufacturer 38, type 81) with the vrn2A0 registers, or a Brask one.
inline hv::hartsim::DeviceConfig Device(const std::string& type = "vrn", uint8_t address = 0,
                                        uint32_t id = 0x0A1B2C, uint8_t revision = 7) {
    hv::hartsim::DeviceConfig c;
    hv::hartsim::ApplyTypeDefaults(type, &c);
    c.pollingAddress = address;
    c.deviceId = id;
    c.hartRevision = revision;
    if (type == "vrn" || type == "bsk") c.iniPath = DataFile(type + "2A0.ini");
    return c;
}

inline std::unique_ptr<hv::hartsim::Simulator> StartSim(
    std::vector<hv::hartsim::DeviceConfig> devices, bool pty = true, bool hartip = false) {
    hv::hartsim::SimOptions o;
    o.devices = std::move(devices);
    o.pty = pty;
    o.hartip = hartip;
    std::string error;
    auto sim = hv::hartsim::Simulator::Start(o, &error);
    EXPECT_TRUE(sim) << error;
    return sim;
}

// A request to the device of a config, by its long address.
inline Bytes To(const hv::hartsim::DeviceConfig& c, uint8_t cmd, const Bytes& data = {},
                bool primary = true) {
    return LongRequest(c.manufacturerId, c.deviceTypeCode, c.deviceId, cmd, data, 5, primary);
}

// An expanded (16-bit) command: command 31 with the number in front of the data.
inline Bytes ToExpanded(const hv::hartsim::DeviceConfig& c, uint16_t cmd, Bytes data = {}) {
    data.insert(data.begin(), {uint8_t(cmd >> 8), uint8_t(cmd)});
    return To(c, 31, data);
}

}  // namespace hartsim_test
