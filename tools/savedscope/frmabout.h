// frmAbout: savedscope's About box, with the program's title, version and copyright.
#pragma once

#include <QString>

#include <cstdint>

#include "tools/common/aboutbox.h"

namespace savedscope {

// major, one letter for the minor version ("A" for 0 to "P" for 15, else "Z"), revision.
QString GetVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t revision);

class frmAbout : public hv::tools::AboutBoxLayout {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);
    void Form_Load();
};

}  // namespace savedscope
