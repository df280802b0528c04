/*
 * Reads an iCalendar file into calendar entries and writes the calendar back out as one, both
 * through libical. Parsing first screens the raw bytes, then walks every VEVENT of one or several
 * VCALENDARs through a Reader. The Reader keeps only whole-day events, expands a repeating event's
 * occurrences inside the allowed years and counts what it leaves out. Once more than the event
 * limit has been read, the whole file is refused. Export tags each entry's rule in an
 * X-TAVIRIN-KIND property, which readKind turns back into the rule on import.
 */
#include "calendar/icalendar.h"

#include "platform/logging.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTimeZone>

#include <libical/ical.h>

#include <memory>
#include <optional>

namespace tavirin {

namespace {

// Matched without regard to case on import, and written under this exact name on export.
const char* const kKindProperty = "X-TAVIRIN-KIND";
// A rule repeating more often than daily is walked only this far looking for its days.
constexpr int kMaxSteps = 20000;

// Lets a unique_ptr free a whole libical tree, with its properties and child components, when it
// goes out of scope.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// A start or end as a date and a time: in local time when `toLocal` and it is written in UTC,
// else as written (a VTIMEZONE is not looked at: a day off is a whole day where it is written).
QDateTime timeOf(const icaltimetype& t, bool toLocal) {
    // An absent DTEND or EXDATE yields an invalid QDateTime, which callers treat as "none".
    if (icaltime_is_null_time(t)) return {};
    const QDate d(t.year, t.month, t.day);
    const QTime at = icaltime_is_date(t) ? QTime(0, 0) : QTime(t.hour, t.minute, t.second);
    // Tagged UTC only to hold the written fields unchanged; it is converted only when it is a UTC
    // time and local reading is asked for.
    const QDateTime written(d, at, QTimeZone::utc());
    return toLocal && !icaltime_is_date(t) && icaltime_is_utc(t) ? written.toLocalTime() : written;
}

QDate dayOf(const icaltimetype& t, bool toLocal) {
    return timeOf(t, toLocal).date();
}

// A day off covers whole days: a DATE, or midnight to midnight written with times (as written,
// or, for times in UTC, here). Then how its times are read (true: a time in UTC in local time);
// nothing for an event with a time of day.
std::optional<bool> wholeDays(icalcomponent* ev) {
    const icaltimetype start = icalcomponent_get_dtstart(ev);
    // False here means "read as written": a DATE has no time to convert.
    if (icaltime_is_date(start)) return false;
    const icaltimetype end = icalcomponent_get_dtend(ev);  // DTEND, or DTSTART and DURATION
    // The written form is tried first. For example, 20240101T000000 to 20240102T000000 (floating)
    // is whole days as written. 20231231T170000Z to 20240101T170000Z becomes whole days only on a
    // PC at UTC+7, so the answer is true.
    for (const bool toLocal : {false, true}) {
        const QDateTime s = timeOf(start, toLocal), e = timeOf(end, toLocal);
        if (s.isValid() && e.isValid() && s.time() == QTime(0, 0) && e.time() == QTime(0, 0) &&
            e.date() > s.date())
            return toLocal;
    }
    return std::nullopt;
}

// The last day of an event that starts on `start`: DTEND is exclusive for a whole day and for
// a time at midnight.
QDate lastDay(icalcomponent* ev, QDate start, bool toLocal) {
    const QDateTime end = timeOf(icalcomponent_get_dtend(ev), toLocal);
    if (!end.isValid()) return start;
    // Example: DTEND 2024-01-03 (a DATE, or 00:00) gives a last day of 2024-01-02, while an end at
    // 09:00 on the 3rd keeps the 3rd. An end before the start collapses to a one-day entry.
    const QDate last = end.time() == QTime(0, 0) ? end.date().addDays(-1) : end.date();
    return last < start ? start : last;
}

QString nameOf(icalcomponent* ev) {
    const char* summary = icalcomponent_get_summary(ev);
    QString name = summary ? QString::fromUtf8(summary) : QString();
    // Control characters become spaces, so that simplified() can fold them with the other
    // whitespace before the name is cut to its maximum length.
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control) c = u' ';
    name = name.simplified().left(calendarlimits::kMaxNameLength);
    return name.isEmpty() ? QStringLiteral("(ไม่มีชื่อ)") : name;
}

// The rule this program wrote; a holiday for anything else. True when the event is one of ours.
bool readKind(icalcomponent* ev, CalendarEntry& e) {
    bool ours = false;
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(ev, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        const char* value = icalproperty_get_x(p);
        // Other X- properties are skipped. When several X-TAVIRIN-KIND properties match, each one
        // that parses overwrites the one before it.
        if (!name || !value || qstricmp(name, kKindProperty) != 0) continue;
        ours = true;
        const QString v = QString::fromUtf8(value).trimmed();
        bool isNumber = false;
        // Any value other than these two forms, including "nobells" or a number that does not
        // parse, leaves the kind of `e` untouched but still marks the event as ours.
        if (v.startsWith(QLatin1String("weekday="))) {
            const int d = v.mid(8).toInt(&isNumber);
            if (isNumber) {
                e.kind = RuleKind::OtherWeekday;
                e.weekday = d;
            }
        } else if (v.startsWith(QLatin1String("shift="))) {
            const int m = v.mid(6).toInt(&isNumber);
            if (isNumber) {
                e.kind = RuleKind::Shift;
                e.minutes = m;
            }
        }
    }
    return ours;
}

// EXDATE, one property per date (libical splits a list).
QList<QDate> exceptions(icalcomponent* ev, bool toLocal) {
    QList<QDate> out;
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY))
        out.append(dayOf(icalproperty_get_exdate(p), toLocal));
    return out;
}

// Turns one VEVENT at a time into entries. It collects them and the counts in `out` across the
// whole file, so one entry given twice anywhere in the file is kept only once.
class Reader {
public:
    explicit Reader(QDate today)
        : first_(firstAllowedDate(today)), last_(lastAllowedDate(today)), today_(today) {}

    // False once the file holds more than the limit.
    bool event(icalcomponent* ev) {
        const icaltimetype dtstart = icalcomponent_get_dtstart(ev);
        // A DTSTART that gives no valid date is counted as unusable.
        if (!dayOf(dtstart, false).isValid()) return leftOut(out.unusable);
        CalendarEntry e;
        const bool ours = readKind(ev, e);
        std::optional<bool> toLocal = wholeDays(ev);
        // Ours, given a time of day in another program: its days are read as they always were.
        if (!toLocal && ours) toLocal = true;
        // Counted once however often it repeats, because its RRULE is never walked.
        if (!toLocal) return leftOut(out.timed);  // a meeting, a programme: not walked
        e.start = dayOf(dtstart, *toLocal);
        e.end = lastDay(ev, e.start, *toLocal);
        e.name = nameOf(ev);
        icalproperty* rrule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
        ICalEvent found{e.name, rrule != nullptr, {}};
        const bool within =
            rrule ? occurrences(ev, rrule, e, *toLocal, found) : occurrence(found, e);
        // An event whose occurrences all fell outside, were unusable or were duplicates adds no
        // ICalEvent, but its occurrences are still counted in `read`.
        if (!found.entries.isEmpty()) out.events.append(found);
        return within;
    }

    ICalImport out;

private:
    bool occurrences(icalcomponent* ev, icalproperty* rrule, const CalendarEntry& e, bool toLocal,
                     ICalEvent& found) {
        // Each occurrence keeps the first one's length. For example, a Mon–Tue event has length 1,
        // so an occurrence on a Thursday runs Thursday–Friday.
        const qint64 length = e.start.daysTo(e.end);
        const QList<QDate> skip = exceptions(ev, toLocal);
        icalrecur_iterator* it =
            icalrecur_iterator_new(icalproperty_get_rrule(rrule), icalcomponent_get_dtstart(ev));
        if (!it) return occurrence(found, e);  // a rule libical cannot follow: the first date alone
        bool within = true;
        // The step cap counts every date the iterator yields, including those before first_ or
        // excluded, so a rule stepping more often than daily far ahead of first_ can stop before
        // reaching the allowed years.
        for (int step = 0; within && step < kMaxSteps; ++step) {
            const QDate d = dayOf(icalrecur_iterator_next(it), toLocal);
            // An invalid date marks the end of the rule. Dates only grow, so the first one past
            // last_ ends the walk.
            if (!d.isValid() || d > last_) break;
            // Skipped dates before first_ and EXDATE dates are not counted in `read` or `outside`.
            if (d < first_ || skip.contains(d)) continue;
            CalendarEntry one = e;
            one.start = d;
            one.end = d.addDays(length);
            within = occurrence(found, one);
        }
        icalrecur_iterator_free(it);
        return within;
    }

    bool occurrence(ICalEvent& found, const CalendarEntry& e) {
        ++out.read;
        // An entry counts as outside unless both its start and its end lie within the allowed
        // years.
        if (e.start < first_ || e.end > last_) {
            ++out.outside;
        } else if (!checkEntry(e, today_).isEmpty()) {
            ++out.unusable;
        } else if (const QString key = encodeEntry(e); !seen_.contains(key)) {
            seen_.insert(key);
            found.entries.append(e);
        }
        // Returns false on the read that takes the count past kMaxEvents, for example the 5001st.
        // Callers then stop walking at once.
        return out.read <= icallimits::kMaxEvents;
    }

    bool leftOut(int& counter) {
        ++out.read;
        ++counter;
        return out.read <= icallimits::kMaxEvents;
    }

    QDate first_, last_, today_;
    QSet<QString> seen_;  // the entries taken, encoded: each once
};

icaltimetype icalDay(QDate d) {
    // Starts from a null DATE value, so the result is a date with no time, which makes VALUE=DATE
    // when written.
    icaltimetype t = icaltime_null_date();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    return t;
}

QByteArray kindValue(const CalendarEntry& e) {
    switch (e.kind) {
        case RuleKind::NoBells:
            return "nobells";
        case RuleKind::OtherWeekday:
            return "weekday=" + QByteArray::number(e.weekday);
        case RuleKind::Shift:
            // Example: 15 minutes is written "shift=+15", and -10 is written "shift=-10".
            return "shift=" + QByteArray(e.minutes > 0 ? "+" : "") + QByteArray::number(e.minutes);
    }
    return {};
}

}  // namespace

ICalImport parseICalendar(const QByteArray& bytes, QDate today) {
    ICalImport none;
    // Checked before anything else is looked at.
    if (bytes.size() > icallimits::kMaxFileBytes) {
        none.error = QStringLiteral("ไฟล์ใหญ่เกินไป (เกิน %1 MB) ไม่ใช่ไฟล์ปฏิทินวันหยุด")
                         .arg(icallimits::kMaxFileBytes / (1024 * 1024));
        return none;
    }
    // libical reads a C string; a file holding a zero byte is no calendar.
    if (bytes.contains('\0') || !bytes.toUpper().contains("BEGIN:VCALENDAR")) {
        none.error = QStringLiteral("ไฟล์นี้ไม่ใช่ไฟล์ปฏิทิน (.ics)");
        return none;
    }
    // Errors are made non-fatal so that libical reports a malformed file instead of aborting. The
    // error number is cleared so that no stale error is left behind.
    icalerror_set_errors_are_fatal(0);
    Component root(icalparser_parse_string(bytes.constData()));
    icalerror_clear_errno();
    if (!root) {
        none.error = QStringLiteral("ไฟล์นี้ไม่ใช่ไฟล์ปฏิทิน (.ics)");
        return none;
    }
    Reader reader(today);
    const auto walk = [&](icalcomponent* cal) {
        for (icalcomponent* ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT))
            if (!reader.event(ev)) return false;
        return true;
    };
    // One calendar, or several one after the other (libical then wraps them in an XROOT).
    bool within = true;
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        within = walk(root.get());
    } else {
        for (icalcomponent* cal =
                 icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
             cal && within;
             cal = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            within = walk(cal);
    }
    // Copied before the limit check. On refusal, `none` is returned instead, so a refused file
    // gives no counts and no events.
    ICalImport out = reader.out;
    if (!within) {
        none.error = QStringLiteral(
                         "ไฟล์นี้มีเหตุการณ์มากเกินไป (เกิน %1 รายการ) "
                         "ไม่ใช่ไฟล์ปฏิทินวันหยุดของโรงเรียน")
                         .arg(icallimits::kMaxEvents);
        qCWarning(lcCalendar) << "calendar file refused: more than" << icallimits::kMaxEvents
                              << "events";
        return none;
    }
    // The error is picked in this order: only timed events, then everything outside the allowed
    // years, then no dates at all. A file that gives at least one event carries no error.
    if (out.events.isEmpty() && out.timed > 0)
        out.error = QStringLiteral("ไม่พบวันหยุด (เหตุการณ์ทั้งวัน) ในไฟล์นี้\n") + leftOutText(out, today);
    else if (out.events.isEmpty() && out.outside > 0)
        out.error = QStringLiteral("ทุกวันที่ในไฟล์นี้อยู่นอกช่วงที่ใส่ได้ (ตั้งแต่ %1 ถึง %2)")
                        .arg(thaiDate(firstAllowedDate(today)), thaiDate(lastAllowedDate(today)));
    else if (out.events.isEmpty())
        out.error = QStringLiteral("ไม่พบวันที่ใด ๆ ในไฟล์นี้");
    qCInfo(lcCalendar) << "calendar file read:" << out.read << "events," << out.events.size()
                       << "giving days off," << out.timed << "with a time of day (left out),"
                       << out.outside << "outside the allowed years," << out.unusable
                       << "without a usable date";
    return out;
}

QString leftOutText(const ICalImport& in, QDate today) {
    QStringList lines;
    // One line for each non-zero counter, in this order: timed, outside, unusable.
    if (in.timed > 0) lines << QStringLiteral("(ข้าม %1 รายการที่มีเวลาเริ่ม ไม่ใช่วันหยุด)").arg(in.timed);
    if (in.outside > 0)
        lines << QStringLiteral("(ข้าม %1 รายการที่อยู่นอกช่วง %2 ถึง %3)")
                     .arg(in.outside)
                     .arg(thaiDate(firstAllowedDate(today)), thaiDate(lastAllowedDate(today)));
    if (in.unusable > 0) lines << QStringLiteral("(ข้าม %1 รายการที่ไม่มีวันที่ที่ใช้ได้)").arg(in.unusable);
    return lines.join(u'\n');
}

Calendar ICalImport::entries() const {
    Calendar all;
    for (const ICalEvent& e : events) all += e.entries;
    return all;
}

QByteArray toICalendar(const Calendar& calendar, const QDateTime& stamp) {
    Component root(icalcomponent_new_vcalendar());
    icalcomponent_add_property(root.get(),
                               icalproperty_new_prodid("-//Tavirin//School calendar//TH"));
    icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(root.get(), icalproperty_new_calscale("GREGORIAN"));
    // DTSTAMP is written in UTC from `stamp`. All events share it.
    const icaltimetype dtstamp = icaltime_from_timet_with_zone(time_t(stamp.toSecsSinceEpoch()), 0,
                                                               icaltimezone_get_utc_timezone());
    for (qsizetype i = 0; i < calendar.size(); ++i) {
        const CalendarEntry& e = calendar[i];
        icalcomponent* ev = icalcomponent_new_vevent();
        // The UID is the first 16 hex characters of a SHA-1 over the start, the name and the kind,
        // followed by the entry's 1-based position, so two identical entries still get distinct
        // UIDs.
        const QByteArray uid = "tavirin-" +
                               QCryptographicHash::hash(e.start.toString(Qt::ISODate).toUtf8() +
                                                            e.name.toUtf8() + kindValue(e),
                                                        QCryptographicHash::Sha1)
                                   .toHex()
                                   .left(16) +
                               '-' + QByteArray::number(i + 1) + "@tavirin";
        icalcomponent_add_property(ev, icalproperty_new_uid(uid.constData()));
        icalcomponent_add_property(ev, icalproperty_new_dtstamp(dtstamp));
        icalcomponent_add_property(ev, icalproperty_new_dtstart(icalDay(e.start)));
        // DTEND is exclusive. An entry for Jan 1–3 writes DTEND Jan 4, which lastDay reads back as
        // Jan 3.
        icalcomponent_add_property(ev, icalproperty_new_dtend(icalDay(e.end.addDays(1))));
        icalcomponent_add_property(ev, icalproperty_new_summary(e.name.toUtf8().constData()));
        icalcomponent_add_property(ev,
                                   icalproperty_new_description(ruleText(e).toUtf8().constData()));
        // TRANSPARENT marks the day as not busy time for other calendar programs.
        icalcomponent_add_property(ev, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        icalproperty* kind = icalproperty_new_x(kindValue(e).constData());
        // The name is set after creation because icalproperty_new_x takes only the value.
        icalproperty_set_x_name(kind, kKindProperty);
        icalcomponent_add_property(ev, kind);
        // Once added, `ev` is owned by `root` and is freed with it.
        icalcomponent_add_component(root.get(), ev);
    }
    // The _r variant returns a buffer the caller owns. It is copied into the QByteArray and then
    // released with libical's own free.
    char* text = icalcomponent_as_ical_string_r(root.get());
    const QByteArray out(text);
    icalmemory_free_buffer(text);
    return out;
}

}  // namespace tavirin
