#include "gdx/core/busy.h"

#include "gdx/core/context.h"
#include "gdx/core/errors.h"

namespace gdx {
namespace {

constexpr std::int32_t kErrSubscript = 9;

int* Slot(std::int32_t index, const char* proc, bool silent) {
    auto& sections = Ctx().BusySections;
    if (index < 0 || index >= static_cast<std::int32_t>(sections.size())) {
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

}  // namespace gdx
