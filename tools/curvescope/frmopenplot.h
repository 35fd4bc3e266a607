// frmOpenPlot: the modal dialog in which the user chooses an echo data file of one folder, a
// gauge in it and one of its data sets. It lists the files through the main window's chart,
// which it points at each file it lists. UI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdint>

namespace hv::vesselview {
class CVesselViewCtrl;
}

namespace curvescope {

class frmOpenPlot : public QDialog {
    Q_OBJECT
public:
    explicit frmOpenPlot(QWidget* owner);
    ~frmOpenPlot() override;

    void Init(hv::vesselview::CVesselViewCtrl* objPlot, const QString& strDatFile);
    void GetChoosenDataSet(QString& strFile, QString& strGaugeName, std::int32_t& intDataSet);

    void btnBrowseFile_Click();
    void treeFiles_NodeClick(QTreeWidgetItem* node);
    void treeDataset_NodeClick(QTreeWidgetItem* node);
    void btnOK_Click();
    void btnCancel_Click();

    // A node's key.
    static QString Key(const QTreeWidgetItem* node);

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QTreeWidget *treeFiles = nullptr, *treeDataset = nullptr;
    QPushButton *btnBrowseFile = nullptr, *btnOK = nullptr, *btnCancel = nullptr;

    // Cancel, the close box and Escape alike.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Form_Load();
    void GetDatFiles(const QString& mark);
    void GetDataSets();
    void FitLists();
    void SetBold(QTreeWidgetItem* node, bool bold);

    hv::vesselview::CVesselViewCtrl* plot_ = nullptr;
    QString initFile_, chosenFile_, gaugeName_, dataSet_ = "-1";
    QString folder_, fileName_;
    QTreeWidgetItem* currentFile_ = nullptr;
    QTreeWidgetItem* currentDataSet_ = nullptr;
    bool loaded_ = false;
};

// The text of a path up to and including its last backslash (or slash), and the text after.
QString GetFolderName(const QString& path);
QString GetFileName(const QString& path);

}  // namespace curvescope
