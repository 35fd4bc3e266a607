#include "platform/serial/port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/serial/baud.h"
#include "platform/serial/line_format.h"

namespace hv::serial {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A read or write whose caller set no total time-out still ends after this long, as a
// time-out (read: 0 with fewer bytes; write: ERROR_COUNTER_TIMEOUT), so no thread hangs on a
// silent line for ever. Callers that want to wait longer call again.
constexpr milliseconds kNoLimitCap{60000};
// Close waits this long for the operations it cancelled to leave (they wake at once); after
// it the port stays open and Close returns ERROR_TIMEOUT.
constexpr milliseconds kCloseWait{5000};

DWORD DeviceError(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EIO:
        case ENXIO:
        case ENODEV:
            return ERROR_DEVICE_NOT_CONNECTED;
        case ENOTTY:
            return ERROR_NOT_SUPPORTED;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The device's own modem lines (ioctl TIOCM*) and error counters (TIOCGICOUNT).
class TtyLine final : public Line {
public:
    explicit TtyLine(int fd) : fd_(fd) {
        if (::ioctl(fd_, TIOCGICOUNT, &last_) != 0) counts_ = false;
    }
    DWORD SetRts(bool on) override { return Bits(on, TIOCM_RTS); }
    DWORD SetDtr(bool on) override { return Bits(on, TIOCM_DTR); }
    DWORD GetModemStatus(DWORD* status) override {
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) return LineError(errno);
        DWORD s = 0;
        if (bits & TIOCM_CTS) s |= MS_CTS_ON;
        if (bits & TIOCM_DSR) s |= MS_DSR_ON;
        if (bits & TIOCM_RNG) s |= MS_RING_ON;
        if (bits & TIOCM_CAR) s |= MS_RLSD_ON;
        *status = s;
        return 0;
    }
    DWORD TakeErrors(DWORD* errors) override {
        *errors = 0;
        if (!counts_) return 0;  // the driver keeps no counters: no error is known
        serial_icounter_struct now{};
        if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) return 0;
        if (now.parity != last_.parity) *errors |= CE_RXPARITY;
        if (now.frame != last_.frame) *errors |= CE_FRAME;
        if (now.overrun != last_.overrun) *errors |= CE_OVERRUN;
        if (now.buf_overrun != last_.buf_overrun) *errors |= CE_RXOVER;
        if (now.brk != last_.brk) *errors |= CE_BREAK;
        last_ = now;
        return 0;
    }

private:
    static DWORD LineError(int e) {
        return e == ENOTTY || e == EINVAL ? DWORD(ERROR_NOT_SUPPORTED) : DeviceError(e);
    }
    DWORD Bits(bool on, int bit) {
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) return LineError(errno);
        return 0;
    }
    int fd_;
    bool counts_ = true;
    serial_icounter_struct last_{};
};

// A pseudo-terminal has no modem lines. Switching RTS or DTR has nothing to drive and
// succeeds, so the servers run unchanged against a simulated device; the modem status cannot
// be known and is refused (a DSR check must not take it as "off").
class PtyLine final : public Line {
public:
    DWORD SetRts(bool) override { return 0; }
    DWORD SetDtr(bool) override { return 0; }
    DWORD GetModemStatus(DWORD*) override { return ERROR_NOT_SUPPORTED; }
    DWORD TakeErrors(DWORD* errors) override {
        *errors = 0;
        return 0;
    }
};

bool IsPtySlave(const struct stat& st) {
    // Unix98 pty slaves use majors 136..143.
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

long long NsLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    return left <= nanoseconds::zero() ? 0 : std::chrono::duration_cast<nanoseconds>(left).count();
}

// A little under the time a byte takes on the line: no sooner can the next one have come,
// whatever the tolerance of the device's clock.
nanoseconds ByteTimeAtLeast(const DCB& d) {
    return nanoseconds((long long)(CharTimeMs(d) * 1e6 * 15 / 16));
}

DCB DefaultDcb() {
    DCB d{};
    d.DCBlength = sizeof(DCB);
    d.BaudRate = 9600;
    d.fBinary = 1;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.XonLim = 2048;
    d.XoffLim = 512;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    return d;
}

}  // namespace

// One operation on the open port: keeps the fd alive against Close and records the cancel
// generation it started in.
class Port::Op {
public:
    Op(Port& port, unsigned dirs) : port_(port), dirs_(dirs) {
        std::lock_guard lock(port_.mu_);
        if (port_.fd_ < 0 || port_.closing_) return;
        ++port_.in_flight_;
        fd = port_.fd_;
        cancel_fd = port_.cancel_fd_;
        gen[0] = port_.cancel_gen_[0];
        gen[1] = port_.cancel_gen_[1];
        dcb = port_.dcb_;
        timeouts = port_.timeouts_;
        pty = port_.pty_;
        line = port_.custom_line_ ? port_.custom_line_ : port_.tty_line_;
        ok_ = true;
    }
    ~Op() {
        if (!ok_) return;
        std::lock_guard lock(port_.mu_);
        if (--port_.in_flight_ == 0) {
            // Nobody waits any more: a pending cancel has done its work. Asked only after a
            // cancel, as a line read byte by byte makes several operations per byte.
            if (port_.cancel_posted_) {
                std::uint64_t v;
                while (::read(port_.cancel_fd_, &v, sizeof v) > 0) {
                }
                port_.cancel_posted_ = false;
            }
            port_.idle_.notify_all();
        }
    }
    explicit operator bool() const { return ok_; }
    // True when a cancel for one of this operation's directions came after it started.
    bool Cancelled() const {
        std::lock_guard lock(port_.mu_);
        return ((dirs_ & kRx) && port_.cancel_gen_[0] != gen[0]) ||
               ((dirs_ & kTx) && port_.cancel_gen_[1] != gen[1]);
    }

    int fd = -1;
    int cancel_fd = -1;
    std::uint64_t gen[2] = {0, 0};
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    bool pty = false;
    std::shared_ptr<Line> line;

private:
    Port& port_;
    unsigned dirs_;
    bool ok_ = false;
};

enum WaitOutcome { kReady = 0, kTimedOut = 1, kAborted = 2, kAgain = 3 };

int Port::WaitFd(const Op& op, short events, long long remainingNs) {
    pollfd fds[2] = {{op.cancel_fd, POLLIN, 0}, {op.fd, events, 0}};
    const nfds_t n = events ? 2 : 1;
    timespec ts{time_t(remainingNs / 1000000000LL), long(remainingNs % 1000000000LL)};
    const int r = ::ppoll(fds, n, &ts, nullptr);
    if (r < 0) return errno == EINTR ? kAgain : kAborted;
    if (r == 0) return kTimedOut;
    if (fds[0].revents & POLLIN) {
        if (op.Cancelled()) return kAborted;
        // A cancel meant for an operation that has not left yet: wait on the data alone for
        // a moment and let the caller look again.
        if (!events) {
            const timespec pause{0, std::min(remainingNs, 1000000LL)};
            ::nanosleep(&pause, nullptr);
            return kAgain;
        }
        timespec shortTs{0, long(std::min(remainingNs, 1000000LL))};
        return ::ppoll(&fds[1], 1, &shortTs, nullptr) > 0 ? kReady : kAgain;
    }
    return kReady;
}

Port::Port() = default;

Port::~Port() {
    Close();
}

bool Port::IsOpen() const {
    std::lock_guard lock(mu_);
    return fd_ >= 0;
}

std::string Port::Path() const {
    std::lock_guard lock(mu_);
    return path_;
}

std::string Port::LastErrorText() const {
    std::lock_guard lock(mu_);
    return error_text_;
}

std::shared_ptr<Line> Port::CurrentLineOf(const std::shared_ptr<Line>& own) const {
    std::lock_guard lock(mu_);
    return custom_line_ ? custom_line_ : own;
}

void Port::UseLine(std::shared_ptr<Line> line) {
    std::lock_guard lock(mu_);
    custom_line_ = std::move(line);
}

DWORD Port::Open(std::string_view name) {
    if (IsOpen()) {
        if (const DWORD r = Close(); r != 0) return r;
    }
    auto fail = [&](DWORD code, const std::string& why) {
        std::lock_guard lock(mu_);
        error_text_ = why;
        return code;
    };
    DWORD err = 0;
    std::string why;
    const std::string path = ResolvePortName(name, &err, &why);
    if (err) return fail(err, why);

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int e = errno;
        return fail(DeviceError(e), path + ": " + std::strerror(e));
    }
    if (!S_ISCHR(st.st_mode)) return fail(ERROR_NOT_SUPPORTED, path + " is not a character device");

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        // A terminal another program opened exclusively (TIOCEXCL) is held, not forbidden.
        if (e == EBUSY) return fail(ERROR_SHARING_VIOLATION, path + " is in use");
        return fail(DeviceError(e), path + ": " + std::strerror(e));
    }
    auto discard = [&](DWORD code, const std::string& text) {
        ::close(fd);
        return fail(code, text);
    };
    termios probe{};
    if (::tcgetattr(fd, &probe) != 0)
        return discard(ERROR_NOT_SUPPORTED, path + " is not a serial port (no terminal)");
    // Ports are not shared, as on Windows: an advisory lock holds off our other processes and
    // TIOCEXCL everybody else without privileges.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return discard(ERROR_SHARING_VIOLATION, path + " is in use");
    ::ioctl(fd, TIOCEXCL);

    struct stat own {};
    ::fstat(fd, &own);
    std::shared_ptr<Line> ttyLine;
    const bool pty = IsPtySlave(own);
    if (pty)
        ttyLine = std::make_shared<PtyLine>();
    else
        ttyLine = std::make_shared<TtyLine>(fd);

    const int cancelFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (cancelFd < 0) return discard(ERROR_NOT_ENOUGH_MEMORY, "no event for " + path);

    const DCB initial = DefaultDcb();
    {
        std::lock_guard lock(mu_);
        fd_ = fd;
        cancel_fd_ = cancelFd;
        path_ = path;
        error_text_.clear();
        timeouts_ = COMMTIMEOUTS{};
        in_queue_ = out_queue_ = 0;
        tty_line_ = ttyLine;
        pty_ = pty;
        dcb_ = initial;
        ahead_at_ = ahead_end_ = 0;
        rx_drained_ = false;
    }
    if (const DWORD r = ApplyState(fd, pty, initial); r != 0) {
        Close();
        return fail(r, path + ": the line settings cannot be applied");
    }
    // DTR and RTS up, as a port is after opening; a device without modem lines still opens.
    const std::shared_ptr<Line> line = CurrentLineOf(ttyLine);
    line->SetDtr(true);
    line->SetRts(true);
    ::tcflush(fd, TCIOFLUSH);
    return 0;
}

DWORD Port::Close() {
    std::unique_lock lock(mu_);
    if (fd_ < 0) return 0;
    if (in_flight_ > 0) {
        closing_ = true;  // no new operation starts meanwhile
        ++cancel_gen_[0];
        ++cancel_gen_[1];
        const std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(cancel_fd_, &one, sizeof one);
        cancel_posted_ = true;
        const bool idle = idle_.wait_for(lock, kCloseWait, [&] { return in_flight_ == 0; });
        closing_ = false;
        if (!idle) return ERROR_TIMEOUT;
    }
    ::ioctl(fd_, TIOCNXCL);  // the flag outlives us while others hold the device open
    ::close(fd_);            // ends our lock on the device as well
    ::close(cancel_fd_);
    fd_ = -1;
    cancel_fd_ = -1;
    cancel_posted_ = false;
    path_.clear();
    tty_line_.reset();
    ahead_at_ = ahead_end_ = 0;
    rx_drained_ = false;
    return 0;
}

DWORD Port::TakeAhead(unsigned char* into, DWORD count, bool* drained) {
    std::lock_guard lock(mu_);
    const DWORD n = DWORD(std::min<size_t>(count, ahead_end_ - ahead_at_));
    std::memcpy(into, ahead_ + ahead_at_, n);
    ahead_at_ += n;
    if (ahead_at_ == ahead_end_) ahead_at_ = ahead_end_ = 0;
    *drained = rx_drained_ && ahead_end_ == 0;
    return n;
}

void Port::KeepAhead(const unsigned char* from, size_t n, bool drained) {
    std::lock_guard lock(mu_);
    rx_drained_ = drained;
    n = std::min(n, kReadAhead - ahead_end_);
    if (n == 0) return;
    std::memcpy(ahead_ + ahead_end_, from, n);
    ahead_end_ += n;
}

DWORD Port::GetCommState(DCB* dcb) const {
    if (!dcb) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mu_);
    if (fd_ < 0) return ERROR_SERIAL_NO_DEVICE;
    *dcb = dcb_;
    return 0;
}

DWORD Port::SetCommState(const DCB& dcb) {
    Op op(*this, 0);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    if (const DWORD r = ApplyState(op.fd, op.pty, dcb); r != 0) return r;
    {
        std::lock_guard lock(mu_);
        dcb_ = dcb;
        dcb_.DCBlength = sizeof(DCB);
    }
    // The lines follow their control modes; handshake and toggle leave RTS to the caller.
    DWORD result = op.line->SetDtr(dcb.fDtrControl != DTR_CONTROL_DISABLE);
    if (dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_DISABLE) {
        const DWORD r = op.line->SetRts(dcb.fRtsControl == RTS_CONTROL_ENABLE);
        if (!result) result = r;
    }
    return result;
}

namespace detail {

bool ValidLineFormat(const DCB& dcb) {
    return dcb.BaudRate != 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 &&
           dcb.Parity <= SPACEPARITY && dcb.StopBits <= TWOSTOPBITS &&
           (dcb.StopBits != ONE5STOPBITS || dcb.ByteSize == 5);
}

void ApplyLineFormat(const DCB& dcb, termios* t) {
    t->c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                            IXOFF | IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    t->c_oflag &= ~tcflag_t(OPOST);
    t->c_lflag &= ~tcflag_t(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t->c_cflag |= CREAD | CLOCAL;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if (dcb.ByteSize >= 5 && dcb.ByteSize <= 8) t->c_cflag |= sizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
        case ODDPARITY:
            t->c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            t->c_cflag |= PARENB;
            break;
        case MARKPARITY:
            t->c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            t->c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // With 5 data bits the UART's "two stop bits" are one and a half.
    if (dcb.StopBits != ONESTOPBIT) t->c_cflag |= CSTOPB;
    if (dcb.fParity && dcb.Parity != NOPARITY) t->c_iflag |= INPCK;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t->c_cflag |= CRTSCTS;
    if (dcb.fOutX) t->c_iflag |= IXON;
    if (dcb.fInX) t->c_iflag |= IXOFF;
    t->c_cc[VSTART] = cc_t(dcb.XonChar);
    t->c_cc[VSTOP] = cc_t(dcb.XoffChar);
    // VMIN 1: an empty non-blocking read is EAGAIN, so that 0 means a hang-up.
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
}

}  // namespace detail

namespace {

// The C library refuses (EINVAL) some terminal states whose speed bits a rate set by number
// left behind, so the state handed to tcsetattr carries a standard speed: the rate's own when
// it has one, else the previous rate's (or 38400). SetBaud sets the exact rate right after.
speed_t StandardSpeed(unsigned baud) {
    static const struct {
        unsigned baud;
        speed_t speed;
    } table[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                 {150, B150},       {200, B200},       {300, B300},       {600, B600},
                 {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                 {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                 {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& e : table)
        if (e.baud == baud) return e.speed;
    return B0;
}

void UseStandardSpeed(termios* t, unsigned baud, unsigned fallbackBaud) {
    speed_t s = StandardSpeed(baud);
    if (s == B0) s = StandardSpeed(fallbackBaud);
    if (s == B0) s = B38400;
    ::cfsetispeed(t, s);
    ::cfsetospeed(t, s);
}

}  // namespace

DWORD Port::ApplyState(int fd, bool pty, const DCB& dcb) {
    if (!detail::ValidLineFormat(dcb)) return ERROR_INVALID_PARAMETER;
    termios before{};
    if (::tcgetattr(fd, &before) != 0) return DeviceError(errno);
    const unsigned baudBefore = detail::ReadBaud(fd);
    termios t = before;
    detail::ApplyLineFormat(dcb, &t);
    UseStandardSpeed(&t, dcb.BaudRate, baudBefore);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return DeviceError(errno);
    auto restore = [&](DWORD code) {
        termios back = before;
        UseStandardSpeed(&back, baudBefore, baudBefore);
        ::tcsetattr(fd, TCSANOW, &back);
        if (baudBefore) detail::SetBaud(fd, baudBefore);
        return code;
    };
    if (detail::SetBaud(fd, dcb.BaudRate) != 0) return restore(ERROR_INVALID_PARAMETER);
    // A driver changes what it cannot do; such settings are refused, not half applied. A
    // pseudo-terminal has no character framing and always reports 8 bits without parity.
    termios now{};
    if (::tcgetattr(fd, &now) != 0) return restore(DeviceError(errno));
    tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    if (pty) mask &= ~tcflag_t(CSIZE | PARENB);
    const unsigned actual = detail::ReadBaud(fd);
    const double drift = std::fabs(double(actual) - dcb.BaudRate) / dcb.BaudRate;
    if ((now.c_cflag & mask) != (t.c_cflag & mask) || actual == 0 || drift > 0.03)
        return restore(ERROR_INVALID_PARAMETER);
    return 0;
}

DWORD Port::GetCommTimeouts(COMMTIMEOUTS* t) const {
    if (!t) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mu_);
    if (fd_ < 0) return ERROR_SERIAL_NO_DEVICE;
    *t = timeouts_;
    return 0;
}

DWORD Port::SetCommTimeouts(const COMMTIMEOUTS& t) {
    std::lock_guard lock(mu_);
    if (fd_ < 0) return ERROR_SERIAL_NO_DEVICE;
    timeouts_ = t;
    return 0;
}

DWORD Port::SetupComm(DWORD inQueue, DWORD outQueue) {
    std::lock_guard lock(mu_);
    if (fd_ < 0) return ERROR_SERIAL_NO_DEVICE;
    in_queue_ = inQueue;
    out_queue_ = outQueue;
    return 0;
}

DWORD Port::Read(void* buffer, DWORD count, DWORD* read) {
    if (!read || (!buffer && count)) return ERROR_INVALID_PARAMETER;
    *read = 0;
    Op op(*this, kRx);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    if (count == 0) return 0;
    const COMMTIMEOUTS& t = op.timeouts;
    const bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                           t.ReadTotalTimeoutConstant == 0;
    const bool firstByte = t.ReadIntervalTimeout == MAXDWORD &&
                           t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                           t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
    const auto start = Clock::now();
    Clock::time_point deadline = start;
    if (firstByte) {
        deadline = start + milliseconds(t.ReadTotalTimeoutConstant);
    } else if (!immediate) {
        const unsigned long long total =
            (unsigned long long)t.ReadTotalTimeoutMultiplier * count + t.ReadTotalTimeoutConstant;
        deadline = start + (total ? milliseconds(total) : kNoLimitCap);
    }
    const bool useInterval =
        !immediate && !firstByte && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
    const milliseconds interval(useInterval ? t.ReadIntervalTimeout : 0);

    const nanoseconds byteTime = ByteTimeAtLeast(op.dcb);
    auto* out = static_cast<unsigned char*>(buffer);
    bool drained = false;
    DWORD got = TakeAhead(out, count, &drained);
    Clock::time_point lastByte = got > 0 ? Clock::now() : Clock::time_point{};
    if (got == count) {
        *read = got;
        return 0;
    }
    // A device found empty a moment ago is waited on before it is read; a read that must not
    // wait looks at once.
    bool waitFirst = drained && !immediate;
    DWORD result = 0;
    for (;;) {
        if (!waitFirst) {
            const DWORD want = count - got;
            unsigned char block[kReadAhead];
            const bool viaBlock = want < kReadAhead;
            const size_t asked = viaBlock ? kReadAhead : want;
            const ssize_t n = ::read(op.fd, viaBlock ? block : out + got, asked);
            if (n > 0) {
                const DWORD taken = DWORD(std::min<size_t>(size_t(n), want));
                if (viaBlock) std::memcpy(out + got, block, taken);
                // A terminal gives all it holds: a shorter answer than asked empties it.
                KeepAhead(block + taken, viaBlock ? size_t(n) - taken : 0, size_t(n) < asked);
                got += taken;
                lastByte = Clock::now();
                if (got == count) break;
            } else if (n == 0) {  // a hung-up terminal reads as end of file
                result = ERROR_DEVICE_NOT_CONNECTED;
                break;
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN) {
                result = DeviceError(errno);
                break;
            } else {
                KeepAhead(nullptr, 0, true);
            }
        }
        waitFirst = false;
        if (immediate || (firstByte && got > 0)) break;
        Clock::time_point until = deadline;
        if (useInterval && got > 0) until = std::min(until, lastByte + interval);
        // Once bytes come, the rest cannot come faster than the line's rate: the read sleeps
        // until all but the last can be there and takes them at once, instead of waking for
        // every byte; the last is waited for, so the read ends as soon as it comes.
        if (got > 0 && count - got > 1) {
            const auto rest = lastByte + byteTime * (count - got - 1);
            if (const long long pause = NsLeft(std::min(until, rest)); pause > 0) {
                if (WaitFd(op, 0, pause) == kAborted) {
                    result = ERROR_OPERATION_ABORTED;
                    break;
                }
                continue;
            }
        }
        const long long left = NsLeft(until);
        if (left == 0) break;  // a time-out ends a read without an error
        const int w = WaitFd(op, POLLIN, left);
        if (w == kAborted) {
            result = ERROR_OPERATION_ABORTED;
            break;
        }
        // Nothing came within the time: no read is due before the next look at the clock.
        if (w == kTimedOut) waitFirst = true;
        // kReady also covers a hang-up; the next read() tells which.
    }
    *read = got;
    return result;
}

DWORD Port::Write(const void* data, DWORD length, DWORD* written) {
    if (!written || (!data && length)) return ERROR_INVALID_PARAMETER;
    *written = 0;
    Op op(*this, kTx);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    const COMMTIMEOUTS& t = op.timeouts;
    const unsigned long long total =
        (unsigned long long)t.WriteTotalTimeoutMultiplier * length + t.WriteTotalTimeoutConstant;
    const auto deadline = Clock::now() + (total ? milliseconds(total) : kNoLimitCap);
    const auto* in = static_cast<const unsigned char*>(data);
    DWORD done = 0;
    DWORD result = 0;
    while (done < length) {
        const ssize_t n = ::write(op.fd, in + done, length - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            result = DeviceError(errno);
            break;
        }
        const long long left = NsLeft(deadline);
        if (left == 0) {
            result = ERROR_COUNTER_TIMEOUT;
            break;
        }
        if (WaitFd(op, POLLOUT, left) == kAborted) {
            result = ERROR_OPERATION_ABORTED;
            break;
        }
    }
    *written = done;
    return result;
}

DWORD Port::WaitTransmitterEmpty(DWORD timeoutMs) {
    Op op(*this, kTx);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    // Bound: timeoutMs (INFINITE is capped like a transfer without limit); ERROR_TIMEOUT.
    const auto deadline =
        Clock::now() + (timeoutMs == INFINITE ? kNoLimitCap : milliseconds(timeoutMs));
    const double charNs = CharTimeMs(op.dcb) * 1e6;
    for (;;) {
        int queued = 0;
        if (::ioctl(op.fd, TIOCOUTQ, &queued) != 0) return DeviceError(errno);
        if (queued <= 0) {
            // Only the UART's own FIFO and shift register are left; the driver bounds this.
            while (::tcdrain(op.fd) != 0) {
                if (errno != EINTR) return DeviceError(errno);
            }
            return 0;
        }
        const long long left = NsLeft(deadline);
        if (left == 0) return ERROR_TIMEOUT;
        const long long step =
            std::clamp<long long>(static_cast<long long>(queued * charNs / 2), 500000LL, left);
        if (WaitFd(op, 0, step) == kAborted) return ERROR_OPERATION_ABORTED;
    }
}

DWORD Port::WaitReadable(DWORD timeoutMs) {
    Op op(*this, kRx);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    // Bound: timeoutMs (INFINITE is capped); ERROR_TIMEOUT.
    const auto deadline =
        Clock::now() + (timeoutMs == INFINITE ? kNoLimitCap : milliseconds(timeoutMs));
    {
        std::lock_guard lock(mu_);
        if (ahead_end_ > ahead_at_) return 0;
    }
    for (;;) {
        int waiting = 0;
        if (::ioctl(op.fd, FIONREAD, &waiting) != 0) return DeviceError(errno);
        if (waiting > 0) return 0;
        const long long left = NsLeft(deadline);
        if (left == 0) return ERROR_TIMEOUT;
        const int w = WaitFd(op, POLLIN, left);
        if (w == kAborted) return ERROR_OPERATION_ABORTED;
        if (w != kReady) continue;
        // Ready with nothing to read: the other end has hung up.
        pollfd p{op.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) &&
            ::ioctl(op.fd, FIONREAD, &waiting) == 0 && waiting == 0)
            return ERROR_DEVICE_NOT_CONNECTED;
    }
}

DWORD Port::Purge(DWORD flags) {
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mu_);
    if (fd_ < 0) return ERROR_SERIAL_NO_DEVICE;
    const bool rxAbort = flags & PURGE_RXABORT, txAbort = flags & PURGE_TXABORT;
    if ((rxAbort || txAbort) && in_flight_ > 0) {
        if (rxAbort) ++cancel_gen_[0];
        if (txAbort) ++cancel_gen_[1];
        const std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(cancel_fd_, &one, sizeof one);
        cancel_posted_ = true;
    }
    const bool rx = flags & PURGE_RXCLEAR, tx = flags & PURGE_TXCLEAR;
    if (rx) {
        ahead_at_ = ahead_end_ = 0;
        rx_drained_ = true;
    }
    if ((rx || tx) && ::tcflush(fd_, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) != 0)
        return DeviceError(errno);
    return 0;
}

DWORD Port::CancelIo() {
    return Purge(PURGE_RXABORT | PURGE_TXABORT);
}

DWORD Port::EscapeCommFunction(DWORD func) {
    Op op(*this, 0);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    auto sys = [](int r) { return r == 0 ? DWORD(0) : DeviceError(errno); };
    switch (func) {
        case SETRTS:
            return op.line->SetRts(true);
        case CLRRTS:
            return op.line->SetRts(false);
        case SETDTR:
            return op.line->SetDtr(true);
        case CLRDTR:
            return op.line->SetDtr(false);
        case SETXOFF:
            return sys(::tcflow(op.fd, TCOOFF));
        case SETXON:
            return sys(::tcflow(op.fd, TCOON));
        case SETBREAK:
            return sys(::ioctl(op.fd, TIOCSBRK));
        case CLRBREAK:
            return sys(::ioctl(op.fd, TIOCCBRK));
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

DWORD Port::GetCommModemStatus(DWORD* status) {
    if (!status) return ERROR_INVALID_PARAMETER;
    Op op(*this, 0);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    DWORD s = 0;
    const DWORD r = op.line->GetModemStatus(&s);
    if (r == 0) *status = s;
    return r;
}

DWORD Port::ClearCommError(DWORD* errors, COMSTAT* stat) {
    Op op(*this, 0);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    DWORD e = 0;
    if (const DWORD r = op.line->TakeErrors(&e); r != 0) return r;
    if (errors) *errors = e;
    if (stat) {
        *stat = COMSTAT{};
        int in = 0, out = 0;
        if (::ioctl(op.fd, FIONREAD, &in) == 0 && in > 0) stat->cbInQue = DWORD(in);
        stat->cbInQue += DWORD(Ahead());
        if (::ioctl(op.fd, TIOCOUTQ, &out) == 0 && out > 0) stat->cbOutQue = DWORD(out);
    }
    return 0;
}

DWORD Port::BytesWaiting(DWORD* count) {
    if (!count) return ERROR_INVALID_PARAMETER;
    Op op(*this, 0);
    if (!op) return ERROR_SERIAL_NO_DEVICE;
    int in = 0;
    if (::ioctl(op.fd, FIONREAD, &in) != 0) return DeviceError(errno);
    *count = (in > 0 ? DWORD(in) : 0) + DWORD(Ahead());
    return 0;
}

std::optional<PtyNode> PtyNodeAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !IsPtySlave(st)) return std::nullopt;
    return PtyNode{static_cast<unsigned long long>(st.st_rdev),
                   st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

bool IsPtyFolderPath(const std::string& path) {
    constexpr std::string_view kFolder = "/dev/pts/";
    return path.size() > kFolder.size() && path.compare(0, kFolder.size(), kFolder) == 0 &&
           path.find('/', kFolder.size()) == std::string::npos &&
           path.find("..") == std::string::npos;
}

}  // namespace hv::serial
