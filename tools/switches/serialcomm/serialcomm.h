// serialcomm: one serial port at a time with block writes and reads that key a HART modem, the
// Modbus CRC-16 and the HART longitudinal parity, and small packing helpers. C-callable; every
// argument and result is 32 bits wide, buffers and out-arguments are addresses.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SERIALCOMM_API __attribute__((visibility("default")))

// 1 when "COM<port>" is open and set up for the speed code, else 0.
SERIALCOMM_API int32_t COMM_Open(int32_t port, int32_t speedCode);
SERIALCOMM_API int32_t COMM_Close(void);
SERIALCOMM_API int32_t COMM_WriteBlock(const uint8_t* buffer, int32_t count);
SERIALCOMM_API int32_t COMM_ReadBlock(uint8_t* buffer, int32_t maxCount);
// Modbus CRC-16; output gets the high byte first.
SERIALCOMM_API int32_t COMM_CalcCRC(const uint8_t* data, uint8_t* output, int32_t length);
SERIALCOMM_API int32_t COMM_LoWord(int32_t value);
SERIALCOMM_API int32_t COMM_HiWord(int32_t value);
SERIALCOMM_API int32_t COMM_MakeWord(int32_t high, int32_t low);
SERIALCOMM_API int32_t COMM_2WordToDWord(int32_t high, int32_t low);
SERIALCOMM_API float COMM_2WordToFloat(int32_t high, int32_t low);
SERIALCOMM_API int32_t COMM_FloatToDWord(float value);
// Exclusive-or of the bytes.
SERIALCOMM_API int32_t COMM_CalcHART_CRC(const uint8_t* data, uint8_t* output, int32_t length);
SERIALCOMM_API int32_t COMM_DWordTo2Word(int32_t value, int32_t* low, int32_t* high);

#ifdef __cplusplus
}

#include <string>

namespace serialcomm {
// COMM_Open on a device by name (a path, or "COMn"), so that a port without a COM number (a
// pseudo-terminal) can be opened as well.
int32_t OpenByName(const std::string& name, int32_t speedCode);
}  // namespace serialcomm
#endif
