/*
 * Runs a small state machine over the bytes polled from the port. PollStep gathers them through
 * Collect until the line falls silent, then FrameEnd has the buffer analysed and the traffic
 * logged. A burst frame leads from kListening to kFound, a user's request then sends the burst-off
 * frame and leads to kSent, and the next recognised frame decides between kDone and listening
 * again.
 */
#include "tools/switches/burstctl/burst_switch.h"

#include "tools/switches/burstctl/texts.h"
#include "tools/switches/common/switchport.h"

namespace burstctl {

DWORD BurstSwitch::OpenPort(const std::string& name, std::string* why) {
    const DWORD r = switches::OpenLine(port_, name, 1200, ODDPARITY, why);
    stopWatch_.Reset();
    return r;
}

void BurstSwitch::RunDetection(const bool* endProgram) {
    switches::RunDetectionLoop(view_, &stop_, endProgram, [this] { PollStep(); });
}

void BurstSwitch::PollStep() {
    const switches::Bytes bytes = switches::ReadWaiting(port_);
    if (!bytes.empty()) {
        // Bytes that arrive before a chunk beginning with 0xFF are dropped, but they still restart
        // the silence count below.
        if (frameStarted_ || bytes[0] == 0xFF) {
            frameStarted_ = true;
            Collect(bytes.data(), bytes.size());
        }
        stopWatch_.Reset();
    } else if (frameStarted_ && stopWatch_.Elapsed() > kFrameGapMs) {
        FrameEnd();
    }
    // Checked on every poll, with or without traffic, so a silent line cannot hold the state at
    // kSent.
    if (state_ == kSent && sentWatch_.Elapsed() > kVerifyTimeoutMs) {
        view_.AddStatus(texts::kVerifyOffFailed);
        view_.SetSwitchEnabled(false);
        state_ = kListening;
    }
}

void BurstSwitch::FrameEnd() {
    frameEnded_ = 100;
    frameStarted_ = false;
    Collect(nullptr, 0);
}

void BurstSwitch::Collect(const std::uint8_t* data, std::size_t count) {
    if (pause_) return;
    if (count > 0) {
        if (count > kMaxChunk) {
            buffer_.clear();
            return;
        }
        if (buffer_.size() + count > kBufferSize) {
            // No pause on the line for longer than a frame can be: not a frame to analyse.
            buffer_.clear();
            logText_.clear();
        } else {
            buffer_.insert(buffer_.end(), data, data + count);
            logText_ += switches::HexBytes(data, count);
        }
    } else if (state_ == kListening || state_ == kSent) {
        AnalyseBuffer();
    } else {
        // In kFound and kDone frames are only logged, so device_ keeps the address that the user
        // was shown.
        buffer_.clear();
    }
    if (frameEnded_ != 100) return;
    view_.ComLog("R " + logText_);
    logText_.clear();
    frameEnded_ = 5;
    // Stands after the analysis, so a request made before any device was found goes out at the
    // very frame end that finds one.
    if (state_ == kFound && switchRequest_) {
        state_ = kSent;
        view_.AddStatus(texts::kSwitchingOff);
        SendBurstOff();
        // Cleared once sent; otherwise finding the device again after a failed check would send
        // the frame without a new request.
        SetSwitchRequest(false);
    }
    view_.FlashTraffic();
}

void BurstSwitch::AnalyseBuffer() {
    const FrameAddress f = AnalyseFrame(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (!f.found) return;
    if (state_ == kListening && f.burst) {
        device_ = f.address;
        view_.AddStatus(texts::kBurstingFound);
        view_.AddStatus(DeviceLine(device_));
        view_.AddStatus(texts::kClickSwitchOff);
        view_.SetSwitchEnabled(true);
        state_ = kFound;
    } else if (state_ == kSent) {
        view_.SetSwitchEnabled(false);
        if (!f.burst && f.address == device_) {
            view_.AddStatus(texts::kSwitchedOff);
            state_ = kDone;
            stop_ = true;
        } else {
            view_.AddStatus(texts::kVerifyOffFailed);
            state_ = kListening;
        }
    }
}

void BurstSwitch::SendBurstOff() {
    const auto frame = BurstOffFrame(device_);
    const switches::Bytes bytes(frame.begin(), frame.end());
    switches::SendKeyed(port_, bytes);
    sentWatch_.Reset();
    view_.ComLog("Q " + switches::HexBytes(bytes));
}

void BurstSwitch::RequestSwitch() {
    SetSwitchRequest(true);
    view_.SetSwitchEnabled(false);
}

void BurstSwitch::SetSwitchRequest(bool on) {
    // The view's check box reports its change back to this method; this test ends that circle,
    // which is why the member is set before the view is told.
    if (switchRequest_ == on) return;
    switchRequest_ = on;
    view_.SwitchRequestChanged(on);
}

}  // namespace burstctl
