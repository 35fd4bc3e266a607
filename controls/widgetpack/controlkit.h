// What every widgetpack control shares below the frames: the late-bound property write, the
// message boxes, OLE colours, twips, the state pictures of the one image list, the platform's
// key and mouse codes, and typed reads and writes of the property bag. UI thread only.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include <cstdint>

#include "controls/widgetpack/propertybag.h"
#include "platform/forms/msgbox.h"

class QObject;
class QPalette;
class QWidget;

namespace hv::widgetpack {

// Sets a control property by name as a late-bound host does: 0, 383 for a read-only property
// (nothing stored), 438 for a name the control does not have, 380 for a value the control's
// setter refused (RefusePropertyValue).
std::int32_t SetControlProperty(QObject* control, const char* name, const QVariant& value);
inline constexpr std::int32_t kErrInvalidPropertyValue = 380;
// Called by a setter that keeps its old value: the late-bound write answers 380.
void RefusePropertyValue(QObject* control);

// The controls' message boxes; replaceable so that a test can see them without a modal loop.
using MessageBoxFn = void (*)(QWidget* parent, const QString& title, const QString& text,
                              QMessageBox::Icon icon);
void SetMessageBoxFunction(MessageBoxFn fn);
using hv::forms::kTitleBarButtonsWidth;
void ShowMessageBox(QWidget* parent, const QString& title, const QString& text,
                    QMessageBox::Icon icon);

// Property-bag conversion errors of ReadProperties.
inline constexpr std::int32_t kErrOverflow = 6;
inline constexpr std::int32_t kErrTypeMismatch = 13;

// OLE colours: 0x00BBGGRR, or 0x800000xx for a system colour.
inline constexpr int kRed = 0x000000FF;
inline constexpr int kYellow = 0x0000FFFF;
inline constexpr int kWindowBackground = static_cast<int>(0x80000005u);
inline constexpr int kButtonFace = static_cast<int>(0x8000000Fu);
inline constexpr int kButtonText = static_cast<int>(0x80000012u);
QColor OleColor(int ole, const QPalette& palette);

// The one painter of an edit's look (agrees, modified, refused, failed, locked) on any kind of
// control: an entry, a list (also one that cannot be typed into, whose face the style draws
// as a button), a grid, or a captioned button (its text only). `back` invalid keeps the
// control's background. A disabled control keeps the style's disabled colours. The colour
// painted stays readable as PaintedBack, whatever roles the style draws with.
void PaintLook(QWidget* w, const QColor& back, const QColor& fore, bool bold);
QColor PaintedBack(const QWidget* w);

// Lengths: 15 twips to a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;
int Px(double twips);
inline int Twips(int pixels) {
    return pixels * kTwipsPerPixel;
}

// The picture at `position` (1 to 8) of the image list gimg_lstIcons: 1 communication
// failure, 2 data not available and the edit states, 3 identifier not found, 4 waiting,
// 5/6 bits set/none set of the normal set, 7/8 of the auxiliary set. Drawn once per thread.
QPixmap StatePicture(int position);

// The platform's Shift mask (1 Shift, 2 Ctrl, 4 Alt), mouse buttons (1 left, 2 right,
// 4 middle) and key codes of Qt's.
short ShiftMask(Qt::KeyboardModifiers m);
short MouseButton(Qt::MouseButtons b);
short KeyCode(int qtKey);

// A Boolean as the bag holds it (16-bit -1 or 0).
QVariant BagBool(bool v);

// Reads keys of a bag converted to their field's types; the first value that does not
// convert sets `error` (kErrTypeMismatch, kErrOverflow) and reads as the default.
struct BagReader {
    const PropertyBag& bag;
    std::int32_t error = 0;

    bool Bool(const char* key, bool def);
    std::int32_t Long(const char* key, std::int32_t def);
    short Short(const char* key, short def);
    double Double(const char* key, double def);
    QString String(const char* key, const QString& def = {});
    QVariant Variant(const char* key, const QVariant& def);

private:
    double Number(const QVariant& v, double def);
    void Fail(std::int32_t e) {
        if (!error) error = e;
    }
};

// Writes keys in the order called.
struct BagWriter {
    PropertyBag& bag;
    void Bool(const char* key, bool v, bool def);
    void Long(const char* key, std::int32_t v, std::int32_t def);
    void Short(const char* key, short v, short def);
    void Double(const char* key, double v, double def);
    void String(const char* key, const QString& v, const QString& def = {});
};

}  // namespace hv::widgetpack
