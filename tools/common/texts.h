// The texts that the tools' shared parts show (the error handler, the About box).
#pragma once

namespace hv::tools::texts {

inline constexpr char kSystemErrorTitle[] = "System Error";
inline constexpr char kFallbackError[] =
    "A serious error has occurred when logging the following error:\r\n\r\n[%s]\r\n\r\nPlease "
    "contact the development department.";
// The box when the language file with the words of the error boxes cannot be read.
inline constexpr char kNoTextsCause[] = "The texts that explain errors could not be read from %s.";
inline constexpr char kNoTextsAction[] =
    "Install the suite again. The diagnostic log (%s) names where this error happened.";
inline constexpr char kNotDone[] = "%s could not complete the last action.";
inline constexpr char kCauseLabel[] = "Cause";
inline constexpr char kActionLabel[] = "What you can do";
inline constexpr char kClose[] = "Close";

}  // namespace hv::tools::texts
