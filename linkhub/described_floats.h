// Registers that the device's description types FLOAT while their server, typing them by its
// own table (a device at a version it has no description of), has them as 32-bit integers:
// the integer is the float's bits, not its value. A group keeps the table of its items, and
// every path between the server and the client (reads, writes, data callbacks, direct access)
// converts through it, so that a float keeps every bit.
//
// Thread-safe: the server's callbacks read the table on their own threads while the group's
// thread registers items.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/com/comptr.h"
#include "platform/opcda/opcda.h"

namespace hv::linkhub {

class DescribedFloats {
public:
    // Notes an item the server registered with its canonical type; by its identifier in the
    // description, or by its item id ("<device>.DB.40", "<device>.INP.12").
    void Note(OPCHANDLE server, OPCHANDLE client, std::u16string_view identifier, bool holding,
              VARTYPE canonical);
    void NoteItemId(OPCHANDLE server, OPCHANDLE client, std::u16string_view itemId,
                    VARTYPE canonical);
    void Clear();

    // A value the server sent, as the description types it: by the item's client handle (a
    // callback's) or server handle (a read's).
    void ToDescribed(OPCHANDLE client, VARIANT* value) const;
    Variant ReadByServer(OPCHANDLE server, const VARIANT& value) const;
    // A value to write, as the server types the item.
    Variant ForServer(OPCHANDLE server, const VARIANT& value) const;

private:
    struct Entry {
        OPCHANDLE client = 0;
        VARTYPE serverType = VT_EMPTY;
    };
    mutable std::mutex lock_;             // guards entries_
    std::map<OPCHANDLE, Entry> entries_;  // by server handle, only such floats
};

// A data callback that hands the server's values to sink as the table types them; sink itself
// when it takes no data callbacks.
ComPtr<IUnknown> DescribedSink(std::shared_ptr<const DescribedFloats> table, IUnknown* sink);

}  // namespace hv::linkhub
