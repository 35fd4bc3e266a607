// The class of the cross-process tests' OPC server (opc_testserver).
#pragma once

#include "platform/win/types.h"

namespace opcrpc {

inline constexpr CLSID kServerClsid = {
    0x5B0E7A21, 0x3C44, 0x4D19, {0xA6, 0x2F, 0x71, 0x0C, 0x9E, 0x33, 0x48, 0x5D}};
inline constexpr const char* kServerProgId = "Holvista.OpcTestServer";
inline constexpr const char16_t* kServerProgIdW = u"Holvista.OpcTestServer";
inline constexpr const char* kServerProgram = "opc_testserver";

}  // namespace opcrpc
