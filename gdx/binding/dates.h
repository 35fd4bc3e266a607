// Dates as the user and the device write them.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace gdx::binding {

// A date the device holds or the user typed: a date value, or a text in the user's short
// date (with a time), in the device's own M/D/Y or in a common format. A two-digit year is
// 1930 to 2029.
std::optional<QDateTime> ReadDate(const QVariant& value);
// A text that reads as a date (ReadDate).
bool IsDateText(const QString& text);
// A date as the user reads it: the short date of the locale with a four-digit year, and the
// time where it has one.
QString ShowDate(const QDateTime& when);
// The date that examples of a date entry show, as ShowDate writes it: an example in another
// format would tell the user to type what the box itself does not show.
QString ExampleDate();

}  // namespace gdx::binding
