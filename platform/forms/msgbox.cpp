#include "platform/forms/msgbox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace hv::forms {

namespace {

struct Button {
    QMessageBox::StandardButton button;
    int answer;
};

// The buttons of each style, in the order the default-button bits count them.
std::vector<Button> ButtonsOf(unsigned style) {
    constexpr Button ok{QMessageBox::Ok, 1}, cancel{QMessageBox::Cancel, 2},
        abort{QMessageBox::Abort, 3}, retry{QMessageBox::Retry, 4}, ignore{QMessageBox::Ignore, 5},
        yes{QMessageBox::Yes, 6}, no{QMessageBox::No, 7};
    switch (style & 0xF) {
        case 1:
            return {ok, cancel};
        case 2:
            return {abort, retry, ignore};
        case 3:
            return {yes, no, cancel};
        case 4:
            return {yes, no};
        case 5:
            return {retry, cancel};
        default:
            return {ok};
    }
}

QMessageBox::Icon IconOf(unsigned style) {
    switch (style & 0xF0) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int StyleMessageBox(const QString& text, const QString& title, unsigned style, QWidget* owner,
                    const QString& objectName) {
    const std::vector<Button> buttons = ButtonsOf(style);
    QMessageBox box(IconOf(style), title, text, QMessageBox::NoButton, owner);
    box.setObjectName(objectName);
    for (const Button& b : buttons) box.addButton(b.button);
    const std::size_t def = (style >> 8) & 0xF;
    box.setDefaultButton(buttons[def < buttons.size() ? def : 0].button);
    // Escape answers Cancel, else No, else Abort, else the one OK.
    for (QMessageBox::StandardButton escape :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok})
        if (QAbstractButton* b = box.button(escape)) {
            box.setEscapeButton(b);
            break;
        }
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const Button& b : buttons)
        if (b.button == pressed) return b.answer;
    return 2;
}

}  // namespace hv::forms
