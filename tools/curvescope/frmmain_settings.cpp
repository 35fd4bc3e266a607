// frmMain's stored settings, the settings dialog's hand-over and the .dat association entry.
#include <QMessageBox>

#include <cmath>
#include <optional>

#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/vb.h"
#include "tools/common/registry.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/frmsettings.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

namespace {

using hv::tools::clsRegistry;
using hv::tools::RegVariant;
using hv::tools::RunTimeError;

const char* const kSettingsKey = "Software\\Orvik\\curvescope\\Settings";

// A stored number: a REG_DWORD, or a text that reads as one; nothing when absent.
std::optional<std::int32_t> Number(const RegVariant& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* i = std::get_if<std::int16_t>(&v)) return *i;
    if (hv::tools::IsEmpty(v)) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&v)) {
        // A text passes through a double and then to 32 bits, so "250" gives 250. If either
        // conversion fails, control falls through to the type mismatch below, as it does for
        // variant types not handled here.
        const auto d = hv::forms::CDbl(*s);
        if (const auto n = d ? hv::forms::CLng(*d) : std::nullopt) return *n;
    }
    throw RunTimeError(13, "curvescope", "Type mismatch");
}

// Works on the section the caller has already selected on r; name and type are set before the
// value, which goes to whatever was named last.
void WriteNumber(clsRegistry& r, const std::string& name, std::int32_t value) {
    r.ValueKey(name);
    r.ValueType(REG_DWORD);
    r.Value(value);
}

// The value, its default written first when it is missing.
std::int32_t ReadNumber(clsRegistry& r, const std::string& name, std::int32_t byDefault) {
    r.ValueKey(name);
    r.ValueType(REG_DWORD);
    std::optional<std::int32_t> v = Number(r.Value());
    if (!v) {
        WriteNumber(r, name, byDefault);
        r.ValueType(REG_DWORD);
        // The default is read back from the registry, and byDefault is returned directly if the
        // value is still absent.
        v = Number(r.Value());
    }
    return v.value_or(byDefault);
}

}  // namespace

// Reads the settings and fills in missing ones through ReadNumber, so after the first start the
// section holds a full set for the user.
void frmMain::GetRegistrySettings() {
    Trapped(objectName(), "GetRegistrySettings", [&] {
        clsRegistry r;
        r.ClassKey(HKEY_CURRENT_USER);
        r.SectionKey(kSettingsKey);
        // A missing section marks a first start. It is created before the question about the
        // association, so a later start finds it and doesn't ask again, whatever the answer was.
        if (!r.KeyExists()) {
            r.CreateKey();
            if (!IsDatAssociated() &&
                QMessageBox::question(this, AppTitle(),
                                      texts::kNoApplicationIsAssociatedWith + AppTitle() +
                                          texts::kAnAssociationCanAlsoBe,
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) == QMessageBox::Yes)
                AssociateAndReport(this);
        }
        ctxPlot->TankEcho()->SetOldEchoGraphs(short(ReadNumber(r, "NofPrevEchoes", 3)));
        const std::int32_t trail = ReadNumber(r, "EPTrailLen", 200);
        ctxPlot->EchoPeaks()->SetMaxTrailLength(0);
        ctxPlot->EchoPeaks()->SetMaxTrailLength(short(trail));
        m_lPlayRate = ReadNumber(r, "PlayRate", 100);
        // Just an exact 1 turns on fast forward and the table, while any value but 0 turns on the
        // extended display. PutRegistrySettings writes 1 or 0 for all three.
        chkFFPlay->setChecked(ReadNumber(r, "FastForwardEnabled", 0) == 1);
        const bool table = ReadNumber(r, "EPTableEnabled", 0) == 1;
        if (chkEPTable->isChecked() != table) chkEPTable->setChecked(table);
        m_lUnit = ReadNumber(r, "Unit", 0);
        m_bExtendedEC = ReadNumber(r, "ShowExtendedEC", 0) != 0;
        const std::int32_t width = ReadNumber(r, "AppSizeWidth", 10000);
        const std::int32_t height = ReadNumber(r, "AppSizeHeight", 7000);
        // The size is set before the window state, so a maximized window has a normal size to
        // return to. Stored sizes below the minimum are raised by resizeEvent.
        resize(Px(width), Px(height));
        const std::int32_t state = ReadNumber(r, "AppWindowState", 0);
        // 2 is maximized, 1 minimized, and anything else leaves the state as it is.
        // PutRegistrySettings itself stores 0 or 2.
        if (state == 2)
            setWindowState(windowState() | Qt::WindowMaximized);
        else if (state == 1)
            setWindowState(windowState() | Qt::WindowMinimized);
    });
}

// Counterpart of GetRegistrySettings under the same value names; a name changed in one place has
// to change in the other, or the setting falls back to its default.
void frmMain::PutRegistrySettings() {
    Trapped(objectName(), "PutRegistrySettings", [&] {
        clsRegistry r;
        r.ClassKey(HKEY_CURRENT_USER);
        r.SectionKey(kSettingsKey);
        if (!r.KeyExists()) r.CreateKey();
        WriteNumber(r, "NofPrevEchoes", ctxPlot->TankEcho()->OldEchoGraphs);
        WriteNumber(r, "EPTrailLen", ctxPlot->EchoPeaks()->MaxTrailLength);
        WriteNumber(r, "PlayRate", m_lPlayRate);
        WriteNumber(r, "FastForwardEnabled", m_bSmartFF ? 1 : 0);
        WriteNumber(r, "EPTableEnabled", chkEPTable->isChecked() ? 1 : 0);
        WriteNumber(r, "Unit", m_lUnit);
        WriteNumber(r, "ShowExtendedEC", m_bExtendedEC ? 1 : 0);
        // Leaves just the lambda. A minimized window has no useful size, so the stored size and
        // state stay as they were, while the settings above are already written.
        if (isMinimized()) return;
        // A maximized window keeps the last normal size in the registry and records its state
        // alone.
        if (!isMaximized()) {
            WriteNumber(r, "AppSizeWidth", Tw(width()));
            WriteNumber(r, "AppSizeHeight", Tw(height()));
        }
        WriteNumber(r, "AppWindowState", isMaximized() ? 2 : 0);
    });
}

void frmMain::btnSettings_Click() {
    Trapped(objectName(), "btnSettings_Click", [&] {
        // The dialog is created on first use and kept. The signal is connected inside this branch,
        // so a change is applied once however often the dialog was opened.
        if (!m_frmSettings) {
            m_frmSettings = std::make_unique<frmSettings>(this);
            connect(m_frmSettings.get(), &frmSettings::SettingsChanged, this,
                    [this](qint32 rate, qint32 unit, bool extended) {
                        Trapped(objectName(), "m_frmSettings_SettingsChanged",
                                [&] { ApplySettings(rate, unit, extended); });
                    });
        }
        // Runs on each opening, because the kept dialog would otherwise show the values of its
        // last use.
        m_frmSettings->Init(m_lPlayRate, ctxPlot, m_lUnit, m_bExtendedEC);
        m_frmSettings->exec();
    });
}

// Runs when the dialog reports a change. It has no Trapped of its own; the connected lambda in
// btnSettings_Click supplies it.
void frmMain::ApplySettings(std::int32_t playRate, std::int32_t unit, bool extended) {
    m_lPlayRate = playRate;
    // With smart fast forward on, the interval belongs to CheckForFastForward, which takes up the
    // new rate at the next change in the data.
    if (!m_bSmartFF) tmrPlay->setInterval(playRate);
    m_lUnit = unit;
    m_bExtendedEC = extended;
    // Reads m_lUnit, so the unit has to be stored first.
    SetPlotUnits();
    // The table shown speaks the new unit at once, not from the next frame on.
    std::int32_t surface = -1;
    // The table is filled directly and the result dropped. Going through UpdateStatusBarSurface
    // would count the same frame again as unchanged and speed playback up.
    FillEchoPeakTable(surface);
}

void frmMain::mnuToolsAssociate_Click() {
    Trapped(objectName(), "mnuToolsAssociate_Click", [&] {
        if (QMessageBox::question(this, AppTitle(), texts::kDoYouWishToAssociate + AppTitle() + "?",
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            AssociateAndReport(this);
    });
}

}  // namespace curvescope
