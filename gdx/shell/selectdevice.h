// dlg_SelectTreeVw: one listed device picked from a tree of the configuration folder, the
// active device preselected; with the sensor-bus filter only the devices a gauge can be reached
// through. Its answer stays readable after it has closed. UI thread only.
#pragma once

#include <string>

#include "gdx/shell/treedialog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

#pragma GCC visibility push(hidden)

namespace gdx {

class dlg_SelectTreeVw : public TreeDialog {
    Q_OBJECT
public:
    explicit dlg_SelectTreeVw(QWidget* owner = nullptr);

    void LoadSelectDevices();
    void LoadSelectSensorDevices();
    // The plain name of the kept preselection, a clicked device node's text, or empty.
    std::string fc_GetSelectedDeviceName() const { return c_SelectedDeviceName; }
    bool SelectionConfirmed() const { return b_SelectionConfirmed; }

    QTreeWidget* Tree() const { return Tre_SelectDeviceList; }
    void NodeClick(QTreeWidgetItem* node);
    void cmd_OK_Click();

    // Closed before OK (Escape, the title bar): nothing was chosen.
    void done(int result) override;

private:
    void Fill();
    void s_GetDirStructure(const std::string& path, QTreeWidgetItem* node);

    QTreeWidget* Tre_SelectDeviceList;
    bool b_SelectionConfirmed = false;
    bool b_AllDevices = true;
    std::string c_SelectedDeviceName;
};

}  // namespace gdx

#pragma GCC visibility pop
