// What hv_textres offers the programs and modules that link it. The library is built with
// hidden visibility, so the rest is bound when it is linked, not by the loader at every start.
#pragma once

#define HV_TEXTRES_EXPORT __attribute__((visibility("default")))
