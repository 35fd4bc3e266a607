// Frm_FactorySettings: resets chosen areas of the active device's configuration to the factory
// defaults. The areas are the entries of the device's bit field "FD-FactoryDefaultSettings";
// one named command "Factory_Settings" carries the chosen ones as a bit mask. Modal. UI thread
// only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QRadioButton;

#pragma GCC visibility push(hidden)

namespace gdx::pages {

class Frm_FactorySettings : public QDialog {
    Q_OBJECT
public:
    explicit Frm_FactorySettings(QWidget* owner = nullptr);

    void Form_Load();
    void opt_All_Click();
    void cmd_OK_Click();
    // The mask of the bit numbers: element 1 bits 0 to 31, element 2 stays 0 (element 0 unused).
    void s_SetResetBit(std::int32_t bit);

    std::vector<std::string> ca_FactorySettingsParams, ca_Indexes;
    std::vector<std::int32_t> la_ResetMask = {0, 0, 0};

    QListWidget* Lst_FactorySettings;
    QRadioButton* Opt_Specified;
    QRadioButton* opt_All;
    QPushButton* Cmd_OK;
    QPushButton* Cmd_Cancel;
    QPushButton* Cmd_Help;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
