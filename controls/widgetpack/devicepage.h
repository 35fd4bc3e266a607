// The design-time pages "Device" of the bound controls, ordinary dialogs on one base:
// prp_DevicePage holds the binding fields every page shares (device tag, register type,
// supported types and versions) and, where a page has them, "Icon Enable" and the unit
// fields ("Unit Enable", "Unit Type"). A page reads the first selected control's properties
// by name and writes them back by name on Apply; the other selected controls keep their
// values. A page of its own is a constructor that names the optional fields and arranges
// them in two columns:
//
//   prp_GDXUpDSldDevice::prp_GDXUpDSldDevice(QWidget* parent)
//       : prp_DevicePage("prp_GDXUpDSldDevice", kIconField | kUnitFields, parent) {
//       Arrange({txt_DeviceTag, txt_DeviceType, txt_MinVersion, txt_MaxVersion},
//               {cbo_RegisterType, cbo_UnitType, chk_UnitEnable, chk_IconEnable});
//   }
//
// and a line in PropertyPageFor. UI thread only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

namespace hv::widgetpack {

class ctx_BoundFrame;

// The unit categories of the pages' unit lists, at positions equal to their UNIT_TYPE codes,
// and the unit code that applying a category gives DeviceUnit, OutputUnit and DefaultUnit.
QStringList UnitCategoryNames();
int CategoryDefaultUnit(int unitType);

class prp_DevicePage : public QDialog {
    Q_OBJECT
public:
    // The container's selection: the fields show the first control's properties. Returns 0,
    // or the error of the first property that could not be read.
    std::int32_t SelectionChanged(const QList<ctx_BoundFrame*>& selectedControls);
    // Writes every field to the first selected control. Returns 0, or the error of the first
    // write that failed (the later fields are then not written).
    std::int32_t ApplyChanges();
    // The host's flag that enables its Apply button; the page sets it, the host clears it.
    bool Changed() const { return m_changed; }
    void setChanged(bool v) { m_changed = v; }

protected:
    static constexpr int kIconField = 1;
    static constexpr int kUnitFields = 2;
    prp_DevicePage(const char* name, int optionalFields, QWidget* parent);

    // Places the fields top to bottom in a left and a right column, each field's caption
    // above it (a check box carries its own).
    void Arrange(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right);

    QLineEdit* txt_DeviceTag;
    QComboBox* cbo_RegisterType;
    QLineEdit* txt_DeviceType;
    QLineEdit* txt_MinVersion;
    QLineEdit* txt_MaxVersion;
    QCheckBox* chk_IconEnable = nullptr;
    QCheckBox* chk_UnitEnable = nullptr;
    QComboBox* cbo_UnitType = nullptr;

private:
    std::int32_t ApplyUnits(ctx_BoundFrame* c);

    QList<ctx_BoundFrame*> m_selected;
    bool m_changed = false;
};

// For the label, combo box, list box, check box and option button.
class prp_GDXOtherControls : public prp_DevicePage {
    Q_OBJECT
public:
    explicit prp_GDXOtherControls(QWidget* parent = nullptr);
};

class prp_GDXImage : public prp_DevicePage {
    Q_OBJECT
public:
    explicit prp_GDXImage(QWidget* parent = nullptr);
};

// For the up-down control and the slider.
class prp_GDXUpDSldDevice : public prp_DevicePage {
    Q_OBJECT
public:
    explicit prp_GDXUpDSldDevice(QWidget* parent = nullptr);
};

// The page that `control` names, showing it; nullptr for a control without one. The caller
// owns the page.
QDialog* PropertyPageFor(ctx_BoundFrame* control, QWidget* parent = nullptr);

}  // namespace hv::widgetpack
