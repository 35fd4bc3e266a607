// Help windows: cls_HTMLHelp shows the HTML topics of a help set in a help window
// (QTextBrowser); gs_GetHelp opens the context help of a screen through the lookup table. A help
// "file" is a folder of the Help folder named like the help file ("QVLHelpeng.chm"), holding
// the topics as "<topic id>.html" and the pages "contents.html" and "index.html"; the search is a
// window that finds the topics holding the words typed. Help windows have no owner and stay
// open until closed or HHClose.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QTextBrowser;
class QWidget;

namespace gdx {

class cls_HTMLHelp {
public:
    ~cls_HTMLHelp();
    std::string CHMFile;
    std::int32_t HHTopicID = 0;

    // <InstallDirPath>/Help/<name>; the file is not looked at.
    std::string HHSetHelpFile(const std::string& name) const;
    void HHDisplayTopicID(std::int32_t callingForm);
    void HHDisplayContents(std::int32_t callingForm);
    void HHDisplayIndex(std::int32_t callingForm);
    void HHDisplaySearch(std::int32_t callingForm);
    // Closes every help window opened here.
    void HHClose();
    // Whether the help set exists; a bare name becomes its path in the Help folder.
    bool EnsureFileExists(std::string& FileToFind) const;

    // The open help windows, oldest first (closed ones are dropped).
    std::vector<QTextBrowser*> Windows();
    // The newest open search window, or none.
    QWidget* SearchWindow();

private:
    // The help set's folder in `file`; false, after a warning, when there is none.
    bool HelpFolder(std::string& file) const;
    void Show(const std::string& page);
    std::vector<QPointer<QTextBrowser>> m_windows;
    std::vector<QPointer<QWidget>> m_searchWindows;
};

cls_HTMLHelp& HTMLHelp();
// The context help of a screen id; a failure shows "Context sensitive help not found.".
void gs_GetHelp(const std::string& screenId);
void gs_ShowHelpContents();
void gs_ShowHelpIndex();
void gs_ShowHelpSearch();
std::int32_t gfv_CloseHelp();

}  // namespace gdx
