/*
 * Works out when the PC should switch itself on before the next day's first bell, hands that time
 * to the RTC, and at the next start tells whether that alarm is what booted the PC. nextWake()
 * walks the days from today and stops at the first bell whose alarm lies between kMinAheadSeconds
 * and kMaxAheadSeconds from now. arm() sets that alarm, or clears one kept from before, and
 * answered() retries once with the next morning when the RTC refused a time more than a day ahead.
 * keepLastSet() keeps each alarm set in the store with a flag saying whether it was such a
 * next-morning fallback, so that noteStart() can compare it with the boot time and then forget it.
 * Each RTC answer lands in lastAnswer_, is journalled through record() and is announced with
 * changed().
 */
#include "scheduler/poweronalarm.h"

#include "calendar/calendar.h"
#include "calendar/dayplan.h"
#include "calendar/dayrules.h"
#include "journal/journal.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "store/programstore.h"

#include <QPointer>

#include <memory>

namespace tavirin {

namespace {

// kLastKey holds the alarm as UTC ISO text, written by keepLastSet() and read back by noteStart();
// an empty value means no alarm is outstanding.
const QString kApp = QStringLiteral("tavirin_power");
const QString kSection = QStringLiteral("power_on");
const QString kLeadKey = QStringLiteral("minutes_before");
const QString kLastKey = QStringLiteral("last_alarm");        // ISO, UTC; "" none
const QString kFallbackKey = QStringLiteral("last_fallback");  // "1": the next morning instead

// Journal action text; the asked time is appended after a space.
const QString kAction = QStringLiteral("ตั้งเวลาเปิดเครื่องเอง");

// Turns the RTC's error into the text kept in lastAnswer_ when setting the alarm failed.
QString failureText(const Result& r) {
    return QStringLiteral("ตั้งเวลาเปิดเครื่องไม่ได้ (%1)").arg(r.error);
}

}  // namespace

// An invalid time gives an empty string rather than text built from a null date.
QString thaiDateTime(const QDateTime& t) {
    if (!t.isValid()) return {};
    return weekdayText(t.date().dayOfWeek()) + u' ' + thaiDate(t.date()) + u' ' +
           t.time().toString(QStringLiteral("HH:mm"));
}

PowerOnAlarm::PowerOnAlarm(ProgramStore& store, const DayRules& rules, const Clock& clock,
                           Journal* journal, RtcWake* rtc, QObject* parent)
    : QObject(parent), store_(store), rules_(rules), clock_(clock), journal_(journal), rtc_(rtc) {}

// Anything that is not an integer from 0 to kMaxLeadMinutes after trimming (e.g. "abc" or "200")
// falls back to the default of 15 with a warning, so a damaged value never turns the wake off. A
// missing key gives the default too.
int PowerOnAlarm::leadMinutes() const {
    const QString stored =
        store_.GetSetting(kApp, kSection, kLeadKey, QString::number(kDefaultLeadMinutes));
    bool ok = false;
    const int m = stored.trimmed().toInt(&ok);
    if (!ok || m < 0 || m > kMaxLeadMinutes) {
        qCWarning(lcShutdown).noquote() << "the stored minutes before the first bell" << stored
                                        << "are not 0 to" << kMaxLeadMinutes << "; using"
                                        << kDefaultLeadMinutes;
        return kDefaultLeadMinutes;
    }
    return m;
}

// A value out of range is refused without touching the store; changed() is emitted only after a
// successful save. 0 turns the wake off.
Outcome PowerOnAlarm::setLeadMinutes(int minutes) {
    if (minutes < 0 || minutes > kMaxLeadMinutes)
        return Outcome::refused(
            QStringLiteral("ตั้งได้ 0 ถึง %1 นาที (0 = ไม่เปิดเครื่องเอง)").arg(kMaxLeadMinutes));
    if (const Result r = store_.SaveSetting(kApp, kSection, kLeadKey, QString::number(minutes));
        !r) {
        qCWarning(lcShutdown).noquote() << "the minutes before the first bell were not saved:"
                                        << r.error;
        return Outcome::failed(QStringLiteral("บันทึกการตั้งค่าไม่ได้"));
    }
    qCInfo(lcShutdown) << "the PC switches itself on" << minutes << "minutes before the first bell";
    emit changed();
    return Outcome::done();
}

std::optional<QDateTime> PowerOnAlarm::nextWake() const {
    const int lead = leadMinutes();
    if (lead == 0) return std::nullopt;
    const QDateTime now = clock_.now();
    // Without a valid time there is nothing to count from, so no wake is given.
    if (!now.isValid()) return std::nullopt;
    // Read once for the nine days (this runs every minute).
    const std::array<DayProgram, 7> programs = readAllDayPrograms(store_);
    const Calendar calendar = rules_.calendar();
    // Days 0 to 8 are walked in order, today first, so the earliest qualifying day wins.
    for (int day = 0; day <= 8; ++day) {
        const QDate date = now.date().addDays(day);
        // Today as it rings now (its changes in force); any other day as a whole. Today
        // counts only before its first bell: a PC going down once the day's bells have
        // begun wakes for the next day's.
        const DayPlan plan = day == 0 ? rules_.today()
                                      : planDay(programs, calendar, TodayChanges{}, date,
                                                date.dayOfWeek());
        // nextBell(-1) is taken as the day's first bell in seconds after midnight; a day without
        // any bell is skipped.
        const std::optional<int> first = plan.nextBell(-1);
        if (!first) continue;
        // E.g. a first bell at 07:30 (27000 s) with a lead of 15 minutes gives a wake at 07:15 on
        // that date.
        const QDateTime wake =
            QDateTime(date, QTime(0, 0).addSecs(*first)).addSecs(-qint64(lead) * 60);
        // Once a wake lies beyond eight days the search gives up, since later days lie further
        // still. A wake already past or under two minutes away moves on to the next day: at 07:20,
        // today's 07:15 gives a negative `ahead`, so tomorrow is tried.
        const qint64 ahead = now.secsTo(wake);
        if (ahead > kMaxAheadSeconds) return std::nullopt;
        if (ahead >= kMinAheadSeconds) return wake;
    }
    return std::nullopt;
}

// Tells "off" apart from "no bell ahead" before asking nextWake(), which would give nothing in
// both cases.
QString PowerOnAlarm::nextWakeText() const {
    if (leadMinutes() == 0) return QStringLiteral("เปิดเครื่องเองครั้งถัดไป: ไม่ได้ตั้ง");
    const std::optional<QDateTime> wake = nextWake();
    if (!wake) return QStringLiteral("เปิดเครื่องเองครั้งถัดไป: ไม่มีออดใน 8 วันข้างหน้า");
    return QStringLiteral("เปิดเครื่องเองครั้งถัดไป: ") + thaiDateTime(*wake);
}

void PowerOnAlarm::arm(int limitMs, std::function<void()> done) {
    // `done` once: by the answer or by the limit, whichever comes first.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [once] {
        if (auto f = std::exchange(*once, {})) f();
    };
    // A negative limit sets no timer: `done` then waits for the RTC's answer alone.
    if (limitMs >= 0) QTimer::singleShot(limitMs, this, finish);

    const std::optional<QDateTime> wake = nextWake();
    // The RTC is asked to clear only when an alarm was kept; with none kept and no wake due,
    // nothing is sent to it.
    const bool hadOne = !store_.GetSetting(kApp, kSection, kLastKey).isEmpty();
    // Without an RTC, `done` runs at once.
    if (!rtc_) {
        lastAnswer_ = QStringLiteral("เครื่องนี้ตั้งเวลาเปิดเครื่องไม่ได้");
        finish();
        return;
    }
    if (wake) {
        setAlarm(*wake, false, finish);
        return;
    }
    const QString why = leadMinutes() == 0 ? QStringLiteral("ปิดการเปิดเครื่องเองไว้")
                                           : QStringLiteral("ไม่มีออดใน 8 วันข้างหน้า");
    if (!hadOne) {
        lastAnswer_ = QStringLiteral("ไม่ได้ตั้งเวลาเปิดเครื่อง (%1)").arg(why);
        emit changed();
        finish();
        return;
    }
    qCInfo(lcShutdown).noquote() << "the wake alarm is cleared:" << why;
    // The answer may come after this object is gone; it is then dropped, and `finish` is not
    // called from here.
    QPointer<PowerOnAlarm> self(this);
    rtc_->clear([self, why, finish](const RtcWakeAnswer& a) {
        if (!self) return;
        if (a.result) {
            // Emptying both keys leaves noteStart() nothing to compare at the next boot.
            self->keepLastSet({}, false);
            self->lastAnswer_ = QStringLiteral("ยกเลิกเวลาเปิดเครื่องแล้ว (%1)").arg(why);
            self->record(QStringLiteral("ยกเลิกเวลาเปิดเครื่องเอง"), QStringLiteral("done"), why);
        } else {
            qCWarning(lcShutdown).noquote() << "the wake alarm was not cleared:" << a.result.error;
            self->lastAnswer_ = QStringLiteral("ยกเลิกเวลาเปิดเครื่องไม่ได้ (%1)").arg(a.result.error);
            self->record(QStringLiteral("ยกเลิกเวลาเปิดเครื่องเอง"), QStringLiteral("failed"),
                         a.result.error);
        }
        emit self->changed();
        finish();
    });
}

void PowerOnAlarm::setAlarm(const QDateTime& when, bool fallback, std::function<void()> finish) {
    qCInfo(lcShutdown).noquote() << "the wake alarm is set for" << when.toString(Qt::ISODate)
                                 << (fallback ? "(the next morning, in place of a later one)" : "");
    QPointer<PowerOnAlarm> self(this);
    // answered() runs only while the object still exists.
    rtc_->set(when, [self, when, fallback, finish](const RtcWakeAnswer& a) {
        if (self) self->answered(when, fallback, a, finish);
    });
}

void PowerOnAlarm::answered(const QDateTime& asked, bool fallback, const RtcWakeAnswer& a,
                            std::function<void()> finish) {
    const QDateTime now = clock_.now();
    if (a.result) {
        // The time asked is kept, not a time read back from the RTC.
        keepLastSet(asked, fallback);
        const QString reason =
            fallback ? QStringLiteral("ตั้งล่วงหน้าเกิน 24 ชั่วโมงไม่ได้ จึงตั้งเป็นเช้าวันถัดไป")
                     : QString();
        lastAnswer_ = QStringLiteral("ตั้งเวลาเปิดเครื่องแล้ว: ") + thaiDateTime(asked) +
                      (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
        record(kAction + u' ' + thaiDateTime(asked), QStringLiteral("done"), reason);
        emit changed();
        finish();
        return;
    }
    // Some RTCs take no alarm more than a day ahead: read back, it holds none (or another
    // time). The next morning at the same time of day then, from where it rings or not.
    if (!fallback && a.readBack && now.secsTo(asked) > 24 * 3600) {
        qCInfo(lcShutdown).noquote() << "the RTC did not take an alarm"
                                     << now.secsTo(asked) / 3600 << "hours ahead:" << a.result.error;
        QDateTime morning(now.date(), asked.time());
        while (now.secsTo(morning) < kMinAheadSeconds) morning = morning.addDays(1);
        setAlarm(morning, true, std::move(finish));
        return;
    }
    qCWarning(lcShutdown).noquote() << "the wake alarm was not set:" << a.result.error;
    lastAnswer_ = failureText(a.result);
    record(kAction + u' ' + thaiDateTime(asked), QStringLiteral("failed"), a.result.error);
    emit changed();
    finish();
}

// Both keys are written even if the first write fails; the warning shows the error of the first
// write that failed.
void PowerOnAlarm::keepLastSet(const QDateTime& when, bool fallback) {
    const Result r1 = store_.SaveSetting(kApp, kSection, kLastKey,
                                         when.isValid() ? when.toUTC().toString(Qt::ISODate)
                                                        : QString());
    const Result r2 =
        store_.SaveSetting(kApp, kSection, kFallbackKey, fallback ? QStringLiteral("1") : QString());
    if (!r1 || !r2)
        qCWarning(lcShutdown).noquote() << "the wake alarm set was not kept:"
                                        << (r1 ? r2.error : r1.error);
}

// Without a journal nothing is recorded; entries are marked as coming from the system, with no
// role or address.
void PowerOnAlarm::record(const QString& action, const QString& outcome, const QString& reason) {
    if (!journal_) return;
    journal_->recordAction({clock_.now(), journal::kFromSystem, QString(), QString(), action,
                            outcome, reason});
}

void PowerOnAlarm::noteStart(const QDateTime& boot) {
    const QString stored = store_.GetSetting(kApp, kSection, kLastKey);
    // With nothing kept, or no valid boot time, there is nothing to judge.
    if (stored.isEmpty() || !boot.isValid()) return;
    QDateTime alarm = QDateTime::fromString(stored, Qt::ISODate);
    // A kept value that does not parse is forgotten, so later starts do not warn again.
    if (!alarm.isValid()) {
        qCWarning(lcShutdown).noquote() << "the wake alarm kept in the store is no time:" << stored;
        keepLastSet({}, false);
        return;
    }
    // A boot within kBootWindowSeconds on either side counts: an alarm at 06:45:00 and a boot at
    // 06:47:30 are 150 s apart, so the alarm switched the PC on.
    const qint64 off = qAbs(alarm.secsTo(boot));
    const bool fallback = store_.GetSetting(kApp, kSection, kFallbackKey) == QLatin1String("1");
    if (off <= kBootWindowSeconds) {
        startedByAlarm_ = true;
        startedByFallback_ = fallback;
        qCInfo(lcShutdown).noquote() << "the PC was switched on by the wake alarm of"
                                     << alarm.toLocalTime().toString(Qt::ISODate) << "(booted"
                                     << off << "s from it)";
        record(QStringLiteral("เครื่องเปิดเองตามเวลาที่ตั้งไว้ ") +
                   thaiDateTime(alarm.toLocalTime()),
               QStringLiteral("done"), QString());
        keepLastSet({}, false);  // told once: a restart of the program is no new boot
    } else if (alarm.secsTo(boot) > kBootWindowSeconds) {
        // Booted well after the alarm: it did not switch the PC on (the firmware's option is
        // off, the PC had no power), or someone was first.
        qCInfo(lcShutdown).noquote() << "the PC booted" << alarm.secsTo(boot)
                                     << "s after the wake alarm: not switched on by it";
        record(QStringLiteral("เครื่องไม่ได้เปิดเองตามเวลาที่ตั้งไว้ ") +
                   thaiDateTime(alarm.toLocalTime()),
               QStringLiteral("failed"),
               QStringLiteral("เครื่องเปิดเมื่อ ") + thaiDateTime(boot.toLocalTime()));
        keepLastSet({}, false);
    }
    // Booted before the alarm: it is still to come (the PC was switched on by hand).
}

bool PowerOnAlarm::morningWithoutBells() const {
    // True only when all three hold: the alarm booted the PC, that alarm was a next-morning
    // fallback, and today has no bell at all.
    return startedByAlarm_ && startedByFallback_ && !rules_.today().nextBell(-1);
}

}  // namespace tavirin
