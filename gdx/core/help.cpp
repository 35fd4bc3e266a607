/*
 * Finds a help topic by reading the lookup table from the top until a row fits the screen and the
 * device type. The table is split row by row with Fields, and trouble with it goes through Fail,
 * which logs silently and yields an empty result.
 */
#include "gdx/core/help.h"

#include <fstream>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/settings.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

// Empty fields are kept, so positions stay right: "a", two tabs and "b" make three fields. Without
// a further tab the length is huge, and substr cuts it at the end of the line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

std::string Fail(const char* why) {
    Ctx().Err = {kErrContextHelpNotFound, why};
    gs_ReportError(kErrContextHelpNotFound, "cls_GDXHelp", "f_GetHelp", true);
    return {};
}

}  // namespace

std::string cls_GDXHelp::HelpFolder() {
    const auto& s = Ctx().o_AppSettings;
    const std::string install = s ? s->InstallDirPath() : std::string();
    return install.empty() ? "Help" : install + "/Help";
}

std::string cls_GDXHelp::f_GetHelp(const std::string& screenId, const std::string&,
                                   const std::string& deviceType) const {
    std::ifstream in(HelpFolder() + "/Lookup.txt", std::ios::binary);
    if (!in) return Fail("The help lookup table cannot be opened.");
    std::string line;
    // This read also consumes the heading line, so the loop starts at the first row.
    if (!std::getline(in, line)) return Fail("The help lookup table is empty.");
    const std::string screen = hv::forms::LCase(screenId);
    const std::string type = hv::forms::LCase(deviceType);
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so a CR before the line end is still there and would
        // stick to the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto f = Fields(line);
        // A short row ends the lookup even if a later row would fit.
        if (f.size() < 3)
            return Fail("A row of the help lookup table has fewer than three fields.");
        if (hv::forms::LCase(f[0]) != screen) continue;
        // The first fit wins, so a "*" row must stand below the rows for particular types of the
        // same screen.
        if (f[2] != "*" && hv::forms::LCase(f[2]) != type) continue;
        if (f.size() < 5) return Fail("A matching row of the help lookup table has no topic.");
        return f[3] + "," + f[4];
    }
    return {};
}

}  // namespace gdx
