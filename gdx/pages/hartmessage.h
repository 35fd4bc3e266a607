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
namespace hv::widgetpack {
class ctx_GDXTextBox;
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
    cls_VIDevice& d, const std::string& message,
    const std::function<void(const std::string&, std::int32_t, std::int32_t)>& complete);

// The message entry's text as a request to change the HART revision: "HART5" or "HART7" in
// any case, alone or padded with blanks to 32 characters, on a HART device that supports
// HART 7. The requested revision, else 0 (an ordinary message).
std::int32_t RevisionRequest(const cls_VIDevice& d, const std::string& message);

// What a page adds to the store's revision change.
struct RevisionSteps {
    std::string form;  // errors of the write are reported under it
    // Around the write of the revision text: true before, false after, also after a failure.
    std::function<void(bool writing)> busy;
    // After the write was taken, before the revision is announced (may be empty).
    std::function<void()> written;
    // After the revision event and the channel's "Version" (may be empty).
    std::function<void(std::int32_t revision)> changed;
};

// The store's answer to a revision request typed as the message: off line a box says it
// cannot be done; the revision the device has already is only told; else the question, the
// padded revision text written (a failure under a modified modem verified by an
// identification), address 15 under revision 5, the information lines, the device's revision
// event and then the channel's "Version". The entry goes back to the device's message in
// every case on line: the request is never stored as the message. Errors: GdxError.
void StoreRevisionRequest(cls_VIDevice& d, hv::widgetpack::ctx_GDXTextBox* entry,
                          std::int32_t requested, const RevisionSteps& steps);

// The changed message written through the message write of a modified modem: the entry
// disabled while it runs; a failure status stands only when no device answers at the
// address afterwards (raised as GdxError, the entry enabled first); else the entry counts as
// stored.
void StoreModemMessage(cls_VIDevice& d, hv::widgetpack::ctx_GDXTextBox* entry,
                       const std::string& form);

}  // namespace gdx::pages

#pragma GCC visibility pop
