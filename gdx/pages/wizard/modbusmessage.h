// The Modbus settings text that a VRN or KLT transmitter takes from its HART message: family
// code "PRN", then the protocol, address, baud rate, data bits, parity and stop bits as key
// letters with values ("PRN M1 A1 B19200 D7 PE S2"). Decoded and composed here; pure
// functions, any thread.
#pragma once

#include <string>

namespace gdx::pages {

// The fields of a configuration text: list indexes of protocol, baud rate, data bits, parity
// and stop bits, and the address number.
struct ModbusSettings {
    int protocol = 0;  // Modbus RTU, Modbus ASCII, LevelMaster Emulation
    int address = 246;
    int baudRate = 3;  // 1200, 2400, 4800, 9600, 19200
    int dataBits = 1;  // 7, 8
    int parity = 0;    // None, Odd, Even
    int stopBits = 0;  // One, Two
};

// The decode of a message: 0 all fields read, 1 "PRN" but a field missing or out of range,
// 2 no "PRN". `fields` holds what was read before a failure (the rest as given).
int fi_ParseMessage(const std::string& text, ModbusSettings& fields);
// The configuration text of the fields, unpadded.
std::string ComposeModbusMessage(const ModbusSettings& s);
// Padded with blanks on the right to the 32 characters of the HART message.
std::string PadMessage(std::string text);

}  // namespace gdx::pages
