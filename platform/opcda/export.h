// What hv_opcda offers the programs and modules that link it. The library is built with hidden
// visibility, so the proxies' and stubs' template code and type information are bound when it
// is linked, not by the loader at every start.
#pragma once

#define HV_OPCDA_EXPORT __attribute__((visibility("default")))
