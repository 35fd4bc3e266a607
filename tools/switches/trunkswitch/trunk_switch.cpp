#include "tools/switches/trunkswitch/trunk_switch.h"

#include "platform/forms/wait.h"
#include "tools/switches/common/switchport.h"
#include "tools/switches/common/texts.h"
#include "tools/switches/trunkswitch/texts.h"

namespace trunkswitch {

DWORD TrunkSwitch::OpenPort(std::string* why) {
    const DWORD r = switches::OpenLine(port_, portName_, 9600, NOPARITY, why);
    stopWatch_.Reset();
    return r;
}

void TrunkSwitch::RunDetection(const bool* endProgram) {
    endProgram_ = endProgram;
    switches::RunDetectionLoop(view_, &stop_, endProgram, [this] { PollStep(); });
}

void TrunkSwitch::PollStep() {
    if (polling_) return;  // called again from inside a verification wait
    polling_ = true;
    const switches::Bytes bytes = switches::ReadWaiting(port_);
    if (!bytes.empty()) {
        if (frameStarted_) {
            stopWatch_.Reset();
            Collect(bytes.data(), bytes.size());
        } else if (bytes[0] == kSensorBusStart) {
            frameStarted_ = true;
            Collect(bytes.data(), bytes.size());
        }
        stopWatch_.Reset();
    } else if (frameStarted_ && stopWatch_.Elapsed() > kFrameGapMs) {
        frameEnded_ = 100;
        frameStarted_ = false;
        Collect(nullptr, 0);
    }
    polling_ = false;
}

void TrunkSwitch::Collect(const std::uint8_t* data, std::size_t count) {
    if (pause_) return;
    if (count > 0) logText_ += switches::HexBytes(data, count);
    if (frameEnded_ != 100) return;
    view_.FlashTraffic();
    view_.ComLog(logText_);
    logText_.clear();
    frameEnded_ = 5;
    if (!trafficSeen_) {
        trafficSeen_ = true;
        view_.AddStatus(texts::kDetected);
        view_.AddStatus(texts::kClickSwitch);
        view_.SetSwitchEnabled(true);
    }
    if (switchRequest_) SwitchAndVerify();
}

void TrunkSwitch::SwitchAndVerify() {
    view_.AddStatus(texts::kSwitching);
    const auto frame = SwitchFrame(mode_);
    switches::SendKeyed(port_, switches::Bytes(frame.begin(), frame.end()));
    stop_ = true;
    SetSwitchRequest(false);
    for (int attempt = 1; attempt <= kVerifyAttempts; ++attempt) {
        if (endProgram_ && *endProgram_) return;
        view_.AddStatus(texts::kVerifyAttempt + std::to_string(attempt) + texts::kVerifyOfTen);
        if (VerifyAttempt()) return;
    }
    view_.AddStatus(texts::kSwitchFailed);
}

void TrunkSwitch::VerifyOnce() {
    view_.AddStatus(texts::kVerifying);
    if (!VerifyAttempt()) view_.AddStatus(texts::kNoAnswer);
}

bool TrunkSwitch::VerifyAttempt() {
    const Mode* mode = FindMode(mode_);
    if (!mode) return false;
    // The port goes over to the mode's speed with its input emptied. It is not closed and
    // opened again for that: a close may discard the switch frame still on its way out.
    std::string why;
    if (const DWORD r = switches::ChangeLineSpeed(port_, portName_, mode->baud, NOPARITY, &why);
        r != 0) {
        view_.AddStatus(switches::texts::kAnErrorOccurred + std::to_string(r) + " " + why);
        return false;
    }
    if (hv::forms::SleepDoEvents(kVerifyWait, endProgram_) == hv::forms::WaitResult::EndProgram)
        return false;
    const auto request = SlaveIdRequest();
    if (const DWORD r = switches::SendKeyed(port_, switches::Bytes(request.begin(), request.end()));
        r != 0) {
        view_.AddStatus(switches::texts::kAnErrorOccurred + std::to_string(r) + texts::kNotSent);
        return false;
    }
    if (hv::forms::SleepDoEvents(kVerifyWait, endProgram_) == hv::forms::WaitResult::EndProgram)
        return false;
    const switches::Bytes reply = switches::ReadWaiting(port_);
    const auto id = ParseSlaveIdReply(reply.data(), reply.size());
    if (!id) return false;
    view_.AddStatus(texts::kSwitched);
    view_.AddStatus("");
    view_.AddStatus(texts::kDetectedDevice);
    view_.AddStatus(texts::kSlaveType + std::to_string(id->slaveType));
    view_.AddStatus(texts::kUnitId + std::to_string(id->unitId));
    view_.AddStatus(texts::kSoftwareVersion + id->version);
    return true;
}

void TrunkSwitch::RequestSwitch() {
    SetSwitchRequest(true);
    view_.SetSwitchEnabled(false);
}

void TrunkSwitch::SetSwitchRequest(bool on) {
    if (switchRequest_ == on) return;
    switchRequest_ = on;
    view_.SwitchRequestChanged(on);
}

}  // namespace trunkswitch
