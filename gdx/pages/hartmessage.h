// The HART message write that pages send through the communication client's HART channel
// (command 25, with its completion sink), and the channel's modem path that changes how a
// failed write is judged. UI thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

// KVRPROT_CMD_Write_Message.
inline constexpr std::int32_t kCommandWriteMessage = 25;

// A HART device on a channel whose "ModemModification" is 2 or more.
bool fb_ModemModification(const cls_VIDevice& d);

// "HART5" or "HART7" padded with blanks to the 32 characters of the device message.
std::string HartRevisionMessage(std::int32_t target);

// Writes the message with a fresh completion sink (device id: polling address "." type code),
// waits for the completion (bounded by kDeviceAnswerTimeout; no answer is
// kErrCommunicationFailure) and drops the connection at the application. `complete` gets the
// completion's device id, command and status. A write that cannot start throws GdxError.
void WriteDeviceMessage(
    QObject* receiver, cls_VIDevice& d, const std::string& message,
    const std::function<void(const std::string&, std::int32_t, std::int32_t)>& complete);

}  // namespace gdx::pages

#pragma GCC visibility pop
