// modGlobal: curvescope's start (the check of the echo curve control's registration and
// version, then the main window), its version texts and the ".dat" association. UI thread.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <string>

namespace curvescope {

// The application title, the caption of every box.
QString AppTitle();

// major, ".", the minor version's letter ("A" for 0 to "P" for 15, else "Z"), revision.
QString VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t revision);
// The program's own version text, and the configuration program's least version.
QString CalcVersion();
QString CalcQVLVersion();

// Whether a control file version text ("6, 0, 1, 11" or "5.3.0.1") is at least 5.3.0.1.
// Throws RunTimeError for parts that are not numbers or overflow 32 bits.
bool IsControlVersionRecent(const std::string& versionText);

enum class ControlState { Missing, TooOld, Recent };
// The echo curve control's registration and file as the start finds them.
ControlState CheckControl();

bool IsDatAssociated();
bool AssociateDatWithEXE();
// Associates and reports the outcome in a box (the Tools menu's and the first start's step).
void AssociateAndReport(QWidget* owner);

// A trapped error reported for the procedure of the window (or module) named.
void ReportTrapped(const QString& objectName, const char* procedure, const std::exception& e);

// Runs f as a procedure that traps its errors: a failure is reported and the procedure leaves.
template <class F>
void Trapped(const QString& objectName, const char* procedure, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ReportTrapped(objectName, procedure, e);
    }
}

// Main: the control check, then the window; the exit code.
int Main(int argc, char** argv);

}  // namespace curvescope
