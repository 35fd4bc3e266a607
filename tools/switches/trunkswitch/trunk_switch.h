// The detection of trunkswitch: listens at 9600 baud for sensor-bus frames, sends the switch
// frame in the pause after one when the user asks, and verifies the new mode with Report
// Slave ID at the mode's speed. The window shows what it reports through View; everything
// runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/serial/port.h"
#include "tools/switches/common/stopwatch.h"
#include "tools/switches/common/switch_view.h"
#include "tools/switches/trunkswitch/trunk_frame.h"

namespace trunkswitch {

class TrunkSwitch {
public:
    using View = switches::SwitchView;

    static constexpr DWORD kFrameGapMs = 15;
    static constexpr int kVerifyAttempts = 10;
    // Each verification attempt waits this long after opening the port and again after its
    // request, processing window messages.
    static constexpr std::chrono::milliseconds kVerifyWait{1000};

    TrunkSwitch(View& view, std::string portName, std::int16_t mode)
        : view_(view), portName_(std::move(portName)), mode_(mode) {}

    // Listening: 9600 baud, no parity, 8 data bits, 1 stop bit, DTR on.
    DWORD OpenPort(std::string* why);
    void ClosePort() { port_.Close(); }

    // The Click of chkStartDetection: the start lines, then poll steps until the stop flag is
    // set or *endProgram becomes true, processing window messages between them.
    void RunDetection(const bool* endProgram);
    void PollStep();
    // The frame collector: bytes, or a frame end (empty).
    void Collect(const std::uint8_t* data, std::size_t count);
    // One verification attempt.
    bool VerifyAttempt();
    // cmdVerifyCom's attempt, which says what it tries and how it ended.
    void VerifyOnce();

    void RequestSwitch();
    void SetSwitchRequest(bool on);
    void TogglePause() { pause_ = !pause_; }
    void Stop() { stop_ = true; }

    bool Stopped() const { return stop_; }
    bool TrafficSeen() const { return trafficSeen_; }
    std::int16_t ModeNumber() const { return mode_; }
    hv::serial::Port& Port() { return port_; }

private:
    void SwitchAndVerify();

    View& view_;
    const std::string portName_;
    const std::int16_t mode_;
    const bool* endProgram_ = nullptr;
    hv::serial::Port port_;
    bool frameStarted_ = false;
    std::int16_t frameEnded_ = 100;
    std::string logText_;
    bool trafficSeen_ = false;
    bool stop_ = false;
    bool pause_ = false;
    bool switchRequest_ = false;
    bool polling_ = false;  // a poll step is running (its verification waits pump messages)
    CStopWatch stopWatch_;
};

}  // namespace trunkswitch
