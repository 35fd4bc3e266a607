#include "servers/busgate/modbus_query.h"

WORD CModbusQuery::ModbusCrc16(const BYTE* bytes, int length) {
    WORD crc = 0xFFFF;
    for (int i = 0; bytes && i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? WORD((crc >> 1) ^ 0xA001) : WORD(crc >> 1);
    }
    return crc;
}
