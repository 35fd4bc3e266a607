// The library's message boxes. A process without a display (the servers) gets them as log
// lines on stderr; a host with windows installs a handler that shows them. The handler is
// called on the thread that raised the message, with no lock of the library held.
#pragma once

#include <functional>
#include <string>

#include "platform/win/types.h"
#include "textres/export.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFMASK = 0x00000F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace hv::textres {

struct MessageBoxRequest {
    std::string text;
    std::string caption;  // empty: no caption
    UINT type = MB_OK;    // MB_ buttons, icon and default button
    UINT helpId = 0;      // 0: none
};

// Returns the button pressed (IDOK ...).
using MessageHandler = std::function<int(const MessageBoxRequest&)>;

// Installs a handler; an empty one restores the default (a log line on stderr, answered with
// the box's default button). Returns the previous handler.
HV_TEXTRES_EXPORT MessageHandler SetMessageHandler(MessageHandler handler);

// Shows a message through the current handler.
HV_TEXTRES_EXPORT int ShowMessage(const MessageBoxRequest& request);
HV_TEXTRES_EXPORT int ShowMessage(const std::string& text, UINT type);

// The button a box of this type answers with when no one can press one: its default button.
HV_TEXTRES_EXPORT int DefaultButton(UINT type);

// The caption of MsgBox boxes: the application's name, empty by default.
HV_TEXTRES_EXPORT void SetApplicationName(std::string name);
HV_TEXTRES_EXPORT std::string GetApplicationName();

}  // namespace hv::textres
