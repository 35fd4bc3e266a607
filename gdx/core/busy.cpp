/*
 * Counts entries into the busy sections held in the context and puts the busy state into words for
 * the box that refuses a command. Access by index goes through one bounds check, Slot(), which
 * reports a bad index and yields null. The refusal relies on gfs_BusyWords: empty words mean that
 * the command may start.
 */
#include "gdx/core/busy.h"

#include <iterator>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"

namespace gdx {
namespace {

constexpr std::int32_t kErrSubscript = 9;
constexpr std::int32_t kStyleInformation = 64;

// What each section's operation is called in a message, in the sections' order.
constexpr const char* kSectionWords[] = {
    "APPID_MDIGDX_BUSY_CONNECT", "APPID_MDIGDX_BUSY_DISCONNECT", "APPID_MDIGDX_BUSY_REMOVE",
    "APPID_MDIGDX_BUSY_LEARN",   "APPID_MDIGDX_BUSY_MINTHRESH",  "APPID_MDIGDX_BUSY_ECHOSTORE",
};
// The words are looked up by section index, so a section added without its word fails to compile.
static_assert(std::size(kSectionWords) == std::tuple_size_v<decltype(GdxContext::BusySections)>);

// A caption or a progress text as words in a sentence: without its access key and the dots
// of a command that opens a window or of an operation under way ("Connecting to the device...").
std::string Words(std::string text) {
    std::erase(text, '&');
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

int* Slot(std::int32_t index, const char* proc, bool silent) {
    auto& sections = Ctx().BusySections;
    if (index < 0 || index >= static_cast<std::int32_t>(sections.size())) {
        // The current error is set before the reporter runs, because the reporter reads it.
        Ctx().Err = {kErrSubscript, "Subscript out of range"};
        gs_ReportError(kErrSubscript, "bas_Generic", proc, silent);
        return nullptr;
    }
    return &sections[static_cast<std::size_t>(index)];
}

}  // namespace

void gs_EnterCriticalSection(const std::int32_t& index) {
    if (int* s = Slot(index, "gs_EnterCriticalSection", true)) ++*s;
}

void gs_ExitCriticalSection(const std::int32_t& index) {
    // Stops at 0. A surplus exit would otherwise leave -1, and the next entry would bring the
    // count to 0 and look idle.
    if (int* s = Slot(index, "gs_ExitCriticalSection", true); s && *s > 0) --*s;
}

bool gfb_IsSectionBusy(const std::int32_t& index) {
    const int* s = Slot(index, "gfb_IsSectionBusy", false);
    return s && *s > 0;
}

bool gfb_IsAnySectionBusy() {
    for (int s : Ctx().BusySections)
        if (s > 0) return true;
    return false;
}

std::string gfs_BusyWords(const std::string* progressOperation) {
    std::string what = progressOperation ? Words(*progressOperation) : std::string();
    bool busy = progressOperation != nullptr;
    const auto& sections = Ctx().BusySections;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i] <= 0) continue;
        // The progress text wins, then the lowest busy section: with 0 and 3 busy and no progress
        // text, the connect word is used.
        if (what.empty()) what = AppText(kSectionWords[i]);
        busy = true;
    }
    // Reached when the progress text has no words, such as "...", and no section is busy; the
    // result must not be empty, since that means idle.
    if (busy && what.empty()) what = AppText("APPID_MDIGDX_BUSY_OTHER");
    return what;
}

bool gfb_RefusedWhileBusy(const std::string& caption, const std::string* progressOperation) {
    const std::string what = gfs_BusyWords(progressOperation);
    if (what.empty()) return false;
    gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(AppText("APPID_MDIGDX_BUSY_MSG"),
                                                              {Words(caption), what}),
                    kStyleInformation, Ctx().ProgramTitle);
    return true;
}

}  // namespace gdx
