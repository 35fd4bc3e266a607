#include "tools/switches/common/switchport.h"

#include <chrono>

#include "platform/forms/wait.h"
#include "platform/serial/half_duplex.h"
#include "tools/switches/common/texts.h"

namespace switches {

namespace {

DWORD SetLine(hv::serial::Port& port, const std::string& name, DWORD baud, BYTE parity,
              std::string* why) {
    DCB dcb{};
    port.GetCommState(&dcb);
    dcb.BaudRate = baud;
    dcb.Parity = parity;
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (const DWORD r = port.SetCommState(dcb); r != 0) {
        if (why) *why = name + texts::kPortRefusesBaud + std::to_string(baud) + texts::kBaud;
        return r;
    }
    return 0;
}

}  // namespace

DWORD OpenLine(hv::serial::Port& port, const std::string& name, DWORD baud, BYTE parity,
               std::string* why) {
    if (const DWORD r = port.Open(name); r != 0) {
        if (why) *why = port.LastErrorText();
        return r;
    }
    if (const DWORD r = SetLine(port, name, baud, parity, why); r != 0) {
        port.Close();
        return r;
    }
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = hv::serial::MAXDWORD;
    port.SetCommTimeouts(t);
    port.SetupComm(1024, 1024);
    return 0;
}

DWORD ChangeLineSpeed(hv::serial::Port& port, const std::string& name, DWORD baud, BYTE parity,
                      std::string* why) {
    if (!port.IsOpen()) return OpenLine(port, name, baud, parity, why);
    if (const DWORD r = SetLine(port, name, baud, parity, why); r != 0) return r;
    port.Purge(PURGE_RXCLEAR);
    return 0;
}

Bytes ReadWaiting(hv::serial::Port& port) {
    DWORD waiting = 0;
    if (port.BytesWaiting(&waiting) != 0 || waiting == 0) return {};
    Bytes b(waiting);
    DWORD read = 0;
    port.Read(b.data(), waiting, &read);
    b.resize(read);
    return b;
}

DWORD SendKeyed(hv::serial::Port& port, const Bytes& frame) {
    hv::serial::HalfDuplex mode;
    mode.drainTimeoutMs = kSendDrainTimeoutMs;
    DWORD written = 0;
    return hv::serial::SendHalfDuplex(port, frame.data(), DWORD(frame.size()), mode, &written);
}

std::string HexBytes(const std::uint8_t* data, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
        s += ' ';
    }
    return s;
}

void RunDetectionLoop(SwitchView& view, const bool* stop, const bool* endProgram,
                      const std::function<void()>& pollStep) {
    // One slice of message processing; the loop goes on slice after slice.
    constexpr std::chrono::milliseconds kSlice(1000);
    view.AddStatus(texts::kStartingDetection);
    view.AddStatus(texts::kCheckCabling);
    auto ending = [&] { return *stop || (endProgram && *endProgram); };
    while (!ending()) {
        hv::forms::WaitFor(
            [&] {
                if (!ending()) pollStep();
                return ending();
            },
            kSlice, endProgram);
    }
}

std::string StartupErrorText(DWORD error, const std::string& description) {
    const char* why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? texts::kNoSuchPort
                      : error == ERROR_ACCESS_DENIED ? texts::kPortHeld
                                                     : texts::kPortOther;
    return texts::kAnErrorOccurred + std::to_string(error) + " " + description +
           texts::kWillShutDown + why;
}

}  // namespace switches
