// The Modbus settings text as a device's message holds it: whatever the bytes, the decode ends
// with a result of 0, 1 or 2, and a text it reads whole composes to one that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gdx/pages/wizard/modbusmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gdx::pages;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ModbusSettings fields;
    const int result = fi_ParseMessage(text, fields);
    if (result < 0 || result > 2) std::abort();
    if (result != 0) return 0;
    const std::string composed = ComposeModbusMessage(fields);
    if (PadMessage(composed).size() != 32) std::abort();
    ModbusSettings again;
    if (fi_ParseMessage(composed, again) != 0 || ComposeModbusMessage(again) != composed)
        std::abort();
    return 0;
}
