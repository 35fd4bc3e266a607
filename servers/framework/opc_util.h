// Small helpers of the OPC server objects: task-memory arrays and texts for out parameters,
// the code-page conversions at the COM boundary, and the server's debug and error logs.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/com/com.h"
#include "platform/win/codepage.h"
#include "platform/win/types.h"

namespace opc {

// count zero-filled elements from CoTaskMemAlloc (an empty allocation for 0); null when memory
// is short.
template <class T>
T* TaskAlloc(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (count && bytes / count != sizeof(T)) return nullptr;
    void* p = CoTaskMemAlloc(bytes ? bytes : 1);
    if (p) std::memset(p, 0, bytes ? bytes : 1);
    return static_cast<T*>(p);
}

// Frees *p and sets it to null.
template <class T>
void TaskFree(T** p) {
    if (p && *p) {
        CoTaskMemFree(*p);
        *p = nullptr;
    }
}

// A CoTaskMemAlloc copy of a wide text; null when memory is short.
inline LPWSTR TaskString(std::u16string_view text) {
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!p) return nullptr;
    if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(WCHAR));
    p[text.size()] = 0;
    return p;
}
inline LPWSTR TaskString(std::string_view ansi) {
    return TaskString(std::u16string_view(hv::ToUtf16(ansi)));
}

inline std::u16string_view WideView(LPCWSTR s) {
    return s ? std::u16string_view(s) : std::u16string_view();
}

// The server's debug log level ([DEBUG] Level); 0 without an application.
LONG DebugLevel();
// A line in the server's debug log (at level 1) / error log (level 1).
void DebugLine(const char* text);
void ErrorLine(const char* text);

}  // namespace opc
