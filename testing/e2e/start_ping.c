/* The smallest server a start can be timed against: it answers one ping on the socket it was
   given as descriptor 3, then ends. Plain C, so that it loads no library but libc. */
#include <unistd.h>

int main(void) {
    char c = 0;
    if (read(3, &c, 1) != 1) return 1;
    return write(3, &c, 1) == 1 ? 0 : 1;
}
