/*
 * Decodes a logged HART line into readable text. The line is split at blanks, a checked accessor
 * reads the fields, and a cursor walks from the address over command, count and status to data and
 * checksum. HartFrameBreakdown itself reports nothing: it collects refused bytes and the reason
 * for a stop, which fc_TranslateHART then passes to the error report.
 */
#include "gdx/reports/logs/hartframe.h"

#include <stdexcept>
#include <vector>

#include "gdx/core/errors.h"
#include "platform/forms/vb.h"

namespace gdx::logs {

namespace {

constexpr const char* kObject = "frm_CommLog";
constexpr const char* kUnable = " ... Unable to parse!";
constexpr const char* kCrLf = "\r\n";

// Knows only upper-case letters, so callers convert first; -1 marks any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads past the end throw, which lets the decoder run without length checks and end in one catch
// block. The list of refused bytes is held by reference and must outlive this object.
class Fields {
public:
    Fields(std::vector<std::string> f, std::vector<std::string>& refused)
        : m_f(std::move(f)), m_refused(refused) {}
    const std::string& At(std::size_t i) const {
        if (i >= m_f.size())
            throw std::out_of_range("the frame ends before field " + std::to_string(i));
        return m_f[i];
    }
    std::int32_t Value(std::size_t i) const {
        bool refused = false;
        const std::int32_t v = HexByteValue(At(i), refused);
        if (refused) m_refused.push_back(m_f[i]);
        return v;
    }

private:
    std::vector<std::string> m_f;
    std::vector<std::string>& m_refused;
};

}  // namespace

std::vector<std::string> SplitLogLine(const std::string& line) {
    // Starting with one field means that an empty line yields one empty field, never an empty
    // vector.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ' ')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// "1A" gives 1 * 16 + 10 = 26, while a lone "A" fills the high digit and gives 160. "1AF" is
// refused, but a non-hexadecimal third character is merely skipped.
std::int32_t HexByteValue(const std::string& text, bool& refused) {
    refused = false;
    int slot[2] = {0, 0};
    const std::string upper = hv::forms::UCase(text);
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const int d = HexDigit(upper[i]);
        if (d < 0) continue;
        if (i >= 2) {
            refused = true;
            return 0;
        }
        slot[i] = d;
    }
    return slot[0] * 16 + slot[1];
}

// p is the next field to read and n the count of data bytes left; each block that consumes counted
// bytes must move both. The text is never empty, since it holds the heading line or at least the
// failure mark.
FrameBreakdown HartFrameBreakdown(const std::string& line) {
    FrameBreakdown out;
    const Fields f(SplitLogLine(line), out.refusedBytes);
    std::string& t = out.text;
    try {
        const std::string dir = hv::forms::UCase(f.At(2));
        const char* word = dir == "Q" ? "Query" : dir == "R" ? "Response" : "Unknown";
        t += f.At(0) + " " + word + " " + f.At(3) + kCrLf;
        // Without an OK status only the heading is shown, and this does not count as a failure.
        if (hv::forms::UCase(f.At(3)) != "OK") return out;

        const std::int32_t delimiter = f.Value(4);
        std::size_t p = 0;
        // The top bit selects the long address in fields 5 to 9; otherwise field 5 alone is the
        // address. The mask 0x3F drops the two upper bits, which are not part of it.
        if (delimiter & 0x80) {
            t += "Mfr ID: " + std::to_string(f.Value(5) & 0x3F) + kCrLf;
            t += "Dev ID: " + std::to_string(f.Value(6)) + kCrLf;
            // High byte first: 01 02 03 gives 65536 + 512 + 3 = 66051.
            const std::int64_t serial =
                std::int64_t(f.Value(7)) * 65536 + f.Value(8) * 256 + f.Value(9);
            t += "Serial #: " + std::to_string(serial) + kCrLf + kCrLf;
            p = 10;
        } else {
            t += "Short address: " + std::to_string(f.Value(5) & 0x3F) + kCrLf + kCrLf;
            p = 6;
        }
        // These two bits count the expansion bytes before the command, which are skipped: 0x20
        // gives 1, 0x60 gives 3.
        p += std::size_t((delimiter & 0x60) / 32);

        const std::int32_t command = f.Value(p);
        std::int32_t n = f.Value(p + 1);
        p += 2;
        t += "Cmd: " + std::to_string(command) + kCrLf;
        t += "Number of bytes: " + std::to_string(n) + kCrLf;
        // The byte count of a response includes its two status bytes, so they are taken off n.
        if (dir == "R") {
            const std::string status = f.At(p) + " " + f.At(p + 1);
            p += 2;
            n -= 2;
            t += "Status: " + status + kCrLf;
        }
        t += kCrLf;

        auto word16 = [&](std::size_t at) { return f.Value(at) * 256 + f.Value(at + 1); };
        if (command == 200 || command == 201) {
            const std::int32_t start = word16(p), count = word16(p + 2);
            p += 4;
            n -= 4;
            t += "Start register: " + std::to_string(start) + kCrLf;
            t += "Number of registers: " + std::to_string(count) + kCrLf + kCrLf;
        } else if (command == 202) {
            const std::int32_t start = word16(p);
            p += 2;
            n -= 2;
            t += "Start register: " + std::to_string(start) + kCrLf;
            // For command 202 only the query carries a register count; in a response the data
            // follows the start register directly.
            if (dir == "Q") {
                const std::int32_t count = word16(p);
                p += 2;
                n -= 2;
                t += "Number of registers: " + std::to_string(count) + kCrLf;
            }
            t += kCrLf;
        }

        std::string data;
        for (std::int32_t i = 0; i < n; ++i) data += f.At(p + std::size_t(i)) + " ";
        // n can be negative after the subtractions for a short count; the cursor then stays where
        // it is.
        if (n > 0) p += std::size_t(n);
        const std::string& checksum = f.At(p);
        t += std::string("Data:") + kCrLf + data + kCrLf + "Checksum: " + checksum;
    } catch (const std::exception& e) {
        // What was decoded before the stop stays in the text, followed by the mark.
        out.failure = e.what();
        t += kUnable;
    }
    return out;
}

namespace {

void ReportRefusedByte(const std::string& text) {
    std::string description = "Hexadecimal digit beyond the second in \"" + text + "\"";
    gs_ReportError(kErrUnknown, description, kObject, "fl_HexToLong", true);
}

}  // namespace

std::int32_t fl_HexToLong(const std::string& c_Hex) {
    bool refused = false;
    const std::int32_t v = HexByteValue(c_Hex, refused);
    if (refused) ReportRefusedByte(c_Hex);
    return v;
}

std::string fc_TranslateHART(const std::string& c_LogLine) {
    FrameBreakdown b = HartFrameBreakdown(c_LogLine);
    for (const std::string& byte : b.refusedBytes) ReportRefusedByte(byte);
    if (!b.failure.empty()) {
        std::string description = b.failure;
        gs_ReportError(kErrUnknown, description, kObject, "fc_TranslateHART", true);
    }
    return b.text;
}

}  // namespace gdx::logs
