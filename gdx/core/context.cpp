/*
 * Holds the one program-wide context, made on first use, and passes plain boxes to the function
 * installed in it.
 */
#include "gdx/core/context.h"

#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"

namespace gdx {
namespace {
std::unique_ptr<GdxContext>& Slot() {
    static std::unique_ptr<GdxContext> ctx;
    return ctx;
}
}  // namespace

GdxContext::GdxContext() = default;
GdxContext::~GdxContext() = default;

GdxContext& Ctx() {
    auto& ctx = Slot();
    if (!ctx) ctx = std::make_unique<GdxContext>();
    return *ctx;
}

void ResetContext() {
    auto& ctx = Slot();
    // Destroys the old context, so references taken from Ctx() before this call are no longer
    // valid.
    ctx.reset();
    ctx = std::make_unique<GdxContext>();
}

void ShowPlainBox(const std::string& text, const std::string& title, BoxIcon icon) {
    ++Ctx().BoxCount;
    auto& show = Ctx().ShowBox;
    if (show) show(BoxRequest{text, title, icon});
}

}  // namespace gdx
