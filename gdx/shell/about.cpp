/*
 * Fills the about dialog: the constructor creates the controls, lays them out, then loads the
 * language strings and appends the version values to their captions. Both "latest version" links
 * lead to one download page. The game link is driven by the event filter: a mouse move over the
 * empty lbl_Echoburst reveals text and picture if the game's file exists, and a click on the
 * picture starts the game and returns both to the hidden state. The label's text is the only
 * record of that state.
 */
#include "gdx/shell/about.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "platform/win/root.h"

namespace gdx {

namespace {
constexpr const char* kForm = "Frm_About";

}  // namespace

// Builds the path without looking at the disk; the callers test with isFile before they offer or
// start the game.
QString Frm_About::GameFile() {
    // The program folder the user started gdx from, not the folder a link of it points into.
    return QString::fromStdString((hv::ProgramDir() / "Images" / "echoburst").string());
}

Frm_About::Frm_About(QWidget* owner) : FormDialog(kForm, "APPID_FRMABOUT_ABOUT2", owner) {
    Lbl_Title = Control<QLabel>("Lbl_Title", "APPID_FRMABOUTGDX_LBLTITLE");
    Lbl_Version = Control<QLabel>("Lbl_Version", "APPID_COMMON_LBLVERSION");
    Lbl_IniVersion = Control<QLabel>("Lbl_IniVersion", "APPID_FRMABOUT_LBLINIVERSION");
    lbl_ExeVersion = Control<QLabel>("lbl_ExeVersion", "APPID_FRMABOUT_LBLEXEVERSION");
    Lbl_Description = Control<QLabel>("Lbl_Description", "APPID_FRMGDXSPLASH_LBLCOPYRIGHT");
    Lbl_Disclaimer = Control<QLabel>("Lbl_Disclaimer", "APPID_FRMGDXSPLASH_LBLWARNING");
    lbl_QVLVerCheck = Control<QLabel>("lbl_QVLVerCheck");
    lbl_INIVerCheck = Control<QLabel>("lbl_INIVerCheck");
    lbl_Echoburst = Control<QLabel>("lbl_Echoburst");
    img_Echoburst = Control<QLabel>("img_Echoburst");
    Cmd_OK = Control<QPushButton>("Cmd_OK", "APPID_CMDOK");
    for (QLabel* link : {lbl_QVLVerCheck, lbl_INIVerCheck}) {
        // The href is a placeholder: QLabel does not open it itself but emits linkActivated, which
        // is what reaches the handler.
        link->setText("<a href=\"#\">Get the latest version</a>");
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QLabel::linkActivated, this, [this] { lbl_QVLVerCheck_Click(); });
    }
    Lbl_Disclaimer->setWordWrap(true);
    Lbl_Description->setWordWrap(true);
    img_Echoburst->setFixedSize(22, 22);
    img_Echoburst->setStyleSheet("background: #c33;");
    img_Echoburst->hide();
    // Without mouse tracking Qt sends move events only while a button is held, and an empty label
    // needs the minimum width to leave something to hover over.
    lbl_Echoburst->setMouseTracking(true);
    lbl_Echoburst->setMinimumWidth(100);
    lbl_Echoburst->installEventFilter(this);
    img_Echoburst->installEventFilter(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(Lbl_Title, 0, 0, 1, 2);
    grid->addWidget(Lbl_Version, 1, 0);
    grid->addWidget(lbl_QVLVerCheck, 1, 1);
    grid->addWidget(Lbl_IniVersion, 2, 0);
    grid->addWidget(lbl_INIVerCheck, 2, 1);
    grid->addWidget(lbl_ExeVersion, 3, 0, 1, 2);
    grid->addWidget(Lbl_Description, 4, 0, 1, 2);
    grid->addWidget(Lbl_Disclaimer, 5, 0, 1, 2);
    auto* game = new QHBoxLayout;
    game->addWidget(lbl_Echoburst);
    game->addWidget(img_Echoburst);
    game->addStretch();
    grid->addLayout(game, 6, 0);
    grid->addWidget(Cmd_OK, 6, 1, Qt::AlignRight);
    connect(Cmd_OK, &QPushButton::clicked, this, &QDialog::accept);

    try {
        gs_LoadLanguageStrings(this);
        const QString title = Q(Ctx().ProgramTitle);
        setWindowTitle(title + " - " + windowTitle());
        // Must be empty once the strings are loaded, since lbl_Echoburst_MouseMove reveals the
        // link only while there is no text.
        lbl_Echoburst->clear();
        Lbl_Title->setText(title);
        const cls_AppSettings* s = Ctx().o_AppSettings.get();
        // A caption that ends in its own colon gets no second one.
        const auto line = [](QLabel* l, const std::string& value) {
            QString caption = l->text();
            if (caption.endsWith(':')) caption.chop(1);
            l->setText(caption + ": " + Q(value));
        };
        // A caption "Version:" with the value 1.2 becomes "Version: 1.2"; without settings the
        // value is empty and the caption stands alone.
        line(Lbl_Version, s ? s->VersionQVLProduct() : "");
        line(Lbl_IniVersion, s ? s->VersionIniFilePackage() : "");
        line(lbl_ExeVersion, s ? s->VersionQVLExe() : "");
    } catch (const std::exception&) {
        // Caught here because an exception leaving the constructor would mean no dialog at all;
        // texts set before the failure stay.
        std::string text = AppText("APPID_FRMABOUT_LOAD_ERRMSG");
        gs_ReportError(0, text, kForm, "Form_Load", false);
    }
}

void Frm_About::lbl_QVLVerCheck_Click() {
    if (!QDesktopServices::openUrl(QUrl(Q(kDefaultDownloadPage)))) {
        // The box names the page, so that the user can open it another way.
        std::string description = AppText("APPID_ABOUT_UNABLETOOPEN") + kDefaultDownloadPage;
        gs_ReportError(kErrNoInternet, description, kForm, "lbl_QVLVerCheck_Click", false);
    }
}

void Frm_About::lbl_Echoburst_MouseMove() {
    if (!lbl_Echoburst->text().isEmpty()) return;
    if (!QFileInfo(GameFile()).isFile()) {
        // The blank makes the text non-empty, so further moves return at the first test instead of
        // looking for the missing file again.
        lbl_Echoburst->setText(" ");
        return;
    }
    lbl_Echoburst->setText("Click to play ->");
    img_Echoburst->show();
}

void Frm_About::img_Echoburst_Click() {
    // Tested again because the file may have gone since the picture was revealed.
    if (!QFileInfo(GameFile()).isFile()) return;
    img_Echoburst->hide();
    lbl_Echoburst->clear();
    // Detached, so the game keeps running when gdx ends.
    QProcess::startDetached(GameFile(), {});
}

bool Frm_About::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lbl_Echoburst && e->type() == QEvent::MouseMove) lbl_Echoburst_MouseMove();
    if (watched == img_Echoburst && e->type() == QEvent::MouseButtonRelease) img_Echoburst_Click();
    // The events are only observed; the base class still decides whether they go on to the labels.
    return FormDialog::eventFilter(watched, e);
}

}  // namespace gdx
