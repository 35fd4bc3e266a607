// The live device status in status-bar panel 5 and the main window's read-group deliveries.
#include <QLabel>
#include <QMessageBox>

#include <cmath>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/connect.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/shell/diagnostics.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {
constexpr const char* kStatusTag = "Standard-DeviceStatus";

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundToLong(double v) {
    return static_cast<std::int32_t>(std::nearbyint(v));
}

// Also makes the listed device the shared o_ActiveDevice, which the delivery handler and the timer
// read later. An active number without a listed device throws, and both callers show the message.
std::shared_ptr<cls_VIDevice> ActiveFromList() {
    cls_User& user = o_User();
    auto dev = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (!dev) throw GdxError(91, "Object variable or With block variable not set");
    o_ActiveDevice() = dev;
    return dev;
}
}  // namespace

void Mdi_GDX::ConnectDeviceEvents(const std::shared_ptr<cls_VIDevice>& dev) {
    // The same device keeps its connection; a second one would run the handler twice for every
    // delivery. m_eventsDevice does not keep its device alive, so one that is gone compares
    // unequal and is replaced.
    if (m_eventsDevice.lock() == dev && m_deviceEvents) return;
    QObject::disconnect(m_deviceEvents);
    m_eventsDevice = dev;
    m_deviceEvents =
        connect(dev.get(), &cls_VIDevice::Callback, this, &Mdi_GDX::o_ActiveDevEvents_Callback);
}

void Mdi_GDX::s_PresentingLiveValues() {
    try {
        if (o_User().ActiveDevice() == 0) return;
        auto dev = ActiveFromList();
        // The old group goes first, so an off-line device or a setting turned off leaves the panel
        // blank. The handler is connected before the new group is created, so that its first
        // delivery is not missed.
        s_RemoveLiveValGrp();
        if (!dev->DeviceState() || !Ctx().o_AppSettings->PresentLiveValues()) return;
        ConnectDeviceEvents(dev);
        const std::int32_t rc = dev->fl_CreateGroup("MDI2", kGroupMDI2, kGroupMDI2,
                                                    {"", kStatusTag}, {0, 1}, kGroupMDI2, 1);
        if (rc == 0) m_mdi2Created = true;
    } catch (const std::exception& e) {
        QMessageBox::information(this, AppQ("APPID_MDIFRM_LIVEVAL"), e.what());
    }
}

// Destroys the group on the device active now, so it must run before another device is made
// active. Without an active device it returns at once and leaves timers, warnings and panel as
// they are.
void Mdi_GDX::s_RemoveLiveValGrp() {
    try {
        if (o_User().ActiveDevice() == 0) return;
        auto dev = ActiveFromList();
        if (m_mdi2Created) {
            dev->s_DestroyGroup("MDI2", kGroupMDI2);
            m_mdi2Created = false;
        }
        tmr_LiveVal.stop();
        m_statusWord = 0;
        m_warnings.clear();
        m_shownWarning = 0;
        tmr_StatusBarWarning.stop();
        SetPanel(5, "", "", "");
    } catch (const std::exception& e) {
        QMessageBox::information(this, AppQ("APPID_MDIFRM_LIVEVAL"), e.what());
    }
}

namespace {
constexpr std::int32_t kQualityCommFailure = 0x18;  // OPC: bad, communication failure
}  // namespace

void Mdi_GDX::o_ActiveDevEvents_Callback(const hv::Variant& va_Values, std::int32_t,
                                         std::int32_t l_GroupID, std::int32_t l_Count,
                                         const hv::Variant&, const hv::Variant& l_Quality) {
    // A delivery never opens a window: a failure is logged, and the next delivery tries again.
    try {
        const std::vector<hv::Variant> values = ArrayElements(*va_Values.Get());
        const std::vector<hv::Variant> qualities = ArrayElements(*l_Quality.Get());
        const auto good = [&](std::size_t k) {
            // A value that came without a quality counts as quality 0, which is bad in OPC.
            std::int32_t q = k < qualities.size() ? qualities[k].ToLong() : 0;
            return !gfb_IsBadQuality(q);
        };
        if (l_GroupID == kGroupMDI1) {
            if (auto dev = o_ActiveDevice()) {
                // One delivery of this group is enough, so its callbacks are switched off at once.
                // m_optionsDelivered is set below even for a bad value: it says that the delivery
                // came, not that lock bits were taken from it.
                dev->s_EnableCallBack("MDI1", false);
                HRESULT hr = S_OK;
                const double d = values.empty() ? 0 : values[0].ToDouble(&hr);
                if (!values.empty() && good(0) && SUCCEEDED(hr))
                    ApplyLockBits(*dev, RoundToLong(d));
            }
            m_optionsDelivered = true;
        } else if (l_GroupID == kGroupMDI2) {
            if (!values.empty()) {
                m_statusFailed = !good(0);
                // The explorer marks a device that stopped answering as the status bar does
                // (a good value clears the mark where the device's deliveries arrive).
                const std::int32_t q = qualities.empty() ? 0 : qualities[0].ToLong();
                // The mask drops the two limit bits and all above the low byte: 0x1A & 0xFC is
                // 0x18 and so counts as a communication failure. Other bad qualities set
                // m_statusFailed but do not mark the device here.
                if ((q & 0xFC) == kQualityCommFailure)
                    if (auto dev = o_ActiveDevice()) gs_NoteDeviceAnswer(*dev, false);
                const hv::Variant& v = values[0];
                HRESULT hr = S_OK;
                const double d = v.ToDouble(&hr);
                m_statusNotAvailable = !m_statusFailed && FAILED(hr);
                if (!m_statusFailed && !m_statusNotAvailable) m_statusValue = d;
            }
            m_warnings.clear();
            if (!m_statusFailed && !m_statusNotAvailable) {
                if (auto dev = o_ActiveDevice()) DecodeStatusWord(*dev);
            }
            // The new list may be shorter than the old one, so the index starts again at 0. The
            // direct call below shows the result now instead of at the timer's next tick.
            m_shownWarning = 0;
            tmr_LiveVal.start();
            tmr_LiveVal_Timer();
        }
        if (l_GroupID == kGroupRestart) {
            // The last item's quality counts: with l_Count 3 it is qualities[2]. A count beyond
            // the array leaves the earlier quality, yet the delivery is still noted below.
            if (l_Count > 0 && static_cast<std::size_t>(l_Count) <= qualities.size())
                m_restartQuality = qualities[static_cast<std::size_t>(l_Count - 1)].ToLong();
            if (auto dev = o_ActiveDevice();
                dev && hv::forms::LCase(dev->DeviceType()) == "vrn" && !values.empty()) {
                HRESULT hr = S_OK;
                const double d = values[0].ToDouble(&hr);
                if (SUCCEEDED(hr)) m_restartStatusWord = RoundToLong(d);
            }
            m_restartDelivered = true;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, objectName().toStdString(), "o_ActiveDevEvents_Callback", true);
    }
}

void Mdi_GDX::DecodeStatusWord(cls_VIDevice& dev) {
    m_statusWord = RoundToLong(m_statusValue);
    m_warnings = gfv_SetBitTexts(dev, kStatusTag, m_statusWord);
    ApplyLockBits(dev, m_statusWord);
}

// Serves the MDI1 and MDI2 deliveries alike. Bit positions are looked up by entry name for the
// device. Only "klt" and "vrn" tell the jumper's lock from the configuration's; for other families
// HWLockEnabled stays unchanged.
void Mdi_GDX::ApplyLockBits(cls_VIDevice& dev, std::int32_t word) {
    const auto bitOf = [&](const char* entry) {
        std::string e = entry;
        return dev.fb_CheckBit(word, dev.fi_GetBitIndex(kStatusTag, 1, e));
    };
    const std::string type = hv::forms::LCase(dev.DeviceType());
    if (type == "klt" || type == "vrn") {
        dev.HWLockEnabled = bitOf("Write_Protected_Jumper");
        dev.LockState = bitOf("Write_Protected_Config");
    } else if (type == "prn") {
        dev.LockState = bitOf("Write_Protected_Config");
    } else {
        dev.LockState = bitOf("Write_Protected");
    }
    dev.s_CalculateDeviceReadOnly();
    dev.s_SetControlReadOnly();
}

// A failure outranks warnings, and warnings outrank OK. The pictures follow m_blink, so a refresh
// between two blinks keeps the picture that tmr_StatusBarWarning_Timer set.
void Mdi_GDX::ShowLiveValuesPanel() {
    // "Device status: OK": the caption's colon and the state apart.
    const QString head = AppQ("APPID_MDIFRM_LIVEVAL_DEVSTATUS") + " ";
    // A click on the warnings opens the diagnostics page.
    Panel(5)->setCursor(!m_statusFailed && !m_warnings.empty() ? Qt::PointingHandCursor
                                                               : Qt::ArrowCursor);
    if (m_statusFailed) {
        Panel(5)->setText(head + AppQ("APPID_COMMON_CFAIL") + "!");
        SetPanelPicture(5, m_blink ? "Offline" : "Warning4");
    } else if (!m_warnings.empty()) {
        Panel(5)->setText(head + Q(m_warnings[static_cast<std::size_t>(m_shownWarning)]));
        SetPanelPicture(5, m_blink ? "Warning" : "Warning2");
    } else {
        Panel(5)->setText(head + WithoutAccelerator(AppQ("APPID_CMDOK")));
        SetPanelPicture(5, "Online");
    }
}

void Mdi_GDX::tmr_LiveVal_Timer() {
    try {
        Panel(5)->setToolTip(AppQ("APPID_MDIFRM_LIVEVAL"));
        auto dev = o_ActiveDevice();
        // Shown before the index moves on: three warnings appear as 0, 1, 2 and 0 again, one per
        // tick.
        ShowLiveValuesPanel();
        if (!m_statusFailed && m_warnings.empty()) {
            tmr_StatusBarWarning.stop();
            if (dev) dev->CheckDiagnosticsAfterConnect = false;
        } else if (m_statusFailed) {
            tmr_StatusBarWarning.start();
        } else {
            tmr_StatusBarWarning.start();
            m_shownWarning =
                m_shownWarning + 1 >= static_cast<int>(m_warnings.size()) ? 0 : m_shownWarning + 1;
            // The flag allows one check each time it is set: an OK status or the first warnings
            // clear it, even with the setting off. A failed status leaves it, so the check waits
            // for a status that can be read.
            if (dev && dev->CheckDiagnosticsAfterConnect) {
                dev->CheckDiagnosticsAfterConnect = false;
                // Opened after the delivery that found the warnings has returned.
                if (Ctx().o_AppSettings->CheckDiagnosticsAfterConnect())
                    QTimer::singleShot(0, this, [this] { emit DiagnosticsCheckDue(); });
            }
        }
    } catch (const std::exception& e) {
        QMessageBox::information(this, AppQ("APPID_MDIFRM_LIVEVAL"), e.what());
    }
}

// Changes the picture only. tmr_LiveVal_Timer stops this timer at an OK status; otherwise the next
// blink would replace the "Online" picture.
void Mdi_GDX::tmr_StatusBarWarning_Timer() {
    m_blink = !m_blink;
    if (m_statusFailed)
        SetPanelPicture(5, m_blink ? "Offline" : "Warning4");
    else
        SetPanelPicture(5, m_blink ? "Warning" : "Warning2");
}

void Mdi_GDX::sta_StatusBar_PanelClick(int panel) {
    // The same condition gives the panel its hand cursor in ShowLiveValuesPanel, so the two must
    // change together.
    if (panel == 5 && !m_warnings.empty() && !m_statusFailed) RunCommand("Mnu_Diagnostics");
}

}  // namespace gdx
