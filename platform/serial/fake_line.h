// Modem lines for tests: a port's RTS/DTR switching is recorded, and CTS, DSR, RING, RLSD and
// line errors are whatever the test sets.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial/port.h"

namespace hv::serial {

class FakeLine final : public Line {
public:
    DWORD SetRts(bool on) override;
    DWORD SetDtr(bool on) override;
    DWORD GetModemStatus(DWORD* status) override;
    DWORD TakeErrors(DWORD* errors) override;

    // Inputs of the line.
    void SetModemStatus(DWORD status);  // MS_* bits
    void FailModemStatus(DWORD error);  // GetModemStatus fails with error (0: works again)
    void FailSwitching(DWORD error);    // SetRts/SetDtr fail with error (0: work again)
    void AddErrors(DWORD errors);       // CE_* bits for the next TakeErrors

    // Outputs.
    bool Rts() const;
    bool Dtr() const;
    // "RTS+", "RTS-", "DTR+", "DTR-" in call order (failed calls are not recorded).
    std::vector<std::string> History() const;
    void ClearHistory();
    // Called after each successful switch, outside the line's lock, with the event text.
    void OnSwitch(std::function<void(const std::string&)> hook);

private:
    DWORD Switch(bool& line, bool on, const char* name);

    mutable std::mutex mu_;  // guards every field
    bool rts_ = false;
    bool dtr_ = false;
    DWORD status_ = 0;
    DWORD status_error_ = 0;
    DWORD switch_error_ = 0;
    DWORD errors_ = 0;
    std::vector<std::string> history_;
    std::function<void(const std::string&)> hook_;
};

}  // namespace hv::serial
