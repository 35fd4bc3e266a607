#include "gdx/pages/wizard/modbus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/rows.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace w = hv::widgetpack;

namespace {

// OK with the error icon.
constexpr std::int32_t kStyleCritical = 16;

const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);

// The number that a text begins with, 0 when it begins with none.
int LeadingNumber(const QString& text) {
    const double v = hv::forms::Val(text.toStdString());
    return std::isfinite(v) && std::abs(v) < 2147483647.0 ? int(v) : 0;
}

void SetBack(QWidget* w, const QColor& c, const QColor& text = Qt::black) {
    w::PaintLook(w, c, text, w->font().bold());
}

}  // namespace

Frm_Modbus::Frm_Modbus(QWidget* parent) : QDialog(parent) {
    setObjectName("Frm_Modbus");
    binding::Set(this, "Tag", "APPID_MODBUSSETUP");
    setWindowTitle("Modbus Setup");
    auto* top = new QVBoxLayout(this);
    lbl_Help = new QLabel(this);
    lbl_Help->setObjectName("lbl_Help");
    binding::Set(lbl_Help, "Tag", "APPID_MODBUSSETUP_HELP");
    lbl_Help->setWordWrap(true);
    top->addWidget(lbl_Help);
    const auto option = [this](int i, const char* key, const char* design) {
        auto* o = new QRadioButton(design, this);
        o->setObjectName(QString("opt_Modbus_%1").arg(i));
        binding::Set(o, "Tag", key);
        binding::Set(o, "Index", i);
        return o;
    };
    const auto combo = [this](const char* name, const QStringList& entries) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems(entries);
        c->installEventFilter(this);
        return c;
    };
    const auto caption = [this](const char* key) {
        auto* l = new QLabel(AppQ(key), this);
        binding::Set(l, "Tag", key);
        return l;
    };
    opt_Modbus[0] = option(0, "APPID_MODBUSSETUP_OPT0", "Enter Manually");
    opt_Modbus[1] = option(1, "APPID_MODBUSSETUP_OPT1", "Directly");
    opt_Modbus[0]->setChecked(true);
    top->addWidget(opt_Modbus[0]);
    auto* fields = new QFormLayout;
    cbo_ModbusProtocol =
        combo("cbo_ModbusProtocol", {"Modbus RTU", "Modbus ASCII", "LevelMaster Emulation"});
    fields->addRow(caption("APPID_MODBUSSETUP_PROTOCOL"), cbo_ModbusProtocol);
    txt_Address = new QLineEdit(this);
    txt_Address->setObjectName("txt_Address");
    txt_Address->installEventFilter(this);
    fields->addRow(caption("APPID_MODBUSSETUP_ADDRESS"), txt_Address);
    cbo_BaudRate = combo("cbo_BaudRate", {"1200", "2400", "4800", "9600", "19200"});
    fields->addRow(caption("APPID_MODBUSSETUP_BAUDRATE"), cbo_BaudRate);
    cbo_DataBits = combo("cbo_DataBits", {"7", "8"});
    fields->addRow(caption("APPID_MODBUSSETUP_DATABITS"), cbo_DataBits);
    cbo_Parity = combo("cbo_Parity", {"None", "Odd", "Even"});
    fields->addRow(caption("APPID_MODBUSSETUP_PARITY"), cbo_Parity);
    cbo_StopBits = combo("cbo_StopBits", {"One", "Two"});
    fields->addRow(caption("APPID_MODBUSSETUP_STOPBITS"), cbo_StopBits);
    top->addLayout(fields);
    top->addWidget(opt_Modbus[1]);
    BuildRows(
        this, nullptr,
        {
            // The settings text as the device's message holds it.
            {.name = "ctx_txtMessage",
             .kind = Ctl::Text,
             .tag = "HART-Message",
             .families = "VRN,KLT",
             .unit = 46,
             .length = 100,
             .into = ctx_txtMessage},
            {.name = "cmd_Read", .kind = Ctl::Button, .key = "APPID_CMDREAD", .into = cmd_Read},
            {.name = "cmd_Store", .kind = Ctl::Button, .key = "APPID_CMDOK", .into = cmd_Store},
            {.name = "cmd_Close", .kind = Ctl::Button, .key = "APPID_CMDCANCEL", .into = cmd_Close},
            {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help},
        });
    binding::Set(ctx_txtMessage, "UnitEnable", false);
    top->addWidget(ctx_txtMessage);
    auto* buttons = new QHBoxLayout;
    for (QWidget* b : std::initializer_list<QWidget*>{cmd_Read, cmd_Store, cmd_Close, cmd_Help})
        buttons->addWidget(b);
    top->addLayout(buttons);
    s_SetDefaults();
    connect(cmd_Store, &QPushButton::clicked, this, [this] { cmd_Store_Click(); });
    connect(cmd_Close, &QPushButton::clicked, this, [this] { cmd_Close_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    for (QRadioButton* o : opt_Modbus)
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on) opt_Modbus_Click();
        });
    for (QComboBox* c : {cbo_BaudRate, cbo_Parity, cbo_StopBits, cbo_DataBits})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { cbo_Field_Click(c); });
    connect(cbo_ModbusProtocol, &QComboBox::currentIndexChanged, this,
            [this] { cbo_ModbusProtocol_Click(); });
    connect(txt_Address, &QLineEdit::textChanged, this, [this] { txt_Address_Change(); });
}

Frm_Modbus::~Frm_Modbus() {
    Unload();
}

void Frm_Modbus::s_SetDefaults() {
    const bool quiet = b_SuppressEvents;
    b_SuppressEvents = true;
    Ref = {};
    cbo_ModbusProtocol->setCurrentIndex(Ref.protocol);
    txt_Address->setText(QString::number(Ref.address));
    cbo_BaudRate->setCurrentIndex(Ref.baudRate);
    cbo_DataBits->setCurrentIndex(Ref.dataBits);
    cbo_Parity->setCurrentIndex(Ref.parity);
    cbo_StopBits->setCurrentIndex(Ref.stopBits);
    b_SuppressEvents = quiet;
}

void Frm_Modbus::Form_Load() {
    try {
        t_ModbusGroup = {};
        t_ModbusGroup.GroupName = "MDBS0";
        t_ModbusGroup.TransID = t_ModbusGroup.CancelID = t_ModbusGroup.GroupID = kModbusGroupId;
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!o_ActiveDevice) throw GdxError(kErrUnknown, "No active device.");
        cls_VIDevice* d = o_ActiveDevice.get();
        m_events = {
            connect(d, &cls_VIDevice::Callback, this,
                    [this](const hv::Variant& v, std::int32_t, std::int32_t group, std::int32_t n,
                           const hv::Variant& items, const hv::Variant& q) {
                        if (!binding::gs_ApplyCallback(t_ModbusGroup, v, group, n, items, q))
                            return;
                        b_SuppressEvents = true;
                        ApplyDecode();
                        DataBitsByProtocol();
                    }),
            connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
            connect(d, &cls_VIDevice::CloseDeviceForms, this, [this] { close(); }),
            connect(d, &cls_VIDevice::DeviceDisconnectedEvent, this, [this] { close(); }),
        };
        auto& settings = *Ctx().o_AppSettings;
        settings.FormCount(std::int16_t(settings.FormCount() + 1));
        m_counted = true;
        gs_LoadLanguageStrings(this);
        binding::gs_LoadSmartControls(this);
        fl_LoadWindowState(this);
        opt_Modbus_Click();
        if (d->DeviceState()) {
            if (!t_ModbusGroup.Created)
                t_ModbusGroup =
                    binding::gft_CreateSmartControlGroup({ctx_txtMessage}, {}, t_ModbusGroup);
            d->s_EnableCallBack("MDBS0", true);
        } else {
            std::vector<binding::MultiControlTag> none;
            binding::gs_ReadSmartControls({ctx_txtMessage}, {}, none);
            b_SuppressEvents = true;
            DataBitsByProtocol();
        }
        s_SetTabOrder();
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_Modbus", "Form_Load", false);
    }
}

void Frm_Modbus::Form_Activate() {
    try {
        if (o_ActiveDevice && !o_ActiveDevice->DeviceState()) ApplyDecode();
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_Modbus", "Form_Activate", false);
    }
}

void Frm_Modbus::ApplyDecode() {
    ModbusSettings f = Ref;
    const int result =
        fi_ParseMessage(S(binding::Get(ctx_txtMessage, "OutputValue").toString()), f);
    if (result == 0) {
        Ref = f;
        const bool quiet = b_SuppressEvents;
        b_SuppressEvents = true;
        cbo_ModbusProtocol->setCurrentIndex(f.protocol);
        txt_Address->setText(QString::number(f.address));
        cbo_BaudRate->setCurrentIndex(f.baudRate);
        cbo_DataBits->setCurrentIndex(f.dataBits);
        cbo_Parity->setCurrentIndex(f.parity);
        cbo_StopBits->setCurrentIndex(f.stopBits);
        b_SuppressEvents = quiet;
        for (QWidget* w :
             std::initializer_list<QWidget*>{cbo_ModbusProtocol, txt_Address, cbo_BaudRate,
                                             cbo_DataBits, cbo_Parity, cbo_StopBits})
            SetBack(w, kWhite);
        opt_Modbus[0]->setChecked(true);
    } else {
        s_SetDefaults();
        opt_Modbus[result == 1 ? 1 : 0]->setChecked(true);
    }
    opt_Modbus_Click();
    b_AddressValid = true;
}

void Frm_Modbus::DataBitsByProtocol() {
    cbo_DataBits->setEnabled(cbo_ModbusProtocol->currentIndex() != 0 && opt_Modbus[0]->isChecked());
}

void Frm_Modbus::opt_Modbus_Click() {
    const bool parameters = opt_Modbus[0]->isChecked();
    binding::Set(ctx_txtMessage, "EnableControl", !parameters);
    for (QWidget* w : std::initializer_list<QWidget*>{cbo_ModbusProtocol, cbo_Parity, cbo_StopBits,
                                                      cbo_BaudRate, txt_Address})
        w->setEnabled(parameters);
    DataBitsByProtocol();
}

ModbusSettings Frm_Modbus::Fields() const {
    return {cbo_ModbusProtocol->currentIndex(), LeadingNumber(txt_Address->text()),
            cbo_BaudRate->currentIndex(),       cbo_DataBits->currentIndex(),
            cbo_Parity->currentIndex(),         cbo_StopBits->currentIndex()};
}

void Frm_Modbus::s_ComposeMessage() {
    binding::Set(ctx_txtMessage, "ModifiedValue", Q(ComposeModbusMessage(Fields())));
    const std::string back = S(binding::Get(ctx_txtMessage, "ModifiedValue").toString());
    binding::Set(ctx_txtMessage, "ModifiedValue", Q(PadMessage(back)));
}

void Frm_Modbus::Colour(QWidget* field, bool differs) {
    SetBack(field, differs ? kYellow : kWhite, field->palette().color(QPalette::Text));
}

void Frm_Modbus::cbo_Field_Click(QComboBox* c) {
    if (b_SuppressEvents) return;
    s_ComposeMessage();
    const int ref = c == cbo_BaudRate   ? Ref.baudRate
                    : c == cbo_Parity   ? Ref.parity
                    : c == cbo_StopBits ? Ref.stopBits
                                        : Ref.dataBits;
    Colour(c, c->currentIndex() != ref);
}

void Frm_Modbus::cbo_ModbusProtocol_Click() {
    if (b_SuppressEvents) return;
    s_ComposeMessage();
    Colour(cbo_ModbusProtocol, cbo_ModbusProtocol->currentIndex() != Ref.protocol);
    const bool rtu = cbo_ModbusProtocol->currentIndex() == 0;
    cbo_StopBits->setCurrentIndex(0);
    cbo_Parity->setCurrentIndex(rtu ? 0 : 2);
    cbo_BaudRate->setCurrentIndex(3);
    cbo_DataBits->setCurrentIndex(1);
    cbo_DataBits->setEnabled(!rtu);
    // The list changes above recompose only when their index moved; the protocol's own
    // token must show in any case.
    s_ComposeMessage();
}

void Frm_Modbus::txt_Address_Change() {
    if (b_SuppressEvents) return;
    s_ComposeMessage();
    const QString text = txt_Address->text();
    int value = -1;
    if (hv::forms::IsNumeric(text.toStdString())) {
        const double v = std::round(hv::forms::Val(text.toStdString()));
        if (std::isfinite(v) && v >= -2147483648.0 && v <= 2147483647.0) value = int(v);
    }
    const bool valid = value >= 1 && value <= 255 && !text.contains(',') && !text.contains('.') &&
                       !text.contains('-') && !text.contains(' ');
    b_AddressValid = valid;
    SetBack(txt_Address, value == Ref.address ? kWhite : kYellow,
            valid ? QColor(Qt::black) : QColor(255, 0, 0));
}

void Frm_Modbus::cmd_Store_Click() {
    const auto box = [](const char* key) { gfl_ShellMsgBox(AppText(key), kStyleCritical, ""); };
    if (S(binding::Get(ctx_txtMessage, "ModifiedValue").toString()).find("PRN ") ==
        std::string::npos)
        return box("APPID_MODBUSSETUP_PRN_ERROR");
    if (!b_AddressValid) return box("APPID_MODBUSSETUP_ADDRERROR");
    try {
        hide();
        if (opt_Modbus[0]->isChecked()) {
            ModbusSettings f = Fields();
            f.address = std::int16_t(f.address);
            binding::Set(ctx_txtMessage, "ModifiedValue", Q(PadMessage(ComposeModbusMessage(f))));
        }
        std::vector<binding::MultiControlTag> none;
        bool failed = false;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Back {
                ~Back() { QApplication::restoreOverrideCursor(); }
            } back;
            failed =
                binding::StoreFailed(binding::gfla_StoreSmartControls({ctx_txtMessage}, {}, none));
        }
        if (failed) {
            // The device took nothing: the window stays, its changes marked, for another try.
            show();
            return box("APPID_STORE_FAILED");
        }
        Ref = Fields();
        for (QWidget* w :
             std::initializer_list<QWidget*>{cbo_ModbusProtocol, txt_Address, cbo_BaudRate,
                                             cbo_DataBits, cbo_Parity, cbo_StopBits})
            SetBack(w, kWhite);
        o_User().s_ModbusSetupComplete();
        SleepDoEvents(1000);
        close();
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string description = AppText("APPID_STORE_FAILED");
        gs_ReportError(g ? g->Number() : kErrUnknown, description, "Frm_Modbus", "cmd_Store_Click",
                       false);
    }
}

void Frm_Modbus::cmd_Close_Click() {
    close();
}

void Frm_Modbus::cmd_Help_Click() {
    gs_GetHelp("ScreenID_Frm_Modbus");
}

void Frm_Modbus::s_RemoveReadGroup() {
    if (!t_ModbusGroup.Created || !o_ActiveDevice) return;
    o_ActiveDevice->s_DestroyGroup("MDBS0", kModbusGroupId);
    t_ModbusGroup.Created = false;
}

void Frm_Modbus::s_SetTabOrder() {
    try {
        std::int16_t n = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{opt_Modbus[0], cbo_ModbusProtocol,
                                                          txt_Address, cbo_BaudRate, cbo_DataBits,
                                                          cbo_Parity, cbo_StopBits, ctx_txtMessage,
                                                          cmd_Read, cmd_Store, cmd_Close, cmd_Help})
            AttributesOf(w).tabIndex = n++;
        SetTabStop(opt_Modbus[1], false);
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_Modbus", "s_SetTabOrder", true);
    }
}

bool Frm_Modbus::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn) ParameterFocus();
    return QDialog::eventFilter(watched, e);
}

bool Frm_Modbus::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return QDialog::event(e);
}

void Frm_Modbus::closeEvent(QCloseEvent* e) {
    Unload();
    e->accept();
}

void Frm_Modbus::Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    try {
        s_RemoveReadGroup();
        for (const auto& c : m_events) disconnect(c);
        m_events.clear();
        if (m_counted) {
            auto& settings = *Ctx().o_AppSettings;
            settings.FormCount(std::int16_t(settings.FormCount() - 1));
            m_counted = false;
        }
        fl_SaveWindowState(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_Modbus", "Form_Unload", false);
    }
    o_ActiveDevice.reset();
}

}  // namespace gdx::pages
