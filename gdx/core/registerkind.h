// The two register spaces of a device. Controls and the device object carry the kind as a number,
// 1 input and 0 holding; any other number is taken as holding, as the controls' editing rules
// and the read groups do (a control is read only for 1 alone). linkhub takes the kind as a flag,
// non-zero for holding.
#pragma once

#include <cstdint>

namespace gdx {

enum class RegisterKind : std::int32_t { Holding = 0, Input = 1 };

constexpr RegisterKind ToRegisterKind(std::int32_t code) {
    return code == 1 ? RegisterKind::Input : RegisterKind::Holding;
}
constexpr std::int32_t KindCode(RegisterKind kind) {
    return static_cast<std::int32_t>(kind);
}
// linkhub's register-kind flag of a kind.
constexpr std::int32_t ClientFlag(RegisterKind kind) {
    return kind == RegisterKind::Holding ? 1 : 0;
}

}  // namespace gdx
