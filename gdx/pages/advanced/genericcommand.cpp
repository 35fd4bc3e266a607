/*
 * Shows the commands that a device description lists, fills in the default arguments of the
 * selected one and sends it to the active device. Form_Load fetches the device and runs
 * tab_Form_Click, which fills the list and then the argument fields; the device's StartRead event
 * takes the same path. Both selecting and sending rebuild the capability items and cut the chosen
 * one with FindCommandDefinition, so no parsed definition is kept between clicks. On sending, the
 * argument texts are checked, then turned into 32-bit words by StringToLong, and one device call
 * carries the code and both words.
 */
#include "gdx/pages/advanced/genericcommand.h"

#include <QEvent>
#include <QGridLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "gdx/binding/binding.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

constexpr const char* kForm = "frm_GenericCommand";

// Wants at least one digit after the prefix, so "&H" alone is refused while "&H1F" and "&h1f"
// pass. HexValue relies on this test, because std::stoi throws on a character that is no
// hexadecimal digit.
bool IsHexText(const std::string& t) {
    if (t.size() < 3 || t[0] != '&' || (t[1] != 'H' && t[1] != 'h')) return false;
    for (std::size_t i = 2; i < t.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

// The unsigned value of "&H" and hexadecimal digits.
double HexValue(const std::string& t) {
    // Summed in a double, so a long digit string cannot overflow an integer here; StringToLong
    // does the range test afterwards. "&H1F" gives 1 * 16 + 15 = 31.
    double v = 0;
    for (std::size_t i = 2; i < t.size(); ++i)
        v = v * 16 + std::stoi(std::string(1, t[i]), nullptr, 16);
    return v;
}

// A number read with "." as the decimal point up to the first character that cannot continue
// it; hexadecimal text by its unsigned value.
double DotValue(const std::string& t) {
    return IsHexText(t) ? HexValue(t) : hv::forms::Val(t);
}

char LocaleDecimal() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? '.' : char(point.at(0).toLatin1());
}

void Warn(const char* key) {
    gfl_ShellMsgBox(AppText(key), kStyleExclamation, "");
}

// Joins an error number to a language text. Callers pass 0 when there is neither an exception nor
// a device result to take a number from.
void Report(std::int32_t number, const char* key, const char* procedure) {
    std::string description = AppText(key);
    gs_ReportError(number, description, kForm, procedure, false);
}

// Only GdxError carries a number of its own; every other exception is reported as kErrUnknown.
std::int32_t NumberOf(const std::exception& e) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    return g ? g->Number() : kErrUnknown;
}

}  // namespace

// Cuts the first item that contains the name. "Reset,17,x,5,DWORD,1.5,FLOAT" yields code "17",
// first argument "5" of type "dword" and second argument "1.5" of type "float"; the field after
// the code is skipped. The types are lowered because ShowArgument and StringToLong compare them
// with lower-case words. An empty result means that no item matched, whereas a matching item that
// is too short throws.
std::optional<CommandDefinition> FindCommandDefinition(const std::vector<std::string>& keys,
                                                       const std::string& name) {
    for (const std::string& key : keys) {
        if (key.find(name) == std::string::npos) continue;
        std::vector<std::size_t> commas;
        for (std::size_t at = key.find(','); at != std::string::npos && commas.size() < 6;
             at = key.find(',', at + 1))
            commas.push_back(at);
        // The cuts below index commas 0 to 5, so a matching item with fewer than six would read
        // past the vector.
        if (commas.size() < 6) throw GdxError(5, "Invalid procedure call or argument");
        const auto field = [&](int from) {
            return key.substr(commas[std::size_t(from)] + 1,
                              commas[std::size_t(from) + 1] - commas[std::size_t(from)] - 1);
        };
        // The last field has no closing comma to end it, so it is cut at five characters, the
        // length of both "dword" and "float"; anything behind them is dropped.
        return CommandDefinition{field(0), field(2), Lower(field(3)), field(4),
                                 Lower(key.substr(commas[5] + 1, 5))};
    }
    return std::nullopt;
}

// Text that starts with the hexadecimal prefix is judged by its digits alone and never falls
// through to the decimal test, so "&H" and "&HXY" are not numeric.
bool IsNumericText(const std::string& text, char decimal) {
    if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h'))
        return IsHexText(text);
    return hv::forms::IsNumeric(text, {decimal});
}

// Returns the word to send, or nothing after having reported the failure itself, so a caller just
// stops on an empty result. No exception derived from std::exception leaves it.
std::optional<std::int32_t> StringToLong(const std::string& value, const std::string& type,
                                         char decimal) {
    const std::string t = Lower(type);
    try {
        if (t == "float") {
            const auto v = hv::forms::CDbl(value, {decimal});
            // The limit is tested on the double because converting a value beyond the float range
            // would be undefined.
            if (!v || std::fabs(*v) > 3.402823466e38) throw GdxError(13, "Type mismatch");
            return binding::gfl_ConvertFloatToDword(float(*v));
        }
        if (t == "dword") {
            // Halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. The accepted
            // range joins the signed and the unsigned 32-bit ranges, and the mask folds both onto
            // the same bits: 4294967295 and -1 both return -1.
            const double v = hv::forms::RoundHalfEven(DotValue(value));
            if (v < -2147483648.0 || v > 4294967295.0) throw GdxError(6, "Overflow");
            return std::int32_t(std::uint32_t(std::int64_t(v) & 0xFFFFFFFF));
        }
        Report(0, "APPID_GENCOM_CONVFAILED", "StringToLong");
    } catch (const std::exception& e) {
        Report(NumberOf(e), "APPID_GENCOM_CONVFAILED", "StringToLong");
    }
    return std::nullopt;
}

// Builds the widgets only; the tab title, the device and the command list come with Form_Load,
// which has to be called separately. Since closing deletes the window, it must be created with
// new, and callers must not use their pointer after a close.
frm_GenericCommand::frm_GenericCommand(QWidget* parent) : QWidget(parent) {
    setObjectName(kForm);
    SetLanguageKey(this, "APPID_COMMON_GENCOM");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    tab_Form = new QTabWidget(this);
    tab_Form->setObjectName("tab_Form");
    auto* page = new QWidget;
    tab_Form->addTab(page, QString());
    outer->addWidget(tab_Form);
    auto* grid = new QGridLayout(page);
    const auto label = [&](const char* name, const char* key) { return Caption(page, name, key); };
    // Both fields start with "0", which is numeric even before a command has filled in its
    // defaults.
    const auto text = [&](const char* name) {
        auto* t = new QLineEdit("0", page);
        t->setObjectName(name);
        return t;
    };
    const auto button = [&](const char* name, const char* key) {
        auto* b = new QPushButton(AppQ(key), page);
        b->setObjectName(name);
        SetLanguageKey(b, key);
        return b;
    };
    lbl_CommandName = label("lbl_CommandName", "APPID_GENCOM_DEVICECOMMAND");
    cbo_CommandSelector = new QComboBox(page);
    cbo_CommandSelector->setObjectName("cbo_CommandSelector");
    lbl_Param1 = label("lbl_Param1", "APPID_GENCOM_ARGUMENT1");
    txt_Parameter1 = text("txt_Parameter1");
    lbl_Param2 = label("lbl_Param2", "APPID_GENCOM_ARGUMENT2");
    txt_Parameter2 = text("txt_Parameter2");
    lbl_Warning = label("lbl_Warning", "APPID_GENCOM_60SECONDS");
    lbl_ctlWarningMsg = label("lbl_ctlWarningMsg", "APPID_FRMGENERICCOMMAND_WARNINGTEXT");
    lbl_ctlWarningMsg->setWordWrap(true);
    cmd_SendCommand = button("cmd_SendCommand", "APPID_GENCOM_EXECUTE");
    cmd_Help = button("cmd_Help", "APPID_COMMON_HELP");
    cmd_Close = button("cmd_Close", "APPID_CMDCLOSE");
    grid->addWidget(lbl_CommandName, 0, 0);
    grid->addWidget(cbo_CommandSelector, 0, 1, 1, 2);
    grid->addWidget(lbl_Param1, 1, 0);
    grid->addWidget(txt_Parameter1, 1, 1, 1, 2);
    grid->addWidget(lbl_Param2, 2, 0);
    grid->addWidget(txt_Parameter2, 2, 1, 1, 2);
    grid->addWidget(lbl_Warning, 3, 0, 1, 3);
    grid->addWidget(lbl_ctlWarningMsg, 4, 0, 1, 3);
    grid->addWidget(cmd_SendCommand, 5, 0);
    grid->addWidget(cmd_Help, 5, 1);
    grid->addWidget(cmd_Close, 5, 2);
    txt_CommandNumber = new QLineEdit("Text1", this);
    txt_CommandNumber->setObjectName("txt_CommandNumber");
    txt_CommandNumber->hide();
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so code
    // that selects an entry has to call the handler itself, as tab_Form_Click does.
    connect(cbo_CommandSelector, &QComboBox::activated, this,
            [this] { cbo_CommandSelector_Click(); });
    connect(cmd_SendCommand, &QPushButton::clicked, this, [this] { cmd_SendCommand_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    connect(cmd_Close, &QPushButton::clicked, this, [this] { close(); });
}

frm_GenericCommand::~frm_GenericCommand() {
    Unload();
}

// The device is connected and the form counters are raised before the check for a missing device,
// so a failed load still leaves Unload something to undo.
void frm_GenericCommand::Form_Load() {
    try {
        tab_Form->setTabText(0, AppQ("APPID_GENCOM_DEVICECOMMAND"));
        const double tpp = TwipsPerPixel(this);
        // The sizes are in twips: at 15 twips per pixel the window becomes 462 by 235 pixels.
        resize(int(6930 / tpp), int(3530 / tpp));
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (o_ActiveDevice) {
            cls_VIDevice* d = o_ActiveDevice.get();
            // The connections are kept so that Unload can cut them before the rest of the
            // teardown. StartRead refills the list, which selects the first command again and
            // overwrites typed arguments with its defaults.
            m_deviceEvents = {
                connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
                connect(d, &cls_VIDevice::StartRead, this, [this] { tab_Form_Click(); }),
            };
        }
        gs_LoadLanguageStrings(this);
        if (auto& settings = Ctx().o_AppSettings) {
            settings->FormCount(std::int16_t(settings->FormCount() + 1));
            settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + 1));
            // Remembers that this window was counted, so Unload lowers the counters only if they
            // were raised here.
            m_counted = true;
        }
        if (!o_ActiveDevice) throw GdxError(kErrUnknown, "No active device.");
        setWindowTitle(Q(gfc_GetFormCaption("APPID_COMMON_GENCOM")));
        fl_LoadWindowState(this);
        // On line the list is filled for every available page, then for the first.
        if (o_ActiveDevice->DeviceState()) tab_Form_Click();
        tab_Form->setCurrentIndex(0);
        tab_Form_Click();
        std::int16_t n = 0;
        QWidget* previous = nullptr;
        for (QWidget* w :
             std::initializer_list<QWidget*>{cbo_CommandSelector, txt_Parameter1, txt_Parameter2,
                                             cmd_SendCommand, cmd_Close, cmd_Help}) {
            AttributesOf(w).tabIndex = n++;
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

// Needs o_ActiveDevice to be set. The two lists are parallel, and entries beyond the shorter one
// stay as they are.
std::vector<std::string> frm_GenericCommand::CapabilityKeys() {
    std::vector<std::string> keys, texts;
    o_ActiveDevice->s_GetCapabilityLists(keys, texts);
    // The description files of the devices write an item as "name=flag,code,type,...": its
    // definition is the name followed by the value's fields after the flag.
    for (std::size_t i = 0; i < keys.size() && i < texts.size(); ++i) {
        // Everything before the first comma of the value is the flag and is dropped, while the
        // comma itself stays as separator: "Reset" with "1,17,x,5,DWORD,1.5,FLOAT" becomes
        // "Reset,17,x,5,DWORD,1.5,FLOAT". A key that already contains a comma is taken as
        // complete.
        const std::size_t comma = texts[i].find(',');
        if (keys[i].find(',') == std::string::npos && comma != std::string::npos)
            keys[i] += texts[i].substr(comma);
    }
    return keys;
}

void frm_GenericCommand::s_FillCommandList() {
    cbo_CommandSelector->clear();
    for (const std::string& key : CapabilityKeys()) {
        const std::size_t comma = key.find(',');
        // An item without a comma has no definition behind its name. The exception ends the
        // filling, and entries added before it remain in the list.
        if (comma == std::string::npos) throw GdxError(5, "Invalid procedure call or argument");
        cbo_CommandSelector->addItem(Q(key.substr(0, comma)));
    }
}

void frm_GenericCommand::tab_Form_Click() {
    try {
        // Off line this returns quietly and leaves the list as it is.
        if (!o_ActiveDevice || !o_ActiveDevice->DeviceState()) return;
        if (tab_Form->currentIndex() != 0) return;
        s_FillCommandList();
        if (cbo_CommandSelector->count() == 0)
            throw GdxError(380, "Invalid property value");  // no first command to select
        cbo_CommandSelector->setCurrentIndex(0);
        cbo_CommandSelector_Click();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "tab_Form_Click", false);
    }
}

// Adds the kind of number to the caption and shows the default. Expects the type in lower case, as
// FindCommandDefinition delivers it.
void frm_GenericCommand::ShowArgument(QLabel* label, QLineEdit* text, const char* key,
                                      const std::string& type, const std::string& value) {
    text->setText(Q(value));
    if (type == "dword") {
        label->setText(AppQ(key) + " (" + AppQ("APPID_GENCOM_INTEGER") + ")");
    } else if (type == "float") {
        label->setText(AppQ(key) + " (" + AppQ("APPID_GENCOM_DECIMAL") + ")");
        const char decimal = LocaleDecimal();
        std::string t = value;
        // Descriptions write the decimal point as ".", but the field is later read with the
        // locale's sign. With a decimal comma, "1.5" is shown as "1,50"; a default that does not
        // convert is shown without the two-decimal format.
        if (decimal == ',')
            for (char& c : t)
                if (c == '.') c = ',';
        if (const auto v = hv::forms::CDbl(t, {decimal}))
            t = hv::forms::FormatFixed(*v, 2, {decimal});
        text->setText(Q(t));
    }
}

void frm_GenericCommand::cbo_CommandSelector_Click() {
    try {
        const auto def = FindCommandDefinition(CapabilityKeys(),
                                               cbo_CommandSelector->currentText().toStdString());
        if (!def) {
            gs_ReportError(0, kForm, "cbo_CommandSelector_Click", false);
            return;
        }
        txt_CommandNumber->setText(Q(def->code));
        ShowArgument(lbl_Param1, txt_Parameter1, "APPID_GENCOM_ARGUMENT1", def->arg1Type,
                     def->arg1Default);
        ShowArgument(lbl_Param2, txt_Parameter2, "APPID_GENCOM_ARGUMENT2", def->arg2Type,
                     def->arg2Default);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cbo_CommandSelector_Click", false);
    }
}

// All checks and both conversions come before the device call, so a refused second argument means
// that nothing has been sent.
void frm_GenericCommand::cmd_SendCommand_Click() {
    // The window can be deleted while the pause after sending runs, and the enable helper works on
    // its buttons, so the code behind the pause asks this guard first.
    const QPointer<frm_GenericCommand> self(this);
    const auto enable = [&](bool on) {
        for (QPushButton* b : {cmd_Close, cmd_Help, cmd_SendCommand}) b->setEnabled(on);
    };
    try {
        const char decimal = LocaleDecimal();
        std::string a[2] = {txt_Parameter1->text().toUpper().toStdString(),
                            txt_Parameter2->text().toUpper().toStdString()};
        const QLabel* labels[2] = {lbl_Param1, lbl_Param2};
        const char* integerKeys[2] = {"APPD_FRMGENERICCMD_INTEGER1", "APPD_FRMGENERICCMD_INTEGER2"};
        const char* outKeys[2] = {"APPID_FRMGENERICCMD_OUT1", "APPID_FRMGENERICCMD_OUT2"};
        for (int i = 0; i < 2; ++i)
            if (labels[i]->text().toUpper().contains("INTEGER") &&
                a[i].find_first_of(",.") != std::string::npos)
                return Warn(integerKeys[i]);
        for (std::string& x : a)
            if (x.size() >= 2 && Lower(x.substr(0, 2)) == "0x") {
                // The text is already in upper case, so "0x1f" arrives as "0X1F" and becomes
                // "&H1F", the only hexadecimal form that the conversion understands.
                x = "&H" + x.substr(2);
                if (!IsNumericText(x, decimal)) return Warn("APPID_FRMHREGS_INVALIDVALUE_ERRMSG");
            }
        for (int i = 0; i < 2; ++i) {
            if (!IsNumericText(a[i], decimal)) return Warn("APPID_FRMHREGS_INVALIDVALUE_ERRMSG");
            // Ten characters are the prefix and eight digits, which is 32 bits: "&HFFFFFFFF"
            // passes, and a ninth digit is refused even if it is a leading zero.
            const bool hex = a[i].find('&') != std::string::npos;
            if ((hex && a[i].size() > 10) || (!hex && hv::forms::Val(a[i]) > 4294967295.0))
                return Warn(outKeys[i]);
        }
        if (tab_Form->currentIndex() != 0) return;
        std::optional<CommandDefinition> def;
        std::int32_t code = 0;
        try {
            def = FindCommandDefinition(CapabilityKeys(),
                                        cbo_CommandSelector->currentText().toStdString());
            if (!def) return Report(0, "APPID_GENCOM_EXECFAIL", "cmd_SendCommand_Click");
            const auto c = hv::forms::CDbl(def->code);
            const auto l = c ? hv::forms::CLng(*c) : std::nullopt;
            // The test of l comes first because an empty c leaves l empty too, and only then may c
            // be read. A code with a fraction, such as "17.5", is refused instead of being rounded
            // to another command.
            if (!l || *c != std::floor(*c)) throw GdxError(13, "Type mismatch");
            code = *l;
        } catch (const std::exception& e) {
            return Report(NumberOf(e), "APPID_GENCOM_EXECFAIL", "cmd_SendCommand_Click");
        }
        const auto w1 = StringToLong(a[0], def->arg1Type, decimal);
        if (!w1) return;
        const auto w2 = StringToLong(a[1], def->arg2Type, decimal);
        if (!w2) return;
        // Locked until the pause has ended, so a second click cannot send again meanwhile; each
        // way out from here on enables the buttons again if the window still exists.
        enable(false);
        const std::int32_t r = o_ActiveDevice->fl_SendDeviceCommand(code, *w1, *w2);
        if (r != 0) {
            enable(true);
            return Report(r, "APPID_GENCOM_EXECFAIL", "cmd_SendCommand_Click");
        }
        SleepDoEvents(kCommandPause);
        if (self) enable(true);
    } catch (const std::exception& e) {
        if (self) enable(true);
        Report(NumberOf(e), "APPID_GENCOM_EXECFAIL", "cmd_SendCommand_Click");
    }
}

void frm_GenericCommand::cmd_Help_Click() {
    try {
        gs_GetHelp(std::string("ScreenID_") + kForm);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Help_Click", false);
    }
}

// Runs its body once, whoever calls it. The device events are cut first so that none reaches a
// window being torn down, and the hold on the device is released last.
void frm_GenericCommand::Unload() {
    if (m_closing) return;
    m_closing = true;
    for (const auto& c : m_deviceEvents) disconnect(c);
    auto& settings = Ctx().o_AppSettings;
    if (settings && m_counted) {
        settings->FormCount(std::int16_t(settings->FormCount() - 1));
        settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() - 1));
        m_counted = false;
    }
    fl_SaveWindowState(this);
    o_ActiveDevice.reset();
}

}  // namespace gdx::pages
