// The simulated transmitters the switch tools are tested against, each on a pseudo-terminal of
// its own: a HART transmitter in burst mode, and a Modbus transmitter that talks sensor bus at
// the sensor-bus address until it is switched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "testing/hartsim/simulator.h"
#include "testing/mbsim/simulator.h"
#include "tools/switches/trunkswitch/trunk_frame.h"

namespace switches_test {

// Manufacturer 38, the device type given, device id 0A 1B 2C, a burst every 150 ms.
inline std::unique_ptr<hv::hartsim::Simulator> BurstingTransmitter(std::uint8_t deviceType,
                                                                   std::string* error) {
    hv::hartsim::DeviceConfig c;
    c.manufacturerId = 38;
    c.deviceTypeCode = deviceType;
    c.deviceId = 0x0A1B2C;
    c.burstIntervalMs = 150;
    hv::hartsim::SimOptions o;
    o.devices = {c};
    o.hartip = false;
    auto sim = hv::hartsim::Simulator::Start(o, error);
    if (sim) sim->Device().SetBurst(true);
    return sim;
}

// Slave type 22, version 2A0, a sensor-bus frame every 120 ms.
inline std::unique_ptr<hv::mbsim::Simulator> SensorBusTransmitter(std::uint32_t unitId,
                                                                  std::string* error) {
    hv::mbsim::DeviceConfig c;
    hv::mbsim::ApplyTypeDefaults("vrn", &c);
    c.address = trunkswitch::kSlaveIdAddress;
    c.unitId = unitId;
    c.sensorBusMs = 120;
    hv::mbsim::SimOptions o;
    o.devices = {c};
    o.tcpPort = o.udpPort = -1;
    return hv::mbsim::Simulator::Start(o, error);
}

}  // namespace switches_test
