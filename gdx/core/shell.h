// What the layers below the main window use of it and of the device explorer: the main window
// installs these when it loads; without one (tests, tools) each call does nothing. Layers below
// the shell call the free functions, never the windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gdx {

struct ShellServices {
    // Appends a line to the information window (the last 51 are kept).
    std::function<void(const std::string&)> AddInfoText;
    // The lines gs_AddInfoText has added so far, so that a caller can tell whether a step said
    // anything.
    std::size_t InfoTextCount = 0;
    // Main caption and status-bar panels from the active device.
    std::function<void()> UpdateMainCaption;
    // Menu items and toolbar buttons by the active device's state.
    std::function<void()> CustomizeDeviceStateOptions;
    // The time-based progress form over the main window, and closing it.
    std::function<void(std::int32_t seconds, const std::string& operation)> ProgressBarShow;
    std::function<void()> ProgressBarHide;
    // Live values of the status bar: started for the active device, and stopped.
    std::function<void()> PresentingLiveValues;
    std::function<void()> RemoveLiveValGrp;
    // A device's new name into the captions of the open forms.
    std::function<void(const std::string&)> ChangeFormCaptions;
    // The device tree rebuilt from the session's list, and one node maintained (actions 1
    // remove, 2 add, 4 icon, 5 relabel, 7 mark the active device).
    std::function<void()> LoadDeviceTree;
    std::function<void(std::int32_t action, const std::string& text, const std::string& type,
                       bool state, std::int32_t index)>
        RefreshDeviceTree;
    std::function<void(std::int32_t index)> MarkActiveDeviceNode;
    // The device tree taking the user's clicks or not, while a page changes the device.
    std::function<void(bool enabled)> EnableDeviceTree;
    // The communication log window's lines (at most 1000 kept).
    std::function<void(const std::vector<std::string>&)> WriteCommLog;

    // Boxes that answer, modal over the main window, for activation, matching and description
    // copies: a standard box by its style value (16, 64, 65, 292, 51...), the box with a
    // second text line, and the device-compare dialog with the stored and the found values.
    // Each returns the button answer (6 Yes, 7 No, 2 Cancel); the compare dialog 6 or 7, -1
    // when closed another way.
    std::function<std::int32_t(const std::string& text, std::int32_t style,
                               const std::string& title)>
        MsgBox;
    std::function<std::int32_t(const std::string& text, const std::string& text2,
                               std::int32_t style, const std::string& title)>
        MsgBoxWithLink;
    std::function<std::int16_t(const std::vector<std::string>& oldDevice,
                               const std::vector<std::string>& newDevice)>
        DeviceCompare;

    // ---- connecting, disconnecting and removing devices ----
    // The box with the do-not-show-again check box: the button answer (6, 7, 2) and the box's
    // state into dontShow. The device search dialog prepared for a listed device without a
    // known address (its index) or for a new search (-1), shown modally. The guided set-up
    // after a connect, brought to the front.
    std::function<std::int32_t(const std::string& text, std::int32_t style, bool& dontShow,
                               const std::string& title, const std::string& checkText)>
        UniversalMsgBox;
    std::function<void(std::int16_t index, const std::string& protocol)> SearchDevice;
    std::function<void()> GuidedSetup;
};

void gs_AddInfoText(const std::string& text);
std::size_t gfl_InfoTextCount();
// Looks the text up as a language key first (a text that is no key stays as it is).
void gs_AddInfoMessage(const std::string& text);
void gs_UpdateMainCaption();
void gs_CustomizeDeviceStateOptions();
// gs_UpdateMainCaption, then gs_CustomizeDeviceStateOptions.
void RefreshDeviceDisplay1();
void gs_ProgressBarShow(std::int32_t l_DelaySeconds, const std::string& c_Operation);
void gs_ProgressBarHide();
void gs_LoadDeviceTree();
void gs_RefreshDeviceTree(std::int32_t action, const std::string& text,
                          const std::string& deviceType = {}, bool deviceState = false,
                          std::int32_t deviceIndex = 0);
void gs_MarkActiveDeviceNode(std::int32_t deviceIndex);
void gs_EnableDeviceTree(bool enabled);

// The answering boxes of ShellServices. Without a main window every box counts as closed:
// 2 (Cancel), and -1 for the compare dialog.
std::int32_t gfl_ShellMsgBox(const std::string& text, std::int32_t style, const std::string& title);
std::int32_t gfl_ShellMsgBoxWithLink(const std::string& text, const std::string& text2,
                                     std::int32_t style, const std::string& title);
std::int16_t gfi_ShowDeviceCompare(const std::vector<std::string>& oldDevice,
                                   const std::vector<std::string>& newDevice);
// The question every window with unstored edits asks before it closes (Yes, No, Cancel; No
// preselected). True only for Yes, which closes the window and drops the edits. A window
// that stores otherwise than with Store (a wizard's Finish) asks in words of its own.
bool gfb_CloseLosingChanges(const char* textKey = "APPID_UNSTOREDCHANGES_MSGTEXT");

// Connecting and removing devices. Without a main window the do-not-show box counts as
// cancelled (2, the flag as it was) and the dialogs are not shown.
std::int32_t gfl_ShellUniversalMsgBox(const std::string& text, std::int32_t style, bool& dontShow,
                                      const std::string& title, const std::string& checkText);
void gs_ShowSearchDevice(std::int16_t index, const std::string& protocol);
void gs_ShowGuidedSetup();

}  // namespace gdx
