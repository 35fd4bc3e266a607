// Echo spectrum and threshold curve data as a device gives it: the nine header registers, then
// the amplitude registers of the window the header plans. The first byte chooses the device
// type and whether it is a spectrum or a curve; the next two the distance window; the rest are
// 32-bit register contents.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "linkhub/device_work.h"

using namespace hv::linkhub;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static constexpr std::u16string_view kTypes[] = {u"VRN", u"KLT", u"BSK", u"YSL"};
    const std::u16string_view type = kTypes[data[0] & 3];
    const bool curve = (data[0] & 4) != 0;
    const float start = float(data[1]) / 10.0f;
    const float end = start + float(data[2]) / 10.0f;
    std::vector<uint32_t> words;
    for (size_t i = 3; i + 4 <= size; i += 4) {
        uint32_t w;
        std::memcpy(&w, data + i, 4);
        words.push_back(w);
    }
    const std::vector<uint32_t> head(words.begin(),
                                     words.begin() + std::min<size_t>(words.size(), 9));
    const SpectrumHeader header = SpectrumHeaderOf(head);
    if (!SpectrumTypeKnown(header.type)) return 0;
    const std::vector<uint32_t> body(words.begin() + long(head.size()), words.end());
    SpectrumWindow window;
    std::vector<float> out;
    if (curve) {
        if (FAILED(PlanCurve(header, start, end, &window))) return 0;
        DecodeCurve(header, body, window.count, &out);
    } else {
        if (FAILED(PlanSpectrum(header, type, start, end, &window))) return 0;
        DecodeSpectrum(header, type, body, window.count, &out);
    }
    return 0;
}
