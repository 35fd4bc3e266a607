/*
 * Stores window bounds, grid column widths and extra settings of forms as named values, each form
 * under a key made from its name. Every load or save opens its own cls_RegOp and must select the
 * key before touching a value; nothing is cached between calls. Bounds are written as
 * locale-independent text by SingleText and read back by Number, which also accepts integers.
 * Lengths pass through unconverted, so the caller does the change between pixels and twips.
 */
#include "gdx/core/windowplace.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

// The trailing separator is needed, as the subkey is appended directly.
constexpr const char* kPositions = "Software\\Orvik\\GDX\\AppSettings\\WindowPositions\\";

struct Pair {
    const char* form;
    const char* subkey;
};

// Form names must be in lower case to be found by Lookup. The subkeys name where places are
// stored, so changing one makes a form lose its saved place; HasGridColumns also compares against
// two of them.
constexpr Pair kPlaces[] = {
    {"frm_general", "General"},
    {"frm_tank", "Tank"},
    {"frm_output", "Output"},
    {"frm_advanced", "Advanced"},
    {"frm_tankdisp", "TankDisplay"},
    {"frm_log", "LogReg"},
    {"frm_diagnostics", "Diagnostics"},
    {"frm_commlog", "CommLog"},
    {"frm_sensorbus", "SensorBus"},
    {"frm_configreport", "ConfigReport"},
    {"frm_deviceproperties", "DeviceProperties"},
    {"frm_holding", "HoldingReg"},
    {"frm_inputreg", "InputReg"},
    {"dlg_selecttreevw", "SelectDevice"},
    {"frm_simulationmode", "SimulationMode"},
    {"frm_startupconnect", "Introdlg"},
    {"dlg_bitfieldedit", "BitFieldEdit"},
};

// Used for extra settings only. The place of "frm_commsettings" has no row in kPlaces and so goes
// under its own name, while its extras go under "CommSettings".
constexpr Pair kExtras[] = {{"frm_commsettings", "CommSettings"},
                            {"frm_searchdevice", "SearchDevice"},
                            {"frm_deviceproperties", "DeviceProperties"}};

// A form without a row uses its lowered name as the subkey, for example "Mdi_GDX" gives "mdi_gdx".
template <std::size_t N>
std::string Lookup(const Pair (&table)[N], const std::string& form) {
    const std::string lower = hv::forms::LCase(form);
    for (const auto& p : table)
        if (lower == p.form) return p.subkey;
    return lower;
}

// A missing or empty value gives nothing, while text that is not a number throws error 13.
std::optional<float> Number(cls_RegOp& r, const char* name) {
    const RegValue v = r.Value(name);
    if (IsEmpty(v) || TextOf(v).empty()) return std::nullopt;
    if (const auto* i = std::get_if<std::int32_t>(&v)) return static_cast<float>(*i);
    // Written with a point in every locale; a place saved by an older build in a German
    // session has a decimal comma (it wrote no thousands separators).
    const std::string text = TextOf(v);
    // "600,5" reads as 600.5; once a point is present, the point is the decimal sign.
    const bool comma = text.find(',') != std::string::npos && text.find('.') == std::string::npos;
    const auto d = hv::forms::CDbl(text, {.decimal = comma ? ',' : '.'});
    if (!d) throw GdxError(13, "Type mismatch [" + std::string(name) + "]");
    return static_cast<float>(*d);
}

// The shortest text that reads back as the same single, whatever the locale.
std::string SingleText(float f) {
    char buf[32];
    // to_chars writes no terminating zero, so the returned end pointer fixes the length.
    const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    return std::string(buf, end);
}

}  // namespace

std::string WindowSubkey(const std::string& form) {
    return Lookup(kPlaces, form);
}
std::string ExtraSettingsSubkey(const std::string& form) {
    return Lookup(kExtras, form);
}
std::string WindowPositionsKey(const std::string& subkey) {
    return kPositions + subkey;
}

WindowPlace LoadWindowPlace(const std::string& form) {
    cls_RegOp r;
    r.Key(WindowPositionsKey(WindowSubkey(form)));
    WindowPlace p;
    if (const auto s = Number(r, "WindowState")) p.WindowState = static_cast<std::int16_t>(*s);
    // Left decides whether there is a place at all. Without it only the window state is returned
    // and the bounds stay empty.
    if (!Number(r, "Left")) return p;
    p.Left = Number(r, "Left");
    p.Width = Number(r, "Width");
    p.Top = Number(r, "Top");
    p.Height = Number(r, "Height");
    return p;
}

void SaveWindowPlace(const std::string& form, const WindowPlace& place) {
    cls_RegOp r;
    r.Key(WindowPositionsKey(WindowSubkey(form)));
    // A maximised or minimised window leaves the earlier normal bounds in the store, and they
    // serve as its restored bounds at the next load.
    if (place.WindowState == kWindowNormal && place.Left && place.Width && place.Top &&
        place.Height) {
        r.Value("Left", SingleText(*place.Left));
        r.Value("Width", SingleText(*place.Width));
        r.Value("Top", SingleText(*place.Top));
        r.Value("Height", SingleText(*place.Height));
    }
    // A minimised window is recorded as normal, so that it does not reopen minimised.
    const std::int32_t state =
        place.WindowState == kWindowMinimised ? kWindowNormal : place.WindowState;
    r.Value("WindowState", state);
}

bool HasGridColumns(const std::string& form) {
    const std::string sub = WindowSubkey(form);
    return sub == "HoldingReg" || sub == "InputReg";
}

// Fills gaps in the store while reading. With a stored count of 3, no stored widths and `present`
// of {900, 1200}, it returns {900, 1200, 0} and stores those three.
std::vector<std::int32_t> LoadGridColumns(const std::string& form,
                                          const std::vector<std::int32_t>& present) {
    cls_RegOp r;
    r.Key(WindowPositionsKey(WindowSubkey(form)));
    if (!Number(r, "Columns")) r.Value("Columns", static_cast<std::int32_t>(present.size()));
    // Relies on the count written just above when none was stored. A negative count becomes 0 and
    // gives an empty list.
    const auto n = static_cast<std::size_t>(std::max(0.0f, *Number(r, "Columns")));
    std::vector<std::int32_t> widths(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = "ColWidth" + std::to_string(i);
        const auto w = Number(r, name.c_str());
        if (w) {
            widths[i] = static_cast<std::int32_t>(*w);
        } else {
            widths[i] = i < present.size() ? present[i] : 0;
            r.Value(name, widths[i]);
        }
    }
    return widths;
}

void SaveGridColumns(const std::string& form, const std::vector<std::int32_t>& widths) {
    cls_RegOp r;
    r.Key(WindowPositionsKey(WindowSubkey(form)));
    // Widths left from an earlier, longer save are not removed; the load reads only as many as
    // this count.
    r.Value("Columns", static_cast<std::int32_t>(widths.size()));
    for (std::size_t i = 0; i < widths.size(); ++i)
        r.Value("ColWidth" + std::to_string(i), widths[i]);
}

RegValue s_LoadExtraWindowSetting(const std::string& form, const std::string& setting,
                                  const RegValue& def) {
    cls_RegOp r;
    r.Key(WindowPositionsKey(ExtraSettingsSubkey(form)));
    const std::string name = "xtra_" + setting;
    const RegValue v = r.Value(name);
    if (IsEmpty(v) || TextOf(v).empty()) {
        // The default is stored on first use, so a different `def` in a later call has no effect.
        // An empty stored text counts as missing too.
        r.Value(name, def);
        return def;
    }
    return v;
}

void s_SaveExtraWindowSetting(const std::string& form, const std::string& setting,
                              const RegValue& v) {
    cls_RegOp r;
    r.Key(WindowPositionsKey(ExtraSettingsSubkey(form)));
    // The prefix must match the one in s_LoadExtraWindowSetting. It also keeps extras apart from
    // the bounds of "frm_deviceproperties", which share their key.
    r.Value("xtra_" + setting, v);
}

// At 15 twips per pixel 22 pixels give 15 × 4 = 60, and fewer than 18 give a negative result.
// Halves round to even: 19 pixels at 12.5 give 12.
std::int32_t TitlebarHeightDifference(int captionButtonPixels, double twipsPerPixel) {
    return static_cast<std::int32_t>(
        hv::forms::RoundHalfEven(twipsPerPixel * (captionButtonPixels - 18)));
}

std::int32_t PaddedBorderWidth(int sizingBorderPixels, double twipsPerPixel) {
    const double w = hv::forms::RoundHalfEven(twipsPerPixel * (sizingBorderPixels - 1) * 2);
    // 5 pixels at 15 twips give 15 × 4 × 2 = 120; a border of 1 pixel or less gives 0, never a
    // negative width.
    return w < 1 ? 0 : static_cast<std::int32_t>(w);
}

}  // namespace gdx
