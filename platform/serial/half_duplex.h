// Sending one frame over a half-duplex modem: the transmitter is keyed with RTS (and, for
// some modems, DTR dropped) only while the frame is on the line.
#pragma once

#include "platform/serial/port.h"

namespace hv::serial {

struct HalfDuplex {
    bool switchRts = true;            // RTS up before the frame, down once it has left
    bool checkDsr = false;            // refuse to send while DSR is known to be off
    bool dtrOffWhileSending = false;  // DTR down before the frame, up again after
    DWORD drainTimeoutMs = 1000;      // bound of the wait for the transmitter to empty
};

// Sends length bytes with the line switching of mode. RTS is dropped (and DTR raised) again
// whatever happens, so a failed send never leaves the modem keyed. Results: 0; the line's
// error when RTS cannot be raised; ERROR_IO_DEVICE when DSR is off (nothing sent); the write's
// error (ERROR_COUNTER_TIMEOUT ...); ERROR_TIMEOUT when the transmitter did not empty in time.
// A modem status that cannot be read does not count as DSR off.
DWORD SendHalfDuplex(Port& port, const void* data, DWORD length, const HalfDuplex& mode,
                     DWORD* written);

}  // namespace hv::serial
