// Why a channel's port did not open, as a device operation on that channel reports it to the
// client: one system code (in HRESULT form) for each cause the user can act on, so that the
// client's box names the cause instead of a silent device.
#pragma once

#include "platform/win/types.h"

namespace kvr {

// A privilege the client lacks: the system's word for a port this user may not open.
inline constexpr LONG kErrorPrivilegeNotHeld = 1314;

inline constexpr HRESULT kPortHeld = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
inline constexpr HRESULT kPortMissing = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
inline constexpr HRESULT kPortDenied = HRESULT_FROM_WIN32(kErrorPrivilegeNotHeld);

// The cause of a port open's system error; 0 when it is none of the three.
constexpr HRESULT PortOpenReason(DWORD openError) {
    switch (LONG(openError)) {
        case ERROR_SHARING_VIOLATION:
            return kPortHeld;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DEVICE_NOT_CONNECTED:
            return kPortMissing;
        case ERROR_ACCESS_DENIED:
            return kPortDenied;
        default:
            return 0;
    }
}

constexpr bool IsPortOpenReason(LONG code) {
    return code == kPortHeld || code == kPortMissing || code == kPortDenied;
}

}  // namespace kvr
