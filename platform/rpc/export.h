// What hv_rpc offers the programs and modules that link it. The library is built with hidden
// visibility, so the rest (template code, type information, calls inside it) is bound when it
// is linked, not by the loader at every start.
#pragma once

#define HV_RPC_EXPORT __attribute__((visibility("default")))
