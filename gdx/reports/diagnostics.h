// Frm_Diagnostics: the non-modal window in which the user reads the diagnostic state of the
// active device: a tree of the status categories the device supports, whose pictures show
// which have messages, and a list with the summary of all categories or the messages of the
// clicked one. One program-wide instance, opened by the main window. UI thread only.
#pragma once

#include <QMetaObject>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "gdx/reports/diagstatus.h"

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

#pragma GCC visibility push(hidden)

namespace gdx {

class cls_VIDevice;

// Pictures of ILst_Diagnostics: 1 the root; category k has k + 2 enabled, k + 10 disabled.
inline constexpr int kDiagPictureRoot = 1;
inline constexpr int DiagEnabledPicture(int k) {
    return k + 2;
}
inline constexpr int DiagDisabledPicture(int k) {
    return k + 10;
}

class Frm_Diagnostics : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Diagnostics(QWidget* parent = nullptr);
    ~Frm_Diagnostics() override;

    QTreeWidget* Tre_DiagList;
    QListWidget* Lst_DiagMsgs;
    QPushButton* cmd_Close;
    QPushButton* cmd_Help;

    // The picture number of a tree node (1-based index as the tree counts them).
    int NodePicture(int index) const;
    QTreeWidgetItem* Node(int index) const;
    const DiagnosticStatus& Status() const { return m_status; }
    void Tre_DiagList_NodeClick(QTreeWidgetItem* node);

private:
    void Form_Load();
    std::int32_t fv_InitDiagnostics();
    void o_ActiveDevEvents_Callback(const hv::Variant& va_Values, std::int32_t l_GroupID,
                                    std::int32_t l_Count, const hv::Variant& l_ItemIndex,
                                    const hv::Variant& l_Quality);
    void s_Refresh();
    // known: the category was read, so an empty one is known to hold no indications.
    void s_SetPicture(QTreeWidgetItem* node, int picture, bool known = true);
    void s_ListSummary();
    void s_FitTreeToItsRows();
    void s_ListCategory(QTreeWidgetItem* node, int k);
    void s_Unload();

    DiagnosticStatus m_status;
    std::shared_ptr<cls_VIDevice> m_device;
    std::vector<int> m_nodeCategory;  // entry i: the category of node i + 2
    int m_selectedNode = 1;
    bool m_unloaded = false;
    std::vector<QMetaObject::Connection> m_events;
};

}  // namespace gdx

#pragma GCC visibility pop
