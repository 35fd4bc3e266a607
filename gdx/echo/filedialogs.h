// The echo window's recording and file dialogs: frm_RecordSpectrum (mode, rate, file and
// description of a recording), frm_OpenSpectrumFromFile (the gauges and data sets of an echo
// data file as a tree, to show or delete one) and frm_FileModeSettings (the play rate of
// recorded frames). Each is loaded, shown modally, read and released by its caller.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "platform/forms/dialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

#pragma GCC visibility push(hidden)

namespace hv::vesselview {
class CVesselViewCtrl;
}
namespace hv::widgetpack {
class ctx_GDXTextBox;
}

namespace gdx::echo {

class frm_SpectraCurves;

// Seconds between recorded frames that the rate box accepts.
inline constexpr int kMinRecordRate = 1, kMaxRecordRate = 3600;

class frm_RecordSpectrum : public hv::forms::FormDialog {
public:
    // `chart`: the live chart, whose data file the dialog names and checks.
    frm_RecordSpectrum(QWidget* owner, hv::vesselview::CVesselViewCtrl* chart);
    void s_Init(const std::string& c_FileName, const std::string& c_Description);
    // True after OK, with the six values; false after Cancel, leaving them unchanged.
    bool fb_GetRecordSpectrumParams(bool& b_RecordMode, bool& b_MaxRecordRate,
                                    std::int32_t& l_RecordRate, std::string& c_FilePath,
                                    std::string& c_FileName, std::string& c_Description) const;

    void txt_RecordRate_LostFocus();
    void Cmd_Browse_Click();
    void cmd_OK_Click();

    QRadioButton* opt_StartRecordSave;
    QRadioButton* opt_SaveToFile;
    QGroupBox* fm_RecordRate;
    QRadioButton* opt_MaxRecordRate;
    QRadioButton* opt_UserDefinedRecordRate;
    QLineEdit* txt_RecordRate;
    QLineEdit* Txt_FileName;
    QLineEdit* txt_Description;
    QPushButton* Cmd_Browse;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    hv::vesselview::CVesselViewCtrl* m_chart;
    bool m_ok = false, m_mode = false, m_maxRate = false;
    std::int32_t m_rate = 0;
    std::string m_fileName, m_folder, m_description;
};

class frm_OpenSpectrumFromFile : public hv::forms::FormDialog {
public:
    // Builds the tree of the window's file chart at once; `readOnly`: the file was opened
    // read-only, so nothing may be deleted.
    frm_OpenSpectrumFromFile(frm_SpectraCurves* window, bool readOnly);
    void tre_Devices_NodeClick(QTreeWidgetItem* node);
    void cmd_OK_Click();
    void cmd_Delete_Click();

    QTreeWidget* tre_Devices;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Delete;
    QPushButton* cmd_Help;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;

private:
    frm_SpectraCurves* m_window;
    bool m_readOnly;
};

class frm_FileModeSettings : public hv::forms::FormDialog {
public:
    explicit frm_FileModeSettings(QWidget* owner);
    void txt_UserDefSampleRate_Change();
    void cmd_OK_Click();

    QRadioButton* opt_MaximumSampleRate;
    QRadioButton* opt_UserDefined;
    QLineEdit* txt_UserDefSampleRate;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;
};

// Frm_Spectra: the distance range of an echo-curve read and whether every shown item or only
// the curve and its peaks are read again. Distances cross in metres.
class Frm_Spectra : public hv::forms::FormDialog {
public:
    explicit Frm_Spectra(QWidget* owner);
    void s_PutStartEndUllage(float sn_StartUllage, float sn_EndUllage);
    // The OK flag; the kept flag and range are copied in every case.
    bool fb_GetReadSpectrumParams(bool& b_UpdateAllSelected, float& sn_StartUllage,
                                  float& sn_EndUllage) const;
    void cmd_OK_Click();

    hv::widgetpack::ctx_GDXTextBox* ctx_txtFrom;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtTo;
    QRadioButton* opt_UpdateAll;
    QRadioButton* opt_UpdateOnlyEchoCurves;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;

private:
    bool m_ok = false, m_updateAll = false;
    float m_start = 0, m_end = 0;
};

// dlg_LearnQuestion: whether to run measure-and-learn now; its check box stops the question.
class dlg_LearnQuestion : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit dlg_LearnQuestion(QWidget* owner);
    // True after Yes.
    bool fb_DoRunMeasAndLearn() const { return m_answer; }

    QCheckBox* chk_MessageOption;
    QPushButton* cmd_Yes;
    QPushButton* cmd_No;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;

protected:
    void done(int r) override;

private:
    bool m_answer = false;
};

// Dlg_MinAmplThresh: the general minimum amplitude threshold in millivolts.
class Dlg_MinAmplThresh : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Dlg_MinAmplThresh(QWidget* owner);
    // True after OK; sn_Amplitude gets the amplitude kept (-1 unless confirmed).
    bool fb_GetMinAmplThresh(float& sn_Amplitude) const;
    void cmd_OK_Click();

    hv::widgetpack::ctx_GDXTextBox* ctx_txtMinAmplitudeThreshold;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;

private:
    bool m_ok = false;
    float m_amplitude = -1;
};

}  // namespace gdx::echo

#pragma GCC visibility pop
