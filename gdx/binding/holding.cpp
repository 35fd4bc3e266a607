#include "gdx/binding/holding.h"

#include "gdx/binding/editors.h"

#include <QCloseEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx::binding {

namespace {

const QColor kYellow(255, 255, 0);

std::string Lower(std::string s) {
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}
std::string Trim(const std::string& s) {
    return hv::forms::Trim(s);
}

bool IsBitField(const std::string& type) {
    const std::string t = Lower(type);
    return t == "bitfield" || t == "sbt";
}
bool IsEnum(const std::string& type) {
    const std::string t = Lower(type);
    return t == "enum" || t == "senum";
}
bool IsPackedString(const std::string& type) {
    return Lower(type).rfind("pckstr", 0) == 0;
}
bool IsDate(const std::string& type) {
    return Lower(type) == "hartdate";
}

std::string Hex(LONG value) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::uint32_t(value), 16);
    std::string digits(buf, r.ptr);
    for (char& ch : digits) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return digits;
}

// Two values compare as numbers when both are numbers, else as texts (a Variant comparison).
bool SameValue(const hv::Variant& a, const hv::Variant& b) {
    if (a->vt == VT_EMPTY || b->vt == VT_EMPTY) return a->vt == b->vt;
    HRESULT ha = S_OK, hb = S_OK;
    const double x = a.ToDouble(&ha), y = b.ToDouble(&hb);
    if (SUCCEEDED(ha) && SUCCEEDED(hb)) return x == y;
    return a.ToString() == b.ToString();
}

void Report(std::int32_t number, const std::string& key, const std::string& object = "",
            const std::string& procedure = "") {
    std::string description = AppText(key);
    gs_ReportError(number, description, object, procedure, false);
}

}  // namespace

Frm_Holding::Frm_Holding(QWidget* parent, bool input) : QWidget(parent), m_input(input) {
    AskUnstoredChanges = [] { return gfb_CloseLosingChanges(); };
    setObjectName(input ? "Frm_InputReg" : "Frm_Holding");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(AppQ(input ? "APPID_COMMON_VIEWINPUTREGS" : "APPID_COMMON_VIEWHOLDINGREGS"));
    Opt_Name = new QRadioButton(AppQ("APPID_COMMON_OPTNAME"), this);
    Opt_Num = new QRadioButton(AppQ("APPID_COMMON_OPTNUMBER"), this);
    Ctx_RegStartPrefix = new QComboBox(this);
    Txt_RegStart = new QLineEdit(this);
    Txt_RegCount = new QLineEdit("10", this);
    Opt_Dec = new QRadioButton(AppQ("APPID_COMMON_OPTDEC"), this);
    Opt_Hex = new QRadioButton(AppQ("APPID_COMMON_OPTHEX"), this);
    ctx_MSFlexHolding = new QTableWidget(0, 4, this);
    Txt_EditHReg = new QLineEdit(ctx_MSFlexHolding->viewport());
    Cmd_Read = new QPushButton(AppQ("APPID_CMDREAD"), this);
    Cmd_Store = new QPushButton(AppQ("APPID_CMDSTORE"), this);
    Cmd_Close = new QPushButton(AppQ("APPID_CMDCLOSE"), this);
    Cmd_Help = new QPushButton(AppQ("APPID_COMMON_HELP"), this);
    for (auto [w, name] : std::initializer_list<std::pair<QObject*, const char*>>{
             {Opt_Name, "Opt_Name"},
             {Opt_Num, "Opt_Num"},
             {Ctx_RegStartPrefix, "Ctx_RegStartPrefix"},
             {Txt_RegStart, "Txt_RegStart"},
             {Txt_RegCount, "Txt_RegCount"},
             {Opt_Dec, "Opt_Dec"},
             {Opt_Hex, "Opt_Hex"},
             {ctx_MSFlexHolding, input ? "ctx_MSFlexInputReg" : "ctx_MSFlexHolding"},
             {Txt_EditHReg, "Txt_EditHReg"},
             {Cmd_Read, "Cmd_Read"},
             {Cmd_Store, "Cmd_Store"},
             {Cmd_Close, "Cmd_Close"},
             {Cmd_Help, "Cmd_Help"}})
        w->setObjectName(name);
    auto* views = new QButtonGroup(this);
    views->addButton(Opt_Name);
    views->addButton(Opt_Num);
    auto* bases = new QButtonGroup(this);
    bases->addButton(Opt_Dec);
    bases->addButton(Opt_Hex);

    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Opt_Name, Opt_Num, Ctx_RegStartPrefix,
                                                      Txt_RegStart, Txt_RegCount, Opt_Dec, Opt_Hex})
        top->addWidget(w);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Cmd_Read, Cmd_Store, Cmd_Close})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(Cmd_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ctx_MSFlexHolding);
    layout->addLayout(buttons);

    ctx_MSFlexHolding->setHorizontalHeaderLabels(
        {AppQ("APPID_FRMHOLDINGREGS_REGISTER"), AppQ("APPID_COMMON_IDENTIFIER"),
         AppQ("APPID_COMMON_VALUES"), AppQ("APPID_COMMON_UNITS")});
    ctx_MSFlexHolding->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctx_MSFlexHolding->setSelectionMode(QAbstractItemView::SingleSelection);
    ctx_MSFlexHolding->installEventFilter(this);
    Txt_EditHReg->installEventFilter(this);
    Txt_EditHReg->hide();
    Txt_EditHReg->setEnabled(false);
    Txt_EditHReg->setReadOnly(true);

    connect(Cmd_Read, &QPushButton::clicked, this, &Frm_Holding::Cmd_Read_Click);
    connect(Cmd_Help, &QPushButton::clicked, this,
            [this] { gs_GetHelp("ScreenID_" + objectName().toStdString()); });
    // 6000 x 5000 twips.
    setMinimumSize(400, 333);
    connect(Cmd_Store, &QPushButton::clicked, this, &Frm_Holding::Cmd_Store_Click);
    connect(Cmd_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(Opt_Name, &QRadioButton::clicked, this, &Frm_Holding::NameView);
    connect(Opt_Num, &QRadioButton::clicked, this, &Frm_Holding::NumberView);
    // Values shown in one base are redrawn in the other, so that an edit opened on a shown
    // value is read back in the base it is shown in.
    connect(Opt_Hex, &QRadioButton::toggled, this, &Frm_Holding::RedrawValues);
    connect(ctx_MSFlexHolding, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (row < 0 || row >= m_count) return;
        const std::string& type = m_types[size_t(row)];
        if (IsBitField(type) || IsEnum(type)) {
            if (auto editor = EditorFor(row)) editor->exec();
            return;
        }
        if (!m_input && !m_readOnly && col == 2 && Txt_EditHReg->isEnabled())
            OpenEdit(ctx_MSFlexHolding->item(row, 2)->text());
    });

    try {
        gs_GetRegisterPrefixes();
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, "Frm_Holding", "Form_Load", false);
    }
    Opt_Name->setChecked(true);
    Opt_Dec->setChecked(true);
    NameView();
    m_device = o_ActiveDevice();
    Cmd_Store->setVisible(!input);
    if (m_device) {
        m_callback = connect(m_device.get(), &cls_VIDevice::Callback, this,
                             [this](const hv::Variant& v, std::int32_t, std::int32_t group,
                                    std::int32_t n, const hv::Variant& items,
                                    const hv::Variant& q) { OnCallback(v, group, n, items, q); });
        if (!input)
            m_lock = connect(m_device.get(), &cls_VIDevice::DeviceLock, this, [this](bool state) {
                if (state == m_readOnly) return;
                m_readOnly = state;
                Cmd_Read_Click();
            });
        m_readOnly = input || m_device->DeviceReadOnly;
        // The device's forms close, and this window with them (passing the question on
        // unstored changes).
        for (auto signal : {&cls_VIDevice::CloseConfigForms, &cls_VIDevice::CloseDeviceForms})
            m_closers.push_back(connect(m_device.get(), signal, this, &QWidget::close));
    }
    if (auto& settings = Ctx().o_AppSettings) {
        settings->FormCount(std::int16_t(settings->FormCount() + 1));
        settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + 1));
        m_exitServiceMode = settings->OnExitServiceMode([this] { close(); });
    }
    fl_LoadWindowState(this);
}

Frm_Holding::~Frm_Holding() {
    disconnect(m_callback);
    disconnect(m_lock);
    for (const auto& c : m_closers) disconnect(c);
    DestroyGroup();
    if (auto& settings = Ctx().o_AppSettings) {
        settings->RemoveExitServiceMode(m_exitServiceMode);
        settings->FormCount(std::int16_t(settings->FormCount() - 1));
        settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() - 1));
    }
    fl_SaveWindowState(this);
}

void Frm_Holding::closeEvent(QCloseEvent* event) {
    if (m_input) return event->accept();
    for (int r = 1; r <= m_count; ++r)
        if (RowModified(r)) {
            // Without an answer of Yes the window stays open.
            if (!AskUnstoredChanges()) {
                event->ignore();
                return;
            }
            break;
        }
    event->accept();
}

bool Frm_Holding::RowModified(int row) const {
    return row >= 1 && row <= m_count && m_modified[size_t(row)];
}

void Frm_Holding::DestroyGroup() {
    if (!m_groupCreated) return;
    m_groupCreated = false;
    if (auto d = o_ActiveDevice()) d->s_DestroyGroup(GroupName(), GroupId());
}

void Frm_Holding::NameView() {
    if (Ctx_RegStartPrefix->count() == 0) {
        for (const std::string& p :
             m_input ? Ctx().ca_InputRegisterPrefixes : Ctx().ca_HoldingRegisterPrefixes)
            Ctx_RegStartPrefix->addItem(Q(p));
        if (Ctx_RegStartPrefix->count() > 0) Ctx_RegStartPrefix->setCurrentIndex(0);
    }
    Txt_RegStart->hide();
    Ctx_RegStartPrefix->show();
    Txt_RegCount->setEnabled(false);
}

void Frm_Holding::NumberView() {
    Txt_RegStart->show();
    Ctx_RegStartPrefix->hide();
    Txt_RegCount->setEnabled(true);
}

void Frm_Holding::ViewMessage() {
    ShowPlainBox(AppText("APPID_FRMINPUTREGS_MSGENTERVALIDVALUES"),
                 AppText(m_input ? "APPID_MSG_INPUT_REGISTERS" : "APPID_COMMON_HOLDING_REGISTERS"),
                 BoxIcon::Information);
}

void Frm_Holding::Cmd_Read_Click() {
    m_dataReady = false;
    Txt_EditHReg->clear();
    Txt_EditHReg->hide();
    m_device = o_ActiveDevice();
    if (!m_device) return;
    const std::string countText = S(Txt_RegCount->text());
    const bool countValid = gfv_ContainsNoLetters(countText) && gfv_IsValidNumber(countText) &&
                            countText.find('.') == std::string::npos;
    const bool nameView = Opt_Name->isChecked();
    if (!nameView && !countValid) return ViewMessage();
    std::int32_t count = 0;
    if (!nameView) {
        const double c = hv::forms::Val(countText);
        if (c < 1 || !std::isfinite(c)) return ViewMessage();
        count = c > 1000 ? 1000 : std::int32_t(c);
        if (c > 1000) Txt_RegCount->setText("1000");
    }
    DestroyGroup();
    ctx_MSFlexHolding->setEnabled(false);
    std::vector<std::string> names, addresses, units, types;
    std::int32_t r = 0;
    if (nameView) {
        r = m_device->fl_GetRegistersByTag(!m_input, S(Ctx_RegStartPrefix->currentText()), "10",
                                           names, addresses, units, types);
    } else {
        const std::string start = S(Txt_RegStart->text());
        const double s = hv::forms::Val(start);
        if ((!m_input && !gfv_ContainsNoLetters(start)) || !gfv_IsValidNumber(start) ||
            start.find('.') != std::string::npos || s < 0 || s > 65535)
            return ViewMessage();
        r = m_device->fl_GetRegistersByAddressIncludingUndefined(!m_input, std::int32_t(s), count,
                                                                 names, addresses, units, types);
    }
    if (r != 0)
        return Report(r,
                      m_input ? "APPID_ERRSTR_GET_INP_REG_FAILED" : "APPID_GET_HOLDING_REG_FAILED");
    int n = 0;
    while (size_t(n) < addresses.size() && !addresses[size_t(n)].empty()) ++n;
    if (n < 1) return;
    std::vector<std::string> groupAddresses{""};
    groupAddresses.insert(groupAddresses.end(), addresses.begin(), addresses.begin() + n);
    const std::vector<std::int32_t> kinds(size_t(n) + 1, m_input ? 1 : 0);
    r = m_device->fl_CreateGroupByAddress(GroupName(), GroupId(), GroupId(), groupAddresses, kinds,
                                          GroupId(), std::int16_t(n));
    if (r != 0)
        return Report(
            r, m_input ? "APPID_ERRSTR_READ_INP_REG_FAILED" : "APPID_ERRSTR_READ_HLD_REG_FAILED");
    m_groupCreated = true;
    m_count = n;
    m_names.assign(names.begin(), names.begin() + n);
    m_addresses.assign(addresses.begin(), addresses.begin() + n);
    m_units.assign(units.begin(), units.begin() + std::min<size_t>(size_t(n), units.size()));
    m_units.resize(size_t(n));
    m_types.assign(types.begin(), types.begin() + std::min<size_t>(size_t(n), types.size()));
    m_types.resize(size_t(n));
    m_current.assign(size_t(n), hv::Variant());
    m_baseline.assign(size_t(n), hv::Variant());
    m_hasValue.assign(size_t(n), false);
    m_modified.assign(size_t(n) + 1, false);

    QTableWidget* g = ctx_MSFlexHolding;
    g->setUpdatesEnabled(false);
    g->clearContents();
    g->setRowCount(n);
    const QPalette pal = palette();
    const QColor valueBack = m_readOnly ? pal.color(QPalette::Button) : pal.color(QPalette::Base);
    for (int k = 0; k < n; ++k) {
        auto fixed = [](const std::string& t) {
            auto* item = new QTableWidgetItem(Q(t));
            item->setFlags(Qt::ItemIsEnabled);
            return item;
        };
        g->setItem(k, 0, fixed(m_addresses[size_t(k)]));
        g->setItem(k, 1, fixed(m_names[size_t(k)]));
        // The register's own text from the active device's texts.
        if (Ctx().o_Language && m_device)
            g->item(k, 1)->setToolTip(Q(Ctx().o_Language->fc_GetDeviceCSRString(
                {m_device->DevCSRRegFileHandle, m_device->DevCSREntriesFileHandle},
                m_names[size_t(k)], 1)));
        const std::string& type = m_types[size_t(k)];
        auto* unit = new QTableWidgetItem;
        if (IsBitField(type) || IsEnum(type)) {
            unit->setText(IsBitField(type) ? "Bitfield" : "Enum");
            unit->setBackground(pal.color(QPalette::Inactive, QPalette::Window));
            unit->setForeground(pal.color(QPalette::HighlightedText));
        } else {
            unit->setText(Q(m_units[size_t(k)]));
            unit->setBackground(valueBack);
            unit->setForeground(pal.color(QPalette::Text));
        }
        g->setItem(k, 3, unit);
        auto* value = new QTableWidgetItem;
        value->setBackground(valueBack);
        g->setItem(k, 2, value);
    }
    g->setUpdatesEnabled(true);
}

std::unique_ptr<QDialog> Frm_Holding::EditorFor(int row) {
    if (row < 0 || row >= m_count) return nullptr;
    const std::string& type = m_types[size_t(row)];
    const RegisterTable table{ctx_MSFlexHolding, Opt_Hex, Opt_Dec, m_input ? nullptr : this};
    ctx_MSFlexHolding->setCurrentCell(row, 2);
    if (IsBitField(type)) {
        auto e = std::make_unique<dlg_BitFieldEdit>(table, this);
        e->s_SetSource(!m_input, type);
        return e;
    }
    if (IsEnum(type)) {
        auto e = std::make_unique<dlg_EnumFieldEdit>(table, this);
        e->s_SetSource(!m_input, type);
        return e;
    }
    return nullptr;
}

std::string Frm_Holding::CellText(int index) const {
    const hv::Variant& v = m_current[size_t(index)];
    const std::string text = v.ToString();
    const std::string& id = m_names[size_t(index)];
    if (m_types[size_t(index)] == "FLOAT" || Opt_Dec->isChecked()) return text;
    // The holding table shows texts as they stand; the input table has no such registers.
    if (!m_input && (!gfv_ContainsNoLetters(text) || id == "HART-Date" || id == "HART-Descriptor" ||
                     id == "HART-Tag" || id == "HART-Message"))
        return text;
    return " (Hex)  0x" + Hex(v.ToLong());
}

void Frm_Holding::RedrawValues() {
    for (int k = 0; k < m_count; ++k)
        if (m_hasValue[size_t(k)] && ctx_MSFlexHolding->item(k, 2)->text() != "CFail")
            ctx_MSFlexHolding->item(k, 2)->setText(Q(CellText(k)));
}

void Frm_Holding::OnCallback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                             const hv::Variant& items, const hv::Variant& qualities) {
    if (groupId != GroupId() || !m_groupCreated) return;
    m_device = o_ActiveDevice();
    Txt_EditHReg->setEnabled(!m_input);
    Txt_EditHReg->setReadOnly(m_input);
    ctx_MSFlexHolding->setEnabled(true);
    const std::vector<hv::Variant> v = ArrayElements(*values.Get());
    const std::vector<hv::Variant> k = ArrayElements(*items.Get());
    const std::vector<hv::Variant> q = ArrayElements(*qualities.Get());
    for (size_t i = 0;
         i < size_t(std::max(count, 0)) && i < v.size() && i < k.size() && i < q.size(); ++i) {
        const LONG row = k[i].ToLong();
        if (row < 1 || row > m_count || m_modified[size_t(row)]) continue;
        const size_t slot = size_t(row - 1);
        const LONG quality = q[i].ToLong();
        QTableWidgetItem* cell = ctx_MSFlexHolding->item(int(slot), 2);
        if (quality != 192 && quality != 216) {
            // A value the device no longer confirms is not shown as if it were current.
            cell->setText("CFail");
            continue;
        }
        m_current[slot] = v[i];
        // The device's value of this register, the reference that a user change differs from.
        m_baseline[slot] = v[i];
        m_hasValue[slot] = true;
        m_device->fc_GetRegisterType(m_names[slot], m_input ? 1 : 0);
        if (Ctx().gl_LastError != 0) {
            m_dataReady = true;
            return Report(Ctx().gl_LastError, "APPID_COMMON_FAILEDTOGETREGTYPE");
        }
        cell->setText(Q(CellText(int(slot))));
    }
    m_dataReady = true;
}

std::int32_t Frm_Holding::fl_ValidateAndStoreValue(int index, std::string text, bool showMessage) {
    if (index < 0 || index >= m_count) return -1;
    const std::string type = m_device->fc_GetRegisterType(m_names[size_t(index)], 0);
    if (Ctx().gl_LastError != 0) return Ctx().gl_LastError;
    const bool hex = Opt_Hex->isChecked();
    text = Trim(text);
    if (hex) {
        if (text.rfind("(Hex)", 0) == 0) text = Trim(text.substr(5));
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = Trim(text.substr(2));
    }
    const auto refuse = [&] {
        if (showMessage)
            ShowPlainBox(AppText("APPID_FRMHREGS_INVALIDVALUE_ERRMSG"),
                         AppText("APPID_COMMON_VIEWHOLDINGREGS"), BoxIcon::None);
        return -1;
    };
    if (!IsPackedString(type) && !IsDate(type)) {
        const bool ok =
            !hex || type == "FLOAT" ? gfv_IsValidNumber(text) : gfv_IsValidNumber("&H" + text);
        if (!ok) return refuse();
    }
    if (IsDate(type)) {
        const QString t = Q(text);
        if (!QDate::fromString(t, "d MMM yyyy").isValid() &&
            !QDate::fromString(t, Qt::ISODate).isValid()) {
            ShowPlainBox(gdx::cls_Language::fc_SubstituteValuesInString(
                             AppText("APPID_FRMGENERAL_TABTAG_DATEENTRY_INVALID"), {"21.02.2003"}),
                         AppText("APPID_COMMON_VIEWHOLDINGREGS"), BoxIcon::Information);
            return -1;
        }
        m_current[size_t(index)] = hv::Variant(std::string_view(text));
        return 0;
    }
    hv::Variant value;
    if (type == "FLOAT") {
        value = hv::Variant(DOUBLE(hv::forms::Val(text)));
    } else if (IsPackedString(type)) {
        value = hv::Variant(std::string_view(text));
    } else if (!hex) {
        // An entry beyond 32 bits is refused, not taken as 0.
        const double d = std::nearbyint(hv::forms::Val(text));
        if (!std::isfinite(d) || d < double(std::numeric_limits<std::int32_t>::min()) ||
            d > double(std::numeric_limits<std::int32_t>::max()))
            return refuse();
        value = hv::Variant(LONG(d));
    } else {
        std::uint32_t u = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), u, 16);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return refuse();
        value = hv::Variant(LONG(std::int32_t(u)));
    }
    m_current[size_t(index)] = value;
    return 0;
}

void Frm_Holding::s_SetModified(std::int32_t l_Row, const std::string& ca_Val) {
    if (l_Row < 1 || l_Row > m_count) return;
    m_modified[size_t(l_Row)] = true;
    const std::int32_t r = fl_ValidateAndStoreValue(l_Row - 1, ca_Val, true);
    if (r > 0 || r < -1) return Report(r, "APPID_ERRSTR_UPDATE_HLD_REG_FAILED");
    if (r == 0) s_CheckDataModified();
}

void Frm_Holding::s_CheckDataModified() {
    bool any = false;
    for (int j = 0; j < m_count; ++j) {
        const bool changed = !SameValue(m_current[size_t(j)], m_baseline[size_t(j)]);
        m_modified[size_t(j) + 1] = changed;
        any = any || changed;
        ctx_MSFlexHolding->item(j, 2)->setBackground(changed ? kYellow
                                                             : palette().color(QPalette::Base));
    }
    QPalette p = Txt_EditHReg->palette();
    p.setColor(QPalette::Base, any ? kYellow : palette().color(QPalette::Base));
    Txt_EditHReg->setPalette(p);
}

void Frm_Holding::OpenEdit(const QString& text) {
    const int row = ctx_MSFlexHolding->currentRow();
    if (row < 0) return;
    m_editRow = row;
    const QRect cell = ctx_MSFlexHolding->visualItemRect(ctx_MSFlexHolding->item(row, 2));
    Txt_EditHReg->setGeometry(cell.adjusted(0, 0, -1, -1));
    Txt_EditHReg->setText(text);
    Txt_EditHReg->show();
    Txt_EditHReg->setFocus();
    Txt_EditHReg->setCursorPosition(int(text.size()));
}

bool Frm_Holding::CommitEdit(bool showMessage) {
    if (!Txt_EditHReg->isVisible()) return true;
    const QString text = Txt_EditHReg->text();
    const std::int32_t r = fl_ValidateAndStoreValue(m_editRow, S(text), showMessage);
    if (r == 0) {
        ctx_MSFlexHolding->item(m_editRow, 2)->setText(text);
        s_CheckDataModified();
    } else if (r != -1) {
        Report(r, "APPID_ERRSTR_UPDATE_HLD_REG_FAILED");
        return false;
    }
    Txt_EditHReg->hide();
    Txt_EditHReg->clear();
    ctx_MSFlexHolding->setFocus();
    return true;
}

void Frm_Holding::MoveAfterCommit() {
    QTableWidget* g = ctx_MSFlexHolding;
    const int row = g->currentRow(), col = g->currentColumn();
    if (col + 1 < g->columnCount())
        g->setCurrentCell(row, col + 1);
    else if (row + 1 < g->rowCount())
        g->setCurrentCell(row + 1, 2);
}

void Frm_Holding::MoveFromEdit(int key) {
    QTableWidget* g = ctx_MSFlexHolding;
    // From the cell the box was opened on: the value column of the edit row.
    const int row = m_editRow, col = 2;
    if (key == Qt::Key_Up && row > 0)
        g->setCurrentCell(row - 1, col);
    else if (key == Qt::Key_Down && row + 1 < g->rowCount())
        g->setCurrentCell(row + 1, col);
    else if (key == Qt::Key_Backtab && col == 2 && row > 0)
        g->setCurrentCell(row - 1, g->columnCount() - 1);
    else if (key == Qt::Key_Backtab && col > 2)
        g->setCurrentCell(row, col - 1);
    else
        g->setCurrentCell(row, col);
}

bool Frm_Holding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Txt_EditHReg && event->type() == QEvent::FocusOut) {
        CommitEdit(true);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == Txt_EditHReg) {
        if (!m_dataReady) return false;
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
                if (CommitEdit(true)) MoveAfterCommit();
                return true;
            case Qt::Key_Escape:
                CommitEdit(true);
                return true;
            case Qt::Key_Backtab:
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (CommitEdit(true)) MoveFromEdit(key->key());
                return true;
            default:
                return false;
        }
    }
    if (watched == ctx_MSFlexHolding && !m_input) {
        QTableWidget* g = ctx_MSFlexHolding;
        if (!Txt_EditHReg->isEnabled()) return false;
        const int k = key->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            MoveAfterCommit();
            return true;
        }
        if (m_readOnly || g->currentColumn() != 2) return false;
        if (k == Qt::Key_F2 && !(key->modifiers() & Qt::ShiftModifier)) {
            OpenEdit(g->item(g->currentRow(), 2)->text());
            return true;
        }
        const QString t = key->text().toUpper();
        if (t.size() == 1 && (t[0].isLetterOrNumber() || t == "." || t == "-") &&
            t[0].unicode() < 128) {
            OpenEdit(t);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Frm_Holding::Cmd_Store_Click() {
    m_device = o_ActiveDevice();
    if (!m_device || m_input) return;
    if (m_device->DeviceReadOnly) {
        ShowPlainBox(AppText("APPID_FRMHOLDING_MSGWRITEPROTECTED"), Ctx().ProgramTitle,
                     BoxIcon::Warning);
        return;
    }
    CommitEdit(true);
    if (m_count == 0) return Cmd_Read_Click();
    Ctx().gb_StoreFailed = false;
    // Only the rows the user changed, each by its own register.
    std::vector<std::string> addresses, names;
    std::vector<hv::Variant> values;
    for (int row = 1; row <= m_count; ++row)
        if (m_modified[size_t(row)]) {
            addresses.push_back(m_addresses[size_t(row - 1)]);
            names.push_back(m_names[size_t(row - 1)]);
            values.push_back(m_current[size_t(row - 1)]);
        }
    if (addresses.empty()) return Cmd_Read_Click();
    std::int32_t r = m_device->fl_StoreRegisterValuesByAddresses(
        addresses, values, std::int16_t(addresses.size()), 0, names);
    if (Ctx().gb_StoreFailed) r = Ctx().gl_StoreError != 0 ? Ctx().gl_StoreError : r;
    if (r != 0)
        return Report(r, "APPID_ERRSTR_STORE_HOLDING_REG_FAILED", objectName().toStdString(),
                      "cmd_Store_Click");
    std::fill(m_modified.begin(), m_modified.end(), false);
    Cmd_Read_Click();
}

}  // namespace gdx::binding
