#pragma once

#include "platform/outcome.h"
#include "platform/wakealarm.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavirin {

class Clock;
class DayRules;
class Journal;
class ProgramStore;

// The PC switched on by its real-time clock before the first bell, so that a PC turned off in
// the evening (the automatic shutdown, the end of the session) rings the next school day by
// itself. The alarm goes `leadMinutes()` before the first bell of the next day that rings any
// (the calendar and the seven programs decide; today's changes end at midnight), at most
// 8 days ahead. An RTC that takes no alarm that far is given the next morning instead: that
// morning, without bells, the program turns the PC off again (morningWithoutBells()).
//
// Kept in the store (section "power_on" of "tavirin_power"): the lead in minutes, and the
// alarm last set, so that the next start can tell whether the alarm switched the PC on.
class PowerOnAlarm : public QObject {
    Q_OBJECT
public:
    PowerOnAlarm(ProgramStore& store, const DayRules& rules, const Clock& clock, Journal* journal,
                 RtcWake* rtc, QObject* parent = nullptr);

    static constexpr int kDefaultLeadMinutes = 15;
    static constexpr int kMaxLeadMinutes = 120;
    static constexpr qint64 kMaxAheadSeconds = 8 * 24 * 3600;
    // A bell of today counts only when its alarm is at least this far ahead.
    static constexpr qint64 kMinAheadSeconds = 120;
    // The PC counts as started by the alarm when it booted this close to it.
    static constexpr qint64 kBootWindowSeconds = 180;

    // 0: the PC is not switched on by itself.
    int leadMinutes() const;
    Outcome setLeadMinutes(int minutes);

    // When the PC is to switch itself on, seen from now; nothing when off or no bell rings
    // within 8 days.
    std::optional<QDateTime> nextWake() const;
    // "เปิดเครื่องเองครั้งถัดไป: วันจันทร์ 14 ธ.ค. 2569 06:45", or why there is none.
    QString nextWakeText() const;

    // Gives the RTC the next wake (or clears it when there is none). `done` runs once the RTC
    // has answered or after `limitMs`, whichever comes first; never twice.
    void arm(int limitMs, std::function<void()> done = {});
    // What arm() did last, in Thai ("" before the first arm()).
    QString lastAnswer() const { return lastAnswer_; }

    // At start-up: whether the PC booted at `boot` because of the alarm last set; journalled.
    void noteStart(const QDateTime& boot);
    bool startedByAlarm() const { return startedByAlarm_; }
    // Started by an alarm set for the next morning in place of a later one, on a day that
    // rings no bell: nothing to stay on for.
    bool morningWithoutBells() const;

signals:
    void changed();  // the lead, the next wake or the last answer

private:
    void setAlarm(const QDateTime& when, bool fallback, std::function<void()> finish);
    void answered(const QDateTime& asked, bool fallback, const RtcWakeAnswer& a,
                  std::function<void()> finish);
    void record(const QString& action, const QString& outcome, const QString& reason);
    void keepLastSet(const QDateTime& when, bool fallback);

    ProgramStore& store_;
    const DayRules& rules_;
    const Clock& clock_;
    Journal* journal_;
    RtcWake* rtc_;
    QString lastAnswer_;
    bool startedByAlarm_ = false;
    bool startedByFallback_ = false;
};

// "วันจันทร์ 14 ธ.ค. 2569 06:45"
QString thaiDateTime(const QDateTime& t);

}  // namespace tavirin
