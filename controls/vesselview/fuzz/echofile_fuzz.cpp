// The echo data file reader: every gauge, data set, identification record and frame of any
// file, the format check and the old layout's echoes; no frame is read with ranges the chart
// cannot scale by.
#include <cmath>
#include <string>
#include <vector>

#include "controls/vesselview/oldformat.h"
#include "testing/fuzz_file.h"

using namespace hv::vesselview;

namespace {

// Gives at most eight pieces, which bounds the work for one input. Empty pieces are kept: an empty
// string gives one, and a tab at the end adds one more.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size() && out.size() < 8) {
        const std::size_t tab = s.find('\t', start);
        out.push_back(s.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

// Testing the difference catches NaN and infinite limits, and also finite ones too far apart:
// 1e308 minus -1e308 overflows to infinity. Equal limits pass.
bool UsableRanges(const FrameData& f) {
    return std::isfinite(f.maxDist - f.minDist) && f.minDist <= f.maxDist &&
           std::isfinite(f.maxAmpl - f.minAmpl) && f.minAmpl <= f.maxAmpl &&
           std::isfinite(f.minAmplLogMode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = hv::testing::FuzzInputFile(data, size, "echo.dat");
    CTankDataStorage file("");
    file.SetReadOnly(true);
    file.SetFileName(path.c_str());
    std::string gauges;
    if (FAILED(file.GetGaugeList(gauges))) return 0;
    for (const std::string& gauge : Split(gauges)) {
        if (gauge.empty() || FAILED(file.OpenGauge(gauge.c_str(), FALSE))) continue;
        std::string sets;
        file.GetDataSetList("", sets);
        file.GetDataSetList("SNAPSHOT\tMOVIE", sets);
        file.OpenGauge(gauge.c_str(), FALSE);
        // The loop below runs over this last, unfiltered list; the two calls before it only
        // exercise the reader.
        file.GetDataSetList("", sets);
        for (const std::string& set : Split(sets)) {
            // Text without a leading number, an empty piece included, becomes id 0 and is tried
            // like any other.
            const LONG id = LONG(std::strtol(set.c_str(), nullptr, 10));
            if (FAILED(file.OpenDataSet(gauge.c_str(), id, FALSE))) continue;
            std::string tag, idString, comment;
            LONG frames = 0;
            double time = 0;
            file.ReadIdRecord(tag, idString, comment, frames, time);
            // With eight gauges, eight sets, four frames and two reads per frame, one input causes
            // at most 512 frame reads, however many frames the file claims.
            for (LONG f = 0; f < frames && f < 4; ++f) {
                FrameData frame;
                // A frame read is one the chart can scale by.
                if (SUCCEEDED(ReadFrameData(file, gauge.c_str(), id, f, 0x7FFFFF, frame)) &&
                    !UsableRanges(frame))
                    __builtin_trap();
                // Reads the frame again with an empty mask, into the FrameData that the first read
                // may have filled.
                ReadFrameData(file, gauge.c_str(), id, f, 0, frame);
            }
        }
    }
    int format = 0;
    file.DetectFileFormat(format);
    file.CloseAll();

    COldEchoFile old("");
    if (FAILED(old.Open(path.c_str()))) return 0;
    std::vector<std::string> names, echoes;
    old.GetGauges(names);
    for (std::size_t g = 0; g < names.size() && g < 8; ++g) {
        old.GetEchoes(names[g].c_str(), echoes);
        for (std::size_t e = 0; e < echoes.size() && e < 8; ++e) {
            SYSTEMTIME t{};
            auto s = old.OpenEcho(names[g].c_str(), echoes[e].c_str(), &t);
            if (!s) continue;
            // An ArchiveException is an expected outcome for damaged data, so the loop goes on
            // with the next echo. An exception of another type would end the run.
            try {
                EchoArchive ar(*s, EchoArchive::kLoad);
                FrameData frame;
                ReadOldEcho(ar, frame);
            } catch (const ArchiveException&) {
            }
        }
    }
    return 0;
}
