/*
 * Turns user-facing port names into device paths, and derives frame length, character time and a
 * packed flag word from a DCB. It works on its arguments alone and opens no device.
 */
#include <strings.h>

#include <string>

#include "platform/serial/port.h"

namespace hv::serial {

namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    // The size test comes first because a string_view need not end in a null that would stop the
    // comparison.
    return s.size() >= prefix.size() && ::strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::string ResolvePortName(std::string_view name, DWORD* error, std::string* why) {
    auto refuse = [&](const std::string& reason) {
        if (error) *error = ERROR_INVALID_NAME;
        if (why) *why = reason;
        return std::string();
    };
    if (error) *error = 0;
    std::string_view n = name;
    // Drops the Windows device prefix, so \\.\COM10 and COM10 both give /dev/ttyS9.
    if (n.substr(0, 4) == "\\\\.\\") n.remove_prefix(4);
    if (StartsWithNoCase(n, "COM") && n.size() > 3 && n[3] >= '0' && n[3] <= '9') {
        const std::string_view digits = n.substr(3);
        unsigned number = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return refuse("\"" + std::string(name) + "\" is no COM port");
            number = number * 10 + unsigned(c - '0');
            // Stops before a long digit string can overflow; the range test below then refuses the
            // name.
            if (number > 256) break;
        }
        // A leading zero is refused too, so COM01 is not a second name for COM1.
        if (digits[0] == '0' || number < 1 || number > 256)
            return refuse("\"" + std::string(name) + "\": COM ports are numbered 1 to 256");
        return "/dev/ttyS" + std::to_string(number - 1);
    }
    if (n.empty()) return refuse("the port name is empty");
    if (n[0] != '/')
        return refuse("\"" + std::string(name) +
                      "\" is neither COMn nor an absolute path to a serial device");
    // Only the form is checked here; whether the path exists shows when it is opened.
    return std::string(n);
}

double FrameBits(const DCB& dcb) {
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > 2)
        return 0;
    double stop = 1;
    if (dcb.StopBits == ONE5STOPBITS) stop = 1.5;
    if (dcb.StopBits == TWOSTOPBITS) stop = 2;
    // Start bit, data, optional parity and stop: 8 data bits, no parity and one stop bit make 10.
    return 1 + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1 : 0) + stop;
}

double CharTimeMs(const DCB& dcb) {
    const double bits = FrameBits(dcb);
    // Zero means the time is unknown, and the test also prevents a division by zero. At 9600 baud,
    // 10 bits take about 1.04 ms.
    if (dcb.BaudRate == 0 || bits == 0) return 0;
    return bits * 1000.0 / double(dcb.BaudRate);
}

// The DTR and RTS control modes take two bits each, hence the gaps after 4 and 12. With fBinary,
// fDtrControl and fRtsControl at 1 and the rest 0, the result is 0x1011.
DWORD DcbFlags(const DCB& dcb) {
    DWORD flags = 0;
    flags |= DWORD(dcb.fBinary) << 0;
    flags |= DWORD(dcb.fParity) << 1;
    flags |= DWORD(dcb.fOutxCtsFlow) << 2;
    flags |= DWORD(dcb.fOutxDsrFlow) << 3;
    flags |= DWORD(dcb.fDtrControl) << 4;
    flags |= DWORD(dcb.fDsrSensitivity) << 6;
    flags |= DWORD(dcb.fTXContinueOnXoff) << 7;
    flags |= DWORD(dcb.fOutX) << 8;
    flags |= DWORD(dcb.fInX) << 9;
    flags |= DWORD(dcb.fErrorChar) << 10;
    flags |= DWORD(dcb.fNull) << 11;
    flags |= DWORD(dcb.fRtsControl) << 12;
    flags |= DWORD(dcb.fAbortOnError) << 14;
    flags |= DWORD(dcb.fDummy2) << 15;
    return flags;
}

// Inverse of DcbFlags: shifts and widths must change in both together.
void SetDcbFlags(DCB& dcb, DWORD flags) {
    dcb.fBinary = (flags >> 0) & 1;
    dcb.fParity = (flags >> 1) & 1;
    dcb.fOutxCtsFlow = (flags >> 2) & 1;
    dcb.fOutxDsrFlow = (flags >> 3) & 1;
    dcb.fDtrControl = (flags >> 4) & 3;
    dcb.fDsrSensitivity = (flags >> 6) & 1;
    dcb.fTXContinueOnXoff = (flags >> 7) & 1;
    dcb.fOutX = (flags >> 8) & 1;
    dcb.fInX = (flags >> 9) & 1;
    dcb.fErrorChar = (flags >> 10) & 1;
    dcb.fNull = (flags >> 11) & 1;
    dcb.fRtsControl = (flags >> 12) & 3;
    dcb.fAbortOnError = (flags >> 14) & 1;
    // Takes the remaining 17 bits, 15 to 31, so no bit of flags is dropped.
    dcb.fDummy2 = (flags >> 15) & 0x1FFFF;
}

}  // namespace hv::serial
