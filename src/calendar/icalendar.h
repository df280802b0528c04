#pragma once

#include "calendar/calendar.h"

#include <QByteArray>
#include <QDateTime>

namespace tavirin {

// One event of an iCalendar file that gives days: its one occurrence, or those of a repeating
// event that lie within the allowed years.
struct ICalEvent {
    QString name;
    bool repeats = false;  // it has an RRULE
    Calendar entries;  // in date order; a day another event of the file gives already is not here
};

// What an iCalendar (.ics) file holds for the school's calendar. Only whole days are days off:
// an all-day event (DTSTART;VALUE=DATE, or midnight to midnight written with times) becomes an
// entry without bells; an event with a time of day is a meeting or a programme, and is left out.
// An event this program exported (X-TAVIRIN-KIND) keeps its rule.
struct ICalImport {
    QString error;            // Thai: the file is refused as a whole; nothing is taken from it
    QList<ICalEvent> events;  // the events that give entries, in the file's order
    int read = 0;             // events read, each occurrence of a repeating all-day one counted
    int timed = 0;            // left out: events with a time of day (a repeating one counted once)
    int outside = 0;          // left out: before or after the years an entry may have
    int unusable = 0;         // left out: no date, a range too long, ...

    // Every event's entries, in the file's order.
    Calendar entries() const;
};

namespace icallimits {
inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
// Events (occurrences of repeating events included) one file may hold.
inline constexpr int kMaxEvents = 5000;
// A file that would add more days than this is asked about a second time: a year's holidays
// are far fewer, more is likely a file of something else.
inline constexpr int kAskAgainDays = 60;
}  // namespace icallimits

// Parsed with libical. `today` decides which years an entry may have (calendar.h).
ICalImport parseICalendar(const QByteArray& bytes, QDate today);

// What the file holds that its import leaves out, one Thai line each ("" when nothing).
QString leftOutText(const ICalImport& in, QDate today);

// The whole calendar as an iCalendar file: one all-day event per entry, its rule in
// X-TAVIRIN-KIND and, for other programs, in words in its DESCRIPTION.
QByteArray toICalendar(const Calendar& calendar, const QDateTime& stamp);

}  // namespace tavirin
