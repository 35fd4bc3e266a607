// frmInstall: the software CD's start window. It lists the products of its edition with a
// button each; a button starts the product's set-up program, found by a fixed path below the
// folder Install was started from, and does not wait for it. Hovering over a button shows the
// device families the product serves in colour. Install reads and writes nothing itself.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QAbstractButton;
class QLabel;

namespace hv::install {

// The edition this build lays out; the others are kept for the CDs of the other brands.
inline constexpr char kEdition[] = "QVL";
inline constexpr int kFamilies = 6;

class frmInstall : public QWidget {
    Q_OBJECT
public:
    // `programFile`: Install's own program file, whose folder holds the set-up programs
    // (empty: the running executable).
    explicit frmInstall(const QString& edition = QString::fromLatin1(kEdition),
                        const QString& programFile = {}, QWidget* parent = nullptr);

    // The folder of Install's program file without a trailing separator ("" for the root).
    QString GetCurrDir() const;
    // The program a button starts: GetCurrDir() followed by the button's path.
    QString SetupPath(const QString& relative) const;

    // The controls, by the names of the form.
    std::array<QLabel*, kFamilies> imgDevice{}, imgDeviceGrey{}, lblDev{};
    std::array<bool, kFamilies> DeviceEnabled{};
    QLabel* imgVardunGrell;
    QLabel* imgVeltraneLogo;
    QLabel* Image2;
    QAbstractButton *btnInstallQVL, *btnInstallKZV, *btnInstallBurst, *btnInstallIniFiles,
        *btnInstallSensorBus, *btnExit;
    std::array<QLabel*, 5> lblInstallQVL{};
    std::array<QLabel*, 3> lblInstallKZV{};
    QLabel *lblInstallBurst, *lblInstallIniFiles, *lblInstallSensorBus;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void EnableFamily(int i);
    void MoveFamilyUp(int i, int twips, bool colouredPicture = true);
    void SwapProductRows();
    void HighlightDevice(short index, bool highlighted);
    void Highlight(const std::array<bool, kFamilies>& on);
    // Starts the set-up program of a button; a failure is reported under the procedure name.
    void StartSetup(const char* relative, const char* procedure);

    QString m_edition;
    QString m_programFile;
};

}  // namespace hv::install
