#include "tools/switches/serialcomm/serialcomm.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "platform/serial/half_duplex.h"
#include "platform/serial/port.h"

namespace {

using hv::serial::Port;

// The library's one port; the callers are single-threaded, the lock only keeps a stray second
// thread from tearing the port down under a transfer.
struct Module {
    std::mutex mu;
    Port port;
};

Module& M() {
    static Module m;
    return m;
}

// A write may take this long in total; the wait for the transmitter to empty has the same bound.
constexpr DWORD kWriteTimeoutMs = 5000;
constexpr DWORD kQueueSize = 4096;

struct Speed {
    DWORD baud;
    BYTE parity;
};

std::optional<Speed> SpeedOf(int32_t code) {
    switch (code) {
        case 0:
            return Speed{4800, NOPARITY};
        case 1:
            return Speed{1200, ODDPARITY};
        case 2:
            return Speed{19200, NOPARITY};
        case 3:
            return Speed{38400, NOPARITY};
        case 4:
        case 5:
            return Speed{9600, NOPARITY};
        case 7:
            return Speed{19200, ODDPARITY};
        default:
            return std::nullopt;
    }
}

void CloseLocked(Port& port) {
    if (!port.IsOpen()) return;
    port.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    port.Close();
}

}  // namespace

namespace serialcomm {

int32_t OpenByName(const std::string& name, int32_t speedCode) {
    Module& m = M();
    std::lock_guard lock(m.mu);
    CloseLocked(m.port);
    if (m.port.Open(name) != 0) return 0;
    m.port.SetupComm(kQueueSize, kQueueSize);
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = hv::serial::MAXDWORD;  // a read takes what has arrived, at once
    t.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    m.port.SetCommTimeouts(t);
    DCB dcb{};
    if (m.port.GetCommState(&dcb) != 0) return 0;
    const auto speed = SpeedOf(speedCode);
    if (!speed) return 0;  // the port stays open until the next close or open
    dcb.BaudRate = speed->baud;
    dcb.Parity = speed->parity;
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    return m.port.SetCommState(dcb) == 0 ? 1 : 0;
}

}  // namespace serialcomm

extern "C" {

int32_t COMM_Open(int32_t port, int32_t speedCode) {
    return serialcomm::OpenByName("COM" + std::to_string(port), speedCode);
}

int32_t COMM_Close(void) {
    Module& m = M();
    std::lock_guard lock(m.mu);
    CloseLocked(m.port);
    return 1;
}

int32_t COMM_WriteBlock(const uint8_t* buffer, int32_t count) {
    if (!buffer || count <= 0) return 1;
    Module& m = M();
    std::lock_guard lock(m.mu);
    // DTR down and RTS up while the frame is on the line; both back once it has left.
    hv::serial::HalfDuplex mode;
    mode.dtrOffWhileSending = true;
    mode.drainTimeoutMs = kWriteTimeoutMs;
    DWORD written = 0;
    hv::serial::SendHalfDuplex(m.port, buffer, DWORD(count), mode, &written);
    return 1;
}

int32_t COMM_ReadBlock(uint8_t* buffer, int32_t maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    Module& m = M();
    std::lock_guard lock(m.mu);
    DWORD read = 0;
    if (m.port.Read(buffer, DWORD(maxCount), &read) != 0 && read == 0) return 0;
    return int32_t(read);
}

int32_t COMM_CalcCRC(const uint8_t* data, uint8_t* output, int32_t length) {
    uint16_t crc = 0xFFFF;
    for (int32_t i = 0; data && i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    if (output) {
        output[0] = uint8_t(crc >> 8);
        output[1] = uint8_t(crc & 0xFF);
    }
    return crc;
}

int32_t COMM_LoWord(int32_t value) {
    return value & 0xFF;
}

int32_t COMM_HiWord(int32_t value) {
    return (value >> 8) & 0xFF;
}

int32_t COMM_MakeWord(int32_t high, int32_t low) {
    return (high & 0xFF) * 256 + (low & 0xFF);
}

int32_t COMM_2WordToDWord(int32_t high, int32_t low) {
    return int32_t(uint32_t(high) * 65536u + uint32_t(low));
}

float COMM_2WordToFloat(int32_t high, int32_t low) {
    const uint32_t bits = uint32_t(COMM_2WordToDWord(high, low));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int32_t COMM_FloatToDWord(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return int32_t(bits);
}

int32_t COMM_CalcHART_CRC(const uint8_t* data, uint8_t* output, int32_t length) {
    uint8_t x = 0;
    for (int32_t i = 0; data && i < length; ++i) x ^= data[i];
    if (output) *output = x;
    return x;
}

int32_t COMM_DWordTo2Word(int32_t value, int32_t* low, int32_t* high) {
    if (low) *low = value & 0xFFFF;
    if (high) *high = int32_t(uint32_t(value) >> 16);
    return 1;
}

}  // extern "C"
