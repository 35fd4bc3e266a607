// Kept apart from the files that include <termios.h>: the kernel's termios2 declarations
// clash with the C library's.
#include "testing/simcore/line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace hv::simcore {

unsigned LineSpeed(int fd) {
    struct termios2 t {};
    if (fd < 0 || ::ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

}  // namespace hv::simcore
