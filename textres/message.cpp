/*
 * Delivers a message to the installed handler, or writes it to stderr when there is none, and
 * returns a button id in both cases. The handler and the application name are process-wide and are
 * touched only under g_lock.
 */
#include "textres/message.h"

#include <cstdio>
#include <mutex>

namespace hv::textres {

namespace {

std::mutex g_lock;  // guards g_handler and g_appName
MessageHandler g_handler;
std::string g_appName;

const char* IconWord(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return "error";
        case MB_ICONQUESTION:
            return "question";
        case MB_ICONWARNING:
            return "warning";
        case MB_ICONINFORMATION:
            return "information";
        default:
            return "message";
    }
}

int LogLine(const MessageBoxRequest& r) {
    // One line per box: the text's line breaks become " / ".
    std::string line;
    // A run of line breaks collapses into one separator: "a\r\n\r\nb" becomes "a / b".
    for (std::size_t i = 0; i < r.text.size(); ++i) {
        const char c = r.text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            while (i + 1 < r.text.size() && (r.text[i + 1] == '\n' || r.text[i + 1] == '\r')) ++i;
            line += " / ";
        } else {
            line += c;
        }
    }
    std::fprintf(stderr, "textres %s%s%s: %s\n", IconWord(r.type), r.caption.empty() ? "" : " ",
                 r.caption.c_str(), line.c_str());
    return DefaultButton(r.type);
}

}  // namespace

// The button bits pick the row and the default-button bits the column: 0x104 is row 4, column 1,
// so IDNO. Two-button rows repeat their second button. An unknown row answers IDOK, and a default
// past the third falls back to the first.
int DefaultButton(UINT type) {
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    const UINT kind = type & MB_TYPEMASK;
    if (kind >= std::size(kButtons)) return IDOK;
    const UINT def = (type & MB_DEFMASK) >> 8;
    return kButtons[kind][def > 2 ? 0 : def];
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(g_lock);
    // Handed back so that a caller can reinstall it later.
    MessageHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

int ShowMessage(const MessageBoxRequest& request) {
    MessageHandler handler;
    {
        std::lock_guard lock(g_lock);
        // The copy stays callable if another thread replaces the handler meanwhile, and calling it
        // after the lock is released lets a handler use this interface itself without deadlock.
        handler = g_handler;
    }
    return handler ? handler(request) : LogLine(request);
}

// Leaves the caption empty; the application name is not filled in here.
int ShowMessage(const std::string& text, UINT type) {
    MessageBoxRequest r;
    r.text = text;
    r.type = type;
    return ShowMessage(r);
}

void SetApplicationName(std::string name) {
    std::lock_guard lock(g_lock);
    g_appName = std::move(name);
}

std::string GetApplicationName() {
    std::lock_guard lock(g_lock);
    return g_appName;
}

}  // namespace hv::textres
