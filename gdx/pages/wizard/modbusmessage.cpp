#include "gdx/pages/wizard/modbusmessage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

constexpr std::array<const char*, 5> kBaudRates{"1200", "2400", "4800", "9600", "19200"};
constexpr std::array<const char*, 3> kParities{"None", "Odd", "Even"};
constexpr std::size_t kMessageLength = 32;

std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The characters after the first key letter found from the fourth character on; nothing when
// the key is absent.
std::optional<std::string> After(const std::string& text, char key, std::size_t n) {
    const auto at = text.find(key, 3);
    if (at == std::string::npos) return std::nullopt;
    return text.substr(at + 1, n);
}

}  // namespace

int fi_ParseMessage(const std::string& text, ModbusSettings& f) {
    if (text.find("PRN") == std::string::npos) return 2;
    const auto m = After(text, 'M', 1);
    const std::string p = m ? Trim(*m) : std::string();
    f.protocol = p == "1" ? 1 : p == "2" ? 2 : 0;
    const auto a = After(text, 'A', 3);
    if (!a) return 1;
    std::string address = Trim(*a);
    if (const auto b = address.find('B'); b != std::string::npos)
        address = Trim(address.substr(0, b));
    const double v = hv::forms::Val(address);
    f.address = std::isfinite(v) && std::abs(v) < 1e9 ? int(std::lround(v)) : -1;
    if (f.address < 1 || f.address > 255) return 1;
    const auto b = After(text, 'B', 5);
    if (!b) return 1;
    const std::string baud = Trim(*b);
    const auto rate = std::find(kBaudRates.begin(), kBaudRates.end(), baud);
    if (rate == kBaudRates.end()) return 1;
    f.baudRate = int(rate - kBaudRates.begin());
    if (const auto d = After(text, 'D', 1)) {
        if (*d == "7")
            f.dataBits = 0;
        else if (*d == "8")
            f.dataBits = 1;
        else
            return 1;
    } else {
        f.dataBits = 1;
    }
    const auto par = After(text, 'P', 1);
    if (!par || par->empty()) return 1;
    const std::string parity = "NOE";
    if (parity.find((*par)[0]) == std::string::npos) return 1;
    f.parity = int(parity.find((*par)[0]));
    const auto s = After(text, 'S', 1);
    if (!s || (*s != "1" && *s != "2")) return 1;
    f.stopBits = *s == "1" ? 0 : 1;
    return 0;
}

std::string ComposeModbusMessage(const ModbusSettings& s) {
    std::string text = "PRN";
    if (s.protocol == 1) text += " M1";
    if (s.protocol == 2) text += " M2";
    text += " A" + std::to_string(s.address);
    text += std::string(" B") + kBaudRates[std::size_t(std::clamp(s.baudRate, 0, 4))];
    if (s.protocol != 0) text += s.dataBits == 0 ? " D7" : " D8";
    text += std::string(" P") + kParities[std::size_t(std::clamp(s.parity, 0, 2))][0];
    text += " S" + std::to_string(s.stopBits + 1);
    return text;
}

std::string PadMessage(std::string text) {
    if (text.size() < kMessageLength) text.resize(kMessageLength, ' ');
    return text;
}

}  // namespace gdx::pages
