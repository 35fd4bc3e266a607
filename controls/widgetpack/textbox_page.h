// prp_GDXTextBoxGeneral: the design-time page "Device" of the text box, an ordinary dialog.
// It shows and changes the first selected control only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QSpinBox>

namespace hv::widgetpack {

class ctx_GDXTextBox;

class prp_GDXTextBoxGeneral : public QDialog {
    Q_OBJECT
public:
    explicit prp_GDXTextBoxGeneral(QWidget* parent = nullptr);

    void SelectionChanged(const QList<ctx_GDXTextBox*>& selectedControls);
    void ApplyChanges();
    // The host's flag that enables its Apply button; the page sets it, the host clears it.
    bool Changed() const { return m_changed; }
    void setChanged(bool v) { m_changed = v; }

private:
    void NumberFieldLeft(QLineEdit* text, QSpinBox* spin);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* txt_DeviceTag;
    QLineEdit* txt_DeviceType;
    QLineEdit* txt_MinVersion;
    QLineEdit* txt_MaxVersion;
    QCheckBox* chk_UnitEnable;
    QCheckBox* chk_IconEnable;
    QComboBox* cbo_RegisterType;
    QComboBox* cbo_UnitType;
    QComboBox* cbo_EntryType;
    QLineEdit* txt_NoOfDigits;
    QSpinBox* upd_NoOfDigits;
    QLineEdit* txt_MaxLength;
    QSpinBox* upd_MaxLength;
    QList<ctx_GDXTextBox*> m_selected;
    bool m_changed = false;
    bool m_settingSpin = false;
    bool m_loading = false;
};

}  // namespace hv::widgetpack
