// Window places under HKCU Software\Orvik\GDX\AppSettings\WindowPositions\<subkey>: the state
// (0 normal, 2 maximised), the normal bounds in twips, the register grids' column widths and
// the forms' extra settings ("xtra_" + name). gdx/core/ui applies them to windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gdx/core/regop.h"

namespace gdx {

inline constexpr std::int16_t kWindowNormal = 0;
inline constexpr std::int16_t kWindowMinimised = 1;
inline constexpr std::int16_t kWindowMaximised = 2;

struct WindowPlace {
    std::int16_t WindowState = kWindowNormal;
    // Normal bounds in twips; none stored yet: the window opens at the top-left corner.
    std::optional<float> Left, Top, Width, Height;
};

// The subkey of a form's place and grids, and of its extra settings.
std::string WindowSubkey(const std::string& formName);
std::string ExtraSettingsSubkey(const std::string& formName);
std::string WindowPositionsKey(const std::string& subkey);

// Throws GdxError 13 for a stored text that is no number.
WindowPlace LoadWindowPlace(const std::string& formName);
void SaveWindowPlace(const std::string& formName, const WindowPlace& place);
// The register grids ("HoldingReg", "InputReg"): the stored widths, storing the present ones
// where none are stored yet. `present` gives the grid's column count and widths.
std::vector<std::int32_t> LoadGridColumns(const std::string& formName,
                                          const std::vector<std::int32_t>& present);
void SaveGridColumns(const std::string& formName, const std::vector<std::int32_t>& widths);
bool HasGridColumns(const std::string& formName);

RegValue s_LoadExtraWindowSetting(const std::string& formName, const std::string& c_Setting,
                                  const RegValue& v_Default);
void s_SaveExtraWindowSetting(const std::string& formName, const std::string& c_Setting,
                              const RegValue& v_Val);

// The window-style measures in twips, from pixel metrics.
std::int32_t TitlebarHeightDifference(int captionButtonPixels, double twipsPerPixel);
std::int32_t PaddedBorderWidth(int sizingBorderPixels, double twipsPerPixel);

}  // namespace gdx
