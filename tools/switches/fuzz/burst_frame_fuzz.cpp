// Bytes from the line as burstctl takes them in: the input is cut into chunks (a byte 0x00
// followed by n marks a chunk of n bytes, anything else is one byte), each chunk goes to the
// frame collector and every third chunk is followed by a frame end; then the whole input is
// analysed as one frame.
#include <cstddef>
#include <cstdint>

#include "tools/switches/burstctl/burst_switch.h"

namespace {

class NoView : public switches::SwitchView {
    void AddStatus(const std::string&) override {}
    void ComLog(const std::string&) override {}
    void SetSwitchEnabled(bool) override {}
    void SwitchRequestChanged(bool) override {}
    void FlashTraffic() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    burstctl::AnalyseFrame(data, size);
    NoView view;
    burstctl::BurstSwitch sw(view);
    sw.RequestSwitch();  // a frame end in state 2 sends on the closed port: nothing happens
    std::size_t i = 0, chunks = 0;
    while (i < size) {
        std::size_t n = 1;
        if (data[i] == 0x00 && i + 1 < size) {
            n = data[i + 1];
            i += 2;
        }
        if (n > size - i) n = size - i;
        sw.Collect(data + i, n);
        i += n;
        if (++chunks % 3 == 0) sw.FrameEnd();
    }
    sw.FrameEnd();
    return 0;
}
