/*
 * Provides the pieces shared by the controls: property writes by name with numeric error codes,
 * replaceable message boxes, painting of an edit's look, cached state pictures, key code
 * translation and typed property-bag access. Two dynamic properties on the controls carry state
 * between calls: one lets a setter report a refusal to SetControlProperty, the other remembers the
 * background PaintLook applied. BagReader funnels its numeric conversions through Number and keeps
 * the first error, so a caller can read many keys and check once at the end.
 */
#include "controls/widgetpack/controlkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaProperty>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "controls/widgetpack/common.h"
#include "platform/forms/olecolor.h"
#include "platform/forms/vb.h"

namespace hv::widgetpack {
namespace {

void DefaultMessageBox(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    hv::forms::FitToTitle(&box);
    // exec runs a nested event loop, so other events can reach the controls before this call
    // returns.
    box.exec();
}
// Never null, since SetMessageBoxFunction puts the default back when given null; ShowMessageBox
// therefore calls it without a test.
MessageBoxFn g_messageBox = DefaultMessageBox;
// The dynamic property through which a setter tells SetControlProperty it refused the value.
constexpr const char* kRefused = "_hv_refusedValue";
// The background PaintLook gave a control.
constexpr const char* kPaintedBack = "_hv_paintedBack";

// The drawing helpers use pixel coordinates within the 16 by 16 picture that StatePicture creates;
// a change of that size means changing the shapes as well.
void DrawFailure(QPainter& g) {
    g.setBrush(QColor(220, 0, 0));
    g.setPen(Qt::NoPen);
    g.drawEllipse(1, 1, 14, 14);
    g.setPen(QPen(Qt::white, 2));
    g.drawLine(5, 5, 11, 11);
    g.drawLine(11, 5, 5, 11);
}

void DrawWarning(QPainter& g) {
    QPainterPath tri;
    tri.moveTo(8, 1);
    tri.lineTo(15, 15);
    tri.lineTo(1, 15);
    tri.closeSubpath();
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(QColor(255, 220, 0));
    g.drawPath(tri);
    g.setPen(QPen(Qt::black, 2));
    g.drawLine(8, 6, 8, 10);
    g.drawPoint(8, 13);
}

void DrawInformation(QPainter& g) {
    g.setPen(QPen(Qt::gray, 1));
    g.setBrush(Qt::white);
    g.drawEllipse(1, 1, 14, 14);
    g.setPen(QPen(Qt::blue, 2));
    g.drawPoint(8, 4);
    g.drawLine(8, 7, 8, 12);
}

void DrawWaiting(QPainter& g) {
    g.setPen(QPen(Qt::darkGray, 1));
    g.setBrush(QColor(230, 230, 230));
    g.drawEllipse(1, 1, 14, 14);
    g.setPen(QPen(Qt::black, 1));
    // Two hands from the centre, one up and one to the right, make the circle a clock face.
    g.drawLine(8, 8, 8, 3);
    g.drawLine(8, 8, 12, 8);
}

// A lamp: lit for a set bit, dark for none; the auxiliary set is amber instead of red.
void DrawLamp(QPainter& g, bool lit, bool auxiliary) {
    const QColor on = auxiliary ? QColor(255, 170, 0) : QColor(220, 0, 0);
    g.setPen(QPen(Qt::black, 1));
    // An unlit lamp is green in both sets, so the auxiliary flag changes only the lit colour.
    g.setBrush(lit ? on : QColor(0, 170, 0));
    g.drawEllipse(2, 2, 12, 12);
}

}  // namespace

// The control must not be null. Only declared properties are found, so a misspelt name answers 438
// instead of quietly creating a dynamic property. A value that the property system cannot write
// answers kErrTypeMismatch.
std::int32_t SetControlProperty(QObject* control, const char* name, const QVariant& value) {
    const QMetaObject* mo = control->metaObject();
    const int i = mo->indexOfProperty(name);
    if (i < 0) return 438;
    const QMetaProperty p = mo->property(i);
    if (!p.isWritable()) return 383;
    // Setting an invalid QVariant removes the mark. Without this, a mark left by an earlier direct
    // call of a setter would make this write look refused.
    control->setProperty(kRefused, {});
    if (!p.write(control, value)) return kErrTypeMismatch;
    if (control->property(kRefused).isValid()) {
        control->setProperty(kRefused, {});
        return kErrInvalidPropertyValue;
    }
    return 0;
}

// Works because the setter runs inside the write in SetControlProperty, which looks for the mark
// as soon as the write returns.
void RefusePropertyValue(QObject* control) {
    control->setProperty(kRefused, true);
}

void SetMessageBoxFunction(MessageBoxFn fn) {
    g_messageBox = fn ? fn : DefaultMessageBox;
}

void ShowMessageBox(QWidget* parent, const QString& title, const QString& text,
                    QMessageBox::Icon icon) {
    g_messageBox(parent, title, text, icon);
}

void PaintLook(QWidget* w, const QColor& back, const QColor& fore, bool bold) {
    const bool caption = qobject_cast<QAbstractButton*>(w) != nullptr;
    // A list's face is drawn from the button roles by some styles and from the base by others;
    // a captioned button shows its state in its text alone.
    std::vector<QPalette::ColorRole> backRoles{QPalette::Base};
    std::vector<QPalette::ColorRole> foreRoles{QPalette::Text};
    // With no background roles, a captioned button ignores `back` even when it is valid.
    if (caption) {
        backRoles.clear();
        foreRoles = {QPalette::WindowText, QPalette::ButtonText};
    } else if (qobject_cast<QComboBox*>(w)) {
        backRoles = {QPalette::Base, QPalette::Button, QPalette::Window};
        foreRoles = {QPalette::Text, QPalette::ButtonText, QPalette::WindowText};
    }
    // Starts from the control's present palette, so roles not set below, and the background when
    // `back` is invalid, stay as they are.
    QPalette p = w->palette();
    const QPalette style = QApplication::palette(w);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        if (back.isValid())
            for (const auto role : backRoles) p.setColor(group, role, back);
        for (const auto role : foreRoles) p.setColor(group, role, fore);
    }
    // Disabled colours are taken afresh from the application's palette for this kind of widget, so
    // a disabled control does not show the state colours.
    for (const auto role : backRoles)
        p.setColor(QPalette::Disabled, role, style.color(QPalette::Disabled, role));
    for (const auto role : foreRoles)
        p.setColor(QPalette::Disabled, role, style.color(QPalette::Disabled, role));
    w->setPalette(p);
    // An editable list has a line edit of its own, which is given the same palette so that the
    // text field matches the list.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->setPalette(p);
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
    // Recorded only when a background was really applied. After a yellow look, a call with an
    // invalid `back` leaves both the yellow and its record in place.
    if (back.isValid() && !caption) w->setProperty(kPaintedBack, back);
}

// Gives an invalid colour for a control whose background was never painted, which includes
// captioned buttons.
QColor PaintedBack(const QWidget* w) {
    const QVariant v = w->property(kPaintedBack);
    return v.isValid() ? v.value<QColor>() : QColor();
}

QColor OleColor(int ole, const QPalette& palette) {
    // System colours have the top bit set and are negative as int; the cast restores the bit
    // pattern, such as 0x80000005.
    return hv::forms::OleToQColor(static_cast<std::uint32_t>(ole), palette);
}

int Px(double twips) {
    // Rounds to the nearest pixel, with halves away from zero: 25 twips are 1.67 pixels and give
    // 2, and 22.5 twips are 1.5 and also give 2.
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QPixmap StatePicture(int position) {
    // One cache per thread, filled on first use; a null pixmap marks a picture not drawn yet.
    thread_local QPixmap pictures[8];
    // A position outside 1 to 8 gives a null pixmap, so the index below stays within the array.
    if (position < 1 || position > 8) return {};
    QPixmap& p = pictures[position - 1];
    if (!p.isNull()) return p;
    p = QPixmap(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (position) {
        case 1:
            DrawFailure(g);
            break;
        case 2:
            DrawWarning(g);
            break;
        case 3:
            DrawInformation(g);
            break;
        case 4:
            DrawWaiting(g);
            break;
        default:
            // Positions 5 to 8 arrive here: 5 is lit red, 7 lit amber, and 6 and 8 are the same
            // green lamp.
            DrawLamp(g, position == 5 || position == 7, position >= 7);
            break;
    }
    return p;
}

short ShiftMask(Qt::KeyboardModifiers m) {
    // The bits add up, so Ctrl and Alt together give 6.
    return static_cast<short>(((m & Qt::ShiftModifier) ? 1 : 0) |
                              ((m & Qt::ControlModifier) ? 2 : 0) |
                              ((m & Qt::AltModifier) ? 4 : 0));
}

short MouseButton(Qt::MouseButtons b) {
    return static_cast<short>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                              ((b & Qt::MiddleButton) ? 4 : 0));
}

short KeyCode(int key) {
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Delete:
            return 46;
        default:
            // Qt's codes for digits and capital letters are their ASCII codes, which the
            // platform's key codes share, so they pass unchanged. A letter key has the same code
            // with or without Shift. Keys not covered here, such as the function keys, give 0.
            return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ? short(key) : short(0);
    }
}

QVariant BagBool(bool v) {
    return QVariant::fromValue<short>(v ? -1 : 0);
}

// Accepts a real Boolean, the words True and False in any case, or a number, where anything but 0
// is true. So the text "-1" reads as true and "0" as false, while a word that is no number records
// a type mismatch and gives the default.
bool BagReader::Bool(const char* key, bool def) {
    const QVariant v = bag.ReadProperty(QLatin1String(key), BagBool(def));
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    }
    return Number(v, def) != 0;
}

std::int32_t BagReader::Long(const char* key, std::int32_t def) {
    const double d = Number(bag.ReadProperty(QLatin1String(key), def), def);
    if (std::fabs(d) > std::numeric_limits<std::int32_t>::max() + 0.5) Fail(kErrOverflow);
    // Once an error is recorded, by this key or an earlier one, the default is returned. nearbyint
    // rounds halves to even in the default rounding mode: 2.5 reads as 2 and 3.5 as 4.
    return error ? def : static_cast<std::int32_t>(std::nearbyint(d));
}

short BagReader::Short(const char* key, short def) {
    const double d = Number(bag.ReadProperty(QLatin1String(key), def), def);
    // The range is tested on the double, before the cast, because converting an out-of-range
    // double to short is undefined.
    if (d < -32768.5 || d > 32767.5) Fail(kErrOverflow);
    return error ? def : static_cast<short>(std::nearbyint(d));
}

double BagReader::Double(const char* key, double def) {
    return Number(bag.ReadProperty(QLatin1String(key), def), def);
}

// Text never sets `error`: a value without a text form simply reads as an empty string, not as the
// default.
QString BagReader::String(const char* key, const QString& def) {
    return bag.ReadProperty(QLatin1String(key), def).toString();
}

QVariant BagReader::Variant(const char* key, const QVariant& def) {
    return bag.ReadProperty(QLatin1String(key), def);
}

// Text is read with the user's decimal separator, so the same stored text can convert differently
// under another locale. An empty variant does not convert and counts as a type mismatch. Fail
// keeps the first error, so later failures do not overwrite it.
double BagReader::Number(const QVariant& v, double def) {
    if (v.typeId() == QMetaType::QString) {
        const auto d = forms::CDbl(v.toString().toStdString(), UserNumberFormat());
        if (!d) Fail(kErrTypeMismatch);
        return d.value_or(def);
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) Fail(kErrTypeMismatch);
    return ok ? d : def;
}

void BagWriter::Bool(const char* key, bool v, bool def) {
    // Value and default both go through BagBool, so the bag receives them in the same 16-bit type.
    bag.WriteProperty(QLatin1String(key), BagBool(v), BagBool(def));
}
void BagWriter::Long(const char* key, std::int32_t v, std::int32_t def) {
    bag.WriteProperty(QLatin1String(key), v, def);
}
void BagWriter::Short(const char* key, short v, short def) {
    // fromValue keeps the 16-bit type; passed directly, a short would be promoted and stored as an
    // int.
    bag.WriteProperty(QLatin1String(key), QVariant::fromValue(v), QVariant::fromValue(def));
}
void BagWriter::Double(const char* key, double v, double def) {
    bag.WriteProperty(QLatin1String(key), v, def);
}
void BagWriter::String(const char* key, const QString& v, const QString& def) {
    bag.WriteProperty(QLatin1String(key), v, def);
}

}  // namespace hv::widgetpack
