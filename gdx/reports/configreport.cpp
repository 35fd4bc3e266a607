/*
 * Shows what a device backup holds and which settings depart from the description's defaults, in a
 * three-column table that can be printed. s_PrepareCfgReport does the work: it reads the device
 * information, loads and compares the backup, sorts the registers into blocks and has
 * s_WriteRegister format the rows. c_BackUpCfgReport keeps the path and b_ReportReady tells that
 * the table is complete; a change of output units rebuilds the report only when both are set.
 * s_Layout fits the columns and writes the heading row when the window is shown or resized.
 * Printing reads the table's cells, not the backup.
 */
#include "gdx/reports/configreport.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextOption>
#include <QVBoxLayout>

#include <filesystem>

#include "controls/widgetpack/common.h"
#include "gdx/binding/dates.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/units.h"
#include "gdx/model/user.h"
#include "gdx/reports/formsupport.h"
#include "gdx/reports/printdialog.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

constexpr const char* kTitleKey = "APPID_COMMON_CONFIGREPORT";
constexpr int kInfoIcon = 64;

// A date of the backup file (written in `format`, whatever the locale) as the user reads
// dates; a text that is no such date stays as it is.
std::string ShownDate(const std::string& value, const char* format) {
    const QString text = Q(value).trimmed();
    // Parsing uses the C locale, so the user's settings cannot change how the file is read. The
    // second try covers a text that holds a date without a time. "2/30/2024" fits neither, being
    // no real day, and comes back unchanged.
    QDateTime when = QLocale::c().toDateTime(text, format);
    if (!when.isValid())
        if (const QDate d = QLocale::c().toDate(text, format); d.isValid()) when = QDateTime(d, {});
    return when.isValid() ? S(binding::ShowDate(when)) : value;
}

struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

void s_Failed() {
    gfl_ShellMsgBox(AppText("APPID_CONFGRPT_RPTFAILED"), kInfoIcon, AppText(kTitleKey));
}

// The description's default of a register, as GetDefaultValues gives it: an empty field and
// "~" mean none, and "-999" stands for a field the entry lacks.
bool HasDefault(const std::vector<std::string>& defaults) {
    if (defaults.empty()) return false;
    const std::string d = S(Q(defaults[0]).trimmed());
    return !d.empty() && d != "~" && d != "-999";
}

bool IsText(const std::string& type) {
    return type == "HARTDATE" || type == "PCKSTR24" || type == "PCKSTR12" || type == "PCKSTR6";
}

std::int32_t ToLong(const std::string& text) {
    return hv::forms::CLng(hv::forms::Val(text)).value_or(0);
}

}  // namespace

Frm_ConfigReport::Frm_ConfigReport(std::string backUpCfgReport, QWidget* parent)
    : QWidget(parent), c_BackUpCfgReport(std::move(backUpCfgReport)) {
    setObjectName("Frm_ConfigReport");
    Hourglass hourglass;
    lbl_Instruct = new QLabel(this);
    lbl_Instruct->setObjectName("lbl_Instruct");
    lbl_Instruct->setText(AppQ("APPID_FRMCONFGRPT_LBLINSTRUCTION"));
    lbl_Instruct->setWordWrap(true);
    grd_ConfigReport = new QTableWidget(11, 3, this);
    grd_ConfigReport->setObjectName("grd_ConfigReport");
    grd_ConfigReport->verticalHeader()->hide();
    grd_ConfigReport->horizontalHeader()->hide();
    grd_ConfigReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmd_Open = gfo_Button(this, "cmd_Open", "APPID_CMDOPEN");
    cmd_Print = gfo_Button(this, "cmd_Print", "APPID_CMDPRINT");
    cmd_Help = gfo_Button(this, "cmd_Help", "APPID_COMMON_HELP");
    cmd_Close = gfo_Button(this, "cmd_Close", "APPID_CMDCLOSE");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmd_Open);
    buttons->addWidget(cmd_Print);
    buttons->addStretch();
    buttons->addWidget(cmd_Close);
    buttons->addWidget(cmd_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_Instruct);
    layout->addWidget(grd_ConfigReport, 1);
    layout->addLayout(buttons);
    connect(cmd_Open, &QPushButton::clicked, this, [this] { cmd_Open_Click(); });
    connect(cmd_Print, &QPushButton::clicked, this, [this] { cmd_Print_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [] { gs_GetHelp("ScreenID_Frm_ConfigReport"); });
    connect(cmd_Close, &QPushButton::clicked, this, [this] {
        // deleteLater() destroys the window only once control is back in the event loop. With the
        // path already cleared, a change of units in between does not rebuild the report.
        c_BackUpCfgReport.clear();
        deleteLater();
    });

    // The handler captures this, so its id is kept for s_Unload to remove it. Passing true keeps a
    // rebuild from repeating the message that there are no changes.
    if (auto& s = Ctx().o_AppSettings)
        m_unitsHandler = s->OnOutputUnitsChange([this] {
            if (c_BackUpCfgReport.empty() || !b_ReportReady) return;
            Hourglass busy;
            s_PrepareCfgReport(c_BackUpCfgReport, true);
            s_Layout();
        });
    o_ReportLanguage = std::make_unique<cls_Language>();
    resize(490, 432);  // 7350 x 6480 twips
    fl_LoadWindowState(this);
    setWindowTitle(AppQ(kTitleKey));
    b_CancelReport = false;
    if (!c_BackUpCfgReport.empty()) {
        cmd_Open->setEnabled(false);
        std::string name;
        if (auto d = o_User().fo_GetDeviceFromList(o_User().ActiveDevice()))
            name = d->LogicalDeviceName();
        setWindowTitle(windowTitle() + " - [" + Q(name) + "]");
        s_PrepareCfgReport(c_BackUpCfgReport, false);
    } else {
        m_loading = true;
        cmd_Open_Click();
        m_loading = false;
    }
}

Frm_ConfigReport::~Frm_ConfigReport() {
    s_Unload();
}

// Runs once; later calls return at the flag. The units handler is removed first, as it would
// rebuild the report with the language object that is released at the end.
void Frm_ConfigReport::s_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    if (auto& s = Ctx().o_AppSettings; s && m_unitsHandler >= 0)
        s->RemoveOutputUnitsChange(m_unitsHandler);
    fl_SaveWindowState(this);
    o_ReportLanguage.reset();
}

void Frm_ConfigReport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    s_Layout();
}

void Frm_ConfigReport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    s_Layout();
}

// The shares add up to the viewport: 480 pixels give 300, 120 and 60. Row 0 is written anew each
// time because s_PrepareCfgReport clears it with the rest; setItem deletes the item it replaces.
void Frm_ConfigReport::s_Layout() {
    const int w = grd_ConfigReport->viewport()->width();
    grd_ConfigReport->setColumnWidth(0, w * 5 / 8);
    grd_ConfigReport->setColumnWidth(1, w / 4);
    grd_ConfigReport->setColumnWidth(2, w / 8);
    if (grd_ConfigReport->rowCount() < 1) grd_ConfigReport->setRowCount(1);
    const char* keys[] = {"APPID_CONFGRPT_PARAMETER", "APPID_COMMON_VALUE", "APPID_CONFGRPT_UNIT"};
    const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(AppQ(keys[c]));
        item->setTextAlignment(align[c] | Qt::AlignVCenter);
        grd_ConfigReport->setItem(0, c, item);
    }
    // A value wrapped in its narrow column (a long text, the backup's time) shows all its lines.
    grd_ConfigReport->resizeRowsToContents();
}

// The table takes ownership of the new items and deletes those they replace. A heading is shaded
// across all three cells but bold only in the first; s_PrintReport reads that bold font back, so
// it carries over to paper while the shading does not.
void Frm_ConfigReport::s_SetRow(int row, const std::string& c0, const std::string& c1,
                                const std::string& c2, bool heading) {
    const std::string* texts[] = {&c0, &c1, &c2};
    const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(Q(*texts[c]));
        item->setTextAlignment(align[c] | Qt::AlignVCenter);
        if (heading) {
            item->setBackground(palette().button());
            if (c == 0) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
        }
        grd_ConfigReport->setItem(row, c, item);
    }
}

// Adds rows in fives until at least one more row lies below r: with 11 rows, r = 9 still fits and
// r = 10 grows the table to 16. Without room, setItem would have no cell to put the item in.
void Frm_ConfigReport::s_EnsureRoom(int r) {
    while (r >= grd_ConfigReport->rowCount() - 1)
        grd_ConfigReport->setRowCount(grd_ConfigReport->rowCount() + 5);
}

std::string Frm_ConfigReport::RegisterText(const std::string& tag) const {
    return o_ReportLanguage->fc_GetDeviceCSRStringCfgRpt(tag, 1);
}

// Builds the whole table from one backup. The device information is read through
// c_BackUpCfgReport, the rest through the parameter; the callers pass the member itself, so both
// name the same file. Each early return leaves b_ReportReady false, which keeps the units handler
// from rebuilding a failed report.
void Frm_ConfigReport::s_PrepareCfgReport(const std::string& c_BackupFilePath, bool b_AppChanged) {
    Hourglass hourglass;
    b_ReportReady = false;
    grd_ConfigReport->clearContents();
    cls_User& user = o_User();
    // The loaded backup and the report texts are released on every way out after the load.
    auto release = [&] {
        user.s_UnLoadFileForConfigRpt();
        o_ReportLanguage->s_CloseDeviceCSRFileCfgRpt();
    };
    std::vector<std::string> names, values;
    if (user.fl_GetDeviceInformation(c_BackUpCfgReport, names, values) != 0) {
        release();
        s_Failed();
        return;
    }
    s_EnsureRoom(1);
    s_SetRow(1, AppText("APPID_FRMCONFGRPT_DEVINFO"), "", "", true);
    int r = 2;
    std::string deviceType;
    m_hart = false;
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        const std::string lower = hv::forms::LCase(names[i]);
        std::string value = values[i];
        if (lower == "devicetype") {
            deviceType = value;
            value = gfc_GetDeviceTypeName(value);
        }
        if (lower == "protocol") m_hart = hv::forms::LCase(value) == "hart";
        if (lower == "sensorbusconnection") continue;
        if (lower == "time_stamp") value = ShownDate(value, "yyyy-MM-dd HH:mm:ss");
        s_EnsureRoom(r);
        // The shared texts are also form labels ("Protocol:"); a row's name stands without.
        std::string name = AppText("APPID_COMMON_" + hv::forms::UCase(names[i]));
        while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
        s_SetRow(r, name, value, "", false);
        ++r;
    }
    // From here r is the last row written, not the next free one: five shown entries fill rows 2
    // to 6, the loop leaves 7, and this makes it 6. The code below steps forward before it writes.
    --r;
    if (user.fl_LoadFilesForConfigRpt(c_BackupFilePath) != 0) {
        s_Failed();
        return;
    }
    o_ReportLanguage->s_OpenDeviceCSRFileCfgRpt(deviceType);
    std::vector<std::string> groups, regs, saved, types, units;
    if (user.fl_CompareBackupnIni(c_BackupFilePath, groups, regs, saved, types, units) != 0) {
        release();
        s_Failed();
        return;
    }
    // A register whose description gives no default has nothing its value could differ from,
    // so it is no change; its text (tag, descriptor, message, date) is still worth reading, in
    // a block of its own after the changes.
    std::vector<size_t> changed, texts;
    for (size_t i = 0; i < regs.size(); ++i) {
        const std::string& type = i < types.size() ? types[i] : std::string();
        if (HasDefault(user.fc_GetDefaultValuesCfgRpt(1, regs[i])))
            changed.push_back(i);
        else if (IsText(type))
            texts.push_back(i);
    }
    if (changed.empty() && !b_AppChanged)
        gfl_ShellMsgBox(AppText("APPID_FRMCONFGRPT_NOCONFIGCHANGES"), kInfoIcon,
                        AppText(kTitleKey));
    int heading = -1;
    // A heading none of whose registers showed a row goes again.
    auto endBlock = [&] {
        // If the heading is still the last row, nothing followed it. With a heading in row 9, r
        // goes back to 8, so the next heading overwrites row 9 or the final setRowCount cuts it
        // off.
        if (heading >= 0 && r == heading) --r;
        heading = -1;
    };
    auto startBlock = [&](const std::string& text) {
        endBlock();
        ++r;
        s_SetRow(r, text, "", "", true);
        heading = r;
    };
    // s_WriteRegister gets r by reference and leaves it at the last row used: unchanged for one
    // row, one less if the register shows nothing, higher for a bit field with several rows. A
    // list shorter than regs gives an empty text.
    auto write = [&](size_t i) {
        ++r;
        s_WriteRegister(r, regs[i], i < saved.size() ? saved[i] : "",
                        i < types.size() ? types[i] : "", i < units.size() ? units[i] : "");
    };
    std::string lastGroup;
    for (const size_t i : changed) {
        // Asking for r + 1 also covers r + 2, because s_EnsureRoom keeps a row spare: a new
        // heading takes the first, its register the second. With 11 rows and r = 8 those are rows
        // 9 and 10.
        s_EnsureRoom(r + 1);
        const std::string& group = i < groups.size() ? groups[i] : std::string();
        // A new block starts on each change of group, so registers of one group must follow each
        // other; otherwise its heading appears again.
        if (heading < 0 || group != lastGroup) {
            startBlock(RegisterText("BLOCK_NAME_HREG_" + group));
            lastGroup = group;
        }
        write(i);
    }
    endBlock();
    for (const size_t i : texts) {
        s_EnsureRoom(r + 1);
        if (heading < 0) startBlock(AppText("APPID_CONFGRPT_NOTCOMPARED"));
        write(i);
    }
    endBlock();
    grd_ConfigReport->setRowCount(r + 1);
    release();
    b_ReportReady = true;
    if (isVisible()) s_Layout();
}

// On entry r is the row to fill, on return the last row used. A type with no branch, an enum value
// without an entry or a bit field without a difference steps back by one, so the next register
// takes the row.
void Frm_ConfigReport::s_WriteRegister(int& r, const std::string& name, const std::string& value,
                                       const std::string& type, const std::string& unit) {
    cls_User& user = o_User();
    const std::string text = RegisterText(name);
    if (type == "WORD" || type == "DWORD" || type == "FLOAT") {
        const ReaderUnit shown = gfv_ReaderUnit(unit);
        double number = hv::forms::Val(value);
        if (shown.code < 0) {
            s_SetRow(r, text, hv::widgetpack::GeneralNumberText(number).toStdString(), "", false);
            return;
        }
        // The factor is applied before the offset: a factor of 1.8 and an offset of 32 turn 20
        // into 68. A negative code, handled above, leaves the number unconverted and the unit
        // column empty.
        number = number * shown.factor + shown.offset;
        s_SetRow(r, text,
                 gfv_FormatByUnit(number, shown.code, hv::widgetpack::UserNumberFormat())
                     .value_or(hv::widgetpack::GeneralNumberText(number).toStdString()),
                 AppText(gfc_GetDeviceUnitText(shown.code)), false);
    } else if (type == "ENUM" || type == "SENUM") {
        std::vector<std::string> tags, entryValues;
        if (user.fl_GetEnumEntriesCfgRpt(0, name, tags, entryValues) == 0)
            for (size_t k = 0; k < tags.size() && k < entryValues.size(); ++k)
                if (entryValues[k] == value) {
                    s_SetRow(r, text, o_ReportLanguage->fc_GetDeviceCSRStringCfgRpt(tags[k], 2), "",
                             false);
                    return;
                }
        --r;
    } else if (type == "Bitfield" || type == "SBT") {
        const std::vector<std::string> defaults = user.fc_GetDefaultValuesCfgRpt(1, name);
        const std::int32_t savedBits = ToLong(value);
        // The exclusive or leaves the bits in which the two values differ: default 5 and saved 3
        // give 6. Only those get a row, with the saved state as its value; without a default the
        // comparison is with 0.
        const std::int32_t changed = (defaults.empty() ? 0 : ToLong(defaults[0])) ^ savedBits;
        std::vector<std::string> bitTags, bits;
        if (user.fl_GetBitFieldEntriesCfgRpt(0, name, bitTags, bits) == 0)
            for (size_t k = 0; k < bitTags.size() && k < bits.size(); ++k) {
                const auto bit = std::int16_t(ToLong(bits[k]));
                if (!user.fb_CheckBit(changed, bit)) continue;
                s_EnsureRoom(r);
                s_SetRow(r,
                         text + "." + o_ReportLanguage->fc_GetDeviceCSRStringCfgRpt(bitTags[k], 2),
                         AppText(user.fb_CheckBit(savedBits, bit) ? "APPID_TRUE" : "APPID_FALSE"),
                         "", false);
                ++r;
            }
        // The loop leaves r one past its last row: entering at 10 with two differing bits fills 10
        // and 11, and 12 becomes 11. With no row written, 10 becomes 9.
        --r;
    } else if (type == "HARTDATE") {
        // The HART date is kept only over HART: a gauge on another protocol has none to show.
        if (!m_hart) {
            --r;
            return;
        }
        s_SetRow(r, text, ShownDate(value, "M/d/yyyy"), "", false);
    } else if (type == "PCKSTR24" || type == "PCKSTR12" || type == "PCKSTR6") {
        // Packed ASCII pads with "@" (code 0): the padding is no part of the text.
        std::string shown = value;
        while (!shown.empty() && (shown.back() == '@' || shown.back() == ' ')) shown.pop_back();
        s_SetRow(r, text, shown, "", false);
    } else {
        --r;
    }
}

// Asks for a file and builds the report from it. A cancelled dialog leaves the old path and table
// alone and shows them again. A file that is missing or cannot be read clears b_ReportReady, so a
// later change of units does not rebuild from it.
void Frm_ConfigReport::cmd_Open_Click() {
    Hourglass hourglass;
    hide();
    // While loading, the main window decides whether the window is shown.
    auto showWindow = [this] {
        if (m_loading) return;
        show();
        raise();
    };
    auto showAgain = [&] {
        if (!c_BackUpCfgReport.empty()) showWindow();
    };
    try {
        dlg_FileNPrinter.DialogTitle = AppQ("APPID_FRMCONFGRPT_SELECTBAKFILE");
        dlg_FileNPrinter.InitDir =
            Ctx().o_AppSettings ? Q(Ctx().o_AppSettings->BackupFilePath()) : QString();
        dlg_FileNPrinter.Filter = AppQ("APPID_COMMON_BACKUPFILES") + "|*.bak";
        dlg_FileNPrinter.CancelError = true;
        if (!dlg_FileNPrinter.ShowOpen(this)) {
            showAgain();
            b_CancelReport = true;
            return;
        }
        std::string path = S(dlg_FileNPrinter.FileName);
        if (!path.empty() && std::filesystem::path(path).extension().empty()) path += ".bak";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            b_ReportReady = false;
            s_Failed();
            b_CancelReport = true;
            return;
        }
        c_BackUpCfgReport = path;
        setWindowTitle(AppQ(kTitleKey));
        std::vector<std::string> names, values;
        if (o_User().fl_GetDeviceInformation(c_BackUpCfgReport, names, values) != 0) {
            b_ReportReady = false;
            s_Failed();
            return;
        }
        for (size_t i = 0; i < names.size() && i < values.size(); ++i)
            if (names[i] == "DeviceTag") {
                setWindowTitle(windowTitle() + " - [" + Q(values[i]) + "]");
                break;
            }
        s_PrepareCfgReport(c_BackUpCfgReport, false);
        showWindow();
    } catch (const std::exception&) {
        showAgain();
        b_CancelReport = true;
    }
}

void Frm_ConfigReport::cmd_Print_Click() {
    try {
        PrintThroughDialog(this, [this](QPagedPaintDevice& printer) { s_PrintReport(printer); });
    } catch (const std::exception& e) {
        gs_ReportException(e, objectName().toStdString(), "cmd_Print_Click", false);
    }
}

// Prints the title, then the table row by row, with y as the top of the next line. Positions, font
// sizes and page limits must all be in twips, since the painter is scaled once for the whole job.
void Frm_ConfigReport::s_PrintReport(QPagedPaintDevice& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // Positions are in twips of the page, as the layout was drawn; a printer's dots per inch
    // are its resolution.
    const int resolution = printer.logicalDpiY();
    // An inch is 1440 twips: at 600 dots per inch the scale is about 0.417, and x = 1440 lands on
    // pixel 600. Pixel sizes of the page are divided by the scale to get back to twips.
    const double scale = resolution / 1440.0;
    painter.scale(scale, scale);
    const double pageLimit = printer.pageLayout().paintRectPixels(resolution).height() / scale;
    double y = 1000;
    auto fontOf = [&](const char* face, int points, bool bold) {
        QFont f(face);
        // A pixel size goes through the painter's scale like any other length, 12 points being
        // 240; a point size would be converted by the device's resolution as well.
        f.setPixelSize(points * 20);  // twips per point
        f.setBold(bold);
        return f;
    };
    auto line = [&](double x, const QString& text) {
        const QFontMetricsF m(painter.font());
        painter.drawText(QPointF(x, y + m.ascent()), text);
        return m.height();
    };
    painter.setFont(fontOf("Arial", 16, true));
    // Measured while the 16 point title font is set, so the reserve at the foot of the page is
    // five title lines, room for a row that starts just above the limit and wraps.
    const double limit = pageLimit - 5 * QFontMetricsF(painter.font()).height();
    y += line(1440, windowTitle());
    y += QFontMetricsF(painter.font()).height();
    painter.setFont(fontOf("Times New Roman", 12, false));
    auto cell = [&](int row, int col) { return grd_ConfigReport->item(row, col); };
    auto text = [&](int row, int col) {
        const QTableWidgetItem* item = cell(row, col);
        return item ? item->text() : QString();
    };
    auto bold = [&](int row, int col) {
        const QTableWidgetItem* item = cell(row, col);
        return item && item->font().bold();
    };
    // Three columns, as on screen; a text wider than its column wraps within it, so that
    // every name and value reaches the paper whole.
    const double right = printer.pageLayout().paintRectPixels(resolution).width() / scale - 720;
    const double span = right - 1440;
    const double columns[] = {1440, 1440 + span * 0.45, 1440 + span * 0.8, right};
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Draws one cell and returns its height. The box is as high as a page so that a long text has
    // room to wrap, and 120 twips stay free before the next column. An empty cell still counts as
    // one line, which keeps blank rows from collapsing.
    auto put = [&](int row, int col) {
        const QRectF box(columns[col], y, columns[col + 1] - columns[col] - 120, pageLimit);
        const QString t = text(row, col);
        painter.drawText(box, t, wrap);
        return std::max(painter.boundingRect(box, t, wrap).height(),
                        QFontMetricsF(painter.font()).height());
    };
    double h = 0;
    for (int col = 0; col < 3; ++col) h = std::max(h, put(0, col));
    y += h;
    for (int row = 1; row < grd_ConfigReport->rowCount(); ++row) {
        if (y >= limit) {
            printer.newPage();
            y = 1000;
        }
        h = 0;
        for (int col = 0; col < 3; ++col) {
            painter.setFont(fontOf("Times New Roman", 12, bold(row, col)));
            h = std::max(h, put(row, col));
        }
        // The tallest cell sets the step, so a name that wraps does not run into the row below.
        y += h;
    }
    painter.end();
}

}  // namespace gdx
