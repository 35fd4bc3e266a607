// The message boxes of the communication windows: a VB style value (icon 16/32/48/64, buttons
// 0 OK, 1 OK and Cancel, 3 Yes, No and Cancel, 4 Yes and No; 256 makes the second button the
// default) shown modally over the window that asks.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace gdx {

// The button pressed: 1 OK, 2 Cancel, 6 Yes, 7 No; an empty title shows the program's title.
std::int32_t gfl_CommBox(QWidget* owner, const std::string& text, const std::string& title,
                         int style);

}  // namespace gdx
