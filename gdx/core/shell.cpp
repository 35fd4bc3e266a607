/*
 * Forwards calls from lower layers to handlers held in the context's ShellServices, testing each
 * std::function first because calling an empty one throws std::bad_function_call. Notifications
 * return nothing, so a missing handler goes unnoticed by the caller, while the box functions
 * substitute a fixed answer. Two counters, InfoTextCount and the context's BoxCount, advance
 * whether or not a handler is installed.
 */
#include "gdx/core/shell.h"

#include "gdx/core/context.h"
#include "gdx/core/language.h"

namespace gdx {

namespace {

// Returns a reference into the current context, fetched anew on each use, so a handler installed
// or replaced later takes effect at the next call.
ShellServices& S() {
    return Ctx().Shell;
}

}  // namespace

void gs_AddInfoText(const std::string& text) {
    // Counted before the handler test, so comparing gfl_InfoTextCount before and after a step also
    // works without a window.
    ++S().InfoTextCount;
    if (S().AddInfoText) S().AddInfoText(text);
}

std::size_t gfl_InfoTextCount() {
    return S().InfoTextCount;
}

void gs_AddInfoMessage(const std::string& text) {
    // Going through gs_AddInfoText keeps translated messages in the same count.
    gs_AddInfoText(AppText(text));
}

void gs_UpdateMainCaption() {
    if (S().UpdateMainCaption) S().UpdateMainCaption();
}

void gs_CustomizeDeviceStateOptions() {
    if (S().CustomizeDeviceStateOptions) S().CustomizeDeviceStateOptions();
}

void RefreshDeviceDisplay1() {
    gs_UpdateMainCaption();
    gs_CustomizeDeviceStateOptions();
}

void gs_ProgressBarShow(std::int32_t l_DelaySeconds, const std::string& c_Operation) {
    if (S().ProgressBarShow) S().ProgressBarShow(l_DelaySeconds, c_Operation);
}

void gs_ProgressBarHide() {
    if (S().ProgressBarHide) S().ProgressBarHide();
}

void gs_LoadDeviceTree() {
    if (S().LoadDeviceTree) S().LoadDeviceTree();
}

void gs_RefreshDeviceTree(std::int32_t action, const std::string& text,
                          const std::string& deviceType, bool deviceState,
                          std::int32_t deviceIndex) {
    if (S().RefreshDeviceTree)
        S().RefreshDeviceTree(action, text, deviceType, deviceState, deviceIndex);
}

void gs_MarkActiveDeviceNode(std::int32_t deviceIndex) {
    if (S().MarkActiveDeviceNode) S().MarkActiveDeviceNode(deviceIndex);
}

void gs_EnableDeviceTree(bool enabled) {
    if (S().EnableDeviceTree) S().EnableDeviceTree(enabled);
}

std::int32_t gfl_ShellMsgBox(const std::string& text, std::int32_t style,
                             const std::string& title) {
    ++Ctx().BoxCount;
    return S().MsgBox ? S().MsgBox(text, style, title) : 2;
}

std::int32_t gfl_ShellMsgBoxWithLink(const std::string& text, const std::string& text2,
                                     std::int32_t style, const std::string& title) {
    ++Ctx().BoxCount;
    return S().MsgBoxWithLink ? S().MsgBoxWithLink(text, text2, style, title) : 2;
}

bool gfb_CloseLosingChanges(const char* textKey) {
    constexpr std::int32_t kYesNoCancel = 3, kQuestion = 32, kSecondDefault = 256, kYes = 6;
    // The style adds up to 3 + 32 + 256 = 291. No (7), Cancel (2) and the fallback 2 all compare
    // unequal to 6 and give false, so edits are kept unless Yes is answered.
    return gfl_ShellMsgBox(AppText(textKey), kYesNoCancel | kQuestion | kSecondDefault, "") == kYes;
}

std::int16_t gfi_ShowDeviceCompare(const std::vector<std::string>& oldDevice,
                                   const std::vector<std::string>& newDevice) {
    ++Ctx().BoxCount;
    // -1 differs from both real answers, 6 and 7, so callers must not treat every nonzero result
    // as consent.
    return S().DeviceCompare ? S().DeviceCompare(oldDevice, newDevice) : std::int16_t(-1);
}

std::int32_t gfl_ShellUniversalMsgBox(const std::string& text, std::int32_t style, bool& dontShow,
                                      const std::string& title, const std::string& checkText) {
    ++Ctx().BoxCount;
    return S().UniversalMsgBox ? S().UniversalMsgBox(text, style, dontShow, title, checkText) : 2;
}

// Unlike the answering boxes, this leaves BoxCount unchanged.
void gs_ShowSearchDevice(std::int16_t index, const std::string& protocol) {
    if (S().SearchDevice) S().SearchDevice(index, protocol);
}

void gs_ShowGuidedSetup() {
    if (S().GuidedSetup) S().GuidedSetup();
}

}  // namespace gdx
