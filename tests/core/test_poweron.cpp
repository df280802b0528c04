// The PC switched on by its RTC before the first bell, and the session's end, over the real
// core, calendar and journal with the RTC double.
#include "calendar/dayrules.h"
#include "journal/sqlitejournal.h"
#include "model/controlnames.h"
#include "scheduler/coreharness.h"
#include "scheduler/poweronalarm.h"
#include "status/daystatus.h"
#include "status/selftest.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavirin;

namespace {

const QDate kWed(2026, 12, 9);  // the harness's Wednesday

struct JournalFile {
    QTemporaryDir dir;
    FakeClock clock;
    SqliteJournal journal{dir.filePath(QStringLiteral("journal.sqlite")), clock};
    JournalFile() { journal.open(); }
};

struct World {
    JournalFile j;
    CoreHarness h{&j.journal};
    explicit World(QTime at = QTime(16, 30, 0), QDate day = kWed) {
        h.clock.set(day, at);
        h.seedAndArm();
        h.set(QStringLiteral("Time"), QStringLiteral("m27"), QStringLiteral("1"));
        h.arming.armToday();
    }
    PowerOnAlarm& alarm() { return h.core.powerOn(); }
    // Days without bells, from `from` for `days` days.
    void noBells(QDate from, int days) {
        QVERIFY(h.core.rules()
                    .addEntry({from, from.addDays(days - 1), QStringLiteral("ปิดภาค")})
                    .accepted());
    }
    QList<ActionRecord> actions(QDate day) const { return j.journal.actionsOn(day); }
    QStringList actionTexts(QDate day) const {
        QStringList out;
        for (const ActionRecord& a : actions(day))
            out << a.action + QStringLiteral(" | ") + a.outcome + QStringLiteral(" | ") + a.reason;
        return out;
    }
    // The program as it starts again at `at` after the PC booted at `boot`.
    void startAgain(const QDateTime& at, const QDateTime& boot) {
        h.clock.set(at);
        h.arming.armToday();
        h.core.startUp(boot);
    }
};

QDateTime at(QDate d, int h, int m, int s = 0) {
    return QDateTime(d, QTime(h, m, s));
}

}  // namespace

class TestPowerOn : public QObject {
    Q_OBJECT

private slots:
    // Where the next wake falls: the first bell of the next day that rings any, minus the
    // lead; days without bells stepped over; none beyond 8 days.
    void theNextWake_data() {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("lead");
        QTest::addColumn<int>("offFromTomorrow");  // days without bells from tomorrow
        QTest::addColumn<QDateTime>("expected");   // invalid: none
        QTest::newRow("the evening: tomorrow's first bell")
            << QTime(16, 30) << 15 << 0 << at(kWed.addDays(1), 6, 45);
        QTest::newRow("another lead") << QTime(16, 30) << 30 << 0 << at(kWed.addDays(1), 6, 30);
        QTest::newRow("a holiday week is stepped over")
            << QTime(16, 30) << 15 << 6 << at(kWed.addDays(7), 6, 45);
        QTest::newRow("eight days ahead at most")
            << QTime(16, 30) << 15 << 8 << QDateTime();
        QTest::newRow("early in the morning: today's first bell")
            << QTime(5, 0) << 15 << 0 << at(kWed, 6, 45);
        // 06:44: 07:00's alarm would be a minute away: the day has begun, tomorrow's counts.
        QTest::newRow("today's first alarm too soon: tomorrow")
            << QTime(6, 44) << 15 << 0 << at(kWed.addDays(1), 6, 45);
        QTest::newRow("in the middle of the day: tomorrow")
            << QTime(9, 30) << 15 << 0 << at(kWed.addDays(1), 6, 45);
        QTest::newRow("off") << QTime(16, 30) << 0 << 0 << QDateTime();
    }
    void theNextWake() {
        QFETCH(QTime, now);
        QFETCH(int, lead);
        QFETCH(int, offFromTomorrow);
        QFETCH(QDateTime, expected);
        World w(now);
        QVERIFY(w.alarm().setLeadMinutes(lead).accepted());
        if (offFromTomorrow) w.noBells(kWed.addDays(1), offFromTomorrow);
        const std::optional<QDateTime> wake = w.alarm().nextWake();
        QCOMPARE(wake.value_or(QDateTime()), expected);
        const QString text = w.alarm().nextWakeText();
        QVERIFY2(text.startsWith(QStringLiteral("เปิดเครื่องเองครั้งถัดไป: ")), qPrintable(text));
        if (expected.isValid())
            QVERIFY2(text.endsWith(thaiDateTime(expected)), qPrintable(text));
        // The window says the same.
        w.h.core.dayStatus().refresh();
        QCOMPARE(w.h.form.text(ctl::lbl_next_wake), text);
    }

    void theLeadIsCheckedAndAStoredOneRepaired() {
        World w;
        QCOMPARE(w.alarm().leadMinutes(), PowerOnAlarm::kDefaultLeadMinutes);
        QCOMPARE(w.alarm().setLeadMinutes(-1).status, Outcome::Status::Refused);
        QCOMPARE(w.alarm().setLeadMinutes(121).status, Outcome::Status::Refused);
        QCOMPARE(w.alarm().leadMinutes(), PowerOnAlarm::kDefaultLeadMinutes);
        QVERIFY(w.h.store.SaveSetting(QStringLiteral("tavirin_power"), QStringLiteral("power_on"),
                                      QStringLiteral("minutes_before"), QStringLiteral("abc")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not 0 to 120")));
        QCOMPARE(w.alarm().leadMinutes(), PowerOnAlarm::kDefaultLeadMinutes);
    }

    // The automatic shutdown's countdown sets the RTC; the journal says for when.
    void theShutdownCountdownSetsTheAlarm() {
        World w(QTime(16, 29, 50));
        w.h.shutdown.startCountdown("test");
        QCOMPARE(w.h.rtc.calls.size(), 1);
        QCOMPARE(w.h.rtc.calls[0].when, at(kWed.addDays(1), 6, 45));
        QCOMPARE(w.h.rtc.alarm, at(kWed.addDays(1), 6, 45).toUTC());
        const QStringList actions = w.actionTexts(kWed);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0], QStringLiteral("ตั้งเวลาเปิดเครื่องเอง วันพฤหัสบดี 10 ธ.ค. 2569 06:45 | done | "));
        QVERIFY(w.alarm().lastAnswer().contains(QStringLiteral("10 ธ.ค. 2569 06:45")));
    }

    // An RTC that takes nothing more than a day ahead: the next morning instead. That
    // morning, switched on by it and without bells, the PC shows the shutdown countdown
    // after the self-test, and the countdown sets the next alarm.
    void anRtcOfOneDayGetsTheNextMorning() {
        World w;
        w.noBells(kWed.addDays(1), 4);  // Thursday to Sunday
        const QDateTime monday = at(kWed.addDays(5), 6, 45);
        QCOMPARE(w.alarm().nextWake().value_or(QDateTime()), monday);
        w.h.rtc.latestTaken = w.h.clock.now().addSecs(24 * 3600);
        bool done = false;
        w.alarm().arm(1000, [&] { done = true; });
        QVERIFY(done);
        QCOMPARE(w.h.rtc.calls.size(), 2);
        QCOMPARE(w.h.rtc.calls[0].when, monday);
        const QDateTime thursday = at(kWed.addDays(1), 6, 45);
        QCOMPARE(w.h.rtc.calls[1].when, thursday);
        QCOMPARE(w.h.rtc.alarm, thursday.toUTC());
        QStringList actions = w.actionTexts(kWed);
        QCOMPARE(actions.size(), 1);
        QVERIFY2(actions[0].contains(QStringLiteral("10 ธ.ค. 2569 06:45 | done | ")) &&
                     actions[0].contains(QStringLiteral("24 ชั่วโมง")),
                 qPrintable(actions[0]));

        // Thursday: the PC boots a minute after the alarm.
        w.h.core.setMorningShutdownDelayMs(200);
        w.startAgain(at(kWed.addDays(1), 6, 47), at(kWed.addDays(1), 6, 46));
        w.h.rtc.latestTaken = w.h.clock.now().addSecs(24 * 3600);
        QVERIFY(w.alarm().startedByAlarm());
        QVERIFY(w.alarm().morningWithoutBells());
        actions = w.actionTexts(kWed.addDays(1));
        QCOMPARE(actions.size(), 1);
        QVERIFY2(actions[0].startsWith(QStringLiteral("เครื่องเปิดเองตามเวลาที่ตั้งไว้")),
                 qPrintable(actions[0]));
        QVERIFY(!w.h.form.timer(ctl::Timer23)->isActive());
        QSignalSpy finished(&w.h.core.selfTest(), &SelfTest::finished);
        QVERIFY(w.h.core.selfTest().run(QStringLiteral("start-up")));
        QVERIFY(finished.wait(10000));
        QVERIFY(!w.h.form.timer(ctl::Timer23)->isActive());  // not before the delay
        QTRY_VERIFY(w.h.form.timer(ctl::Timer23)->isActive());
        actions = w.actionTexts(kWed.addDays(1));
        QCOMPARE(actions.size(), 3);
        QVERIFY2(actions[1].startsWith(QStringLiteral("ปิดเครื่อง: เช้านี้ไม่มีออด")),
                 qPrintable(actions.join(u'\n')));
        // Set again for the morning after (Friday), as the RTC takes no more.
        QCOMPARE(w.h.rtc.calls.last().when, at(kWed.addDays(2), 6, 45));
        // Cancelled like any countdown: the PC stays on.
        w.h.form.click(ctl::Command3xxa);
        QVERIFY(!w.h.form.timer(ctl::Timer23)->isActive());
        // A second run of the program in the same boot: no second "switched on by the alarm".
        w.startAgain(at(kWed.addDays(1), 7, 30), at(kWed.addDays(1), 6, 46));
        QCOMPARE(w.actionTexts(kWed.addDays(1)).filter(QStringLiteral("เปิดเองตาม")).size(), 1);
    }

    // Started long after the alarm: it did not switch the PC on (the firmware's option, no
    // power), which the journal says; started before it: nothing to say yet.
    void aBootThatWasNotTheAlarm_data() {
        QTest::addColumn<int>("bootMinutesAfter");
        QTest::addColumn<QString>("told");
        QTest::newRow("an hour after") << 60 << QStringLiteral("เครื่องไม่ได้เปิดเองตามเวลาที่ตั้งไว้");
        QTest::newRow("two minutes after") << 2 << QStringLiteral("เครื่องเปิดเองตามเวลาที่ตั้งไว้");
        QTest::newRow("before it") << -30 << QString();
    }
    void aBootThatWasNotTheAlarm() {
        QFETCH(int, bootMinutesAfter);
        QFETCH(QString, told);
        World w;
        w.alarm().arm(1000);
        const QDateTime alarm = w.h.rtc.calls.value(0).when;
        QVERIFY(alarm.isValid());
        const QDateTime boot = alarm.addSecs(bootMinutesAfter * 60);
        w.startAgain(boot.addSecs(60), boot);
        const QStringList actions = w.actionTexts(boot.date());
        if (told.isEmpty()) {
            QVERIFY2(actions.isEmpty(), qPrintable(actions.join(u'\n')));
            QVERIFY(!w.alarm().startedByAlarm());
        } else {
            QCOMPARE(actions.size(), 1);
            QVERIFY2(actions[0].startsWith(told), qPrintable(actions[0]));
            QCOMPARE(w.alarm().startedByAlarm(), bootMinutesAfter <= 3);
            QVERIFY(!w.alarm().morningWithoutBells());  // a day with bells
        }
    }

    // No RTC, pkexec refused: failed in the journal and in the answer shown; switched off
    // after one was set: cleared; never set: the RTC is not asked.
    void refusalsAndClearing() {
        World w;
        w.h.rtc.refusal = QStringLiteral("no RTC on this PC");
        w.alarm().arm(1000);
        QCOMPARE(w.alarm().lastAnswer(), QStringLiteral("ตั้งเวลาเปิดเครื่องไม่ได้ (no RTC on this PC)"));
        QStringList actions = w.actionTexts(kWed);
        QCOMPARE(actions.size(), 1);
        QVERIFY2(actions[0].endsWith(QStringLiteral("| failed | no RTC on this PC")),
                 qPrintable(actions[0]));

        QVERIFY(w.alarm().setLeadMinutes(0).accepted());
        w.alarm().arm(1000);
        QCOMPARE(w.h.rtc.calls.size(), 1);  // none was ever set: nothing to clear

        w.h.rtc.refusal.clear();
        QVERIFY(w.alarm().setLeadMinutes(15).accepted());
        w.alarm().arm(1000);
        QVERIFY(w.h.rtc.alarm.isValid());
        QVERIFY(w.alarm().setLeadMinutes(0).accepted());
        w.alarm().arm(1000);
        QVERIFY(w.h.rtc.calls.last().clear);
        QVERIFY(!w.h.rtc.alarm.isValid());
        QCOMPARE(w.alarm().nextWakeText(), QStringLiteral("เปิดเครื่องเองครั้งถัดไป: ไม่ได้ตั้ง"));
    }

    // An RTC that never answers: `done` comes at the limit, once; the late answer changes
    // nothing for the caller.
    void anRtcThatDoesNotAnswer() {
        World w;
        w.h.rtc.answerAtOnce = false;
        int done = 0;
        w.alarm().arm(100, [&] { ++done; });
        QCOMPARE(done, 0);
        QTRY_COMPARE(done, 1);
        w.h.rtc.answer();
        QTest::qWait(50);
        QCOMPARE(done, 1);
        QVERIFY(w.alarm().lastAnswer().startsWith(QStringLiteral("ตั้งเวลาเปิดเครื่องแล้ว")));
    }

    // The session ends in the middle of a bell's sounds: the bell stops, its row is complete
    // with the session's end as reason and the sounds it played; the amplifier goes off; the
    // wake alarm is set; the end is journalled.
    void theSessionEndsDuringABell() {
        World w(QTime(9, 59, 50));
        int played = 0;
        bool ended = false;
        w.h.audio.onPlay = [&](const FakeAudioOutput::Play& p) {
            w.h.journal.append(QStringLiteral("play ") + p.path);
            w.h.clock.advanceMs(CoreHarness::kSoundMs);
            if (++played == 2)
                w.h.core.endSession(QStringLiteral("SIGTERM"), 1500, [&] { ended = true; });
        };
        w.h.runUntil(QTime(10, 0, 30));
        QCOMPARE(played, 2);
        QTRY_VERIFY(ended);
        const QList<BellRecord> bells = w.j.journal.bellsOn(kWed);
        QCOMPARE(bells.size(), 1);
        QCOMPARE(bells[0].outcome, journal::kFailed);
        QCOMPARE(bells[0].reason, journal::kSessionEnded);
        QVERIFY(bells[0].ended.isValid());
        QCOMPARE(bells[0].sounds.size(), 2);
        QVERIFY(!w.h.serial.energised());
        QCOMPARE(w.h.rtc.calls.size(), 1);
        QCOMPARE(w.h.rtc.calls[0].when, at(kWed.addDays(1), 6, 45));
        const QStringList actions = w.actionTexts(kWed);
        QVERIFY2(actions.last().startsWith(QStringLiteral("โปรแกรมปิดเพราะเครื่องปิดหรือออกจากระบบ")),
                 qPrintable(actions.join(u'\n')));
    }

    // Between bells: done at once (the RTC answering), the amplifier off.
    void theSessionEndsBetweenBells() {
        World w(QTime(10, 30, 0));
        w.h.relay.switchOn(false);
        QVERIFY(w.h.serial.energised());
        bool ended = false;
        w.h.core.endSession(QStringLiteral("SIGHUP"), 1500, [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 500);
        QVERIFY(!w.h.serial.energised());
        QVERIFY(w.j.journal.bellsOn(kWed).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPowerOn)
#include "test_poweron.moc"
