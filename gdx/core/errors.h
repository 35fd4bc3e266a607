// gdx's one way of reporting a failure: gs_ReportError resolves a text for the error number,
// hands the entry to the diagnostic log (which also shows the error box unless silent) and
// leaves the resolved text in the current error. gfc_GetErrorText gives the texts of gdx's own
// codes, the communication client's codes and a few OPC server codes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "gdx/core/context.h"

namespace gdx {

// gdx's own codes (class "QVL").
inline constexpr std::int32_t kErrUnknown = -99;
inline constexpr std::int32_t kErrContextHelpNotFound = -104;
inline constexpr std::int32_t kErrFunctionNotSupported = -106;
inline constexpr std::int32_t kErrFileNotFound = -113;
inline constexpr std::int32_t kErrNoInternet = -124;
// A named device command that the device's description does not name: its family or version
// lacks the function.
inline constexpr std::int32_t kErrDeviceLacksCommand = -132;

// The address of the software download page in the text of -124.
inline constexpr const char* kDefaultDownloadPage = "https://www.orvik.example/downloads";

void gs_ReportError(const std::int32_t& errorNumber, std::string& description,
                    const std::string& objectName, const std::string& procedureName, bool silent);
// The same for callers without a description variable of their own.
void gs_ReportError(std::int32_t errorNumber, const std::string& objectName,
                    const std::string& procedureName, bool silent);

std::string gfc_GetErrorText(std::int32_t errorNumber);

// The text of every error box: what could not be done (`what`, or a plain default when it is
// empty or only repeats `detail`), why in words from the number and the context, what the
// user can do, and the number in brackets for the service desk. `detail` is the code's own
// text (gfc_GetErrorText, or a failure's description); it is shown only where nothing better
// names the cause. Internal names stay out: they belong to the diagnostic log.
std::string gfc_ErrorBoxText(const std::string& what, std::int32_t errorNumber,
                             const std::string& detail, const ErrorContext& context);
// The same without the first part, for messages that say what failed in words of their own:
// "Cause: ...", "What you can do: ..." and the number.
std::string gfc_ErrorCauseText(std::int32_t errorNumber, const std::string& detail,
                               const ErrorContext& context);
// The context of a report made now: the open scopes merged (inner fields win) over the
// active device's.
ErrorContext CurrentErrorContext();

// Names the circumstances of the reports made while it lives.
class ErrorScope {
public:
    explicit ErrorScope(ErrorContext context);
    ~ErrorScope();
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;
};

// A caught failure reported as the current error: a GdxError with its number, anything else
// as gdx's unknown error, with the failure's text as the description.
void gs_ReportException(const std::exception& e, const std::string& objectName,
                        const std::string& procedureName, bool silent);

}  // namespace gdx
