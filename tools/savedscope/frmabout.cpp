#include "tools/savedscope/frmabout.h"

#include <QStyle>

#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "tools/common/errhandler.h"
#include "tools/savedscope/frmmain.h"

namespace savedscope {

QString GetVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t revision) {
    const QChar letter = minor <= 15 ? QChar('A' + minor) : QChar('Z');
    return QString::number(major) + "." + letter + QString::number(revision);
}

namespace {

// The copyright text of the program's version information; empty when it has none.
std::string Copyright(const char* program) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program, &handle);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(program, handle, size, block.data())) return {};
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\LegalCopyright", &text,
                        &length) ||
        !text)
        return {};
    return static_cast<const char*>(text);
}

}  // namespace

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAbout");
    setModal(false);
    setFixedSize(Px(5520), Px(2880));
    setStyleSheet("QDialog#frmAbout { background: white; }");
    auto place = [](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    };
    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(Px(855)));
    place(Image1, 120, 120, 5295, 855);
    lblName = new QLabel(this);
    QFont name("Verdana");
    name.setPointSize(12);
    name.setBold(true);
    lblName->setFont(name);
    place(lblName, 120, 1200, 5295, 375);
    lblVersion = new QLabel(this);
    place(lblVersion, 120, 1680, 5295, 255);
    lblCopyright = new QLabel(this);
    place(lblCopyright, 120, 2040, 5295, 255);
    btnClose = new QPushButton("Close", this);
    place(btnClose, 4320, 2400, 1095, 375);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void frmAbout::Form_Load() {
    try {
        setWindowTitle(AppTitle() + " - About");
        lblName->setText(AppTitle());
        const std::string path = hv::tools::ProgramPath();
        const auto v = hv::ReadFileVersion(path);
        const hv::FileVersion version = v ? *v : hv::FileVersion{};
        lblVersion->setText("Version: " +
                            GetVersionText(version.major, version.minor, version.revision));
        lblCopyright->setText(QString::fromStdString(Copyright(path.c_str())));
    } catch (const std::exception& e) {
        hv::tools::HandleError(objectName().toStdString(), "Form_Load", e.what(), 0);
    }
}

}  // namespace savedscope
