// How DCB line settings become termios flags (the port's own mapping, open for tests).
#pragma once

#include <termios.h>

#include "platform/serial/comm.h"

namespace hv::serial::detail {

// Settings a serial line can run: baud > 0, 5..8 data bits, parity 0..4, stop bits 0..2 with
// 1.5 only for 5 data bits.
bool ValidLineFormat(const DCB& dcb);
// Raw mode with the DCB's size, parity, stop bits, flow control and XON/XOFF characters;
// everything else of t stays. The speed is set apart (SetBaud).
void ApplyLineFormat(const DCB& dcb, termios* t);

}  // namespace hv::serial::detail
