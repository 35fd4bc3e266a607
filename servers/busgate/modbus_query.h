// CModbusQuery: busgate's protocol query, one Modbus RTU request to one device and the
// evaluation of its reply.
#pragma once

#include "platform/win/types.h"
#include "servers/framework/query.h"

class CModbusQuery : public CProtocolQuery {
public:
    // CRC-16/MODBUS of length bytes (start 0xFFFF, reflected polynomial 0xA001); stored low
    // byte first behind the bytes it covers.
    static WORD ModbusCrc16(const BYTE* bytes, int length);
};
