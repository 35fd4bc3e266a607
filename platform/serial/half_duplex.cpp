/*
 * Keys the modem, writes the frame, waits for it to drain and unkeys, with every exit after the
 * first line switch going through one release step.
 */
#include "platform/serial/half_duplex.h"

namespace hv::serial {

DWORD SendHalfDuplex(Port& port, const void* data, DWORD length, const HalfDuplex& mode,
                     DWORD* written) {
    if (!written) return ERROR_INVALID_PARAMETER;
    *written = 0;
    if (!port.IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    auto release = [&](DWORD result) {
        // Undoes the switching in reverse order; a failure here is reported only if the send
        // itself had none, so the first error wins.
        if (mode.switchRts) {
            const DWORD r = port.EscapeCommFunction(CLRRTS);
            if (!result) result = r;
        }
        if (mode.dtrOffWhileSending) {
            const DWORD r = port.EscapeCommFunction(SETDTR);
            if (!result) result = r;
        }
        return result;
    };
    if (mode.dtrOffWhileSending) {
        if (const DWORD r = port.EscapeCommFunction(CLRDTR); r != 0) return release(r);
    }
    if (mode.switchRts) {
        if (const DWORD r = port.EscapeCommFunction(SETRTS); r != 0) return release(r);
    }
    if (mode.checkDsr) {
        DWORD status = 0;
        if (port.GetCommModemStatus(&status) == 0 && !(status & MS_DSR_ON))
            return release(ERROR_IO_DEVICE);
    }
    if (const DWORD r = port.Write(data, length, written); r != 0) return release(r);
    // The wait runs before release does, since dropping RTS earlier would cut off the frame's
    // tail.
    return release(port.WaitTransmitterEmpty(mode.drainTimeoutMs));
}

}  // namespace hv::serial
