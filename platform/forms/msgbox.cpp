/*
 * Turns a style word into a QMessageBox, runs it and maps the pressed button back to a number. One
 * button list from ButtonsOf fills the box, supplies the default and yields the answer. FitToTitle
 * runs before exec and widens the box through an empty spacer in its layout, whose address the box
 * keeps in a property.
 */
#include "platform/forms/msgbox.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>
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
    // Only the low four bits count: 0x123 gives 3, so Yes, No, Cancel. Zero and values above 5 get
    // OK alone.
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

// Where a box keeps the room FitToTitle made, so that a second call resizes it.
constexpr const char* kTitleRoom = "_hv_titleRoom";

}  // namespace

int TitleWidth(const QWidget* window) {
    return QFontMetrics(window->font()).horizontalAdvance(window->windowTitle()) +
           kTitleBarButtonsWidth;
}

void FitToTitle(QWidget* box) {
    QLayout* layout = box->layout();
    if (!layout) return;
    // TitleWidth already includes the 160 px for the frame, so a 300 px title asks for 460, and
    // one above 480 px meets the cap.
    const int width = std::min(TitleWidth(box), 640);
    // On the first call the property is unset and reads as 0, a null pointer, so the spacer is
    // made below. The layout owns the spacer; the property only borrows its address.
    if (auto* room = reinterpret_cast<QSpacerItem*>(box->property(kTitleRoom).value<quintptr>())) {
        room->changeSize(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // changeSize does not tell the layout, which would otherwise go on using its cached size.
        layout->invalidate();
        return;
    }
    auto* room = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A new last row across all columns widens the grid as a whole and, at height 0, holds no
    // content.
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(room, grid->rowCount(), 0, 1, grid->columnCount());
    else
        layout->addItem(room);
    box->setProperty(kTitleRoom, QVariant::fromValue(reinterpret_cast<quintptr>(room)));
}

int StyleMessageBox(const QString& text, const QString& title, unsigned style, QWidget* owner,
                    const QString& objectName) {
    const std::vector<Button> buttons = ButtonsOf(style);
    QMessageBox box(IconOf(style), title, text, QMessageBox::NoButton, owner);
    box.setObjectName(objectName);
    for (const Button& b : buttons) box.addButton(b.button);
    // The index counts from 0: 0x123 gives 1, the No of Yes, No, Cancel. An index past the list
    // falls back to the first button.
    const std::size_t def = (style >> 8) & 0xF;
    box.setDefaultButton(buttons[def < buttons.size() ? def : 0].button);
    // Escape answers Cancel, else No, else Abort, else the one OK.
    for (QMessageBox::StandardButton escape :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok})
        if (QAbstractButton* b = box.button(escape)) {
            box.setEscapeButton(b);
            break;
        }
    FitToTitle(&box);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const Button& b : buttons)
        if (b.button == pressed) return b.answer;
    // Reached when no listed button was pressed; the answer is then 2 even for a box without
    // Cancel.
    return 2;
}

}  // namespace hv::forms
