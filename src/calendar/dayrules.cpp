/*
 * Carries out the operator's changes to the school calendar and to today's bells, and handles the
 * calendar and backup files. Each change is checked, may be put to the operator through the
 * dialogs, and then goes through commit. commit plans today before and after the change from the
 * same programs and time, marks bells that have rung so they do not ring twice, and warns about
 * bells the change would skip. It then writes calendar and today's record in one roll-back burst
 * and calls the change listeners. The question flags let a caller answer every question in advance
 * or refuse any that comes up, around a single operation.
 */
#include "calendar/dayrules.h"

#include "calendar/backup.h"
#include "calendar/icalendar.h"
#include "calendar/thaiholidays.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/logging.h"
#include "store/keylayout.h"
#include "store/programstore.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace tavirin {

const QString DayRules::kCalendarTitle = QStringLiteral("ปฏิทินโรงเรียน");
const QString DayRules::kTodayTitle = QStringLiteral("เปลี่ยนเฉพาะวันนี้");

namespace {

// Seconds in a day; a moved bell at or beyond this, or below 0, would cross midnight.
constexpr int kDaySeconds = 24 * 60 * 60;

// Shown whenever a store write fails; the roll-back burst is what keeps the data unchanged.
const QString kNotSaved = QStringLiteral("บันทึกไม่สำเร็จ ข้อมูลยังเป็นเหมือนเดิม\n(ดิสก์อาจเต็มหรือเขียนไม่ได้)");

// Whole seconds since midnight; milliseconds are dropped, so 10:00:00.900 gives 36000.
int secondsOf(QTime t) {
    return t.msecsSinceStartOfDay() / 1000;
}

// A period that does not ring has no trigger, so commit's comparison skips it.
std::optional<int> triggerSeconds(const PeriodPlan& p) {
    if (!p.rings()) return std::nullopt;
    return secondsOf(p.due);
}

// Lines of an import's question; beyond, the rest is one line.
constexpr qsizetype kMaxListed = 12;

// The dates the entries cover, each once.
qsizetype daysCovered(const Calendar& entries) {
    // A set counts a day once, so entries covering days 1–3 and 2–4 give 4, not 6.
    QSet<QDate> days;
    for (const CalendarEntry& e : entries)
        for (QDate d = e.start; d <= e.end; d = d.addDays(1)) days.insert(d);
    return days.size();
}

// std::all_of is true for an empty list.
bool allNoBells(const Calendar& entries) {
    return std::all_of(entries.cbegin(), entries.cend(),
                       [](const CalendarEntry& e) { return e.kind == RuleKind::NoBells; });
}

// What an .ics file adds, before anything is: a repeating event as one line (its days, the
// first and the last), any other one line each; then what the file holds that is left out.
QString importQuestion(const ICalImport& in, const Calendar& fresh, QDate today) {
    // Entries are matched by their encoded line, so only an exact match on dates, kind, argument
    // and name counts as being added.
    QSet<QString> adding;
    for (const CalendarEntry& e : fresh) adding.insert(encodeEntry(e));
    // When every added entry is NoBells, the heading states the rule once and the lines leave it
    // out.
    const bool holidays = allNoBells(fresh);
    QStringList lines;
    for (const ICalEvent& ev : in.events) {
        Calendar adds;
        for (const CalendarEntry& e : ev.entries)
            if (adding.contains(encodeEntry(e))) adds.append(e);
        // An event whose entries are all in the calendar already adds nothing and gets no line.
        if (adds.isEmpty()) continue;
        // An entry of ours with another rule says which.
        const QString rule = holidays ? QString() : QStringLiteral(" — ") + ruleText(adds.first());
        // A repeating event with several new entries is summed up as one line: its distinct days,
        // the first start and the last end.
        if (ev.repeats && adds.size() > 1) {
            lines << QStringLiteral("• %1: %2 วัน ตั้งแต่ %3 ถึง %4")
                             .arg(ev.name, QString::number(daysCovered(adds)),
                                  thaiDate(adds.first().start), thaiDate(adds.last().end)) +
                         rule;
        } else {
            for (const CalendarEntry& e : adds)
                lines << QStringLiteral("• %1: %2").arg(e.name, thaiRange(e)) + rule;
        }
    }
    // With 20 lines, the first 11 are kept and the twelfth says 9 more, so the question never
    // lists more than 12 lines.
    if (lines.size() > kMaxListed) {
        const qsizetype more = lines.size() - (kMaxListed - 1);
        lines.resize(kMaxListed - 1);
        lines << QStringLiteral("…และอีก %1 รายการ").arg(more);
    }
    // The heading counts distinct days over all new entries, not the entries themselves.
    QString q = (holidays ? QStringLiteral("จะเพิ่ม %1 วันลงในปฏิทิน (ไม่มีออด):\n")
                          : QStringLiteral("จะเพิ่ม %1 วันลงในปฏิทิน:\n"))
                    .arg(daysCovered(fresh)) +
                lines.join(u'\n');
    if (const QString left = leftOutText(in, today); !left.isEmpty()) q += u'\n' + left;
    return q;
}

}  // namespace

// Keeps references only; the store, clock and dialogs must outlive this object.
DayRules::DayRules(ProgramStore& store, const Clock& clock, Dialogs& dialogs)
    : store_(store), clock_(clock), dialogs_(dialogs) {}

// The clock is asked on every call, so the date can change between two calls made around midnight.
QDate DayRules::todayDate() const {
    return clock_.now().date();
}

int DayRules::secondsNow() const {
    return secondsOf(clock_.now().time());
}

// Reads the store each time; nothing is cached, so every operation starts from what is stored.
Calendar DayRules::calendar() const {
    return readCalendar(store_);
}

TodayChanges DayRules::todayChanges() const {
    return readTodayChanges(store_, todayDate());
}

DayPlan DayRules::today() const {
    const QDateTime now = clock_.now();
    // Passes the current time of day, unlike plan(), which calls planDay without one.
    return planDay(store_, now.date(), now.date().dayOfWeek(), now.time());
}

DayPlan DayRules::plan(QDate date) const {
    return planDay(store_, date, date.dayOfWeek());
}

Outcome DayRules::refuse(const QString& why) {
    qCInfo(lcCalendar).noquote() << "refused:" << why;
    return Outcome::refused(why);
}

// Three modes: a pre-answered operation always says yes, a normal one asks the operator, and one
// run without questions says no and keeps the question for withoutQuestions to report.
bool DayRules::confirm(const QString& title, const QString& question, bool defaultNo) {
    if (questionsAnswered_) {
        qCInfo(lcCalendar).noquote() << "confirmed by the one who asked:" << question;
        return true;
    }
    if (!questionsRefused_)
        return defaultNo ? dialogs_.askYesNoDefaultNo(title, question)
                         : dialogs_.askYesNo(title, question);
    qCInfo(lcCalendar).noquote() << "a question no one at the PC can answer; refused:" << question;
    refusedQuestion_ = question;
    return false;
}

// The flag is set only while op runs, so later operations ask again.
Outcome DayRules::confirmedElsewhere(const std::function<Outcome()>& op) {
    questionsAnswered_ = true;
    Outcome o = op();
    questionsAnswered_ = false;
    return o;
}

// Any question op would ask is answered no and remembered. A refusal with no reason of its own, as
// confirm's callers return, gets the remembered question as its reason.
Outcome DayRules::withoutQuestions(const std::function<Outcome()>& op) {
    questionsRefused_ = true;
    refusedQuestion_.clear();
    Outcome o = op();
    questionsRefused_ = false;
    if (!refusedQuestion_.isEmpty() && o.status == Outcome::Status::Refused && o.reason.isEmpty())
        o.reason = QStringLiteral("ต้องยืนยันที่เครื่องตีออด: ") + refusedQuestion_;
    refusedQuestion_.clear();
    return o;
}

// The flag tells listeners whether the day programs changed as well: false after calendar and
// today writes, true after a backup is restored.
void DayRules::notifyChanged(bool programsChanged) {
    for (const auto& changed : changed_) changed(programsChanged);
}

Outcome DayRules::commit(const char* what, const Calendar& calendar, TodayChanges changes,
                         const QString& title) {
    const QDateTime now = clock_.now();
    const QDate date = now.date();
    const int nowSeconds = secondsOf(now.time());
    // Programs, calendar and today's record are all read before anything is written, so both plans
    // see the same programs.
    const std::array<DayProgram, 7> programs = readAllDayPrograms(store_);
    const Calendar calendarBefore = readCalendar(store_);
    const TodayChanges todayBefore = readTodayChanges(store_, date);
    // The new record is stamped with today, so readTodayChanges drops it on any later date.
    changes.date = date;
    const DayPlan before =
        planDay(programs, calendarBefore, todayBefore, date, date.dayOfWeek(), now.time());
    // The after-plan uses the proposed calendar and changes but the same time of day, so the two
    // differ only by the change.
    const DayPlan after = planDay(programs, calendar, changes, date, date.dayOfWeek(), now.time());

    // The same bell (same program, period and time there) before and after the change.
    QStringList lost;
    // A bell is the same only when program and base time match; a period that switched program is
    // not treated as moved.
    for (int n = 1; n <= 24; ++n) {
        const PeriodPlan& b = before.periods[std::size_t(n - 1)];
        const PeriodPlan& a = after.periods[std::size_t(n - 1)];
        const std::optional<int> tb = triggerSeconds(b), ta = triggerSeconds(a);
        if (!tb || !ta || *tb == *ta || b.application != a.application || b.base != a.base)
            continue;
        // At 10:00, a bell at 09:50 moved 15 minutes later to 10:05 is recorded as rung, so it
        // does not ring a second time.
        if (*tb <= nowSeconds && *ta > nowSeconds) {
            // It has rung (or its time passed with the program off): not a second time today.
            changes.rang.append({a.application, n, a.base, clockText(b.due)});
        } else if (*tb > nowSeconds && *ta <= nowSeconds) {
            lost << QStringLiteral("ช่วงที่ %1 เวลา %2 (เวลาใหม่ %3)")
                        .arg(n)
                        .arg(clockMinutesText(b.due), clockMinutesText(a.due));
        }
    }
    if (!lost.isEmpty() &&
        !confirm(title, QStringLiteral("ออดต่อไปนี้ของวันนี้จะไม่ดัง เพราะเวลาใหม่ผ่านไปแล้ว:\n") +
                            lost.join(u'\n') + QStringLiteral("\n\nต้องการบันทึกหรือไม่ ?"))) {
        qCInfo(lcCalendar) << what << "not saved: the operator kept the bells still to come";
        // The empty reason lets withoutQuestions replace it with the question that was refused.
        return Outcome::refused({});
    }

    Result r;
    {
        // Both writers open their own bursts inside this one, so a failure in either rolls both
        // back.
        ProgramStore::Burst burst(store_, ProgramStore::Burst::OnFailure::RollBack);
        Result written;
        // An unchanged calendar is not written at all.
        if (calendar != calendarBefore) written = writeCalendar(store_, calendar);
        // A day without changes stays without a record of its own.
        const bool untouched =
            changes == todayBefore ||
            (todayBefore == TodayChanges{} && changes.isEmpty() && changes.rang.isEmpty());
        if (written && !untouched) written = writeTodayChanges(store_, changes);
        const Result synced = burst.finish();
        // Gives the outer burst's result when both writes succeeded, otherwise the first failure.
        r = written ? synced : written;
    }
    if (!r) {
        qCWarning(lcCalendar).noquote() << what << "not saved, the store is as it was:" << r.error;
        return Outcome::failed(kNotSaved);
    }
    qCInfo(lcCalendar).noquote() << what << "saved;" << calendar.size() << "calendar entries";
    notifyChanged(false);
    return Outcome::done();
}

// ---- the calendar ----

QString DayRules::shiftLeavesDay(const CalendarEntry& e) const {
    if (e.kind != RuleKind::Shift) return {};
    // Every weekday the range holds, with the program it has now.
    for (qint64 i = 0; i < qMin<qint64>(7, e.days()); ++i) {
        const int day = e.start.addDays(i).dayOfWeek();
        const DayProgram program = readDayProgram(store_, day);
        for (int n = 1; n <= 24; ++n) {
            const std::optional<int> t = periodSeconds(program.period(n));
            if (!t) continue;
            const int moved = *t + e.minutes * 60;
            // A bell at 23:30 moved 45 minutes later would land at 24:15, past kDaySeconds, so the
            // shift is refused.
            if (moved < 0 || moved >= kDaySeconds)
                return QStringLiteral("%1 ทำให้ออด%2 เวลา %3 เลยเที่ยงคืน\nกรุณาเลื่อนให้น้อยลง")
                    .arg(shiftText(e.minutes), weekdayText(day), minutesText(*t));
        }
    }
    return {};
}

Outcome DayRules::addEntry(const CalendarEntry& e) {
    // Validation runs before the calendar is read, so a bad entry is refused without touching the
    // store.
    if (QString why = checkEntry(e, todayDate()); !why.isEmpty()) return refuse(why);
    if (QString why = shiftLeavesDay(e); !why.isEmpty()) return refuse(why);
    Calendar cal = calendar();
    // The entry limit is checked on the stored calendar, before appending.
    if (cal.size() >= calendarlimits::kMaxEntries)
        return refuse(QStringLiteral("ปฏิทินมีได้ไม่เกิน %1 รายการ").arg(calendarlimits::kMaxEntries));
    cal.append(e);
    // Today's changes are passed on unchanged; commit can still add rang records if the new entry
    // moves a bell of today.
    return commit("calendar entry added", cal, todayChanges(), kCalendarTitle);
}

Outcome DayRules::changeEntry(qsizetype index, const CalendarEntry& e) {
    Calendar cal = calendar();
    // The index is checked first, so a stale index is refused even for a valid entry.
    if (index < 0 || index >= cal.size()) return refuse(QStringLiteral("ไม่มีรายการนี้ในปฏิทิน"));
    if (QString why = checkEntry(e, todayDate()); !why.isEmpty()) return refuse(why);
    if (QString why = shiftLeavesDay(e); !why.isEmpty()) return refuse(why);
    cal[index] = e;  // keeps its place among the entries of equal length
    return commit("calendar entry changed", cal, todayChanges(), kCalendarTitle);
}

Outcome DayRules::removeEntry(qsizetype index) {
    Calendar cal = calendar();
    if (index < 0 || index >= cal.size()) return refuse(QStringLiteral("ไม่มีรายการนี้ในปฏิทิน"));
    const CalendarEntry e = cal[index];
    // The entry is copied before removal so the question can name it; answering no returns without
    // a reason.
    if (!confirm(kCalendarTitle,
                 QStringLiteral("ลบ \"%1\" (%2) ออกจากปฏิทินหรือไม่ ?").arg(e.name, thaiRange(e))))
        return Outcome::refused({});
    cal.removeAt(index);
    return commit("calendar entry removed", cal, todayChanges(), kCalendarTitle);
}

Outcome DayRules::addEntries(const Calendar& entries,
                             const std::function<QString(const Calendar&)>& question,
                             const std::function<QString(const Calendar&)>& again) {
    Calendar cal = calendar();
    Calendar fresh;
    // Duplicates are dropped both against the calendar and within the list itself, by comparing
    // every field.
    for (const CalendarEntry& e : entries)
        if (!cal.contains(e) && !fresh.contains(e)) fresh.append(e);
    if (fresh.isEmpty()) return refuse(QStringLiteral("ทุกรายการอยู่ในปฏิทินแล้ว"));
    // The limit counts only new entries: with 995 stored and 8 new, 1003 exceeds 1000 and the
    // import is refused.
    if (cal.size() + fresh.size() > calendarlimits::kMaxEntries)
        return refuse(QStringLiteral("ปฏิทินมีได้ไม่เกิน %1 รายการ (มีอยู่ %2 จะเพิ่มอีก %3)")
                          .arg(calendarlimits::kMaxEntries)
                          .arg(cal.size())
                          .arg(fresh.size()));
    // The question tells how many given entries were already present and how a day with several
    // entries is ruled.
    const QString ask =
        question(fresh) +
        (fresh.size() < entries.size()
             ? QStringLiteral("\n(อีก %1 รายการมีอยู่ในปฏิทินแล้ว)").arg(entries.size() - fresh.size())
             : QString()) +
        QStringLiteral(
            "\n\nวันที่มีหลายรายการ ใช้รายการที่ช่วงวันสั้นที่สุด "
            "ถ้ายาวเท่ากันใช้รายการที่เพิ่มทีหลัง\n\nต้องการเพิ่มหรือไม่ ?");
    if (!confirm(kCalendarTitle, ask)) return Outcome::refused({});
    // The second question, when `again` gives one, defaults to no, so a quick confirm does not add
    // an unusually large import.
    if (const QString more = again ? again(fresh) : QString();
        !more.isEmpty() && !confirm(kCalendarTitle, more, true)) {
        qCInfo(lcCalendar) << "calendar entries not added: the second question was answered no";
        return Outcome::refused({});
    }
    // New entries go to the end, so on a day shared with a stored entry of the same length, the
    // new one rules.
    cal += fresh;
    return commit("calendar entries added", cal, todayChanges(), kCalendarTitle);
}

Outcome DayRules::addThaiHolidays(int year) {
    const QDate today = todayDate();
    // The years accepted are those of firstAllowedDate and lastAllowedDate, shown in the Buddhist
    // era.
    if (year < firstAllowedDate(today).year() || year > lastAllowedDate(today).year())
        return refuse(QStringLiteral("เพิ่มวันหยุดได้เฉพาะปี พ.ศ. %1 ถึง %2")
                          .arg(firstAllowedDate(today).year() + 543)
                          .arg(lastAllowedDate(today).year() + 543));
    return addEntries(fixedThaiHolidays(year), [year](const Calendar& fresh) {
        return QStringLiteral(
                   "เพิ่มวันหยุดราชการที่ตรงกับวันที่เดิมทุกปีของปี พ.ศ. %1 "
                   "จำนวน %2 รายการลงในปฏิทิน (ไม่มีออด)")
            .arg(year + 543)
            .arg(fresh.size());
    });
}

// Reads at most limit+1 bytes, so a file longer than the limit comes back with more than limit
// bytes. nullopt means the read worked; an Outcome is the failure to return.
std::optional<Outcome> DayRules::readFile(const QString& path, qint64 limit, QByteArray* bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcCalendar).noquote() << "cannot read" << path << ":" << f.errorString();
        return Outcome::failed(QStringLiteral("เปิดไฟล์ไม่ได้\n%1").arg(path));
    }
    *bytes = f.read(limit + 1);
    return std::nullopt;
}

Outcome DayRules::writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was. The checks stop at the first failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        qCWarning(lcCalendar).noquote() << "cannot write" << path << ":" << f.errorString();
        return Outcome::failed(QStringLiteral("บันทึกไฟล์ไม่ได้\n%1").arg(path));
    }
    qCInfo(lcCalendar).noquote() << "written" << path;
    return Outcome::done(QStringLiteral("บันทึกไฟล์แล้ว\n%1").arg(path));
}

Outcome DayRules::importICalendar(const QString& path) {
    QByteArray bytes;
    if (std::optional<Outcome> unread = readFile(path, icallimits::kMaxFileBytes, &bytes))
        return *unread;
    const QDate today = todayDate();
    // Today is passed so the parse can use the allowed years from the same date as the question
    // below.
    const ICalImport in = parseICalendar(bytes, today);
    if (!in.error.isEmpty()) {
        qCWarning(lcCalendar).noquote() << "calendar file" << path << "refused:" << in.error;
        return Outcome::failed(in.error);
    }
    return addEntries(
        in.entries(), [&](const Calendar& fresh) { return importQuestion(in, fresh, today); },
        [](const Calendar& fresh) {
            const qsizetype days = daysCovered(fresh);
            // Only a file covering more than kAskAgainDays distinct days gets the second question.
            if (days <= icallimits::kAskAgainDays) return QString();
            return (allNoBells(fresh) ? QStringLiteral("ไฟล์นี้จะทำให้ %1 วันไม่มีออด (เกิน %2 วัน)")
                                      : QStringLiteral("ไฟล์นี้จะเปลี่ยนออดของ %1 วัน (เกิน %2 วัน)"))
                       .arg(days)
                       .arg(icallimits::kAskAgainDays) +
                   QStringLiteral(
                       "\nวันหยุดของโรงเรียนมักมีไม่ถึงเท่านี้ กรุณาตรวจดูไฟล์อีกครั้ง"
                       "\n\nยืนยันเพิ่มทั้ง %1 วันหรือไม่ ?")
                       .arg(days);
        });
}

Outcome DayRules::exportICalendar(const QString& path) {
    // The export uses the calendar as stored now and the clock's current time.
    return writeFile(path, toICalendar(calendar(), clock_.now()));
}

Outcome DayRules::exportBackup(const QString& path) {
    return writeFile(path, toBackupFile(readBackup(store_), clock_.now()));
}

Outcome DayRules::importBackup(const QString& path) {
    QByteArray bytes;
    if (std::optional<Outcome> unread = readFile(path, backuplimits::kMaxFileBytes, &bytes))
        return *unread;
    QString why;
    const std::optional<Backup> backup = parseBackupFile(bytes, &why);
    if (!backup) return Outcome::failed(why);
    // A backup replaces all seven day programs and the whole calendar, so the operator confirms
    // first.
    if (!confirm(kCalendarTitle, QStringLiteral("ข้อมูลสำรองนี้จะแทนที่ตารางออดทั้ง 7 วัน ที่อยู่วิทยุออนไลน์ "
                                                "และปฏิทินทั้งหมดของเครื่องนี้ (ปฏิทินในไฟล์มี %1 รายการ)\n"
                                                "ข้อมูลเดิมจะหายไป\n\nต้องการนำเข้าหรือไม่ ?")
                                     .arg(backup->calendar.size())))
        return Outcome::refused({});
    if (const Result r = writeBackup(store_, *backup); !r) {
        qCWarning(lcCalendar).noquote()
            << "backup" << path << "not restored, the store is as it was:" << r.error;
        return Outcome::failed(kNotSaved);
    }
    qCInfo(lcCalendar).noquote() << "backup restored from" << path;
    // true: a restored backup changes the day programs, not only the calendar.
    notifyChanged(true);
    return Outcome::done();
}

// ---- today only ----

Outcome DayRules::noBellsToday() {
    TodayChanges c = todayChanges();
    // No bells and another weekday's program exclude each other, so setting one clears the other.
    c.noBells = true;
    c.weekday = 0;
    return commit("no bells today", calendar(), c, kTodayTitle);
}

Outcome DayRules::ringWeekdayToday(int weekday) {
    if (weekday < 1 || weekday > 7)
        return refuse(QStringLiteral("วันในสัปดาห์ต้องเป็น 1 (จันทร์) ถึง 7 (อาทิตย์)"));
    TodayChanges c = todayChanges();
    // Choosing a weekday takes back a no-bells day.
    c.noBells = false;
    c.weekday = weekday;
    return commit("another weekday's program today", calendar(), c, kTodayTitle);
}

Outcome DayRules::shiftRemainingToday(int minutes) {
    if (minutes == 0 || qAbs(minutes) > calendarlimits::kMaxShiftMinutes)
        return refuse(QStringLiteral("เลื่อนออดได้ครั้งละ 1 ถึง %1 นาที (เร็วขึ้นหรือช้าลง)")
                          .arg(calendarlimits::kMaxShiftMinutes));
    const QDateTime now = clock_.now();
    const int nowSeconds = secondsOf(now.time());
    const DayPlan plan = today();
    TodayChanges c = todayChanges();
    // Shifts and skips share one limit of kMaxTodayChanges per day.
    if (c.shifts.size() + c.skippedPeriods.size() >= calendarlimits::kMaxTodayChanges)
        return refuse(QStringLiteral("วันนี้เปลี่ยนไปหลายครั้งแล้ว กรุณายกเลิกบางรายการก่อน"));
    bool any = false;
    // Only bells still to come are checked, since earlier ones have rung; a shift with no such
    // bell is refused.
    for (int n = 1; n <= 24; ++n) {
        const std::optional<int> t = plan.seconds(n);
        if (!t || *t <= nowSeconds) continue;
        any = true;
        const int moved = *t + minutes * 60;
        if (moved < 0 || moved >= kDaySeconds)
            return refuse(QStringLiteral("%1 ทำให้ออดเวลา %2 เลยเที่ยงคืน\nกรุณาเลื่อนให้น้อยลง")
                              .arg(shiftText(minutes), minutesText(*t)));
    }
    if (!any) return refuse(QStringLiteral("วันนี้ไม่มีออดเหลือแล้ว"));
    // The shift applies from the current second on: at 10:00:30 it moves bells after 10:00:30.
    c.shifts.append({QTime(0, 0).addSecs(nowSeconds), minutes});
    return commit("today's remaining bells shifted", calendar(), c, kTodayTitle);
}

Outcome DayRules::skipNextBell() {
    const DayPlan plan = today();
    // nextBell gives the time of the next bell to ring; no such bell means nothing to skip.
    const std::optional<int> next = plan.nextBell(secondsNow());
    if (!next) return refuse(QStringLiteral("วันนี้ไม่มีออดเหลือแล้ว"));
    TodayChanges c = todayChanges();
    if (c.shifts.size() + c.skippedPeriods.size() >= calendarlimits::kMaxTodayChanges)
        return refuse(QStringLiteral("วันนี้เปลี่ยนไปหลายครั้งแล้ว กรุณายกเลิกบางรายการก่อน"));
    // Skips of another program (today's program was changed since) are over.
    if (c.skipApplication != plan.application) c.skippedPeriods.clear();
    c.skipApplication = plan.application;
    // Every period due at that same second is skipped, so periods sharing one bell time are
    // skipped together.
    for (int n = 1; n <= 24; ++n)
        if (plan.seconds(n) == next) c.skippedPeriods.append(n);
    return commit("the next bell skipped", calendar(), c, kTodayTitle);
}

Outcome DayRules::takeBackToday() {
    TodayChanges c = todayChanges();
    // The rang list alone does not count as a change to take back.
    if (!c.noBells && c.weekday == 0 && c.shifts.isEmpty() && c.skippedPeriods.isEmpty())
        return refuse(QStringLiteral("วันนี้ไม่มีการเปลี่ยนแปลงให้ยกเลิก"));
    // What rang before a change stays rung.
    c.noBells = false;
    // rang is kept, so a bell that already rang before a change is still not rung again.
    c.weekday = 0;
    c.shifts.clear();
    c.skippedPeriods.clear();
    c.skipApplication.clear();
    return commit("today's changes taken back", calendar(), c, kTodayTitle);
}

QList<DayRules::Undo> DayRules::changesInForce() {
    const DayPlan plan = today();
    const TodayChanges& c = plan.today;
    QList<Undo> out;
    // Each undo reads today's record when it runs, not when listed, so it removes only its own
    // change from whatever is stored then.
    const auto undo = [this](const char* what, std::function<void(TodayChanges&)> change) {
        return [this, what, change] {
            TodayChanges t = todayChanges();
            change(t);
            return commit(what, calendar(), t, kTodayTitle);
        };
    };
    if (c.noBells)
        out.append({QStringLiteral("ยกเลิก: งดออดทั้งวัน"),
                    undo("no bells today taken back", [](TodayChanges& t) { t.noBells = false; })});
    if (c.weekday != 0)
        out.append({QStringLiteral("ยกเลิก: ใช้ตารางออด") + weekdayText(c.weekday),
                    undo("today's weekday taken back", [](TodayChanges& t) { t.weekday = 0; })});
    // Shifts and skips are offered only when the day rings at all; under no bells they change
    // nothing.
    if (!plan.noBells) {
        for (const TodayChanges::Shift& s : c.shifts)
            out.append({QStringLiteral("ยกเลิก: ออดหลัง %1 %2")
                            .arg(clockMinutesText(s.from), shiftText(s.minutes)),
                        undo("a shift of today taken back",
                             [s](TodayChanges& t) { t.shifts.removeOne(s); })});
        for (const DayPlan::Skip& s : plan.skips)
            out.append({QStringLiteral("ยกเลิก: ข้ามออด ") + minutesText(s.seconds),
                        undo("a skipped bell taken back", [s](TodayChanges& t) {
                            for (int n : s.periods) t.skippedPeriods.removeAll(n);
                        })});
    }
    // A calendar entry is taken back for today only: today rings its own program.
    if (plan.entry && c.weekday == 0 && !c.noBells)
        out.append({QStringLiteral("ตีออดตามปกติวันนี้ (ไม่ใช้ \"%1\")").arg(plan.entry->name),
                    [this, day = plan.ownDay] { return ringWeekdayToday(day); }});
    return out;
}

}  // namespace tavirin
