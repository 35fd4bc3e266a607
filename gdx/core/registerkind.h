// The two register spaces of a device. Controls and the device object carry the kind as a number,
// 0 holding and 1 input; any other number is taken as input, as the device object does.
#pragma once

#include <cstdint>

namespace gdx {

enum class RegisterKind : std::int32_t { Holding = 0, Input = 1 };

constexpr RegisterKind ToRegisterKind(std::int32_t code) {
    return code == 0 ? RegisterKind::Holding : RegisterKind::Input;
}
constexpr std::int32_t KindCode(RegisterKind kind) {
    return static_cast<std::int32_t>(kind);
}

}  // namespace gdx
