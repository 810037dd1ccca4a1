#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Database date-times are wall-clock readings without a zone (`timestamp`).
// In memory they are QDateTimes in Qt::UTC, which has no daylight-saving
// gaps or overlaps: a reading that does not exist in the local zone (Israel,
// 2024-03-29 02:30) or a midnight the clocks skipped stays what it is. The
// reading is date() and time(); toString() formats it unchanged.

// The reading date + time as a wall-clock value; an invalid date gives an
// invalid value.
QDateTime WallClock(QDate date, QTime time = QTime(0, 0));
// The same reading (date() and time()) as a wall-clock value, whatever the
// value's zone; also a local value that fell into a gap and became invalid
// keeps its reading. A null value stays invalid.
QDateTime ToWallClock(const QDateTime &value);
// Reads a date-time text as a wall-clock value: ISO forms ("2024-03-29",
// "2024-03-29 02:30:00.5", "2024-03-29T02:30"), "d/M/yyyy[ H:mm[:ss]]" and
// "d/M/yy". Invalid when the text is none of them.
QDateTime ParseWallClock(const QString &text);
