// The channel properties of the communication servers as the communication windows read and
// write them, through the session's linkhub application: one call per property, a failure
// thrown as GdxError with linkhub's result. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/comptr.h"

namespace gdx {

hv::Variant ChannelGet(const std::string& server, const std::string& property);
void ChannelSet(const std::string& server, const std::string& property, const hv::Variant& value);
// "Enabled" as a Boolean (Null counts as False) and "CommDevice" as text.
bool ChannelEnabled(const std::string& server);
std::string ChannelCommDevice(const std::string& server);

// Whether a new value differs from a channel's: numbers by value, texts exactly; a channel
// without a value equals 0 and the empty text.
bool ChannelValueDiffers(const hv::Variant& current, const hv::Variant& wanted);

// The writes of one save, so that a failure can put every channel back as it was: each write
// remembers the value it replaced, and Rollback writes those back, newest first.
class ChannelWrites {
public:
    // Writes when the value differs from the channel's (or always); true when written.
    bool Write(const std::string& server, const std::string& property, const hv::Variant& value,
               bool always = false);
    // Best effort: a value that cannot be written back is skipped; gives the properties that
    // could not be restored.
    std::vector<std::string> Rollback() noexcept;
    void Commit() { m_undo.clear(); }

private:
    struct Undo {
        std::string server, property;
        hv::Variant old;
    };
    std::vector<Undo> m_undo;
};

// The "ModemModification" of a port entry by the port's model and driver names: Modbus
// (tab 0) 3 for a USB RS485 serial converter; HART (tab 1) 1 for a Bluetooth link or a
// null-modem emulator, 2 for a MicroLink modem, 3 for a USB RS485 serial converter; else 0.
std::int32_t PortModemModification(int tab, const std::string& entryText,
                                   const std::string& driver);

// The FF channel's "CommDevice" (interface, ":", port 1 to 8, any case) as the indexes of the
// interface list (0 "DALMOOR_USB", 1 "NI_FBUS") and of the port list; false with the reason.
bool ParseFFCommDevice(const std::string& commDevice, std::int32_t& modem, std::int32_t& port,
                       std::string& why);

// 0 when no device on the server's protocol is on line, else -111 (logged silently).
std::int32_t fl_CanProtcolBeDisabled(const std::string& serverName);

}  // namespace gdx
