// Line speeds by number, including rates that have no B* constant (termios2).
#pragma once

namespace hv::serial::detail {

// Sets input and output speed of the terminal fd to baud bits per second. 0 or errno.
int SetBaud(int fd, unsigned baud);
// The output speed the terminal fd runs at, in bits per second; 0 when it cannot be read.
unsigned ReadBaud(int fd);

}  // namespace hv::serial::detail
