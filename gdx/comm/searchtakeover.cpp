// The device search's take-over of the chosen row and the in-place editing of its names.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "gdx/comm/commbox.h"
#include "gdx/comm/searchdevice.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "gdx/model/lookup.h"
#include "gdx/model/sink.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

constexpr const char* kForm = "Frm_SearchDevice";

bool SameText(const std::string& a, const std::string& b) {
    return hv::forms::LCase(a) == hv::forms::LCase(b);
}

std::int32_t NumberOr0(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

struct WaitPointer {
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void Frm_SearchDevice::s_cmd_ok_click() {
    if (mb_Scanning) {
        Cmd_StopScan_Click();
        return;
    }
    // The search ends with this take-over: its tag serves the connect the take-over starts
    // and no later one, also when the take-over stops before a connect.
    struct SpendTag {
        bool on;
        ~SpendTag() {
            if (on) Ctx().gc_SearchTag.clear();
        }
    } spendTag{false};
    std::int32_t error = 0;
    std::string description;
    try {
        const int row = Ctx_MSFlexGrid->currentRow() + 1;
        if (row < 1) return;
        const QString first = Cell(row, 0);
        if (first.isEmpty() || first == AppQ("APPID_COMMON_NODEVICES")) return;
        const std::string code = gfc_GetDeviceTypeCode(S(Cell(row, 1)));
        if (!gfb_IsSupported("ysl,bsk,klt,vrn,prn", code)) {
            gfl_CommBox(this, AppText("APPID_FRMSEARCHDEVICE_DEVNOTSUPPORTED"), "", 48 + 1);
            return;
        }
        const WaitPointer pointer;
        DeviceIdentity id;
        id.Found = true;
        id.DeviceType = code;
        id.Version = S(Cell(row, 2));
        id.Protocol = S(Cell(row, 3));
        if (opt_ScanTag->isChecked()) {
            id.Address = -1;
        } else {
            bool ok = false;
            const int a = Cell(row, 4).toInt(&ok);
            if (!ok) throw GdxError(13, "Type mismatch");
            id.Address = std::int16_t(a);
        }
        id.UnitID = NumberOr0(Cell(row, 5));
        std::string name = S(first);
        spendTag.on = true;
        Form_Unload();
        accept();
        QCoreApplication::processEvents();

        bool goOn = true, addressChanged = false;
        const std::int32_t ff = fl_CheckFFDeviceProperties(id, goOn, addressChanged);
        if (ff != 0) throw GdxError(ff, "");
        if (!goOn) return;
        cls_User& user = o_User();
        // A found device without a unit identifier is no stored device: only the off-line
        // match or a new device may take it.
        if (id.UnitID > 0)
            for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
                const auto d = user.fo_GetDeviceFromList(i);
                if (!d || d->DeviceUnitID() != id.UnitID ||
                    !SameText(d->DeviceType(), id.DeviceType))
                    continue;
                if (!gb_FindMatch(*d, id, name)) return;
                const std::string stored = d->LogicalDeviceName();
                if (addressChanged) name = stored;
                if (!SameText(name, stored) && gfi_FindDeviceByName(user, name) == 0) {
                    d->s_RenameDevice(stored, name, name);
                    gs_LoadDeviceTree();
                }
                std::int16_t at = i;
                s_ConnectToDevice(at, name);
                return;
            }
        for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
            const auto d = user.fo_GetDeviceFromList(i);
            if (!d || d->DeviceUnitID() > 0 || d->DeviceAddress() >= 0 ||
                !SameText(d->LogicalDeviceName(), name) ||
                !SameText(d->DeviceType(), id.DeviceType))
                continue;
            if (gb_FindMatchForOffline(*d, id, name)) {
                std::int16_t at = i;
                s_ConnectToDevice(at, name);
            }
            return;
        }
        std::int16_t online = 1;
        gs_AddNewDevice(online, id, name);
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        error = g ? g->Number() : kErrUnknown;
        description = e.what();
        gs_ReportError(error, description, kForm, "s_cmd_ok_click", false);
    }
}

std::int32_t Frm_SearchDevice::fl_CheckFFDeviceProperties(DeviceIdentity& id, bool& b_Continue,
                                                          bool& b_AddressChanged) {
    b_Continue = true;
    b_AddressChanged = false;
    if (!SameText(id.Protocol, "ff") || id.Address <= 247) return 0;
    bool shown = false;
    try {
        const std::string title = AppText("APPID_MSG_CHANGEADDRESS");
        if (gfl_CommBox(nullptr,
                        AppText("APPID_MSG_NOPERMANENTADDRESS1") + "\r\n\r\n" +
                            AppText("APPID_MSG_NOPERMANENTADDRESS2") + "\r\n\r\n" +
                            AppText("APPID_MSG_NOPERMANENTADDRESS3"),
                        title, 48 + 3) != 6) {
            b_Continue = false;
            return 0;
        }
        const std::string deviceId = std::to_string(id.Address) + "." + id.DeviceType;
        gs_ProgressBarShow(120, AppText("APPID_MSG_CHANGINGADDRESS"));
        shown = true;
        std::int32_t address = -1;
        const std::int32_t r = o_User().fl_ChangeDeviceAddressFF(id.Protocol, deviceId, address);
        if (r != 0) throw GdxError(r, gfc_GetErrorText(r));
        gfl_CommBox(nullptr,
                    cls_Language::fc_SubstituteValuesInString(
                        AppText("APPID_MSG_ADDRESSSUCCESSFULLYCHANGED"), {std::to_string(address)}),
                    title, 64 + 1);
        id.Address = std::int16_t(address);
        const DeviceIdentity again =
            o_User().ft_IdentifyDeviceForConnect(id.Protocol, id.Address, 0, id.DeviceType);
        if (Ctx().gl_LastError != 0)
            throw GdxError(Ctx().gl_LastError, gfc_GetErrorText(Ctx().gl_LastError));
        if (!again.Found) throw GdxError(-1, "Device not found");
        id.Version = again.Version;
        id.UnitID = again.UnitID;
        gs_ProgressBarHide();
        b_AddressChanged = true;
        return 0;
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        const std::int32_t n = g ? g->Number() : kErrUnknown;
        std::string d = e.what();
        gs_ReportError(n, d, kForm, "fl_CheckFFDeviceProperties", true);
        if (shown) gs_ProgressBarHide();
        b_Continue = false;
        return n;
    }
}

// ---- the names in the grid ----

void Frm_SearchDevice::Ctx_MSFlexGrid_DblClick() {
    const int row = Ctx_MSFlexGrid->currentRow() + 1;
    if (row < 1 || Cell(row, 1).isEmpty()) return;
    Ctx_MSFlexGrid->setCurrentCell(row - 1, 0);
    const QTableWidgetItem* cell = Ctx_MSFlexGrid->item(row - 1, 0);
    txt_DeviceTag->setGeometry(Ctx_MSFlexGrid->visualItemRect(cell));
    txt_DeviceTag->setText(Cell(row, 0));
    txt_DeviceTag->show();
    txt_DeviceTag->selectAll();
    txt_DeviceTag->raise();
    txt_DeviceTag->setFocus();
    mb_CommitName = false;
    mb_EditPending = true;
    mi_EditRow = row;
}

void Frm_SearchDevice::Ctx_MSFlexGrid_Click() {
    if (txt_DeviceTag->isVisible() && txt_DeviceTag->text() != Cell(mi_EditRow, 0)) {
        mb_CommitName = true;
        txt_DeviceTag_Change();
        mb_EditPending = false;
    } else if (mi_EditRow != Ctx_MSFlexGrid->currentRow() + 1) {
        CancelEdit();
        mb_CommitName = false;
    }
}

void Frm_SearchDevice::CancelEdit() {
    mb_EditPending = false;
    const QSignalBlocker block(txt_DeviceTag);
    txt_DeviceTag->clear();
    txt_DeviceTag->hide();
}

bool Frm_SearchDevice::Ctx_MSFlexGrid_KeyDown(int key, Qt::KeyboardModifiers shift,
                                              const QString& text) {
    const int row = Ctx_MSFlexGrid->currentRow();
    // (The empty row hidden during a search is not reached.)
    int last = Ctx_MSFlexGrid->rowCount() - 1;
    while (last > 0 && Ctx_MSFlexGrid->isRowHidden(last)) --last;
    auto move = [&](int to) {
        Ctx_MSFlexGrid->setCurrentCell(to, std::max(0, Ctx_MSFlexGrid->currentColumn()));
    };
    switch (key) {
        case Qt::Key_Down:
            if (row < last) move(row + 1);
            return true;
        case Qt::Key_Up:
            if (row > 0) move(row - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (row < last) move(row + 1);
            Ctx_MSFlexGrid->setFocus();
            return true;
        case Qt::Key_Tab:
            if (row < last) {
                move(row + 1);
                return true;
            }
            return false;  // leaves the grid
        case Qt::Key_Backtab:
            if (row >= 1) {
                move(row - 1);
                return true;
            }
            return false;
        case Qt::Key_F2:
            Ctx_MSFlexGrid_DblClick();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F1:
        case Qt::Key_CapsLock:
        case Qt::Key_Control:
        case Qt::Key_Insert:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Shift:
        case Qt::Key_Backspace:
        case Qt::Key_Pause:
        case Qt::Key_Alt:
        case Qt::Key_QuoteLeft:
        case Qt::Key_Meta:
            return true;
        default:
            break;
    }
    if (key >= Qt::Key_F3 && key <= Qt::Key_F16) return true;
    const bool keypad = shift & Qt::KeypadModifier;
    if (keypad && (key == Qt::Key_Plus || key == Qt::Key_Slash || key == Qt::Key_Asterisk))
        return true;
    QString typed;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        typed = QChar(key);
    else if (key == Qt::Key_Period)
        typed = ".";
    else if (key == Qt::Key_Minus)
        typed = "-";
    else if (key == Qt::Key_Delete && !(shift & ~Qt::KeypadModifier))
        typed.clear();
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        typed = QChar(key);
    else if (!text.isEmpty())
        typed = text.toUpper();
    else
        return false;
    Ctx_MSFlexGrid_DblClick();
    if (!txt_DeviceTag->isVisible()) return true;
    {
        const QSignalBlocker block(txt_DeviceTag);
        txt_DeviceTag->setText(typed);
    }
    txt_DeviceTag->setCursorPosition(int(typed.size()));
    return true;
}

bool Frm_SearchDevice::txt_DeviceTag_KeyDown(int key) {
    mi_EditRow = Ctx_MSFlexGrid->currentRow() + 1;
    mb_EditPending = true;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            mb_CommitName = true;
            txt_DeviceTag_Change();
            Ctx_MSFlexGrid->setFocus();
            return true;
        case Qt::Key_Escape:
            CancelEdit();
            Ctx_MSFlexGrid->setFocus();
            return true;
        default:
            return false;
    }
}

void Frm_SearchDevice::txt_DeviceTag_Change() {
    if (!mb_CommitName) return;
    mb_CommitName = false;
    std::string text = S(txt_DeviceTag->text());
    auto refuse = [this](const char* key, int style) {
        gfl_CommBox(this, AppText(key), AppText("APPID_COMMON_RENAMEDEVICE"), style);
        CancelEdit();
        Ctx_MSFlexGrid->setFocus();
    };
    if (Q(text) != Cell(mi_EditRow, 0)) {
        if (gfv_ContainsNoLettersOrHash(text)) text = "_" + text;
        if (!gfb_IsValidDeviceName(text)) return refuse("APPID_FRMDEVEXP_RENAME_ERRMSG", 48);
        cls_User& user = o_User();
        for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
            const auto d = user.fo_GetDeviceFromList(i);
            if (!d || !SameText(d->LogicalDeviceName(), text)) continue;
            const std::string code = gfc_GetDeviceTypeCode(S(Cell(mi_EditRow, 1)));
            const std::int32_t unit = NumberOr0(Cell(mi_EditRow, 5));
            // A row without a unit identifier is never the listed device of the name.
            const bool same =
                SameText(d->DeviceType(), code) && unit > 0 && d->DeviceUnitID() == unit;
            const bool offline = i == ml_OfflineDeviceIndex && SameText(d->DeviceType(), code);
            if (!same && !offline) return refuse("APPID_FRMDEVEXP_RENAME_NAMEEXISTS", 0);
            break;
        }
    }
    SetCell(mi_EditRow, 0, Q(text));
    {
        const QSignalBlocker block(txt_DeviceTag);
        txt_DeviceTag->hide();
    }
    mb_CommitName = mb_EditPending = false;
    if (!mb_InEditorLostFocus) Ctx_MSFlexGrid->setFocus();
}

void Frm_SearchDevice::txt_DeviceTag_LostFocus() {
    if (mb_EditPending) {
        mb_CommitName = mb_InEditorLostFocus = true;
        txt_DeviceTag_Change();
        mb_InEditorLostFocus = false;
    }
    mb_EditPending = false;
}

bool Frm_SearchDevice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (watched == Ctx_MSFlexGrid)
            return Ctx_MSFlexGrid_KeyDown(k->key(), k->modifiers(), k->text());
        if (watched == txt_DeviceTag) return txt_DeviceTag_KeyDown(k->key());
    }
    if (event->type() == QEvent::FocusOut && watched == txt_DeviceTag && txt_DeviceTag->isVisible())
        txt_DeviceTag_LostFocus();
    return FormDialog::eventFilter(watched, event);
}

}  // namespace gdx
