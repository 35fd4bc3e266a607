// A child process for the process and named-mutex tests.
//   child exit N                 ends with exit code N
//   child sleep MS               sleeps, then ends with 0
//   child probe NAME             opens the named mutex; ends with its GetLastError()
//   child own NAME READY MS      owns the mutex, makes the file READY, holds it MS, releases
//   child abandon NAME READY     owns the mutex, makes the file READY, ends without releasing
//   child wait NAME              waits up to 60 s for the mutex; ends with the wait result
//   child fds -                  ends with the number of its descriptors beyond 0, 1 and 2
//   child version -              prints its own version as it reads it from memory
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/win/paths.h"
#include "platform/win/sync.h"

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    const std::string mode = argv[1];
    if (mode == "exit") return std::atoi(argv[2]);
    if (mode == "sleep") {
        Sleep(static_cast<DWORD>(std::atol(argv[2])));
        return 0;
    }
    if (mode == "fds") {
        DIR* d = ::opendir("/proc/self/fd");
        if (!d) return 100;
        int extra = 0;
        while (dirent* e = ::readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] != '.' && fd > 2 && fd != ::dirfd(d)) ++extra;
        }
        ::closedir(d);
        return extra;
    }
    if (mode == "version") {
        const auto v = hv::RunningProgramVersion();
        if (!v) return 100;
        std::printf("%u.%u.%u.%u\n", v->major, v->minor, v->build, v->revision);
        return 0;
    }
    HANDLE m = CreateMutexA(nullptr, FALSE, argv[2]);
    const DWORD created = GetLastError();
    if (!m) return 101;
    if (mode == "probe") return static_cast<int>(created);
    if (mode == "wait") return static_cast<int>(WaitForSingleObject(m, 60000));
    if (argc < 4) return 100;
    if (WaitForSingleObject(m, 60000) != WAIT_OBJECT_0) return 102;
    std::ofstream(argv[3]) << "ready";
    if (mode == "abandon") std::_Exit(0);
    if (mode == "own" && argc > 4) {
        Sleep(static_cast<DWORD>(std::atol(argv[4])));
        return ReleaseMutex(m) ? 0 : 103;
    }
    return 100;
}
