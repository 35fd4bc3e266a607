/*
 * Starts the program and holds its helpers for version texts and the .dat file association. Main
 * checks through the registry that the chart control is installed and recent enough, and creates
 * the main window only if it is. The version test packs four parts into one 32-bit number and
 * compares it with a fixed minimum. Errors thrown in the checks reach Main, which reports them and
 * exits with 1.
 */
#include "tools/curvescope/modglobal.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/forms/placement.h"
#include "platform/forms/vb.h"
#include "platform/win/paths.h"
#include "tools/common/errhandler.h"
#include "tools/common/registry.h"
#include "tools/curvescope/fileinfo.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

namespace {

using hv::tools::clsRegistry;
using hv::tools::RunTimeError;

const char* const kControlKey = "CLSID\\{1987718E-6381-448D-8D77-2CDFDAE1089A}\\InProcServer32";
constexpr std::int32_t kLeastControlVersion = 50300001;

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, at)) parts.push_back(part);
    // getline yields no part after a final separator, so the empty one is added here: "5.3.0." has
    // four parts. An empty text has none.
    if (!text.empty() && text.back() == at) parts.emplace_back();
    return parts;
}

// CLng of one version part; a part that is not a number, or too large, is a run-time error.
std::int32_t Part(const std::string& text) {
    const auto d = hv::forms::CDbl(text);
    if (!d) throw RunTimeError(13, "curvescope", "Type mismatch");
    const auto n = hv::forms::CLng(*d);
    if (!n) throw RunTimeError(6, "curvescope", "Overflow");
    return *n;
}

// Fewer than four parts means false without converting anything; parts after the fourth are
// ignored. A part that can't be converted throws instead of returning false.
bool RecentBy(const std::string& text, char at) {
    const std::vector<std::string> parts = Split(text, at);
    if (parts.size() < 4) return false;
    // p0 x 10000000 + p1 x 100000 + p2 x 1000 + p3 in 32-bit signed arithmetic.
    std::int64_t n = std::int64_t(Part(parts[0])) * 10000000;
    // The sum is kept in 64 bits and tested after each step, so the overflow is seen rather than
    // wrapped. A first part of 215 already gives 2150000000 and throws.
    if (n > INT32_MAX || n < INT32_MIN) throw RunTimeError(6, "curvescope", "Overflow");
    for (auto [index, factor] : {std::pair{1, 100000}, std::pair{2, 1000}, std::pair{3, 1}}) {
        n += std::int64_t(Part(parts[size_t(index)])) * factor;
        if (n > INT32_MAX || n < INT32_MIN) throw RunTimeError(6, "curvescope", "Overflow");
    }
    return n >= kLeastControlVersion;
}

// A registry value of another type counts as empty text, so callers need only one test.
std::string Text(const hv::tools::RegVariant& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

}  // namespace

void ReportTrapped(const QString& objectName, const char* procedure, const std::exception& e) {
    hv::tools::ReportTrapped(objectName.toStdString(), procedure, e);
}

QString AppTitle() {
    return QStringLiteral("curvescope");
}

// The minor number becomes a letter: 3, 0, 0 gives "3.A0". 15 gives P, and anything above it gives
// Z.
QString VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t revision) {
    const QChar letter = minor <= 15 ? QChar(char16_t('A' + minor)) : QChar('Z');
    return QString::number(major) + "." + letter + QString::number(revision);
}

// When the program file's version can't be read, a default FileVersion is formatted instead, so
// the text still has the usual form.
QString CalcVersion() {
    QString text;
    Trapped("modGlobal", "CalcVersion", [&] {
        const auto v = hv::ReadFileVersion(hv::tools::ProgramPath());
        const hv::FileVersion version = v ? *v : hv::FileVersion{};
        text = VersionText(version.major, version.minor, version.revision);
    });
    return text;
}

QString CalcQVLVersion() {
    return VersionText(3, 0, 0) + texts::kBuild + QString::number(4);
}

// The dot split is tried first. "5,3,0,1" has a single part there, so it falls through to the
// comma split. An exception from the first split prevents the second.
bool IsControlVersionRecent(const std::string& versionText) {
    // Either split passing is enough.
    return RecentBy(versionText, '.') || RecentBy(versionText, ',');
}

// Missing covers an absent key, an empty path and a path that names no file. A file whose version
// text is empty counts as TooOld. Exceptions aren't handled here; Main catches them.
ControlState CheckControl() {
    clsRegistry registry;
    clsFileInfo info;
    registry.ClassKey(HKEY_CLASSES_ROOT);
    registry.SectionKey(kControlKey);
    bool found = false;
    std::string version;
    if (registry.KeyExists()) {
        registry.ValueType(REG_SZ);
        const std::string path = Text(registry.Value());
        const DWORD attributes =
            path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
        // A directory of that name isn't accepted as the control.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            found = true;
            info.Path(path);
            version = info.FileVersion;
        }
    }
    if (!found) return ControlState::Missing;
    return !version.empty() && IsControlVersionRecent(version) ? ControlState::Recent
                                                               : ControlState::TooOld;
}

// Any non-empty text under the key counts, whichever program it belongs to.
bool IsDatAssociated() {
    bool associated = false;
    Trapped("modGlobal", "IsDatAssociated", [&] {
        clsRegistry r;
        r.ClassKey(HKEY_CLASSES_ROOT);
        r.SectionKey(".dat");
        if (!r.KeyExists()) return;
        r.ValueType(REG_SZ);
        associated = !Text(r.Value()).empty();
    });
    return associated;
}

bool AssociateDatWithEXE() {
    bool done = false;
    Trapped("modGlobal", "AssociateDatWithEXE", [&] {
        clsRegistry r;
        r.CreateEXEAssociation(hv::tools::ProgramPath(), "Veltrane.SpectrumPlotFile",
                               texts::kVeltraneSpectrumPlotFile, "dat", texts::kOpenVerb, false,
                               texts::kPrintVerb, false, texts::kNewVerb, false, "", -1);
        // Reached only when CreateEXEAssociation returns normally; if it throws, done stays false
        // and AssociateAndReport shows the warning.
        done = true;
    });
    return done;
}

void AssociateAndReport(QWidget* owner) {
    if (AssociateDatWithEXE())
        QMessageBox::information(owner, AppTitle(),
                                 texts::kSpectrumPlotFilesHaveBeen + AppTitle() + ".");
    else
        QMessageBox::warning(owner, AppTitle(), texts::kNotAssociated + AppTitle() + ".");
}

int Main(int argc, char** argv) {
    // Handled before QApplication exists, so the usage text needs no window system. It must be the
    // only argument.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(texts::kUsage, stdout);
        return 0;
    }
    QApplication app(argc, argv);
    // Title, message boxes and window placement are set up before CheckControl, as its outcome may
    // already bring up a box.
    hv::tools::SetProgramTitle(AppTitle());
    hv::tools::InstallMessageBoxes();
    hv::forms::PlaceNewWindows();
    ControlState state = ControlState::Missing;
    try {
        state = CheckControl();
    } catch (const std::exception& e) {
        ReportTrapped("modGlobal", "Main", e);
        return 1;
    }
    const QString install = texts::kPleaseInstallVeltraneQuorvelVersion + CalcQVLVersion() +
                            texts::kOrLaterBeforeYouStart;
    if (state == ControlState::Missing) {
        QMessageBox::critical(
            nullptr, AppTitle(),
            texts::kAComponentRequiredBy + AppTitle() + texts::kIsMissingVesselviewOcx + install);
        return 1;
    }
    if (state == ControlState::TooOld) {
        QMessageBox::critical(
            nullptr, AppTitle(),
            texts::kAComponentRequiredBy + AppTitle() + texts::kIsTooOldVesselviewOcx + install);
        return 1;
    }
    QStringList words;
    // The words are later joined by single spaces, so an unquoted path such as C:\my data\a.dat
    // reaches Form_Load in one piece.
    for (int k = 1; k < argc; ++k) words << QString::fromLocal8Bit(argv[k]);
    // Declared after app, so the window is destroyed before the QApplication it depends on.
    std::unique_ptr<frmMain> window;
    try {
        window = std::make_unique<frmMain>();
    } catch (const std::exception& e) {
        ReportTrapped("modGlobal", "Main", e);
        return 1;
    }
    // The window is shown before Form_Load handles the command line, so it is already visible
    // while that runs.
    window->show();
    window->Form_Load(words.join(' '));
    return app.exec();
}

}  // namespace curvescope
