// CVesselViewPropPage: the chart's own property page "General" for its persisted display and
// file settings. Opening reads the chart's values; Apply checks every field against its range
// (the first refused one keeps the focus, with the range prompt) and writes them all back.
// Fields are named "IDC_<control id>".
#pragma once

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CVesselViewCtrl;

class CVesselViewPropPage : public QDialog {
public:
    // Embedded in the property sheet, the page leaves its buttons to the sheet.
    explicit CVesselViewPropPage(CVesselViewCtrl& control, QWidget* parent = nullptr,
                                 bool embedded = false);

    // Checks and writes the fields; false (nothing written) when one is refused.
    bool Apply();
    void accept() override;

private:
    QLineEdit* Field(int id, const QString& text);
    QWidget* WithSpin(QLineEdit* edit, int spinId, int min, int max);

    CVesselViewCtrl& m_control;
    QCheckBox* m_grid;
};

// The standard colour page: the chart's colour properties by name, each shown as a swatch
// and chosen from the standard colours or any colour; Apply writes the changed ones.
class CVesselViewColorPage : public QWidget {
public:
    explicit CVesselViewColorPage(CVesselViewCtrl& control, QWidget* parent = nullptr);
    void Apply();
    // The colour the page holds for a property (an OLE colour).
    qint32 Value(const char* property) const;
    void SetValue(const char* property, qint32 ole);

private:
    void ShowCurrent();
    CVesselViewCtrl& m_control;
    QComboBox* m_property;
    QPushButton* m_swatch;
    std::vector<qint32> m_values;
};

// The standard font page: the chart's font (axis texts and labels).
class CVesselViewFontPage : public QWidget {
public:
    explicit CVesselViewFontPage(CVesselViewCtrl& control, QWidget* parent = nullptr);
    void Apply();
    QFont Chosen() const;

private:
    CVesselViewCtrl& m_control;
    QFontComboBox* m_family;
    QSpinBox* m_size;
    QCheckBox *m_bold, *m_italic, *m_underline, *m_strikeout;
};

// The control's property pages in the order it registers them ("General", the colour page,
// the font page), as the verb "Properties" opens them. OK and Apply apply every page; a value
// the General page refuses keeps the sheet open on that page.
class CVesselViewPropertySheet : public QDialog {
public:
    explicit CVesselViewPropertySheet(CVesselViewCtrl& control, QWidget* parent = nullptr);
    bool Apply();
    void accept() override;

    QTabWidget* Tabs() const { return m_tabs; }
    CVesselViewPropPage* General() const { return m_general; }
    CVesselViewColorPage* Colors() const { return m_colors; }
    CVesselViewFontPage* Fonts() const { return m_fonts; }

private:
    QTabWidget* m_tabs;
    CVesselViewPropPage* m_general;
    CVesselViewColorPage* m_colors;
    CVesselViewFontPage* m_fonts;
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
