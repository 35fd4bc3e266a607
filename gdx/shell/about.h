// Frm_About: the program's title, the product, description-package and program file versions,
// the copyright and warning texts, links to the maker's software page and the hidden game
// link. UI thread only.
#pragma once

#include "platform/forms/dialog.h"

class QLabel;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace gdx {

class Frm_About : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_About(QWidget* owner = nullptr);
    // The game's program file beside the program's images.
    static QString GameFile();

    void lbl_QVLVerCheck_Click();
    void lbl_Echoburst_MouseMove();
    void img_Echoburst_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel *Lbl_Title, *Lbl_Version, *Lbl_IniVersion, *lbl_ExeVersion, *Lbl_Description,
        *Lbl_Disclaimer, *lbl_QVLVerCheck, *lbl_INIVerCheck, *lbl_Echoburst, *img_Echoburst;
    QPushButton* Cmd_OK;
};

}  // namespace gdx

#pragma GCC visibility pop
