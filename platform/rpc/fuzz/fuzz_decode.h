// One input of the decoder's fuzz target: the first byte chooses what the rest is read as
// (a VARIANT, a SAFEARRAY, an OPC or OLE record, the arguments of a generated stub). Whatever
// decodes is encoded again and must decode again the same way; nothing may crash or leak.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/com.h"

namespace hv::rpc::fuzz {

int FuzzOne(const std::uint8_t* data, std::size_t size);

// An object that answers every IDispatch call and writes its out arguments (one reference).
IDispatch* NewFuzzObject();

}  // namespace hv::rpc::fuzz
