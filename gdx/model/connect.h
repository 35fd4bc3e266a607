// The device life cycle's global procedures of taking a configured device on line and off line,
// reading its lock state and options once it is on line, and adding devices to the session and
// removing them. UI thread; the waits process window messages.
#pragma once

#include <cstdint>
#include <string>

#include "gdx/model/user.h"

#pragma GCC visibility push(hidden)

namespace gdx {

// Client handle (and transaction and cancel id) of the lock-check group "MDI1".
inline constexpr std::int32_t kLockCheckGroup = 1100;

// Reads the identification, status and unit registers of the active device and sets its
// option flags, its lock state (only after a complete, good read), its HART revision and,
// with AutoMatchUnits, the presentation units. The read waits at most kDeviceAnswerTimeout:
// a read that fails or does not arrive reports kErrCommunicationFailure. 0 or the reported
// error number; 0 at once without an active device.
std::int32_t gfl_CheckDeviceLockAndOptions();

// Takes the listed device at the index (1-based) on line after an exact match of its identity;
// the outcome reaches the user through boxes, the information window and the main window.
void s_ConnectToDevice(std::int16_t& index, std::string& name);

// The information window's lines of a device taken on line: connected, and locked by
// configuration or by its jumper where it is.
void gs_TellDeviceConnected(const cls_VIDevice& device);

// The server's status of an identification that the device never answered (a time-out).
inline constexpr std::int32_t kStatusNoResponse = std::int32_t(0xC0042085);
// "Tank1 does not answer on /dev/pts/5 (HART address 0): check the cable, the address and the
// power, then choose Retry.", the line as the channel has it.
std::string gfc_NoAnswerText(cls_User& user, const cls_VIDevice& device);
// The same words for the device list's tip, where no Retry is offered: "..., then try
// again."
std::string gfc_NoAnswerTip(cls_User& user, const cls_VIDevice& device);
// The port of the device's channel as the client has it; empty without a client or an answer.
std::string fc_DevicePort(IApplication* app, const cls_VIDevice& device);
// That text with Retry and Cancel under the title: true for Retry. The device is marked as not
// answering first.
bool gfb_AskRetryNoAnswer(cls_User& user, cls_VIDevice& device, const std::string& title);
// Whether the device answers: a change of its NotAnswering mark redraws its explorer node.
void gs_NoteDeviceAnswer(cls_VIDevice& device, bool answering);
// Takes it off line (for the active device after the questions of the register log, the open
// pages and the fieldbus block mode). The name goes into the information line.
// False when the user chose to keep the device connected.
bool s_DisconnectDevice(std::int16_t& index, std::string& name);

// Stops the register log of the active device and sets its LogStatus false; a failure is
// reported.
void gs_StopRegisterLog();

// Puts a device into the session under the name (or finds it listed), makes it the active
// device and, for online 1 (found on the bus), connects it.
void gs_AddNewDevice(std::int16_t& online, DeviceIdentity& identity, std::string& name);
// Takes the listed device at the index out of the session, its configuration file with it.
void s_RemoveDevice(std::int16_t& index, std::string& name);
// The communication client's text of an error number for a protocol; empty when the client
// cannot tell it.
std::string gfc_GetErrorString(std::string& protocol, std::int32_t& number);

}  // namespace gdx

#pragma GCC visibility pop
