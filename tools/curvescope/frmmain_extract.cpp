// frmMain's extraction of the data set shown to text files: the file dialog, the questions,
// and the frames driven through the playback timer.
#include <QFileDialog>
#include <QMessageBox>

#include "controls/vesselview/vesselviewctrl.h"
#include "platform/win/paths.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/frmopenplot.h"
#include "tools/curvescope/modfile.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

void frmMain::mnuFileExtract_Click() {
    QString name;
    try {
        QFileDialog dialog(
            this, AppTitle(),
            QString::fromStdString(hv::ToPosixPath(GetFolderName(m_strDatFile).toStdString())),
            texts::kTextFilesTxt);
        dialog.setObjectName("dlgBrowse");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("txt");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        name = dialog.selectedFiles().first();
    } catch (...) {
        return;
    }
    Trapped(objectName(), "mnuFileExtract_Click", [&] {
        QMessageBox::StandardButton answer = QMessageBox::Yes;
        if (PrepareExtractFiles(name))
            answer = QMessageBox::warning(this, AppTitle(), texts::kFilesEPTxtECTxt,
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer != QMessageBox::Yes) return;
        if (QMessageBox::question(this, AppTitle(), texts::kAllDataForThisSnapshot,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) !=
            QMessageBox::Yes)
            return;
        if (!ExtractFileOpen(name, m_strDatFile, m_strGauge, m_strIdString, StatusText(),
                             *ctxPlot)) {
            QMessageBox box(QMessageBox::NoIcon, AppTitle(), texts::kExtractFileNotOpened,
                            QMessageBox::Ok, this);
            box.exec();
            return;
        }
        if (m_lNofFrames > 1) {
            sliderPlot->setValue(2);
            btnClose->setFocus();
            btnStop->setEnabled(false);
            btnPlay->setEnabled(false);
            btnOpenPlot->setEnabled(false);
            btnSettings->setEnabled(false);
            m_sngFFStep = 1.0f;
            m_bExtracting = true;
            mnuFileExtract->setEnabled(false);
            sliderPlot->setValue(1);
            tmrPlay->setInterval(1);
            tmrPlay->start();
        } else {
            ExtractFileWriteFrame(1, 0.0, *ctxPlot);
            ExtractionFinished();
        }
    });
}

}  // namespace curvescope
