/*
 * Shows a register value in the user's unit, lets the user edit it and turns the entry back into
 * the device's unit. A device value is converted and formatted into m_ShownValue, the reference
 * against which OnTextChanged decides whether the text counts as modified. When the entry loses
 * the focus, s_ValidateEntry checks it and stores it in m_OutputValue, unless m_InvalidEntry holds
 * it back. m_ShownValue, the text and the two ParamValue limits are in the output unit, while the
 * device and output values are in the device unit. Colours, lock and state icon are worked out
 * again from the flags, so code that changes a flag has to call the matching update method.
 */
#include "controls/widgetpack/textbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <cmath>
#include <limits>
#include <optional>

#include "controls/widgetpack/common.h"
#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/textbox_page.h"
#include "platform/forms/units.h"

namespace hv::widgetpack {
namespace u = hv::forms::units;

ctx_GDXTextBox::ctx_GDXTextBox(QWidget* parent)
    : NumericUnits<ctx_BoundFrame>(QStringLiteral("ctx_GDXTextBox"), parent) {
    // The text box's limits start at 0, not open.
    m_MinValue = m_MaxValue = m_MinParamValue = m_MaxParamValue = 0;
    // Positions and sizes are given in twips and converted to pixels by Px.
    SetDesignedSize(QSize(Px(2595), Px(420)));
    txt_TextBox = new QLineEdit(this);
    txt_TextBox->setObjectName(QStringLiteral("txt_TextBox"));
    txt_TextBox->setGeometry(0, 0, Px(1335), Px(280));
    lbl_Units = new QLabel(QStringLiteral("1/256inch"), this);
    lbl_Units->setObjectName(QStringLiteral("lbl_Units"));
    lbl_Units->setGeometry(Px(1440), Px(120), Px(735), Px(255));
    img_State->setGeometry(Px(2280), 0, Px(285), Px(285));
    mnu_Edit = new QMenu(QStringLiteral("Edit"), this);
    mnu_Edit->setObjectName(QStringLiteral("mnu_Edit"));
    mnu_UndoEdit = mnu_Edit->addAction(QStringLiteral("Undo Edit"));
    mnu_UndoEdit->setObjectName(QStringLiteral("mnu_UndoEdit"));
    connect(mnu_UndoEdit, &QAction::triggered, this, &ctx_GDXTextBox::UndoEdit);
    // textChanged fires for text set by the program as well as for typing, so values shown by this
    // class also pass through OnTextChanged.
    connect(txt_TextBox, &QLineEdit::textChanged, this, &ctx_GDXTextBox::OnTextChanged);
    txt_TextBox->installEventFilter(this);
    lbl_Units->installEventFilter(this);

    SetMainControl(txt_TextBox);
    // The table holds pointers to the message fields, so a text changed later through a setter is
    // found under its key without registering it again. The order of the keys is that of
    // kMessageKeys.
    SetMessageTable({{"MSG_CFAIL", &m_MsgCfail},
                     {"MSG_DATANOTAVAILABLE", &m_MsgDataNotAvailable},
                     {"MSG_DATACHANGED", &m_MsgDataChanged},
                     {"MSG_DEFAULT", &m_MsgDefault},
                     {"MSG_INVALIDENTRY", &m_MsgInvalidEntry},
                     {"MSG_DEVICETAGNOTFOUND", &m_MsgDeviceTagNotFound},
                     {"MSG_INVALIDENTRYTO", &m_MsgInvalidEntryTo},
                     {"MSG_INVALIDENTRYNAN", &m_MsgInvalidEntryNAN}});
    m_EntryEdited = false;
    // The unit that the limits and the shown value are in at the start; s_OutputUnitChanged
    // converts from it.
    m_PreviousOutputUnit = m_OutputUnit;
    m_ShownValue = QVariant::fromValue<short>(0);
    m_HasCustomBackColor = false;
    s_Layout();
    // Measured once, after the first layout, as the height the entry leaves free. Later layouts
    // give the entry the control's height less this margin.
    m_HeightMargin = Twips(height()) - Twips(txt_TextBox->height());
    m_MessageHeader = QStringLiteral("GDX");
    txt_TextBox->clear();
    txt_TextBox->setAlignment(m_EntryType == Numeric ? Qt::AlignRight : Qt::AlignLeft);
}

ctx_GDXTextBox::~ctx_GDXTextBox() = default;

prp_GDXTextBoxGeneral* ctx_GDXTextBox::PropertyPage(QWidget* parent) {
    auto* page = new prp_GDXTextBoxGeneral(parent);
    // The page gets this control as its selection before the caller receives it, so it has its
    // object from the start.
    page->SelectionChanged({this});
    return page;
}

// ---- setters --------------------------------------------------------------------------------

void ctx_GDXTextBox::SetFlag(bool& field, bool v, const char* name) {
    // The field is written before the announcement, so whoever reacts to it reads the new value.
    field = v;
    Announce(name);
}

void ctx_GDXTextBox::SetText(QString& field, const QString& v, const char* name) {
    field = v;
    Announce(name);
}

// Brings caption, label and text in line with a new output unit. The text is only put into the new
// unit's number pattern here; converting the number is the work of s_OutputUnitChanged.
void ctx_GDXTextBox::OutputUnitShown() {
    m_UnitLabelCaption = gfc_GetUnitAbbreviation(m_OutputUnit);
    ShowUnitCaption(m_UnitLabelCaption);
    s_SetUnitLabelVisibility();
    s_Layout();
    SetEntryText(fv_FormatForDisplay(txt_TextBox->text(), m_OutputUnit));
}
void ctx_GDXTextBox::setDeviceValue(const QVariant& v) {
    m_DeviceValue = v;
    // Marks that a real value has arrived. From then on CFailChanged keeps the last value on show
    // during a failed read and does not clear the box.
    m_ValueGiven = true;
    Announce("DeviceValue");
    s_ShowDeviceValue();
}
void ctx_GDXTextBox::setSelectedText(const QString& v) {
    // Replaces the selection, or inserts at the caret when nothing is selected.
    txt_TextBox->insert(v);
}
void ctx_GDXTextBox::setEntryType(int v) {
    m_EntryType = v;
    Announce("EntryType");
    // Holds until the next value is formatted: fv_FormatForDisplay sets the alignment again, right
    // for a number in a Numeric box and left for anything else.
    txt_TextBox->setAlignment(v != Text ? Qt::AlignRight : Qt::AlignLeft);
}
void ctx_GDXTextBox::setNumberOfDigits(short v) {
    m_NumberOfDigits = v;
    Announce("NumberOfDigits");
}
void ctx_GDXTextBox::setNumberOfDecimals(short v) {
    m_NumberOfDecimals = v;
    SetEntryText(fv_FormatForDisplay(txt_TextBox->text(), m_OutputUnit));
}
void ctx_GDXTextBox::setMaxLength(short v) {
    m_MaxLength = v;
    Announce("MaxLength");
}
void ctx_GDXTextBox::setInvalidEntryEnable(bool v) {
    SetFlag(m_InvalidEntryEnable, v, "InvalidEntryEnable");
}
void ctx_GDXTextBox::CFailChanged() {
    // A failed read of a box that never had a value shows no value rather than its default.
    if (m_CFail && !m_ValueGiven && !m_DataModified) {
        // Shown, not entered: no change of the user's.
        const QSignalBlocker quiet(txt_TextBox);
        // With the signals let through, clearing the box would run OnTextChanged, where text that
        // is no number counts as modified in a Numeric box, and a mere read failure would look
        // like an edit.
        m_ShownValue = QString();
        SetEntryText(QString());
    }
    s_SetEntryAppearance();
    s_UpdateEnabledState();
}
void ctx_GDXTextBox::setDataChanged(bool v) {
    SetFlag(m_DataChanged, v, "DataChanged");
    s_UpdateStateIcon();
}
void ctx_GDXTextBox::setDataModified(bool v) {
    // Sets the state and repaints, but emits nothing: DataModifiedSetTrue comes from
    // OnTextChanged.
    m_DataModified = v;
    s_SetEntryAppearance();
}
void ctx_GDXTextBox::setReadOnly(bool v) {
    SetFlag(m_ReadOnly, v, "ReadOnly");
    // This call is what locks the entry: s_SetEntryAppearance sets the line edit's read-only state
    // together with its colours.
    s_SetEntryAppearance();
}

// Builds a setter, its field and its property name from one word: MsgDataChanged gives
// setMsgDataChanged, m_MsgDataChanged and "MsgDataChanged". The icon is refreshed because its
// tooltip may be showing the old text.
#define HV_MSG_SETTER(Name)                            \
    void ctx_GDXTextBox::set##Name(const QString& v) { \
        SetText(m_##Name, v, #Name);                   \
        s_UpdateStateIcon();                           \
    }
HV_MSG_SETTER(MsgDataChanged)
HV_MSG_SETTER(MsgInvalidEntry)
HV_MSG_SETTER(MsgInvalidEntryForText)
HV_MSG_SETTER(MsgInvalidEntryNAN)
HV_MSG_SETTER(MsgInvalidEntryDecimal)
HV_MSG_SETTER(MsgInvalidEntryNANRange)
#undef HV_MSG_SETTER

void ctx_GDXTextBox::setTextFontBold(bool v) {
    // Kept in a field as well as in the font, because an edit turns the font bold by itself and
    // s_SetEntryAppearance must know afterwards whether to take that back.
    m_TextFontBold = v;
    QFont f = txt_TextBox->font();
    f.setBold(v);
    txt_TextBox->setFont(f);
}
void ctx_GDXTextBox::setUnitsFontBold(bool v) {
    QFont f = lbl_Units->font();
    f.setBold(v);
    lbl_Units->setFont(f);
}
void ctx_GDXTextBox::setWidthDifference(short v) {
    // The width in twips kept free to the right of the entry for the unit label and the icon.
    m_WidthDifference = v;
    Announce("WidthDifference");
    s_Layout();
}

// ---- methods --------------------------------------------------------------------------------

void ctx_GDXTextBox::s_ForceOutputValueUpdate() {
    // Checks and stores the text as if the user had left, but without the reformat, so the text is
    // not rewritten in the middle of typing.
    s_ValidateEntry(false);
}

namespace {
// The position is the message number that hosts use, counted from 1. Inserting a key in the middle
// would renumber the ones after it.
const char* const kMessageKeys[8] = {
    "MSG_CFAIL",        "MSG_DATANOTAVAILABLE",  "MSG_DATACHANGED",    "MSG_DEFAULT",
    "MSG_INVALIDENTRY", "MSG_DEVICETAGNOTFOUND", "MSG_INVALIDENTRYTO", "MSG_INVALIDENTRYNAN"};
}

QString ctx_GDXTextBox::fc_GetMessageID(short n) const {
    // The number 1 gives "MSG_CFAIL" and 8 gives "MSG_INVALIDENTRYNAN". A number outside 1 to 8,
    // such as 0 or 9, falls back to "MSG_INVALIDENTRYTO" and does not read past the array.
    return QString::fromLatin1(n >= 1 && n <= 8 ? kMessageKeys[n - 1] : "MSG_INVALIDENTRYTO");
}

QString ctx_GDXTextBox::fc_GetCaptionID() const {
    return gfc_GetUnitCaptionID(m_OutputUnit);
}

void ctx_GDXTextBox::s_ChangeBackColor(int color) {
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(lbl_Units),
                       static_cast<QWidget*>(txt_TextBox)}) {
        QPalette p = w->palette();
        const QColor c = OleColor(color, p);
        // Both roles are set because a line edit paints its field with Base, while the frame and
        // the label fill theirs with Window.
        p.setColor(QPalette::Window, c);
        p.setColor(QPalette::Base, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    m_CustomBackColor = color;
    // A flag of its own, so that no colour number has to be reserved for "none set". From here on
    // s_SetEntryAppearance uses the custom colour for an unmodified entry; an edit still turns it
    // yellow.
    m_HasCustomBackColor = true;
}

double ctx_GDXTextBox::fd_GetConversionFactor(int type, int from, int to) const {
    return gfd_GetConversionFactor(type, from, to);
}
double ctx_GDXTextBox::fd_GetOffset(int from, int to) const {
    return gfd_GetConversionOffset(from, to);
}

// ---- value path -----------------------------------------------------------------------------

bool ctx_GDXTextBox::IsNumeric(const QVariant& v) const {
    return gfv_IsNumericEntry(v);
}
double ctx_GDXTextBox::ToDouble(const QVariant& v) const {
    return NumericValue(v);
}
void ctx_GDXTextBox::ShowUnitCaption(const QString& caption) {
    // unitsChange is emitted only when the caption really differs, so repeated calls for the same
    // unit stay silent.
    if (lbl_Units->text() == caption) return;
    lbl_Units->setText(caption);
    emit unitsChange();
}

// A null value clears the box. Setting text that differs from the present one runs OnTextChanged
// before this returns, which may change m_EntryEdited and m_DataModified; setting the same text
// changes nothing. Callers depend on this when they choose what to set before and after.
void ctx_GDXTextBox::SetEntryText(const QVariant& v) {
    txt_TextBox->setText(v.toString());
}

void ctx_GDXTextBox::SetOutputValue(const QVariant& v) {
    // There is no test for equality: storing the same value again emits the event again.
    m_OutputValue = v;
    emit OutputValueChange();
}

// "packed" takes the codes 0x20 to 0x5F and the small letters, so "a_1" fits and "{" does not.
// "latin1" takes the printable codes up to 0xFF, so "é" fits and the euro sign, U+20AC, does not.
// Another set name accepts any text, and an empty text always fits.
bool ctx_GDXTextBox::TextFitsCharacters(const QString& text, const QString& characters) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (characters == QLatin1String("packed") &&
            !((u >= 0x20 && u <= 0x5F) || (u >= u'a' && u <= u'z')))
            return false;
        if (characters == QLatin1String("latin1") &&
            !((u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF)))
            return false;
    }
    return true;
}

void ctx_GDXTextBox::SetInvalid() {
    // The flag is set before the event, so a listener already finds it true. The event is repeated
    // for each refusal, also when the flag was set before.
    m_InvalidEntry = true;
    emit InvalidEntrySetTrue();
}

// The value must already be in the given unit; nothing is converted here. As a side effect the
// entry is aligned to suit the content, which is why this is not const. A value that is not
// formatted comes back unchanged.
QVariant ctx_GDXTextBox::fv_FormatForDisplay(const QVariant& value, int unit) {
    if (m_EntryType == Numeric && IsNumeric(value)) {
        txt_TextBox->setAlignment(Qt::AlignRight);
        return gfv_FormatValueByUnit(value, unit, m_NumberOfDigits);
    }
    txt_TextBox->setAlignment(Qt::AlignLeft);
    return value;
}

// Gives the text for a device value without touching the entry, the flags or the stored value. The
// number is converted and formatted like a shown device value, and the unit is added only where
// the label would show it.
QString ctx_GDXTextBox::DisplayText(const QVariant& deviceValue) const {
    if (m_EntryType != Numeric || !IsNumeric(deviceValue)) return deviceValue.toString().trimmed();
    const double shown = Convert(ToDouble(deviceValue), m_DeviceUnit, m_OutputUnit);
    const QVariant formatted = gfv_FormatValueByUnit(shown, m_OutputUnit, m_NumberOfDigits);
    // Where the unit's pattern yields nothing, the plain form of the number is used, so the result
    // is not left empty.
    const QString number = formatted.isValid() ? formatted.toString() : GeneralNumberText(shown);
    const QString unit = UnitsShown() ? lbl_Units->text().trimmed() : QString();
    // A value and its unit stay on one line.
    return unit.isEmpty() ? number : number + QChar(0x00A0) + unit;
}

void ctx_GDXTextBox::s_ShowDeviceValue() {
    if (m_EntryType == Numeric && IsNumeric(m_DeviceValue)) {
        const double shown = Convert(ToDouble(m_DeviceValue), m_DeviceUnit, m_OutputUnit);
        // Set before the text, because setting the text runs OnTextChanged, which compares against
        // this value. The rounded figure is kept on purpose: the text holds the same one, so the
        // device's own value does not look like an edit.
        m_ShownValue = gfv_FormatValueByUnit(shown, m_OutputUnit, m_NumberOfDigits);
        SetEntryText(fv_FormatForDisplay(m_ShownValue, m_OutputUnit));
        // Stores the device's exact value and not the one read back from the text: 1000 mm shown
        // as 3.281 ft would return as 1000.05. If the formatted text does not read as a number,
        // the previous output value stays.
        if (IsNumeric(txt_TextBox->text())) SetOutputValue(m_DeviceValue);
    } else {
        m_ShownValue = m_DeviceValue;
        SetEntryText(fv_FormatForDisplay(m_ShownValue, m_OutputUnit));
        SetOutputValue(m_ShownValue);
    }
    // Cleared after the text is set, since that step may have raised the flag. A new device value
    // replaces an entry in progress, so an earlier refusal goes as well.
    m_DataModified = false;
    m_InvalidEntry = false;
    s_SetEntryAppearance();
    s_UpdateStateIcon();
}

void ctx_GDXTextBox::OnTextChanged() {
    // Tells s_ValidateEntry that there is something to check. It is also set when the program
    // changes the text.
    m_EntryEdited = true;
    const QString text = txt_TextBox->text();
    bool modified = m_DataModified;
    if (m_EntryType == Numeric) {
        // Compared as numbers, so "1.50" over a shown 1.5 is no modification, and typing the old
        // value back clears the flag. Text that is no number always counts as modified. Text
        // entries are compared character by character instead, and for other entry types the flag
        // stays as it was.
        modified = !(IsNumeric(text) && IsNumeric(m_ShownValue) &&
                     ToDouble(text) == ToDouble(m_ShownValue));
    } else if (m_EntryType == Text) {
        modified = text != m_ShownValue.toString();
    }
    if (m_EntryType == Numeric || m_EntryType == Text) {
        m_DataModified = modified;
        // Emitted for each change that leaves the entry modified, so typing "123" over another
        // value can raise it three times.
        if (modified) emit DataModifiedSetTrue();
    }
    s_SetEntryAppearance();
    // Comes last, so a listener finds the flag and the colours already up to date.
    emit textChange();
}

void ctx_GDXTextBox::s_SelectAllText() {
    if (!txt_TextBox->text().isEmpty()) txt_TextBox->selectAll();
}

// Works in two steps: an edited text is checked, which settles m_InvalidEntry, and then a text
// that is not refused is converted and stored. Without an edit the check is skipped and the last
// verdict stands, so a refused entry stays refused when the user leaves a second time.
void ctx_GDXTextBox::s_ValidateEntry(bool reformat) {
    // Taken before the reformat below changes the box; the value to store comes from this copy.
    const QString text = txt_TextBox->text();
    if (m_EntryEdited) {
        if (m_EntryType == Numeric && IsNumeric(text)) {
            if (!m_InvalidEntryEnable) {
                m_InvalidEntry = false;
            } else if (m_RegisterType != HoldingRegister) {
            } else if (!m_DataModified) {
                // An unmodified number is accepted whatever the limits say, since it is what the
                // device itself reported and not the user's entry.
                m_InvalidEntry = false;
            } else {
                const double v = ToDouble(text);
                // The limits are in the output unit, like the text, and both are allowed values:
                // with 0 and 100, an entry of 100 passes and 100.1 is refused.
                if (v < m_MinParamValue || v > m_MaxParamValue)
                    SetInvalid();
                else
                    m_InvalidEntry = false;
            }
            if (reformat) SetEntryText(fv_FormatForDisplay(text, m_OutputUnit));
        } else if (m_EntryType == Numeric) {
            // Text that is no number is refused only for a holding register, the one kind whose
            // limits are checked above too.
            if (m_RegisterType == HoldingRegister) SetInvalid();
        } else if (m_EntryType == Text) {
            // Length and character set are checked only for a modified text, so a long text from
            // the device is not held against the user. With a maximum of 10, ten characters pass
            // and eleven are refused.
            if ((text.size() > m_MaxLength || !TextFitsCharacters(text, m_Characters)) &&
                m_DataModified)
                SetInvalid();
            else
                m_InvalidEntry = false;
        }
        // Reset after the reformat, because writing the new text runs OnTextChanged, which sets
        // the flag again.
        m_EntryEdited = false;
    }
    // Updated before the return below, so a refused entry shows its icon even though nothing is
    // stored.
    s_UpdateStateIcon();
    if (m_InvalidEntry) return;
    // The value as typed: the reformat shows it in its unit's pattern, which may round it, and
    // the rounded figure is not what the user asked for.
    const QString entry = text;
    if (m_EntryType == Numeric && IsNumeric(entry)) {
        const double v = Convert(ToDouble(entry), m_OutputUnit, m_DeviceUnit);
        // A result beyond a double's range is no value to write: the previous one stays.
        if (std::isfinite(v)) SetOutputValue(v);
    } else {
        SetOutputValue(entry);
    }
}

// Shows a value from the host as if it had been entered. m_ShownValue is left alone, so
// OnTextChanged finds a difference and marks the entry as modified, and UndoEdit can still return
// to the device's value. A value equal to the shown one does not count as modified.
void ctx_GDXTextBox::setModifiedValue(const QVariant& value) {
    if (IsNumeric(value)) {
        const double shown = Convert(ToDouble(value), m_DeviceUnit, m_OutputUnit);
        SetEntryText(fv_FormatForDisplay(shown, m_OutputUnit));
        // The host's exact value is stored, not the rounded text.
        if (IsNumeric(txt_TextBox->text())) SetOutputValue(value);
    } else {
        SetEntryText(fv_FormatForDisplay(value, m_OutputUnit));
        SetOutputValue(value);
    }
    s_SetEntryAppearance();
    s_UpdateStateIcon();
}

// The text stays and the stored value is worked out again from it: 1.5 m is 1500 for a device unit
// of mm and 15000 for a tenth of that. Text that is no number has nothing to convert.
void ctx_GDXTextBox::s_DeviceUnitChanged() {
    const QString text = txt_TextBox->text();
    if (!IsNumeric(text)) return;
    const double v = Convert(ToDouble(text), m_OutputUnit, m_DeviceUnit);
    if (std::isfinite(v)) SetOutputValue(v);
}

void ctx_GDXTextBox::s_OutputUnitChanged() {
    const QString text = txt_TextBox->text();
    if (!IsNumeric(text) || !IsNumeric(m_ShownValue)) return;
    // m_OutputUnit already holds the new unit when this runs; the values below are still in the
    // old one.
    const int old = m_PreviousOutputUnit;
    m_ShownValue = Convert(ToDouble(m_ShownValue), old, m_OutputUnit);
    // The text is rounded and the reference is not: 1000 mm become 3.28084 in m_ShownValue but
    // 3.281 in the box. OnTextChanged would take that for an edit, so the flag is saved before the
    // text is set and put back after it.
    const bool saved = m_DataModified;
    SetEntryText(fv_FormatForDisplay(Convert(ToDouble(text), old, m_OutputUnit), m_OutputUnit));
    m_DataModified = saved;
    s_SetEntryAppearance();
    // The limits follow the text into the new unit because s_ValidateEntry compares the two
    // directly.
    m_MinParamValue = Convert(m_MinParamValue, old, m_OutputUnit);
    m_MaxParamValue = Convert(m_MaxParamValue, old, m_OutputUnit);
    // Moved on last, when everything that was converted from the old unit is in the new one.
    m_PreviousOutputUnit = m_OutputUnit;
}

void ctx_GDXTextBox::UndoEdit() {
    if (!m_DataModified) return;
    // The device's value is back: nothing refused remains to warn of or to hold a store back.
    m_InvalidEntry = false;
    // Setting the text does the rest: OnTextChanged finds it equal to the reference again, clears
    // m_DataModified and takes the yellow away.
    SetEntryText(fv_FormatForDisplay(m_ShownValue, m_OutputUnit));
    // The value as the device gave it, so the rounding of the shown text does not get into the
    // output.
    SetOutputValue(m_DeviceValue);
    s_UpdateStateIcon();
}

void ctx_GDXTextBox::PopupEditMenu(const QPoint& globalPos) {
    // An entry locked by s_SetEntryAppearance has nothing to undo. That includes a communication
    // failure, not just a read-only box. popup returns at once and does not wait for a choice.
    if (txt_TextBox->isReadOnly() || !m_EnableControl) return;
    mnu_Edit->popup(globalPos);
}

// ---- support checks -------------------------------------------------------------------------

// ---- state indication -----------------------------------------------------------------------

// A limit as the box shows its values: the unit's decimals and the user's decimal sign. A
// limit with more digits is rounded inwards, so that the value the message names is taken.
QString ctx_GDXTextBox::LimitText(double v, bool lower) const {
    const u::UnitInfo* info = u::Find(m_OutputUnit);
    int places = info ? info->decimals : -1;
    // Values without a unit have no decimals of their own, so the box's digits setting decides,
    // with a negative setting taken as 0.
    if (m_OutputUnit == u::kNoneUnit) places = m_NumberOfDigits > 0 ? m_NumberOfDigits : 0;
    // An unknown unit leaves places at -1, and an infinite or NaN limit cannot be scaled; both are
    // written in the plain form.
    if (places < 0 || !std::isfinite(v)) return GeneralNumberText(v);
    // With one decimal, a lower limit of 0.25 scales to 2.5 and is raised to 0.3, and an upper
    // limit of 9.87 scales to 98.7 and is lowered to 9.8. Both figures lie inside the range, so a
    // user who types what the message says is accepted.
    const double scale = std::pow(10.0, places);
    // 1.1 * 100 comes out slightly above 110. Rounding that up would name 1.11 as the lower limit,
    // which the tolerance below prevents.
    const double scaled = v * scale;
    // Digits past the shown ones that are only the binary form's noise do not move the limit.
    const double rounded = std::abs(scaled - std::round(scaled)) < 1e-6
                               ? std::round(scaled)
                               : (lower ? std::ceil(scaled) : std::floor(scaled));
    return gfv_FormatValueByUnit(rounded / scale, m_OutputUnit, m_NumberOfDigits).toString();
}

namespace {

// Each "%s" of the text in turn takes the next value; a value's own "%s" stays as it is.
QString Substituted(QString text, std::initializer_list<QString> values) {
    // The search goes on behind the value just inserted. "%s of %s" with the values "%s" and "5"
    // gives "%s of 5", because the typed "%s" is not taken for a placeholder. Values without a
    // placeholder are dropped, and placeholders without a value stay in the text.
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

}  // namespace

QString ctx_GDXTextBox::LimitWithUnit(double v, bool lower) const {
    const QString unit = gfc_GetUnitAbbreviation(m_OutputUnit);
    // The unit follows after a space, and without an abbreviation there is no trailing space.
    return LimitText(v, lower) + (unit.isEmpty() ? QString() : ' ' + unit);
}

QString ctx_GDXTextBox::RangeText() const {
    // Gives, for limits of 0 and 100 mm, the message, "0 mm", the word for "to" and "100 mm". The
    // configurable texts are trimmed so that one space stands between the parts.
    return m_MsgInvalidEntry.trimmed() + ' ' + LimitWithUnit(m_MinParamValue, true) + ' ' +
           m_MsgInvalidEntryTo.trimmed() + ' ' + LimitWithUnit(m_MaxParamValue, false);
}

// Text that is no number: what was typed, and what the box takes, its limits where it has any.
QString ctx_GDXTextBox::NotANumberText(const QString& entry) const {
    // Without a limit check the message names only the entry. With one, its text takes three
    // values in this order: the entry, the lower and the upper limit.
    if (!m_InvalidEntryEnable) return Substituted(m_MsgInvalidEntryNAN, {entry});
    return Substituted(m_MsgInvalidEntryNANRange, {entry, LimitWithUnit(m_MinParamValue, true),
                                                   LimitWithUnit(m_MaxParamValue, false)});
}

// Explains why an entry was refused. For a number it is the range. Otherwise it tests whether the
// user merely used the wrong decimal sign: where the comma is the user's sign, "1.5" becomes
// "1,5", which is a number, so the message can offer the corrected form.
QString ctx_GDXTextBox::RefusalText() const {
    const QString entry = txt_TextBox->text().trimmed();
    // A number is refused only for its limits.
    if (IsNumeric(entry)) return m_InvalidEntryEnable ? RangeText() : QString();
    const QChar own = QLatin1Char(UserNumberFormat().decimal);
    const QChar other = own == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    // One foreign sign and none of the user's own is the only pattern taken for a slip. "1.2.3"
    // and "1.234,5" leave open what was meant and get the general message.
    if (entry.count(other) != 1 || entry.contains(own)) return NotANumberText(entry);
    QString corrected = entry;
    corrected.replace(other, own);
    // Swapping the sign does not help an entry such as "ab.5", so no correction is offered for it.
    if (!IsNumeric(corrected)) return NotANumberText(entry);
    return Substituted(m_MsgInvalidEntryDecimal, {QString(own), corrected});
}

// A change by another user outranks a refused entry, because it concerns the value the entry was
// based on. An empty result means that the edit adds no state of its own.
std::optional<ctx_BoundFrame::IconState> ctx_GDXTextBox::EditIconState() const {
    if (m_DataChanged)
        return IconState{2, m_MsgDataChanged + QStringLiteral(" : ") + QStringLiteral(" , ") +
                                m_ShownValue.toString()};
    if (!m_InvalidEntry) return std::nullopt;
    if (m_EntryType == Text) return IconState{2, m_MsgInvalidEntryForText};
    if (m_EntryType == Numeric) return IconState{2, RefusalText()};
    // Other entry types have no message of their own, so the tooltip in place is kept.
    return IconState{2, txt_TextBox->toolTip()};
}

// Follows the order of EditIconState, so the box explains the state the icon stands for. It
// returns false without a box when there is nothing to say.
bool ctx_GDXTextBox::ShowEditStateMessage() {
    QString text;
    if (m_DataChanged) {
        text = m_MsgDataChanged + QStringLiteral(",") + QStringLiteral(" : ") +
               QStringLiteral(" , ") + m_ShownValue.toString();
    } else if (m_InvalidEntry && m_EntryType == Text) {
        text = m_MsgInvalidEntryForText;
    } else if (m_InvalidEntry && m_EntryType == Numeric) {
        text = RefusalText();
    } else {
        return false;
    }
    ShowMessageBox(this, m_MessageHeader, text, QMessageBox::Warning);
    // Reading the message settles the data change, so the flag and its icon go. A refused entry is
    // still in the box after the message, so m_InvalidEntry stays.
    if (m_DataChanged) {
        m_DataChanged = false;
        s_UpdateStateIcon();
    }
    return true;
}

// Works out background, text colour, weight and lock from the flags. The cases are ranked:
// communication failure, then read-only, then modified, then normal. Call it after changing a flag
// it reads, or the box shows and permits what held before.
void ctx_GDXTextBox::s_SetEntryAppearance() {
    // An input register counts as read-only whatever the property says.
    const bool readOnly = m_ReadOnly || m_RegisterType == InputRegister;
    std::optional<int> back;
    int fore = kButtonText;
    bool bold = txt_TextBox->font().bold();
    // Locked unless a branch below opens the entry; only the modified and the normal case do.
    bool locked = true;
    if (m_CFail) {
        fore = kRed;
        bold = true;
        // A failed connection locks the box but keeps an edit yellow, so the user can still see
        // that the value on show was never taken over.
        if (readOnly)
            back = m_HasCustomBackColor ? m_CustomBackColor : kButtonFace;
        else if (m_DataModified)
            back = kYellow;
        else
            back = m_HasCustomBackColor ? m_CustomBackColor : kWindowBackground;
    } else if (readOnly) {
        // With a custom colour, back stays empty here and PaintLook receives an invalid QColor in
        // its place.
        if (!m_HasCustomBackColor) back = kButtonFace;
        bold = m_DataModified || m_TextFontBold;
    } else if (m_DataModified) {
        back = kYellow;
        bold = true;
        locked = false;
    } else {
        back = m_HasCustomBackColor ? m_CustomBackColor : kWindowBackground;
        // Takes back the bold type that an edit or a failure left behind, unless the host asked
        // for bold.
        if (!m_TextFontBold) bold = false;
        locked = false;
    }
    // The application's palette and not the entry's own, which earlier calls have already
    // repainted.
    const QPalette base = QApplication::palette(txt_TextBox);
    PaintLook(txt_TextBox, back ? OleColor(*back, base) : QColor(), OleColor(fore, base), bold);
    txt_TextBox->setReadOnly(locked);
}

void ctx_GDXTextBox::s_UpdateSupportVisibility() {
    // Either mismatch hides the whole content. When the device is supported again the label goes
    // through its own rule, so it does not reappear for a value without a unit.
    if (!m_DeviceTypeNotSupported && !m_DeviceVerNotSupported) {
        s_SetUnitLabelVisibility();
        txt_TextBox->show();
    } else {
        txt_TextBox->hide();
        lbl_Units->hide();
        img_State->hide();
    }
}

void ctx_GDXTextBox::s_UpdateEnabledState() {
    // Waiting for data comes first and is the only case that disables the state icon along with
    // the entry and the label.
    if (m_WaitingForData) {
        txt_TextBox->setEnabled(false);
        lbl_Units->setEnabled(false);
        img_State->setEnabled(false);
    } else if (m_DeviceTagNotFound || !m_EnableControl) {
        txt_TextBox->setEnabled(false);
        lbl_Units->setEnabled(false);
    } else {
        txt_TextBox->setEnabled(true);
        lbl_Units->setEnabled(true);
        img_State->setEnabled(true);
    }
}

bool ctx_GDXTextBox::UnitsShown() const {
    // One rule for the label, the layout and DisplayText, so that no gap is left for a label that
    // is not there.
    return m_UnitEnable && m_OutputUnit != forms::units::kNoneUnit;
}

void ctx_GDXTextBox::s_SetUnitLabelVisibility() {
    // A value without a unit shows no label: the state icon takes its place, and an empty
    // label on the icon would take the icon's clicks.
    lbl_Units->setVisible(UnitsShown() && !m_DeviceTypeNotSupported && !m_DeviceVerNotSupported);
}

// ---- persistence and layout -----------------------------------------------------------------

void ctx_GDXTextBox::InitProperties() {
    // Goes mostly through the setters, so the announcements and the display follow each default.
    setCFail(false);
    setInvalidEntryEnable(true);
    setDataModified(false);
    setWaitingForData(false);
    setUnitType(0);
    setDeviceValue(QVariant::fromValue<short>(0));
    // The zero set above is a default and not a reading, but setDeviceValue has marked it as one.
    // Taking the mark back lets a failed first read clear the box and not leave a 0 that nobody
    // measured.
    m_ValueGiven = false;
    // Written directly, so no OutputValueChange is raised for a default.
    m_OutputValue = QVariant::fromValue<short>(0);
    setDeviceUnit(2);
    setOutputUnit(0);
    setDefaultUnit(0);
    setDataChanged(false);
    setDataNotAvailable(false);
    InitBindingProperties();
    setMsgCfail(default_msg::Cfail());
    setMsgDataChanged(default_msg::DataChanged());
    setMsgDataNotAvailable(default_msg::DataNotAvailable());
    setMsgInvalidEntry(default_msg::InvalidEntry());
    setMsgInvalidEntryTo(QStringLiteral("To"));
    setMsgInvalidEntryNAN(default_msg::InvalidEntry());
    setMsgInvalidEntryForText(QStringLiteral("Text is too long. Please enter a shorter text."));
    setMsgDeviceTagNotFound(default_msg::DeviceTagNotFound());
    setMsgDefault({});
    setEntryType(Numeric);
    setNumberOfDigits(3);
    setMaxLength(10);
    setIconEnable(true);
    setUnitEnable(true);
    setReadOnly(false);
    setUnitLabelCaption({});
    InitClosingProperties();
    setNumberOfDecimals(3);
    setWidthDifference(1305);
}

// Loads in two phases: everything is first read into locals, and the fields are assigned only when
// no key failed. A damaged bag therefore leaves the control as it was. Add a new property to both
// phases.
std::int32_t ctx_GDXTextBox::ReadProperties(const PropertyBag& bag) {
    BagReader r{bag};
    const bool cfail = r.Bool("CFail", false);
    const double minParam = r.Double("MinParamValue", 0);
    const double maxParam = r.Double("MaxParamValue", 0);
    const bool invalidEntry = r.Bool("InvalidEntry", false);
    const bool invalidEntryEnable = r.Bool("InvalidEntryEnable", true);
    const bool dataModified = r.Bool("DataModified", false);
    const bool waiting = r.Bool("WaitingForData", false);
    const std::int32_t unitType = r.Long("UnitType", 0);
    const QVariant deviceValue = r.Variant("DeviceValue", 0.0);
    const QVariant outputValue = r.Variant("OutputValue", 0.0);
    const std::int32_t deviceUnit = r.Long("DeviceUnit", 0);
    const std::int32_t outputUnit = r.Long("OutputUnit", 0);
    const bool dataChanged = r.Bool("DataChanged", false);
    const bool dataNotAvailable = r.Bool("DataNotAvailable", false);
    const QString typeSupported = r.String("DeviceTypeSupported");
    const QString minSupported = r.String("DeviceMinVerSupported");
    const QString maxSupported = r.String("DeviceMaxVerSupported");
    const QString tag = r.String("DeviceTag");
    const bool tagNotFound = r.Bool("DeviceTagNotFound", false);
    const bool verNotSupported = r.Bool("DeviceVerNotSupported", false);
    const bool typeNotSupported = r.Bool("DeviceTypeNotSupported", false);
    const QString msgCfail = r.String("MsgCfail", default_msg::Cfail());
    const QString msgDataChanged = r.String("MsgDataChanged", default_msg::DataChanged());
    const QString msgDataNotAvailable =
        r.String("MsgDataNotAvailable", default_msg::DataNotAvailable());
    const QString msgInvalidEntry = r.String("MsgInvalidEntry", default_msg::InvalidEntry());
    const QString msgForText = r.String(
        "MsgInvalidEntryForText", QStringLiteral("Text is too long. Please enter a shorter text."));
    const QString msgTo = r.String("MsgInvalidEntryTo", QStringLiteral("To"));
    const QString msgNan = r.String("MsgInvalidEntryNAN", default_msg::InvalidEntry());
    const QString msgTagNotFound =
        r.String("MsgDeviceTagNotFound", default_msg::DeviceTagNotFound());
    const QString msgDefault = r.String("MsgDefault");
    const std::int32_t entryType = r.Long("EntryType", Numeric);
    const short digits = r.Short("NumberOfDigits", 3);
    const short maxLength = r.Short("MaxLength", 10);
    const bool unitEnable = r.Bool("UnitEnable", true);
    const bool iconEnable = r.Bool("IconEnable", true);
    const bool readOnly = r.Bool("ReadOnly", false);
    const std::int32_t defaultUnit = r.Long("DefaultUnit", 0);
    const double minValue = r.Double("MinValue", 0);
    const double maxValue = r.Double("MaxValue", 0);
    const QString caption = r.String("UnitLabelCaption");
    const QString deviceType = r.String("DeviceType");
    const QString deviceVersion = r.String("DeviceVersion");
    const std::int32_t registerType = r.Long("RegisterType", HoldingRegister);
    const bool enableControl = r.Bool("EnableControl", true);
    const short decimals = r.Short("NumberOfDecimals", 3);
    const short widthDifference = r.Short("WidthDifference", 1305);
    // The reader collects the error while the lines above run on; its code goes to the caller, and
    // 0 means success.
    if (r.error) return r.error;

    // Assigned directly and not through the setters, which would announce and redraw while half of
    // the fields still held their old values.
    m_CFail = cfail;
    m_MinParamValue = minParam;
    m_MaxParamValue = maxParam;
    m_InvalidEntry = invalidEntry;
    m_InvalidEntryEnable = invalidEntryEnable;
    m_DataModified = dataModified;
    m_WaitingForData = waiting;
    m_UnitType = unitType;
    m_DeviceValue = deviceValue;
    m_OutputValue = outputValue;
    m_DeviceUnit = deviceUnit;
    m_OutputUnit = outputUnit;
    m_DataChanged = dataChanged;
    m_DataNotAvailable = dataNotAvailable;
    m_DeviceTypeSupported = typeSupported;
    m_DeviceMinVersionSupported = minSupported;
    m_DeviceMaxVersionSupported = maxSupported;
    m_DeviceTag = tag;
    m_DeviceTagNotFound = tagNotFound;
    m_DeviceVerNotSupported = verNotSupported;
    m_DeviceTypeNotSupported = typeNotSupported;
    m_MsgCfail = msgCfail;
    m_MsgDataChanged = msgDataChanged;
    m_MsgDataNotAvailable = msgDataNotAvailable;
    m_MsgInvalidEntry = msgInvalidEntry;
    m_MsgInvalidEntryForText = msgForText;
    m_MsgInvalidEntryTo = msgTo;
    m_MsgInvalidEntryNAN = msgNan;
    m_MsgDeviceTagNotFound = msgTagNotFound;
    m_MsgDefault = msgDefault;
    m_EntryType = entryType;
    m_NumberOfDigits = digits;
    m_MaxLength = maxLength;
    m_UnitEnable = unitEnable;
    m_IconEnable = iconEnable;
    m_ReadOnly = readOnly;
    m_DefaultUnit = defaultUnit;
    m_MinValue = minValue;
    m_MaxValue = maxValue;
    m_UnitLabelCaption = caption;
    m_DeviceType = deviceType;
    m_DeviceVersion = deviceVersion;
    m_RegisterType = registerType;
    m_EnableControl = enableControl;
    m_NumberOfDecimals = decimals;
    m_WidthDifference = widthDifference;

    // All fields are in place now, so the parts that depend on several of them can be refreshed.
    // The layout comes last because it needs the loaded width difference and unit.
    s_SetUnitLabelVisibility();
    s_DeviceUnitChanged();
    s_OutputUnitChanged();
    ShowUnitCaption(gfc_GetUnitAbbreviation(m_OutputUnit));
    s_SetEntryAppearance();
    s_UpdateEnabledState();
    SetEntryText(fv_FormatForDisplay(txt_TextBox->text(), m_OutputUnit));
    s_Layout();
    return 0;
}

// Keep the defaults given here equal to those in ReadProperties: a key missing from the bag loads
// as the reader's default.
void ctx_GDXTextBox::WriteKeys(BagWriter& w) const {
    // MinValue and MaxValue stand where ReadProperties reads MinParamValue and MaxParamValue.
    w.Bool("CFail", m_CFail, false);
    w.Double("MinValue", m_MinValue, 0);
    w.Double("MaxValue", m_MaxValue, 0);
    w.Bool("InvalidEntry", m_InvalidEntry, false);
    w.Bool("InvalidEntryEnable", m_InvalidEntryEnable, true);
    w.Bool("DataModified", m_DataModified, false);
    w.Bool("WaitingForData", m_WaitingForData, false);
    w.Long("UnitType", m_UnitType, 0);
    // Kept as variants because the type depends on the entry: a Numeric box stores numbers here
    // and a Text box strings.
    w.bag.WriteProperty(QStringLiteral("DeviceValue"), m_DeviceValue, 0.0);
    w.bag.WriteProperty(QStringLiteral("OutputValue"), m_OutputValue, 0.0);
    w.Long("DeviceUnit", m_DeviceUnit, 0);
    w.Long("OutputUnit", m_OutputUnit, 0);
    w.Bool("DataChanged", m_DataChanged, false);
    w.Bool("DataNotAvailable", m_DataNotAvailable, false);
    WriteBindingKeys(w);
    w.String("MsgCfail", m_MsgCfail, default_msg::Cfail());
    w.String("MsgDataChanged", m_MsgDataChanged, default_msg::DataChanged());
    w.String("MsgDataNotAvailable", m_MsgDataNotAvailable, default_msg::DataNotAvailable());
    w.String("MsgInvalidEntry", m_MsgInvalidEntry, default_msg::InvalidEntry());
    w.String("MsgInvalidEntryForText", m_MsgInvalidEntryForText,
             QStringLiteral("Text is too long. Please enter a shorter text."));
    w.String("MsgInvalidEntryTo", m_MsgInvalidEntryTo, QStringLiteral("To"));
    w.String("MsgInvalidEntryNAN", m_MsgInvalidEntryNAN, default_msg::InvalidEntry());
    w.String("MsgDeviceTagNotFound", m_MsgDeviceTagNotFound, default_msg::DeviceTagNotFound());
    w.String("MsgDefault", m_MsgDefault);
    w.Long("EntryType", m_EntryType, Numeric);
    w.Short("NumberOfDigits", m_NumberOfDigits, 3);
    w.Short("MaxLength", m_MaxLength, 10);
    w.Bool("IconEnable", m_IconEnable, true);
    w.Bool("UnitEnable", m_UnitEnable, true);
    w.Bool("ReadOnly", m_ReadOnly, false);
    w.Long("DefaultUnit", m_DefaultUnit, 0);
    w.String("UnitLabelCaption", m_UnitLabelCaption);
    WriteClosingKeys(w);
    w.Short("NumberOfDecimals", m_NumberOfDecimals, 3);
    w.Short("WidthDifference", m_WidthDifference, 1305);
}

// Calculates in twips and converts to pixels only when it places a widget.
void ctx_GDXTextBox::s_Layout() {
    const float w = static_cast<float>(Twips(width()));
    const float h = static_cast<float>(Twips(height()));
    // At the designed 2595 twips and a difference of 1305 the entry is 1290 wide. In a control too
    // small for that it keeps 100 by 280 and runs past the edge, so it never shrinks to nothing.
    const float entryWidth = std::max(w - m_WidthDifference, 100.0f);
    const float entryHeight = std::max(h - m_HeightMargin, 280.0f);
    const int entryLeft = Twips(txt_TextBox->x());
    const int entryTop = Twips(txt_TextBox->y());
    txt_TextBox->resize(Px(entryWidth), Px(entryHeight));
    // With the entry 1290 wide at the left edge, the label starts at 1390. A label of 735 puts the
    // icon at 2225; without units the icon takes the label's place at 1390.
    const double labelLeft = entryLeft + entryWidth + 100;
    const double imageLeft =
        UnitsShown() ? labelLeft + Twips(lbl_Units->width()) + 100 : entryLeft + entryWidth + 100;
    // The entry is the yardstick: label and icon are centred on its middle line, whatever their
    // own heights are.
    const double mid = entryTop + entryHeight / 2;
    lbl_Units->move(Px(labelLeft), Px(mid - Twips(lbl_Units->height()) / 2.0));
    img_State->move(Px(imageLeft), Px(mid - Twips(img_State->height()) / 2.0));
}

void ctx_GDXTextBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can arrive while the constructor is still setting the size, before there is an
    // entry to lay out.
    if (txt_TextBox) s_Layout();
}

void ctx_GDXTextBox::mouseReleaseEvent(QMouseEvent* event) {
    // Covers the control's bare surface; a right click on the unit label comes through
    // eventFilter.
    if (event->button() == Qt::RightButton) PopupEditMenu(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}

// Offers a key to the host before the line edit gets it. Returning true swallows the key.
// Listeners may change the code: set to 0 it cancels the key.
bool ctx_GDXTextBox::EntryKey(QKeyEvent* ke) {
    short code = KeyCode(ke->key());
    short shift = ShiftMask(ke->modifiers());
    if (ke->type() == QEvent::KeyRelease) {
        emit textKeyUp(code, shift);
        // A key whose code was 0 from the start was not cancelled by anyone, so it goes on to the
        // line edit.
        return code == 0 && KeyCode(ke->key()) != 0;
    }
    emit textKeyDown(code, shift);
    if (code == 0 && KeyCode(ke->key()) != 0) return true;
    const QString text = ke->text();
    // Only a single printable character has a textKeyPress. Backspace, Enter and the arrow keys
    // stop here and are left to the line edit.
    if (text.size() != 1 || !text[0].isPrint()) return false;
    short ascii = static_cast<short>(text[0].unicode());
    const short typed = ascii;
    emit textKeyPress(ascii);
    // An unchanged character is left to the line edit's normal handling. If a listener turns "a"
    // (97) into 65, "A" is inserted and the original key is swallowed; 0 drops the character.
    if (ascii == typed) return false;
    // A code above 0x7FFF is negative in the short; the cast to char16_t gives the original
    // character back.
    if (ascii != 0) txt_TextBox->insert(QString(QChar(static_cast<char16_t>(ascii))));
    return true;
}

bool ctx_GDXTextBox::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Passes a mouse event on through the signal it is given, with the position in twips. It casts
    // the event unchecked, so call it only in branches that have established a mouse event.
    const auto mouse = [&](auto signal) {
        auto* me = static_cast<QMouseEvent*>(event);
        // A move has no button of its own, so the buttons held down are reported for it.
        const short button =
            type == QEvent::MouseMove ? MouseButton(me->buttons()) : MouseButton(me->button());
        emit(this->*signal)(button, ShiftMask(me->modifiers()),
                            static_cast<float>(Twips(me->position().x())),
                            static_cast<float>(Twips(me->position().y())));
    };
    if (watched == txt_TextBox) {
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            if (EntryKey(static_cast<QKeyEvent*>(event))) return true;
        } else if (type == QEvent::MouseButtonPress) {
            mouse(&ctx_GDXTextBox::textMouseDown);
        } else if (type == QEvent::MouseMove) {
            mouse(&ctx_GDXTextBox::textMouseMove);
        } else if (type == QEvent::FocusIn) {
            // Remembers that the focus has just arrived. If a click brought it, the press that
            // follows would undo the selection made here, so it is repeated at the release.
            m_FocusSelect = true;
            s_SelectAllText();
            emit textGotFocus();
        } else if (type == QEvent::FocusOut) {
            // Checked and stored before the event, so a listener to textLostFocus reads the new
            // output value or finds the refusal.
            s_ValidateEntry(true);
            emit textLostFocus();
        } else if (type == QEvent::MouseButtonRelease) {
            if (m_FocusSelect) {
                // Cleared at once, so only the first click after the focus arrives selects
                // everything and the next one can place the caret.
                m_FocusSelect = false;
                // After the line edit's own handling, which would put the caret at the click.
                QMetaObject::invokeMethod(
                    this, [this] { s_SelectAllText(); }, Qt::QueuedConnection);
            }
            // textClick comes before textMouseUp, and a listener may rely on that order.
            emit textClick();
            mouse(&ctx_GDXTextBox::textMouseUp);
        } else if (type == QEvent::MouseButtonDblClick) {
            emit textDblClick();
        }
    } else if (watched == lbl_Units) {
        if (type == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The label receives its own mouse events, so the menu has to be opened from here too.
            // unitsClick follows for any button, the right one included.
            if (me->button() == Qt::RightButton) PopupEditMenu(me->globalPosition().toPoint());
            emit unitsClick();
        } else if (type == QEvent::MouseButtonDblClick) {
            emit unitsDblClick();
        } else if (type == QEvent::MouseMove) {
            mouse(&ctx_GDXTextBox::unitsMouseMove);
        }
    }
    // Whatever was not swallowed goes on to the base class, including the events of widgets not
    // handled here.
    return ctx_BoundFrame::eventFilter(watched, event);
}

}  // namespace hv::widgetpack
