/*
 * Lists the texts of the set bits of a device status word in a modal dialog. The constructor
 * builds the widgets, takes the active device, connects to its signals and last creates the value
 * group. Values then arrive through the Callback signal, and each readable one is turned into
 * texts by gfv_SetBitTexts and replaces the list. Closing, destruction and a device disconnect all
 * end in s_RemoveGroups, with m_created telling whether a group is there to destroy.
 */
#include "gdx/shell/diagnostics.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/reports/diagstatus.h"

namespace gdx {

namespace {
constexpr const char* kName = "dlg_CheckDiagnostics";
constexpr const char* kStatusTag = "Status-DeviceStatus";
}  // namespace

std::vector<std::string> gfv_SetBitTexts(cls_VIDevice& dev, const std::string& tag,
                                         std::int32_t word) {
    std::vector<std::string> names;
    try {
        // A nonzero result discards whatever names were already collected, so callers get a
        // complete list or an empty one.
        if (gfl_SetBitEntries(dev, tag, word, names) != 0) return {};
    } catch (const GdxError&) {
        return {};  // an entry whose bit number no register has
    }
    // Without a language object the raw entry names are returned untranslated.
    if (!Ctx().o_Language) return names;
    const DeviceTextFiles files = Ctx().o_Language->s_OpenDeviceCSRFile(dev.DeviceType());
    for (std::string& name : names)
        name = Ctx().o_Language->fc_GetDeviceCSRString(files, name, kCsrEntries);
    cls_Language::s_CloseDeviceCSRFile(files);
    return names;
}

dlg_CheckDiagnostics::dlg_CheckDiagnostics(QWidget* parent) : QDialog(parent) {
    setObjectName(kName);
    binding::Set(this, "Tag", "APPID_DLGCHECKDIAGNOSTICS");
    setModal(true);
    lbl_Header = new QLabel(AppQ("APPID_DLGCHECKDIAGNOSTICS_HEADER"), this);
    lbl_Header->setObjectName("lbl_Header");
    lbl_Header->setWordWrap(true);
    lst_DeviceStatus = new QListWidget(this);
    lst_DeviceStatus->setObjectName("lst_DeviceStatus");
    cmd_Diagnostics = new QPushButton(this);
    cmd_Diagnostics->setObjectName("cmd_Diagnostics");
    AttributesOf(cmd_Diagnostics).picture = "Diagnostics";
    // A picture button of its design's size (615 twips), the label beside it saying what it
    // does.
    cmd_Diagnostics->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmd_Diagnostics->setIconSize(QSize(24, 24));
    cmd_Diagnostics->setFixedSize(41, 41);
    cmd_Diagnostics->setToolTip(AppQ("APPID_DLGCHECKDIAGNOSTICS_OPENDIAGNOSTICS"));
    lbl_Diagnostics = new QLabel(AppQ("APPID_DLGCHECKDIAGNOSTICS_OPENDIAGNOSTICS"), this);
    lbl_Diagnostics->setObjectName("lbl_Diagnostics");
    chk_DoNotShowAgain = new QCheckBox(AppQ("APPID_COMMON_DONOTSHOWDIALOG"), this);
    chk_DoNotShowAgain->setObjectName("chk_DoNotShowAgain");
    cmd_Close = new QPushButton(AppQ("APPID_CMDCLOSE"), this);
    cmd_Close->setObjectName("cmd_Close");
    auto* diag = new QHBoxLayout;
    diag->addWidget(cmd_Diagnostics);
    diag->addWidget(lbl_Diagnostics, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chk_DoNotShowAgain, 1);
    bottom->addWidget(cmd_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_Header);
    layout->addWidget(lst_DeviceStatus);
    layout->addLayout(diag);
    layout->addLayout(bottom);
    connect(cmd_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmd_Diagnostics, &QPushButton::clicked, this, [this] {
        // Both buttons leave through reject(), so the result code cannot tell them apart. The flag
        // does, and it is set before reject() ends the dialog.
        m_diagnostics = true;
        reject();
    });

    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        cls_User& user = o_User();
        m_device = user.fo_GetDeviceFromList(user.ActiveDevice());
        // Jumps to the handler below with m_created still false, so the dialog exists without a
        // group and later removal does nothing.
        if (!m_device) throw GdxError(91, "Object variable or With block variable not set");
        setWindowTitle(AppQ("APPID_DLGCHECKDIAGNOSTICS") + " - " +
                       Q(m_device->LogicalDeviceName()));
        cls_VIDevice* dev = m_device.get();
        // Connected before the group is created, so a value delivered during creation is not lost.
        m_events.push_back(connect(dev, &cls_VIDevice::Callback, this,
                                   [this](const hv::Variant& v, std::int32_t, std::int32_t group,
                                          std::int32_t, const hv::Variant&, const hv::Variant& q) {
                                       o_ActiveDevEvents_Callback(v, group, q);
                                   }));
        m_events.push_back(
            connect(dev, &cls_VIDevice::CloseConfigForms, this, [this] { reject(); }));
        // Only the group goes; the dialog stays open with the last texts.
        m_events.push_back(connect(dev, &cls_VIDevice::DeviceDisconnectedEvent, this,
                                   [this] { s_RemoveGroups(); }));
        const std::int32_t rc =
            m_device->fl_CreateGroup(kName, kGroupCheckDiagnostics, kGroupCheckDiagnostics,
                                     {"", kStatusTag}, {0, 1}, kGroupCheckDiagnostics, 1);
        if (rc != 0) throw GdxError(rc, "");
        m_created = true;
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), kName, "Form_Load", false);
    }
    QApplication::restoreOverrideCursor();
}

dlg_CheckDiagnostics::~dlg_CheckDiagnostics() {
    // Disconnect first: QObject would do it only after this class's members are gone, and removing
    // the group could still raise a signal.
    for (const auto& c : m_events) QObject::disconnect(c);
    s_RemoveGroups();
}

// reject() comes through here, so Close, Escape and the diagnostics button all store the tick. An
// unticked box leaves the setting as it is.
void dlg_CheckDiagnostics::done(int r) {
    if (chk_DoNotShowAgain->isChecked() && Ctx().o_AppSettings)
        Ctx().o_AppSettings->CheckDiagnosticsAfterConnect(false);
    s_RemoveGroups();
    QDialog::done(r);
}

void dlg_CheckDiagnostics::o_ActiveDevEvents_Callback(const hv::Variant& va_Values,
                                                      std::int32_t l_GroupID,
                                                      const hv::Variant& l_Quality) {
    // The signal carries a group number, and values for other groups are ignored.
    if (l_GroupID != kGroupCheckDiagnostics || !m_device) return;
    try {
        const std::vector<hv::Variant> values = ArrayElements(*va_Values.Get());
        const std::vector<hv::Variant> qualities = ArrayElements(*l_Quality.Get());
        // With no quality delivered, 192 is used and goes through the same check.
        std::int32_t quality = qualities.empty() ? 192 : qualities[0].ToLong();
        // Returning before the clear keeps the last good list on screen when a value is missing,
        // bad or not numeric.
        if (values.empty() || gfb_IsBadQuality(quality)) return;
        HRESULT hr = S_OK;
        const double d = values[0].ToDouble(&hr);
        if (FAILED(hr)) return;
        // The step through 64 bits keeps bit 31: 2147483648.0 does not fit a signed 32-bit
        // integer, but narrowed from 64 bits it becomes -2147483648, the same bit pattern.
        const auto word = static_cast<std::int32_t>(static_cast<std::int64_t>(std::nearbyint(d)));
        lst_DeviceStatus->clear();
        for (const std::string& text : gfv_SetBitTexts(*m_device, kStatusTag, word))
            lst_DeviceStatus->addItem(Q(text));
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "o_ActiveDevEvents_Callback", false);
    }
}

void dlg_CheckDiagnostics::s_RemoveGroups() {
    // May run several times, for example on disconnect, then in done() and the destructor; only
    // the first call after a successful creation destroys the group.
    if (!m_created || !m_device) return;
    m_device->s_DestroyGroup(kName, kGroupCheckDiagnostics);
    m_created = false;
}

}  // namespace gdx
