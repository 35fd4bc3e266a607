/*
 * A table ties each folder kind to a text box name and a settings file type, and both the start
 * folder and the result of OK go through it. The constructor builds the controls and shows the
 * current directory; Init then normalises the kind and moves to the folder it finds, so it has to
 * run before the user chooses. SetFolder keeps the folder tree and the drive list in step. The
 * selection is held nowhere else than in the tree's current index, which is read when OK is
 * clicked.
 */
#include "gdx/core/ui/selectdir.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "platform/win/root.h"

namespace gdx {
namespace {

struct Kind {
    const char* kind;
    const char* textBox;
    std::int32_t fileType;
};

constexpr Kind kKinds[] = {{"LOG", "Txt_LogFiles", ftRegLog},
                           {"SCT", "Txt_SpectraPlot", ftSpectraPlot},
                           {"COMM", "Txt_CommLog", ftCommLog},
                           {"BAK", "Txt_Backup", ftBackup},
                           {"ARC", "Txt_Archive", ftArchive}};

// The match is exact, so it relies on Init having trimmed and upper-cased the kind: " bak" arrives
// here as "BAK" and finds Txt_Backup. An unknown kind gives nullptr, which both callers test.
const Kind* KindOf(const QString& k) {
    for (const auto& kind : kKinds)
        if (k == kind.kind) return &kind;
    return nullptr;
}

bool Exists(const QString& p) {
    // The empty path needs its own test, because QDir takes it as the current directory, which
    // would count as existing.
    return !p.isEmpty() && QDir(p).exists();
}

}  // namespace

Frm_SelectDir::Frm_SelectDir(QWidget* preferences)
    : FormDialog("Frm_SelectDir", "APPID_COMMON_SELECT_DIR", preferences),
      m_preferences(preferences) {
    setWindowTitle("Select Directory");
    Drv_Select = Control<QComboBox>("Drv_Select");
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid()) Drv_Select->addItem(v.rootPath());
    Dir_Select = Control<QTreeView>("Dir_Select");
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath("/");
    Dir_Select->setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c) Dir_Select->hideColumn(c);
    auto* ok = Control<QPushButton>("Cmd_OK", "APPID_CMDOK");
    ok->setText("O&K");
    auto* cancel = Control<QPushButton>("Cmd_Cancel", "APPID_CMDCANCEL");
    cancel->setText("&Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* all = new QVBoxLayout(this);
    all->addWidget(Drv_Select);
    all->addWidget(Dir_Select, 1);
    all->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { Cmd_OK_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only for a choice by the user, so the setCurrentIndex call in SetFolder does
    // not lead back into DriveChanged.
    connect(Drv_Select, &QComboBox::activated, this, [this](int) { DriveChanged(); });
    try {
        gs_LoadLanguageStrings(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_SelectDir", "Form_Load", false);
    }
    SetFolder(QDir::currentPath());
}

void Frm_SelectDir::SetFolder(const QString& folder) {
    const QModelIndex at = m_model->index(folder);
    Dir_Select->setCurrentIndex(at);
    Dir_Select->scrollTo(at);
    const QString root = QStorageInfo(folder).rootPath();
    const int i = Drv_Select->findText(root);
    // findText gives -1 when the folder's volume is not in the list; the drive shown then stays as
    // it was.
    if (i >= 0) Drv_Select->setCurrentIndex(i);
}

QString Frm_SelectDir::SelectedFolder() const {
    return m_model->filePath(Dir_Select->currentIndex());
}

void Frm_SelectDir::Init(const QString& fileType, const QString& caption) {
    m_kind = fileType.trimmed().toUpper();
    if (!caption.isEmpty()) setWindowTitle(caption);
    const Kind* kind = KindOf(m_kind);
    // With an unknown kind the tree stays on the folder the constructor chose, while the caption
    // has already been applied.
    if (!kind) return;
    auto* box = m_preferences ? m_preferences->findChild<QLineEdit*>(kind->textBox) : nullptr;
    const QString shown = box ? box->text() : QString();
    const QString stored =
        Ctx().o_AppSettings ? Q(Ctx().o_AppSettings->fc_GetFilePath(kind->fileType)) : QString();
    SetFolder(Exists(shown) ? shown : Exists(stored) ? stored : Q(hv::ProgramDir().string()));
}

void Frm_SelectDir::DriveChanged() {
    const QString root = Drv_Select->currentText();
    // The volumes are listed once, in the constructor, so a drive may have gone by the time it is
    // picked. The tree then keeps its folder and a message is shown.
    if (Exists(root)) {
        SetFolder(root);
        return;
    }
    QMessageBox box(QMessageBox::Critical, AppQ("APPID_COMMON_SELECT_DIR"),
                    AppQ("APPID_FRM_SELECT_DIR_DRIVE_NOT_AVAILABLE"), QMessageBox::Ok, this);
    box.exec();
}

void Frm_SelectDir::Cmd_OK_Click() {
    if (const Kind* kind = KindOf(m_kind))
        if (auto* box =
                m_preferences ? m_preferences->findChild<QLineEdit*>(kind->textBox) : nullptr)
            box->setText(QDir::toNativeSeparators(SelectedFolder()));
    accept();
}

}  // namespace gdx
