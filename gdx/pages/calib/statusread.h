// One reading of a single device register through a one-shot read group, as the calibration
// dialogs follow a long device command: the group is created, the first data of that group
// (and only of that group) is taken, and the group is removed again. UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::calib {

// Device command status: bit 0 while a named command runs, bit 2 when it failed.
inline constexpr std::int32_t kCommandRunning = 1, kCommandFailed = 4;

struct OneShotGroup {
    const char* name = "";
    std::int32_t id = 0;  // transaction, cancel and group id
};

// The register's device value. Throws GdxError: the binding's error number when the group
// could not be made, communication failure (-115) when the device does not define the
// register, answers with bad quality, or gives no answer within `bound`; E_ABORT-like end when
// the program ends meanwhile.
double ReadOnce(cls_VIDevice& device, const OneShotGroup& group, const std::string& tag,
                std::int32_t registerType, std::chrono::milliseconds bound);

// The same for several registers (tag and register type) read together: their device values,
// in order.
std::vector<double> ReadOnce(cls_VIDevice& device, const OneShotGroup& group,
                             const std::vector<std::pair<std::string, std::int32_t>>& registers,
                             std::chrono::milliseconds bound);

// Reads the device command status until bit 0 is clear, a read every `interval`, and at most
// `bound` in all (then -115). The last status word.
std::int32_t WaitForCommandDone(cls_VIDevice& device, const OneShotGroup& group,
                                std::chrono::milliseconds interval,
                                std::chrono::milliseconds bound);

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
