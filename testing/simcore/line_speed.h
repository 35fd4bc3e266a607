// The speed a terminal runs at, in bits per second, as its termios2 settings give it (a pty
// master gives its slave's); 0 when it cannot be read.
#pragma once

namespace hv::simcore {

unsigned LineSpeed(int fd);

}  // namespace hv::simcore
