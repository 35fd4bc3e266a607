#include "tools/savedscope/frmabout.h"

#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "tools/common/errhandler.h"
#include "tools/savedscope/frmmain.h"
#include "tools/savedscope/texts.h"

namespace savedscope {

// Major 2, minor 3, revision 7 gives "2.D7"; with minor 16 the letter is Z.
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
    // The pointer leads into block, which is freed when the function returns, so the text is
    // copied into the returned string.
    return static_cast<const char*>(text);
}

}  // namespace

frmAbout::frmAbout(QWidget* owner) : AboutBoxLayout(owner) {
    setObjectName("frmAbout");
    setModal(false);
    setStyleSheet("QDialog#frmAbout { background: white; }");
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void frmAbout::Form_Load() {
    try {
        setWindowTitle(AppTitle() + texts::kAboutTitle);
        lblName->setText(AppTitle());
        const std::string path = hv::tools::ProgramPath();
        const auto v = hv::ReadFileVersion(path);
        // A program without version information shows the version of a default FileVersion instead
        // of failing.
        const hv::FileVersion version = v ? *v : hv::FileVersion{};
        lblVersion->setText(texts::kVersion +
                            GetVersionText(version.major, version.minor, version.revision));
        lblCopyright->setText(QString::fromStdString(Copyright(path.c_str())));
    } catch (const std::exception& e) {
        hv::tools::HandleError(objectName().toStdString(), "Form_Load", e.what(), 0);
    }
}

}  // namespace savedscope
