// What a form's plain Qt widgets carry for gdx's own rules besides Qt's own state: the picture
// a picture box or button shows, where a section was placed (twips), its place in the keyboard
// order, how many tabs a row of a tab strip holds, and whether a list is locked against the
// user's choice. One typed record a widget, made on first write; a widget never written reads
// as the defaults. Colours live in the widget's palette, tooltips and tab stops in Qt's own
// members. UI thread only.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace gdx {

struct FormAttributes {
    // The picture shown: a file of the images folder, a key of an image list, or a position
    // in the form's own list ("1", "2", ...); empty for none.
    QString picture;
    std::optional<int> topTwips;
    // The position in the form's keyboard order, from 0.
    std::optional<int> tabIndex;
    int tabsPerRow = 0;
    bool locked = false;
};

// The widget's record, for writing (made on first use).
FormAttributes& AttributesOf(QWidget* w);
// The record as it stands: the defaults for a widget never written, or for none.
const FormAttributes& ReadAttributes(const QWidget* w);

// Whether the Tab key stops at the widget (Qt's focus policy, the click focus kept).
bool TabStop(const QWidget* w);
void SetTabStop(QWidget* w, bool stop);

}  // namespace gdx
