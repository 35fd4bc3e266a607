// busgate's OPC group: a faster minimum update rate, item calls that contain the faults of the
// channel code they call, and writes that wait for an item whose previous write is still on
// its way to the device.
#pragma once

#include <string>
#include <vector>

#include "servers/framework/opc_group.h"
#include "servers/framework/opc_items.h"

class CChannel;
class CProtocolMasterApp;

#pragma GCC visibility push(hidden)

// The server's OPC item: the framework's item on a shared channel item.
class CBusgateItem : public CLoopgateItem {
public:
    using CLoopgateItem::CLoopgateItem;
};

// Returned by the item and write calls when the channel code failed inside them.
inline constexpr HRESULT BG_E_SERVERFAULT = hr_(0x80010105);

class CBusgateGroup final : public OPCGroupBase {
public:
    static constexpr DWORD kBusgateMinUpdateRate = 500;
    // The pause between two tries to store a write for an item that is still being written.
    static constexpr DWORD kBusyItemRetryMs = 1000;
    // The write ids run from 1 to below this.
    static constexpr DWORD kWriteIdLimit = 0xFFFFFFF0u;

    CBusgateGroup() = default;

    // The next write id of the process: one more than the last, 1 after the limit.
    static DWORD NextWriteId();
    // The id one register is known by in its channel, whatever spelling of the channel part
    // ("busgate1", "1") and of the address ("07") a client used; ids of fewer than four parts
    // as they are.
    static std::string SharedItemId(const std::string& id, LONG index, DWORD address);

protected:
    ~CBusgateGroup() override;

    DWORD ReviseUpdateRate(DWORD requested) const override {
        return requested < kBusgateMinUpdateRate ? kBusgateMinUpdateRate : requested;
    }
    COPCItemPtr CreateItem(CDevDef* channelItem) override;
    HRESULT AddItemsCore(DWORD count, OPCITEMDEF* defs, OPCITEMRESULT* results, HRESULT* errors,
                         bool validateOnly) override;
    HRESULT SetActiveCore(DWORD count, const OPCHANDLE* handles, BOOL active,
                          HRESULT* errors) override;
    HRESULT DoWrite(DWORD count, std::vector<COPCItemPtr>& items, VARIANT* values,
                    HRESULT* errors) override;

private:
    // One item of AddItemsCore under the group lock; channels met are locked into locked[].
    HRESULT AddOneLocked(CProtocolMasterApp* app, OPCITEMDEF& def, OPCITEMRESULT& result,
                         CChannel** locked, bool validateOnly);
};

#pragma GCC visibility pop
