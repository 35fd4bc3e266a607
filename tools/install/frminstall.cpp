/*
 * Shows a fixed-size set-up menu: product rows whose buttons start set-up programs found beside
 * this one, and a column of device families that lights up those the product under the pointer
 * serves. The constructor places the widgets in twips, wires the buttons and disables those whose
 * program is missing or cannot run here. It ends with Form_Load, which hides, moves and enables
 * rows for the edition. After that events drive it: eventFilter and mouseMoveEvent hand a family
 * set to Highlight, which changes pictures just for families marked in DeviceEnabled, and a click
 * goes to StartSetup, which reports a failed start.
 */
#include "tools/install/frminstall.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>

#include "controls/widgetpack/controlkit.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "tools/common/errhandler.h"
#include "tools/install/texts.h"

namespace hv::install {
namespace {

using widgetpack::Px;

constexpr char kObjectName[] = "frmInstall";
// How far up, in twips, the families of a Kezmor edition go: the Grell picture from 3720 to 220,
// the Ivra one from 5400 to 1900.
constexpr int kMoveUpKzv = 3500;
constexpr int kMoveUpQvlOld = 800;
constexpr int kFamily3 = 3;  // the Grell family, which the sister brand shows in its own picture

struct Family {
    const char* caption;
    int pictureTop, pictureHeight, labelTop;
    QColor colour;
};
// The position in this table is the family's number: the FamilySets, the widget arrays, kFamily3
// and the numbers in Form_Load rely on it, so a reordered row needs all of them changed.
const Family kFamilyRows[kFamilies] = {
    {texts::kKeltSeries, 1560, 1530, 2280, QColor(0, 102, 204)},
    {texts::kBraskSeries, 3240, 1350, 3720, QColor(204, 102, 0)},
    {texts::kYsl, 4680, 1035, 5040, QColor(0, 153, 102)},
    {texts::kGrellSeries, 3720, 1575, 4320, QColor(153, 0, 153)},
    {texts::kIvra, 4680 + 720, 1395, 6000, QColor(204, 0, 51)},
    {texts::kVornSeries, 0, 1500, 720, QColor(51, 102, 153)},
};

// Which families a product serves, by the button the pointer is over.
using FamilySet = std::array<bool, kFamilies>;
// True at 0, 1, 2 and 5, the families that Form_Load enables for the edition "QVL"; the two should
// agree, since HighlightDevice ignores a family that is not enabled.
constexpr FamilySet kServesQvl{true, true, true, false, false, true};
constexpr FamilySet kServesKzv{false, false, false, true, true, false};
constexpr FamilySet kServesBurst{true, false, false, true, false, true};
constexpr FamilySet kServesSensorBus{false, true, true, false, false, false};
constexpr FamilySet kServesNone{};

// A device picture: a transmitter housing in the family's colour, or in grey.
QPixmap FamilyPicture(const QColor& colour, int heightTwips) {
    QPixmap picture(Px(1245), Px(heightTwips));
    picture.fill(Qt::transparent);
    QPainter g(&picture);
    g.setRenderHint(QPainter::Antialiasing);
    const int w = picture.width(), h = picture.height();
    g.setBrush(colour);
    g.setPen(colour.darker());
    g.drawRoundedRect(w / 4, h / 8, w / 2, h / 3, 4, 4);
    g.drawRect(w / 2 - 4, h / 8 + h / 3, 8, h / 2);
    return picture;
}

QColor Grey(const QColor& c) {
    // qGray weights green most and blue least: (0, 102, 204) gives (102 * 16 + 204 * 5) / 32 = 82.
    const int v = qGray(c.rgb());
    return QColor(v, v, v);
}

QPixmap ButtonPicture(int sizeTwips) {
    QPixmap picture(Px(sizeTwips) - 8, Px(sizeTwips) - 8);
    picture.fill(Qt::transparent);
    QPainter g(&picture);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0, 153, 51));
    g.setPen(Qt::NoPen);
    g.drawEllipse(picture.rect());
    return picture;
}

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

// Tops are moved in twips; the pixel positions follow.
int TopTwips(const QWidget* w) {
    // Read back from whole pixels, so the result can differ slightly from the twips the widget was
    // placed with.
    return widgetpack::Twips(w->y());
}
void SetTopTwips(QWidget* w, int top) {
    w->move(w->x(), Px(top));
}
void MoveUp(QWidget* w, int twips) {
    SetTopTwips(w, TopTwips(w) - twips);
}

QFont Verdana(double points, bool bold) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A failed start as the box reports it: the system's code as an HRESULT, so that the box names
// the cause in words, and the cause in Install's words where the code has none.
struct StartFailure {
    std::int32_t number;
    std::string detail;
};

StartFailure Describe(DWORD error, const std::string& program) {
    using hv::errortext::SubstituteValues;
    // The Win32 code goes into the low 16 bits of a failure HRESULT: 5, access denied, becomes
    // 0x80070005.
    const auto number = static_cast<std::int32_t>(0x80070000u | (error & 0xFFFFu));
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
            return {number, {}};
        case ERROR_BAD_EXE_FORMAT:
            return {number, SubstituteValues(texts::kSetupNotAProgram, {program})};
        default:
            return {number, SubstituteValues(texts::kSetupOtherCause, {std::to_string(error)})};
    }
}

// The CD's Windows set-up programs (or a file without the right to run) cannot start on
// this system: their buttons say so instead of answering with an error.
bool RunsHere(const std::string& program) {
    if (::access(program.c_str(), X_OK) != 0) return false;
    // Zeroed, so that a file too short or unreadable leaves no match and is not taken for a
    // Windows program, whose first two bytes are MZ. The execute right alone cannot tell, as a
    // mounted disc may grant it to every file.
    char magic[2] = {};
    std::ifstream(program, std::ios::binary).read(magic, sizeof magic);
    return !(magic[0] == 'M' && magic[1] == 'Z');
}

std::string ModuleFile() {
    char path[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer's size means a truncated path and 0 a failure; both fall back
    // to ExecutablePath.
    return n > 0 && n < sizeof path ? std::string(path, n) : hv::ExecutablePath().string();
}

}  // namespace

// The edition picks the layout in Form_Load. An empty programFile is allowed: GetCurrDir then
// takes the running module's path. The widgets made here get this window as parent, which deletes
// them.
frmInstall::frmInstall(const QString& edition, const QString& programFile, QWidget* parent)
    : QWidget(parent), m_edition(edition), m_programFile(programFile) {
    setObjectName(QLatin1String(kObjectName));
    setWindowTitle(QString::fromUtf8(texts::kTitle));
    setFixedSize(Px(12120), Px(7080));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    // Without tracking, Qt reports moves only while a mouse button is held, and mouseMoveEvent
    // would not clear the highlight once the pointer leaves a product's button.
    setMouseTracking(true);

    const auto label = [this](const char* name, const QString& text, int left, int top, int width,
                              int height, double points, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setFont(Verdana(points, bold));
        PlaceTwips(l, left, top, width, height);
        return l;
    };
    const auto button = [this](const char* name, int left, int top, int width, int height) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(ButtonPicture(std::min(width, height)));
        b->setIconSize(QSize(Px(width) - 8, Px(height) - 8));
        PlaceTwips(b, left, top, width, height);
        // Lets eventFilter see the pointer enter the button, as those events go to the button and
        // not to the window.
        b->installEventFilter(this);
        return b;
    };

    for (int i = 0; i < kFamilies; ++i) {
        const Family& f = kFamilyRows[i];
        imgDevice[i] = new QLabel(this);
        imgDevice[i]->setObjectName(QStringLiteral("imgDevice"));
        imgDevice[i]->setPixmap(FamilyPicture(f.colour, f.pictureHeight));
        imgDeviceGrey[i] = new QLabel(this);
        imgDeviceGrey[i]->setObjectName(QStringLiteral("imgDeviceGrey"));
        imgDeviceGrey[i]->setPixmap(FamilyPicture(Grey(f.colour), f.pictureHeight));
        // Both pictures lie on the same spot; HighlightDevice shows one and hides the other.
        for (QLabel* p : {imgDevice[i], imgDeviceGrey[i]}) {
            p->setProperty("Index", i);
            PlaceTwips(p, 0, f.pictureTop, 1245, f.pictureHeight);
        }
        lblDev[i] = label("lblDev", QString::fromLatin1(f.caption), 1200, f.labelTop, 1335, 255,
                          8.25, false);
        lblDev[i]->setProperty("Index", i);
        lblDev[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    imgVardunGrell = new QLabel(this);
    imgVardunGrell->setObjectName(QStringLiteral("imgVardunGrell"));
    imgVardunGrell->setPixmap(FamilyPicture(QColor(0, 128, 128), 1575));
    PlaceTwips(imgVardunGrell, 0, 3720, 1245, 1575);
    imgVardunGrell->hide();

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    PlaceTwips(Image2, 2880, 120, 1470, 795);
    imgVeltraneLogo =
        label("imgVeltraneLogo", QString::fromUtf8(texts::kLogo), 8880, 240, 3090, 450, 18, true);
    imgVeltraneLogo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* title =
        label("Label3", QString::fromUtf8(texts::kHeading), 2880, 1080, 9015, 615, 18, true);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    btnInstallQVL = button("btnInstallQVL", 3000, 1920, 600, 600);
    lblInstallQVL[0] = label("lblInstallQVL", QString::fromUtf8(texts::kInstallQuorvel), 3840, 1920,
                             4215, 375, 9.75, true);
    // The indexes do not follow the order on screen: from the top they are 0, 4, 3, 1, 2.
    // SwapProductRows and Form_Load pick labels by index, so check both before renumbering.
    lblInstallQVL[4] = label("lblInstallQVL", QString::fromUtf8(texts::kQuorvelVorn), 4080,
                             1920 + 240, 6975, 255, 8.25, false);
    lblInstallQVL[3] = label("lblInstallQVL", QString::fromUtf8(texts::kQuorvelKelt), 4080, 2400,
                             6375, 255, 8.25, false);
    lblInstallQVL[1] = label("lblInstallQVL", QString::fromUtf8(texts::kQuorvelBrask), 4080, 2640,
                             6255, 255, 8.25, false);
    lblInstallQVL[2] = label("lblInstallQVL", QString::fromUtf8(texts::kQuorvelYsl), 4080, 2880,
                             4575, 255, 8.25, false);
    btnInstallKZV = button("btnInstallKZV", 3000, 3360, 615, 600);
    lblInstallKZV[0] = label("lblInstallKZV", QString::fromUtf8(texts::kInstallKezmor), 3840, 3360,
                             4575, 375, 9.75, true);
    lblInstallKZV[1] = label("lblInstallKZV", QString::fromUtf8(texts::kKezmorGrell), 4080, 3600,
                             7095, 255, 8.25, false);
    lblInstallKZV[2] = label("lblInstallKZV", QString::fromUtf8(texts::kKezmorIvra), 4080, 3840,
                             5175, 255, 8.25, false);
    for (int i = 0; i < 5; ++i) lblInstallQVL[i]->setProperty("Index", i);
    for (int i = 0; i < 3; ++i) lblInstallKZV[i]->setProperty("Index", i);

    label("Label2", QString::fromUtf8(texts::kOptionalUtilities), 3120, 4560, 2895, 375, 14.25,
          true);
    label("Label8", QString::fromUtf8(texts::kOptionalLater), 6000, 4680, 5175, 255, 8.25, false);
    btnInstallBurst = button("btnInstallBurst", 3120, 5160, 375, 375);
    lblInstallBurst = label("lblInstallBurst", QString::fromUtf8(texts::kInstallBurst), 3840, 5235,
                            5535, 375, 8.25, true);
    btnInstallIniFiles = button("btnInstallIniFiles", 3120, 5760, 375, 375);
    lblInstallIniFiles = label("lblInstallIniFiles", QString::fromUtf8(texts::kUpgradeIniFiles),
                               3840, 5835, 8055, 375, 8.25, true);
    btnInstallSensorBus = button("btnInstallSensorBus", 3120, 6360, 375, 375);
    lblInstallSensorBus = label("lblInstallSensorBus", QString::fromUtf8(texts::kInstallSensorBus),
                                3840, 6435, 5535, 375, 8.25, true);
    btnInstallSensorBus->hide();
    lblInstallSensorBus->hide();
    auto* exit = new QPushButton(QString::fromUtf8(texts::kExit), this);
    exit->setObjectName(QStringLiteral("btnExit"));
    PlaceTwips(exit, 10920, 6600, 1095, 375);
    btnExit = exit;

    // The paths start with a backslash, which serves as the separator after GetCurrDir's folder.
    // The procedure name is passed to HandleError when a start fails.
    const struct {
        QAbstractButton* button;
        const char* relative;
        const char* procedure;
    } setups[] = {
        {btnInstallQVL, "\\QVL\\Setup.exe", "btnInstallQVL_Click"},
        {btnInstallKZV, "\\KZV\\Setup.exe", "btnInstallKZV_Click"},
        {btnInstallBurst, "\\Utils\\burstctl\\Setup.exe", "btnInstallBurst_Click"},
        {btnInstallIniFiles, "\\QVL\\iniprimer.exe", "btnInstallIniFiles_Click"},
        {btnInstallSensorBus, "\\Utils\\trunkswitch\\Setup.exe", "btnInstallSensorBus_Click"},
    };
    for (const auto& row : setups) {
        // Copied out because the lambda outlives setups, a local array; the pointers themselves
        // lead to string literals, which last for the whole run.
        const char* relative = row.relative;
        const char* procedure = row.procedure;
        connect(row.button, &QAbstractButton::clicked, this,
                [this, relative, procedure] { StartSetup(relative, procedure); });
        // A button whose set-up program is not on the disc could only answer with an error.
        const std::string program =
            hv::ResolvePathNoCase(SetupPath(QString::fromLatin1(relative)).toStdString()).string();
        const char* why = nullptr;
        // With an error_code the test does not throw: a path that cannot be examined counts as
        // missing. A directory is turned away here too, since the access call in RunsHere could
        // let it pass.
        if (std::error_code ec; !std::filesystem::is_regular_file(program, ec))
            why = texts::kSetupMissingTip;
        else if (!RunsHere(program))
            why = texts::kSetupNotHereTip;
        if (why) {
            row.button->setEnabled(false);
            row.button->setToolTip(
                QString::fromStdString(hv::errortext::SubstituteValues(why, {program})));
        }
    }
    connect(btnExit, &QAbstractButton::clicked, this, &QWidget::close);

    // Comes last, because it hides, shows and moves widgets that have to exist by now, and reads
    // some of their positions.
    Form_Load();
}

QString frmInstall::GetCurrDir() const {
    // The program's own name as it was started (the root's link), not the file it points to.
    const QString file =
        m_programFile.isEmpty() ? QString::fromStdString(ModuleFile()) : m_programFile;
    // Cuts after the last slash: "/media/cd/install" gives "/media/cd", and a name without a slash
    // gives an empty folder.
    QString folder = file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
    if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

QString frmInstall::SetupPath(const QString& relative) const {
    // With the folder "/media/cd", "\QVL\Setup.exe" becomes "/media/cd/QVL/Setup.exe".
    return GetCurrDir() + QString::fromStdString(hv::ToPosixPath(relative.toStdString()));
}

// Makes a family part of this edition. Its grey picture shows at first; the coloured one waits for
// HighlightDevice, which does nothing unless this flag is set.
void frmInstall::EnableFamily(int i) {
    DeviceEnabled[i] = true;
    imgDeviceGrey[i]->show();
    lblDev[i]->show();
}

void frmInstall::MoveFamilyUp(int i, int twips, bool colouredPicture) {
    if (colouredPicture) MoveUp(imgDevice[i], twips);
    MoveUp(imgDeviceGrey[i], twips);
    MoveUp(lblDev[i], twips);
}

// The Kezmor row takes the place of the Quorvel row, which goes.
void frmInstall::SwapProductRows() {
    btnInstallQVL->hide();
    for (QLabel* l : lblInstallQVL) l->hide();
    // Hidden widgets keep their geometry, so the Quorvel row still tells where the Kezmor row
    // goes: the button from 3360 to 1920, labels 1 and 2 to 2640 and 2880.
    SetTopTwips(btnInstallKZV, TopTwips(btnInstallQVL));
    for (int i = 0; i < 3; ++i) SetTopTwips(lblInstallKZV[i], TopTwips(lblInstallQVL[i]));
    // Hides the button alone; the callers hide its label themselves.
    btnInstallIniFiles->hide();
}

// Starts with the families hidden and not enabled, then the edition's branch enables its own and
// adjusts the rows. An edition that matches no branch keeps both product rows and shows no family.
// The moves are relative to the current positions, so a second call would shift the families
// again.
void frmInstall::Form_Load() {
    for (int i = 0; i < kFamilies; ++i) {
        imgDevice[i]->hide();
        imgDeviceGrey[i]->hide();
        lblDev[i]->hide();
        DeviceEnabled[i] = false;
    }
    imgVardunGrell->hide();
    const auto hideKzvRow = [this] {
        btnInstallKZV->hide();
        for (QLabel* l : lblInstallKZV) l->hide();
    };

    if (m_edition == QLatin1String("ALL")) {
        for (int i = 0; i < kFamilies; ++i) EnableFamily(i);
    } else if (m_edition == QLatin1String("KZV")) {
        MoveFamilyUp(3, kMoveUpKzv);
        MoveFamilyUp(4, kMoveUpKzv);
        SwapProductRows();
        lblInstallIniFiles->hide();
        EnableFamily(3);
        EnableFamily(4);
    } else if (m_edition == QLatin1String("VARDUNKZV")) {
        imgVeltraneLogo->hide();
        setWindowTitle(QString::fromUtf8(texts::kTitleVardun));
        lblInstallKZV[2]->hide();
        MoveFamilyUp(3, kMoveUpKzv);
        // Copies the top of the Grell picture, so it must come after that picture has moved from
        // 3720 to 220.
        SetTopTwips(imgVardunGrell, TopTwips(imgDevice[3]));
        MoveFamilyUp(4, kMoveUpKzv);
        SwapProductRows();
        lblInstallIniFiles->hide();
        EnableFamily(3);
    } else if (m_edition == QLatin1String("QVL")) {
        hideKzvRow();
        for (int i : {0, 1, 2, 5}) EnableFamily(i);
    } else if (m_edition == QLatin1String("QVLOLD")) {
        MoveFamilyUp(1, kMoveUpQvlOld);
        MoveFamilyUp(2, kMoveUpQvlOld);
        hideKzvRow();
        lblInstallQVL[3]->hide();
        EnableFamily(1);
        EnableFamily(2);
        lblInstallBurst->hide();
        btnInstallBurst->hide();
        // The ini file row moves into the gap: its label from 5835 to 5235, its button from 5760
        // to 5160.
        SetTopTwips(lblInstallIniFiles, TopTwips(lblInstallBurst));
        SetTopTwips(btnInstallIniFiles, TopTwips(btnInstallBurst));
    }
}

void frmInstall::HighlightDevice(short index, bool highlighted) {
    // Without this test the last line would bring up the grey picture of a family that the edition
    // leaves out.
    if (!DeviceEnabled[index]) return;
    QLabel* coloured = m_edition == QLatin1String("VARDUNKZV") && index == kFamily3
                           ? imgVardunGrell
                           : imgDevice[index];
    coloured->setVisible(highlighted);
    imgDeviceGrey[index]->setVisible(!highlighted);
}

void frmInstall::Highlight(const FamilySet& on) {
    // Goes through every family, so each call also undoes the highlight of the one before. Labels
    // of families outside the edition may turn bold too, but they stay hidden.
    for (short i = 0; i < kFamilies; ++i) {
        QFont font = lblDev[i]->font();
        font.setBold(on[i]);
        lblDev[i]->setFont(font);
        HighlightDevice(i, on[i]);
    }
}

bool frmInstall::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        if (watched == btnInstallQVL || watched == btnInstallIniFiles) Highlight(kServesQvl);
        if (watched == btnInstallKZV) Highlight(kServesKzv);
        if (watched == btnInstallBurst) Highlight(kServesBurst);
        if (watched == btnInstallSensorBus) Highlight(kServesSensorBus);
    }
    // Passes the event on, so that the button still reacts to the pointer as usual.
    return QWidget::eventFilter(watched, event);
}

void frmInstall::mouseMoveEvent(QMouseEvent* event) {
    // Moves over the window's own area, outside the buttons, return the column to grey.
    Highlight(kServesNone);
    QWidget::mouseMoveEvent(event);
}

void frmInstall::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter g(this);
    g.fillRect(QRect(Px(2640), 0, 3, height()),
               palette().color(QPalette::Active, QPalette::Highlight));
}

void frmInstall::StartSetup(const char* relative, const char* procedure) {
    // The CD's file names may differ in case from the ones written here.
    const std::string program =
        hv::ResolvePathNoCase(SetupPath(QString::fromLatin1(relative)).toStdString()).string();
    HANDLE started = hv::StartProcess(program, {});
    if (!started) {
        // The error code is read at once, before another system call can replace it.
        const StartFailure failure = Describe(GetLastError(), program);
        hv::errortext::Context context;
        context.File = program;
        tools::HandleError(kObjectName, procedure,
                           hv::errortext::SubstituteValues(
                               texts::kSetupNotStarted,
                               {program, std::filesystem::path(program).parent_path().string()}),
                           failure.number, context, failure.detail);
        return;
    }
    // The set-up program runs on its own; its end is not awaited.
    CloseHandle(started);
}

}  // namespace hv::install
