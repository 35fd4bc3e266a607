/*
 * Both setters funnel through Switch, which stores the new level, logs an event and then calls the
 * hook, while the test side plants the status and error values that the other overrides hand back.
 * One mutex covers this state, so a test thread can steer the line while a port is using it.
 */
#include "platform/serial/fake_line.h"

namespace hv::serial {

DWORD FakeLine::Switch(bool& line, bool on, const char* name) {
    std::function<void(const std::string&)> hook;
    std::string event;
    {
        std::lock_guard lock(mu_);
        // A planted failure leaves level, history and hook untouched.
        if (switch_error_) return switch_error_;
        line = on;
        event = std::string(name) + (on ? "+" : "-");
        // Calls are logged, not changes: raising RTS twice gives "RTS+" twice.
        history_.push_back(event);
        // Copied so it can run unlocked; a hook that calls Rts() would otherwise deadlock on mu_.
        hook = hook_;
    }
    if (hook) hook(event);
    return 0;
}

DWORD FakeLine::SetRts(bool on) {
    return Switch(rts_, on, "RTS");
}
DWORD FakeLine::SetDtr(bool on) {
    return Switch(dtr_, on, "DTR");
}

DWORD FakeLine::GetModemStatus(DWORD* status) {
    std::lock_guard lock(mu_);
    if (status_error_) return status_error_;
    *status = status_;
    return 0;
}

DWORD FakeLine::TakeErrors(DWORD* errors) {
    std::lock_guard lock(mu_);
    *errors = errors_;
    // Cleared under the same lock, so bits added meanwhile are not lost.
    errors_ = 0;
    return 0;
}

void FakeLine::SetModemStatus(DWORD status) {
    std::lock_guard lock(mu_);
    status_ = status;
}

void FakeLine::FailModemStatus(DWORD error) {
    std::lock_guard lock(mu_);
    status_error_ = error;
}

void FakeLine::FailSwitching(DWORD error) {
    std::lock_guard lock(mu_);
    switch_error_ = error;
}

void FakeLine::AddErrors(DWORD errors) {
    std::lock_guard lock(mu_);
    errors_ |= errors;
}

bool FakeLine::Rts() const {
    std::lock_guard lock(mu_);
    return rts_;
}

bool FakeLine::Dtr() const {
    std::lock_guard lock(mu_);
    return dtr_;
}

std::vector<std::string> FakeLine::History() const {
    std::lock_guard lock(mu_);
    return history_;
}

void FakeLine::ClearHistory() {
    std::lock_guard lock(mu_);
    history_.clear();
}

void FakeLine::OnSwitch(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mu_);
    hook_ = std::move(hook);
}

}  // namespace hv::serial
