// ctx_GDXTextBox: the text box that shows and edits one device register in the user's unit,
// with limits, validation, a state icon and its configuration in the host's property bag.
// The host drives it by member name through the meta-object system (its late binding):
// properties by name, methods Q_INVOKABLE, events as signals. Values cross in the device's
// unit. UI thread only.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QVariant>
#include <QWidget>

#include <cstdint>

#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/frame.h"
#include "controls/widgetpack/numericframe.h"
#include "controls/widgetpack/propertybag.h"

namespace hv::widgetpack {

class prp_GDXTextBoxGeneral;

class ctx_GDXTextBox : public NumericUnits<ctx_BoundFrame> {
    Q_OBJECT
    Q_PROPERTY(int UnitType READ UnitType WRITE setUnitType)
    Q_PROPERTY(int DeviceUnit READ DeviceUnit WRITE setDeviceUnit)
    Q_PROPERTY(int OutputUnit READ OutputUnit WRITE setOutputUnit)
    Q_PROPERTY(int DefaultUnit READ DefaultUnit WRITE setDefaultUnit)
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(double MinParamValue READ MinParamValue)
    Q_PROPERTY(double MaxParamValue READ MaxParamValue)
    Q_PROPERTY(QString UnitLabelCaption READ UnitLabelCaption WRITE setUnitLabelCaption)
    Q_PROPERTY(bool UnitEnable READ UnitEnable WRITE setUnitEnable)
    Q_PROPERTY(QVariant DeviceValue READ DeviceValue WRITE setDeviceValue)
    Q_PROPERTY(QVariant OutputValue READ OutputValue)
    Q_PROPERTY(QVariant ModifiedValue READ OutputValue WRITE setModifiedValue)
    Q_PROPERTY(QString SelectedText READ SelectedText WRITE setSelectedText)
    Q_PROPERTY(int EntryType READ EntryType WRITE setEntryType)
    Q_PROPERTY(short NumberOfDigits READ NumberOfDigits WRITE setNumberOfDigits)
    Q_PROPERTY(short NumberOfDecimals READ NumberOfDecimals WRITE setNumberOfDecimals)
    Q_PROPERTY(short MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QString Characters READ Characters WRITE setCharacters)
    Q_PROPERTY(bool InvalidEntryEnable READ InvalidEntryEnable WRITE setInvalidEntryEnable)
    Q_PROPERTY(bool DataChanged READ DataChanged WRITE setDataChanged)
    Q_PROPERTY(bool DataModified READ DataModified WRITE setDataModified)
    Q_PROPERTY(bool InvalidEntry READ InvalidEntry)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString MsgDataChanged READ MsgDataChanged WRITE setMsgDataChanged)
    Q_PROPERTY(QString MsgInvalidEntry READ MsgInvalidEntry WRITE setMsgInvalidEntry)
    Q_PROPERTY(
        QString MsgInvalidEntryForText READ MsgInvalidEntryForText WRITE setMsgInvalidEntryForText)
    Q_PROPERTY(QString MsgInvalidEntryNAN READ MsgInvalidEntryNAN WRITE setMsgInvalidEntryNAN)
    Q_PROPERTY(QString MsgInvalidEntryTo READ MsgInvalidEntryTo WRITE setMsgInvalidEntryTo)
    Q_PROPERTY(
        QString MsgInvalidEntryDecimal READ MsgInvalidEntryDecimal WRITE setMsgInvalidEntryDecimal)
    // A text that is no number typed into a box with limits: the text, then the two limits.
    Q_PROPERTY(QString MsgInvalidEntryNANRange READ MsgInvalidEntryNANRange WRITE
                   setMsgInvalidEntryNANRange)
    Q_PROPERTY(bool TextFontBold READ TextFontBold WRITE setTextFontBold)
    Q_PROPERTY(bool UnitsFontBold READ UnitsFontBold WRITE setUnitsFontBold)
    Q_PROPERTY(short WidthDifference READ WidthDifference WRITE setWidthDifference)

public:
    enum ENTRY_TYPE { Text = 0, Numeric = 1 };
    Q_ENUM(ENTRY_TYPE)

    explicit ctx_GDXTextBox(QWidget* parent = nullptr);
    ~ctx_GDXTextBox() override;

    // The host's life-cycle events (creation is the constructor).
    void InitProperties() override;
    // 0, or kErrTypeMismatch / kErrOverflow for a value that does not convert to its
    // property's type; the control is then left as it was.
    std::int32_t ReadProperties(const PropertyBag& bag) override;
    // The design-time property page, acting on this control.
    prp_GDXTextBoxGeneral* PropertyPage(QWidget* parent = nullptr);

    Q_INVOKABLE void s_ForceOutputValueUpdate();
    Q_INVOKABLE QString fc_GetMessageID(short i_MessageNumber) const;
    Q_INVOKABLE QString fc_GetCaptionID() const;
    Q_INVOKABLE void s_ChangeBackColor(int l_ColorValue);
    Q_INVOKABLE double fd_GetConversionFactor(int i_UnitType, int i_FromUnit, int i_ToUnit) const;
    Q_INVOKABLE double fd_GetOffset(int i_FromUnit, int i_ToUnit) const;

    QVariant DeviceValue() const { return m_DeviceValue; }
    void setDeviceValue(const QVariant& v);
    QVariant OutputValue() const { return m_OutputValue; }
    void setModifiedValue(const QVariant& v);
    QString SelectedText() const { return txt_TextBox->selectedText(); }
    // The value as the box shows it: formatted in its unit's digits.
    QString ShownText() const { return txt_TextBox->text(); }
    // A device value as the box would show it, a number with its unit beside: for a reader
    // of what is about to be stored.
    QString DisplayText(const QVariant& deviceValue) const;
    void setSelectedText(const QString& v);
    int EntryType() const { return m_EntryType; }
    void setEntryType(int v);
    short NumberOfDigits() const { return m_NumberOfDigits; }
    void setNumberOfDigits(short v);
    short NumberOfDecimals() const { return m_NumberOfDecimals; }
    void setNumberOfDecimals(short v);
    short MaxLength() const { return m_MaxLength; }
    void setMaxLength(short v);
    // The characters a text entry may hold: "packed" (the six-bit set of capitals, digits
    // and signs; small letters are taken as capitals), "latin1", or any when empty.
    QString Characters() const { return m_Characters; }
    void setCharacters(const QString& v) { m_Characters = v; }
    // True when the text holds only characters of the set.
    static bool TextFitsCharacters(const QString& text, const QString& characters);
    bool InvalidEntryEnable() const { return m_InvalidEntryEnable; }
    void setInvalidEntryEnable(bool v);
    bool DataChanged() const { return m_DataChanged; }
    void setDataChanged(bool v);
    bool DataModified() const { return m_DataModified; }
    void setDataModified(bool v);
    bool InvalidEntry() const { return m_InvalidEntry; }
    bool ReadOnly() const { return m_ReadOnly; }
    void setReadOnly(bool v);
    QString MsgDataChanged() const { return m_MsgDataChanged; }
    void setMsgDataChanged(const QString& v);
    QString MsgInvalidEntry() const { return m_MsgInvalidEntry; }
    void setMsgInvalidEntry(const QString& v);
    QString MsgInvalidEntryForText() const { return m_MsgInvalidEntryForText; }
    void setMsgInvalidEntryForText(const QString& v);
    QString MsgInvalidEntryNAN() const { return m_MsgInvalidEntryNAN; }
    void setMsgInvalidEntryNAN(const QString& v);
    QString MsgInvalidEntryTo() const { return m_MsgInvalidEntryTo; }
    void setMsgInvalidEntryTo(const QString& v) { m_MsgInvalidEntryTo = v; }
    // "%s" is the user's decimal sign, the second "%s" the entry written with it.
    QString MsgInvalidEntryDecimal() const { return m_MsgInvalidEntryDecimal; }
    void setMsgInvalidEntryDecimal(const QString& v);
    QString MsgInvalidEntryNANRange() const { return m_MsgInvalidEntryNANRange; }
    void setMsgInvalidEntryNANRange(const QString& v);
    bool TextFontBold() const { return m_TextFontBold; }
    void setTextFontBold(bool v);
    bool UnitsFontBold() const { return lbl_Units->font().bold(); }
    void setUnitsFontBold(bool v);
    short WidthDifference() const { return m_WidthDifference; }
    void setWidthDifference(short v);

signals:
    void InvalidEntrySetTrue();
    void DataModifiedSetTrue();
    void OutputValueChange();
    void textChange();
    void textClick();
    void textDblClick();
    void textGotFocus();
    void textLostFocus();
    // Key and mouse events of the entry, with the platform's key codes and Shift mask
    // (1 Shift, 2 Ctrl, 4 Alt) and positions in twips. A handler that sets KeyCode or
    // KeyAscii to 0 takes the key from the entry; another KeyAscii is entered instead.
    void textKeyDown(short& KeyCode, short& Shift);
    void textKeyPress(short& KeyAscii);
    void textKeyUp(short& KeyCode, short& Shift);
    void textMouseDown(short Button, short Shift, float X, float Y);
    void textMouseMove(short Button, short Shift, float X, float Y);
    void textMouseUp(short Button, short Shift, float X, float Y);
    void unitsChange();
    void unitsClick();
    void unitsDblClick();
    void unitsMouseMove(short Button, short Shift, float X, float Y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetFlag(bool& field, bool v, const char* name);
    void SetText(QString& field, const QString& v, const char* name);
    void SetEntryText(const QVariant& v);
    // The unit hooks: the entry and its limits follow the units; the caption shown is kept as
    // UnitLabelCaption, and the layout follows it.
    void s_UpdateOutputValue() override { s_DeviceUnitChanged(); }
    void s_ConvertOutputUnit() override { s_OutputUnitChanged(); }
    void OutputUnitShown() override;
    void MinLimitChanged() override {}
    void MaxLimitChanged() override {}
    void ShowUnitCaption(const QString& caption) override;
    void UnitCaptionSet() override { s_Layout(); }
    void s_UpdateLabelVisibility() override { s_SetUnitLabelVisibility(); }
    bool IsNumeric(const QVariant& v) const;
    double ToDouble(const QVariant& v) const;
    void SetOutputValue(const QVariant& v);
    void SetInvalid();
    QString LimitText(double v, bool lower) const;
    QString LimitWithUnit(double v, bool lower) const;
    QString RangeText() const;
    QString NotANumberText(const QString& entry) const;
    // Why a numeric entry is refused: not a number (with the decimal sign at fault when the
    // other sign makes it one), or outside the limits.
    QString RefusalText() const;
    void OnTextChanged();
    void PopupEditMenu(const QPoint& globalPos);
    bool EntryKey(QKeyEvent* event);
    void UndoEdit();
    void s_ValidateEntry(bool b_Reformat);
    void s_ShowDeviceValue();
    void s_DeviceUnitChanged();
    void s_OutputUnitChanged();
    QVariant fv_FormatForDisplay(const QVariant& va_Value, int i_Unit);
    void s_SelectAllText();
    void s_SetEntryAppearance();
    void s_UpdateSupportVisibility() override;
    void s_UpdateEnabledState() override;
    std::optional<IconState> EditIconState() const override;
    bool ShowEditStateMessage() override;
    void CFailChanged() override;
    void RegisterTypeChanged() override { s_SetEntryAppearance(); }
    void ReadKeys(BagReader&) override {}  // ReadProperties reads the whole bag itself
    void WriteKeys(BagWriter& w) const override;
    void LoadRefresh() override {}
    bool UnitsShown() const;
    void s_SetUnitLabelVisibility();
    void s_Layout() override;

    QLineEdit* txt_TextBox;
    QLabel* lbl_Units;
    QMenu* mnu_Edit;
    QAction* mnu_UndoEdit;

    QVariant m_DeviceValue, m_OutputValue;
    bool m_ValueGiven = false;  // a device value set since the new-instance defaults
    int m_EntryType = 0;
    short m_NumberOfDigits = 0, m_NumberOfDecimals = 0, m_MaxLength = 0;
    QString m_Characters;
    short m_WidthDifference = 0;
    bool m_InvalidEntryEnable = false;
    bool m_DataChanged = false, m_DataModified = false, m_InvalidEntry = false;
    bool m_ReadOnly = false, m_TextFontBold = false;
    QString m_MsgDataChanged, m_MsgInvalidEntry;
    QString m_MsgInvalidEntryForText, m_MsgInvalidEntryNAN;
    QString m_MsgInvalidEntryTo;
    QString m_MsgInvalidEntryDecimal =
        QStringLiteral("Invalid entry: the decimal sign of this computer is \"%s\"; enter %s.");
    QString m_MsgInvalidEntryNANRange =
        QStringLiteral("Invalid entry: \"%s\" is not a number; enter a number between %s and %s.");

    QVariant m_ShownValue;
    bool m_EntryEdited = false, m_FocusSelect = false;
    int m_CustomBackColor = 0;
    bool m_HasCustomBackColor = false;
    int m_HeightMargin = 0;  // twips
};

}  // namespace hv::widgetpack
