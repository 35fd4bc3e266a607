// Dates as the user and the device write them.
#include "gdx/binding/dates.h"

#include <QDate>
#include <QLocale>

namespace gdx::binding {

namespace {

// The locale's short date with a four-digit year.
QString FullYearFormat(const QLocale& locale) {
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // Only a format without four y's is widened, since replacing inside yyyy would double it to
    // eight. M/d/yy becomes M/d/yyyy.
    if (!f.contains("yyyy")) f.replace("yy", "yyyy");
    return f;
}

// A two-digit year read by Qt as 19yy: 1930 to 2029, as the device's own texts read.
QDate Window(QDate d, const QString& format) {
    // Under a two-digit format 29 comes in as 1929 and leaves as 2029, while 30 stays 1930. A
    // four-digit format is left alone, so a typed 1925 keeps its century.
    if (d.isValid() && !format.contains("yyyy") && d.year() < 1930) d = d.addYears(100);
    return d;
}

}  // namespace

std::optional<QDateTime> ReadDate(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        return QDateTime(value.toDate(), QTime(0, 0));
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString t = value.toString().trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QLocale locale;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // The user's locale is tried before the fixed forms. Each format must match the whole text, so
    // a date followed by a time fails the date-only step and goes on to the long and short time
    // formats.
    for (const QString& f : {FullYearFormat(locale), shortDate}) {
        if (const QDate d = Window(locale.toDate(t, f), f); d.isValid()) return QDateTime(d, {});
        for (const QString& time :
             {locale.timeFormat(QLocale::LongFormat), locale.timeFormat(QLocale::ShortFormat)}) {
            const QDateTime when = locale.toDateTime(t, f + " " + time);
            if (when.isValid()) return QDateTime(Window(when.date(), f), when.time());
        }
    }
    // The device's own text (M/D/Y with a time of 12 hours) and common forms, in C.
    const QLocale c = QLocale::c();
    // The first match wins, so order settles ambiguous text that the locale did not take: 3/4/2003
    // is March 4, while 21/02/2003 has no month 21 and falls through to dd/MM/yyyy.
    for (const char* f : {"M/d/yyyy h:mm:ss AP", "M/d/yyyy", "M/d/yy", "yyyy-MM-dd",
                          "yyyy-MM-ddTHH:mm:ss", "dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "dd/MM/yyyy",
                          "dd-MM-yyyy", "d MMM yyyy", "MMM d, yyyy"}) {
        const QString format = f;
        if (format.contains('h') || format.contains('H')) {
            const QDateTime when = c.toDateTime(t, format);
            if (when.isValid()) return when;
        } else if (const QDate d = Window(c.toDate(t, format), format); d.isValid()) {
            return QDateTime(d, {});
        }
    }
    return std::nullopt;
}

bool IsDateText(const QString& text) {
    return ReadDate(text).has_value();
}

QString ShowDate(const QDateTime& when) {
    const QLocale locale;
    QString text = locale.toString(when.date(), FullYearFormat(locale));
    // Midnight stands for no time: ReadDate gives it to a text without one, so such a date is
    // shown alone.
    if (when.time().isValid() && when.time() != QTime(0, 0))
        text += " " + locale.toString(when.time(), QLocale::LongFormat);
    return text;
}

QString ExampleDate() {
    return ShowDate(QDateTime(QDate(2003, 2, 21), QTime(0, 0)));
}

}  // namespace gdx::binding
