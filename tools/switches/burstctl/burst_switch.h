// The detection of burstctl: listens on the port for the frames of a transmitter in burst
// mode, sends the burst-off frame in the pause after one of its bursts when the user asks, and
// checks that the next frame is an ordinary reply. The window shows what it reports through
// View; everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/port.h"
#include "tools/switches/burstctl/burst_frame.h"
#include "tools/switches/common/stopwatch.h"
#include "tools/switches/common/switch_view.h"

namespace burstctl {

class BurstSwitch {
public:
    using View = switches::SwitchView;

    enum State : std::int16_t { kListening = 1, kFound = 2, kSent = 3, kDone = 5 };

    // A frame ends after this much silence on the line.
    static constexpr DWORD kFrameGapMs = 20;
    // The transmitter's answer to the burst-off frame must come within this time; else the
    // switch counts as not verified and listening starts again.
    static constexpr DWORD kVerifyTimeoutMs = 5000;
    static constexpr std::size_t kBufferSize = 301;
    static constexpr std::size_t kMaxChunk = 251;

    explicit BurstSwitch(View& view) : view_(view) {}

    // 1200 baud, odd parity, 8 data bits, 1 stop bit, DTR on.
    DWORD OpenPort(const std::string& name, std::string* why);
    void ClosePort() { port_.Close(); }

    // The Click of chkStartDetection: the start lines, then poll steps until the stop flag is
    // set or *endProgram becomes true, processing window messages between them.
    void RunDetection(const bool* endProgram);
    void PollStep();
    // The frame collector: bytes, or a frame end (empty).
    void Collect(const std::uint8_t* data, std::size_t count);
    // The line went quiet after a frame: the frame ends and is handled.
    void FrameEnd();

    // cmdSwitch: the request goes out at the next frame end.
    void RequestSwitch();
    void SetSwitchRequest(bool on);
    void TogglePause() { pause_ = !pause_; }
    void Stop() { stop_ = true; }

    std::int16_t State() const { return state_; }
    bool Stopped() const { return stop_; }
    bool Paused() const { return pause_; }
    const DeviceAddress& Device() const { return device_; }
    hv::serial::Port& Port() { return port_; }

private:
    void AnalyseBuffer();
    void SendBurstOff();

    View& view_;
    hv::serial::Port port_;
    std::int16_t state_ = kListening;
    bool frameStarted_ = false;
    std::int16_t frameEnded_ = 100;
    std::vector<std::uint8_t> buffer_;
    std::string logText_;
    DeviceAddress device_{};
    bool stop_ = false;
    bool pause_ = false;
    bool switchRequest_ = false;
    CStopWatch stopWatch_;
    CStopWatch sentWatch_;  // time since the burst-off frame went out
};

}  // namespace burstctl
