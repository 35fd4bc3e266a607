// The simulators' serial line: a new pseudo-terminal (or a given tty) in raw mode, read
// without blocking by the line thread, and paced, bounded writes of the answers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/simcore/fdio.h"

namespace hv::simcore {

class PtyPort {
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Empty path: a new pseudo-terminal whose slave path Path() gives to the master. Else the
    // tty at that path. False with *error ("<call>: <reason>").
    bool Open(const std::string& path, std::string* error);
    const std::string& Path() const { return path_; }
    int Fd() const { return fd_; }

    // What a wait of the line thread saw.
    enum class Event { Timeout, Readable, Hangup, Woken };
    // Waits up to timeoutMs for bytes or for Stop().
    Event Wait(int timeoutMs);
    // Non-blocking read: >0 bytes, 0 none, <0 with errno.
    long Read(uint8_t* buf, size_t size);
    // Writes the bytes, one at a time with paceUs between them when paceUs > 0; gives up when
    // stopped or when the line takes nothing for kSendTimeoutMs.
    void Send(const uint8_t* data, size_t len, unsigned paceUs);
    // The speed the master has set the line to (bits per second; 0 when it cannot be read).
    unsigned LineBaud() const;

    // Ends waits and sends; the line thread sees Stopped() and leaves.
    void Stop();
    bool Stopped() const { return stop_; }

private:
    int fd_ = -1;         // the pty master, or the opened tty
    int keepSlave_ = -1;  // our own slave descriptor: keeps the line up between master opens
    WakePipe wake_;
    std::string path_;
    std::atomic<bool> stop_{false};
};

}  // namespace hv::simcore
