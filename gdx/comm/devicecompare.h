// Dlg_DeviceCompare: a found device's differing properties beside those of the stored device of
// the same unit identifier and type; Yes lets the found values replace the stored ones. The
// answer (6 Yes, 7 No or closed) goes to the context's DeviceCompareAnswer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/dialog.h"

class QListWidget;

namespace gdx {

class Dlg_DeviceCompare : public hv::forms::FormDialog {
public:
    explicit Dlg_DeviceCompare(QWidget* owner = nullptr);
    ~Dlg_DeviceCompare() override;
    QListWidget* lst_OldDevice;
    QListWidget* lst_NewDevice;

protected:
    void done(int r) override;

private:
    void Answer(std::int16_t answer);
    std::int16_t mv_Answer = 0;
};

// Makes the dialog the shell's device comparison, modal over `owner`.
void gs_InstallDeviceCompare(QWidget* owner);

}  // namespace gdx
