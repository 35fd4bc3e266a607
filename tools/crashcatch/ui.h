// What crashcatch shows: message boxes without owner and the crash dialog. The program gives
// the windowed forms, or text on standard error when there is no display to show them on.
#pragma once

#include <string>

namespace hv::crashcatch {

enum class BoxIcon { warning, information, question };

class Ui {
public:
    virtual ~Ui() = default;
    virtual void MessageBox(const std::string& text, const std::string& title, BoxIcon icon) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
    virtual void CrashDialog(const std::string& title, const std::string& heading,
                             const std::string& body, int timeoutSeconds) = 0;
};

inline constexpr const char* kBoxTitle = "crashcatch";

}  // namespace hv::crashcatch
