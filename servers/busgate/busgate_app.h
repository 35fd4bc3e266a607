// CBusgateApp: the application object of the busgate process: its names, the Modbus channels,
// the channel names clients use and the server's self-registration.
#pragma once

#include "platform/win/types.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/framework/app.h"

// {07864DD0-C47B-11D1-9117-00805FC11E1C}
inline constexpr CLSID CLSID_Busgate = {
    0x07864DD0, 0xC47B, 0x11D1, {0x91, 0x17, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
inline constexpr const char* kBusgateVersionedProgId = "OrvikVessonic.busgate.1";

class CBusgateApp : public CProtocolMasterApp {
public:
    CBusgateApp();
    ~CBusgateApp() override;

    BOOL InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) override;
    CChannel* CreateChannel() override { return CModbusChannel::CreateObject(); }
    // The channel an item id's channel part names: 1 to 32, or BUSGATEn / BSGATEn.
    CChannel* GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) override;
    HRESULT RegisterClassEntries(BOOL reg) override;

    HRESULT RegisterBusgateServer(BOOL reg);
    // The slot a channel text names; -1 for none.
    static LONG ChannelIndexOf(const std::string& text, BOOL cut);
};

CBusgateApp* GetBusgateApp();
