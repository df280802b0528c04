// The calendar's and today's operations on a real store file: what they refuse, the .ics
// files and the backup.
#include "calendar/dayrules.h"
#include "platform/fake/fakeclock.h"
#include "platform/fake/fakedialogs.h"
#include "platform/settings/inisettingsbackend.h"
#include "store/firstrun.h"
#include "store/keylayout.h"
#include "store/programstore.h"
#include "store/soundlibrary.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace tavirin;

Q_DECLARE_METATYPE(tavirin::CalendarEntry)

namespace {

const QDate kWednesday(2026, 12, 9);

// One HOME: a seeded store file, the operations, a clock at 07:30 and boxes that answer yes.
struct Home {
    QTemporaryDir dir;
    FakeClock clock{QDateTime(kWednesday, QTime(7, 30))};
    std::unique_ptr<IniSettingsBackend> backend;
    std::unique_ptr<ProgramStore> store;
    FakeDialogs dialogs;
    std::unique_ptr<DayRules> rules;

    Home() {
        start();
        QVERIFY(seedFirstRun(*store, SoundLibrary(QStringLiteral("/lib"))));
    }
    // A start of the program: everything read again from the file.
    void start() {
        rules.reset();
        store.reset();
        backend = std::make_unique<IniSettingsBackend>(storeFile(), clock);
        store = std::make_unique<ProgramStore>(*backend);
        rules = std::make_unique<DayRules>(*store, clock, dialogs);
    }
    QString storeFile() const { return dir.filePath(QStringLiteral("tavirin.ini")); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QByteArray fileBytes() const {
        QFile f(storeFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray icsEvent(const QByteArray& start, const QByteArray& summary) {
    return "BEGIN:VEVENT\r\nUID:" + start + summary.toHex() + "\r\nDTSTART;VALUE=DATE:" + start +
           "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

QByteArray calendarFile(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n" + events +
           "END:VCALENDAR\r\n";
}

// One VEVENT of the given lines ("\n" between them), with a UID of its own.
QByteArray vevent(const QByteArray& lines) {
    static int uid = 0;
    return "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(++uid) + "@other\r\n" +
           QByteArray(lines).replace("\n", "\r\n") + "\r\nEND:VEVENT\r\n";
}

// What a groupware server or a web calendar writes before its events.
const QByteArray kBangkokZone =
    "BEGIN:VTIMEZONE\r\nTZID:Asia/Bangkok\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0700\r\n"
    "TZOFFSETTO:+0700\r\nTZNAME:ICT\r\nDTSTART:19700101T000000\r\nEND:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

// The teachers' meeting every other Monday and Tuesday from 14:00.
const QByteArray kMeeting = vevent(
    "DTSTART;TZID=Asia/Bangkok:20260105T140000\nDTEND;TZID=Asia/Bangkok:20260105T153000\n"
    "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU\nSUMMARY:ประชุมครู");

// A TV channel's day: a programme every half hour from 06:00.
QByteArray tvGuide(int programmes) {
    QByteArray out;
    for (int i = 0; i < programmes; ++i) {
        const QTime t = QTime(6, 0).addSecs(i * 1800);
        out += vevent("DTSTART;TZID=Asia/Bangkok:20261210T" + t.toString("HHmmss").toLatin1() +
                      "\nDTEND;TZID=Asia/Bangkok:20261210T" +
                      t.addSecs(1800).toString("HHmmss").toLatin1() + "\nSUMMARY:ข่าว " +
                      QByteArray::number(i));
    }
    return out;
}

// One no-bell entry per date.
Calendar daysOff(const QString& name, const QList<QDate>& dates) {
    Calendar c;
    for (QDate d : dates) c.append({d, d, name, RuleKind::NoBells, 0, 0});
    return c;
}

// A long break of `days` days from 1 March next year, one all-day event.
QByteArray longBreak(int days) {
    const QDate first(2027, 3, 1);
    return vevent("DTSTART;VALUE=DATE:20270301\nDTEND;VALUE=DATE:" +
                  first.addDays(days).toString("yyyyMMdd").toLatin1() + "\nSUMMARY:ปิดภาคเรียน");
}

}  // namespace

class TestDayRules : public QObject {
    Q_OBJECT

private slots:
    // What the operator cannot save gets a Thai reason and leaves the store file as it was.
    void refusedEntriesSaveNothing_data() {
        QTest::addColumn<CalendarEntry>("entry");
        QTest::addColumn<QString>("reason");
        const QDate d = kWednesday;
        QTest::newRow("end before start")
            << CalendarEntry{d, d.addDays(-1), QStringLiteral("ก"), RuleKind::NoBells, 0, 0}
            << QStringLiteral("วันสิ้นสุดอยู่ก่อนวันเริ่มต้น");
        QTest::newRow("23:00 shifted past midnight")
            << CalendarEntry{d, d, QStringLiteral("ก"), RuleKind::Shift, 0, 60}
            << QStringLiteral("เลยเที่ยงคืน");
        QTest::newRow("a date far away") << CalendarEntry{QDate(2099, 1, 1),
                                                          QDate(2099, 1, 1),
                                                          QStringLiteral("ก"),
                                                          RuleKind::NoBells,
                                                          0,
                                                          0}
                                         << QStringLiteral("ใส่ได้เฉพาะวันที่");
        QTest::newRow("no name") << CalendarEntry{d, d, QStringLiteral("  "), RuleKind::NoBells,
                                                  0, 0}
                                 << QStringLiteral("กรุณาใส่ชื่อ");
        QTest::newRow("no weekday")
            << CalendarEntry{d, d, QStringLiteral("ก"), RuleKind::OtherWeekday, 0, 0}
            << QStringLiteral("กรุณาเลือกวัน");
    }
    void refusedEntriesSaveNothing() {
        QFETCH(CalendarEntry, entry);
        QFETCH(QString, reason);
        Home h;
        const QByteArray before = h.fileBytes();
        const Outcome o = h.rules->addEntry(entry);
        QCOMPARE(o.status, Outcome::Status::Refused);
        QVERIFY2(o.reason.contains(reason), qPrintable(o.reason));
        QCOMPARE(h.fileBytes(), before);
    }

    // A school office's file: two Buddhist holidays, a substitution day and a two-day event;
    // the dates ring nothing after the import, and the same file again adds nothing.
    void importsTheYearsMovingHolidays() {
        Home h;
        const QString file =
            qEnvironmentVariable("TAVIRIN_TEST_DATA") + QStringLiteral("/thai-holidays-2026.ics");
        QVERIFY(h.rules->importICalendar(file));
        const Calendar cal = h.rules->calendar();
        QCOMPARE(cal.size(), 4);
        QCOMPARE(cal[2].name, QStringLiteral("วันหยุดชดเชยวันวิสาขบูชา"));
        QCOMPARE(cal[3].start, QDate(2026, 7, 29));
        QCOMPARE(cal[3].end, QDate(2026, 7, 30));  // DTEND is the day after
        for (const QDate d : {QDate(2026, 3, 3), QDate(2026, 6, 1), QDate(2026, 7, 30)})
            QVERIFY2(h.rules->plan(d).noBells, qPrintable(d.toString()));
        QVERIFY(!h.rules->plan(QDate(2026, 7, 31)).noBells);
        QVERIFY(h.rules->plan(QDate(2026, 6, 1)).summary.join(u' ').contains(cal[2].name));

        QVERIFY(!h.rules->importICalendar(file));
        QCOMPARE(h.rules->calendar(), cal);
    }

    void badCalendarFilesAddNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QByteArray many;
        for (int i = 0; i < 6000; ++i)
            many += icsEvent(QDate(2026, 1, 1).addDays(i % 300).toString("yyyyMMdd").toLatin1(),
                             QByteArray::number(i));
        QTest::newRow("not a calendar")
            << QByteArray("hello\nworld\n") << QStringLiteral("ไม่ใช่ไฟล์ปฏิทิน");
        QTest::newRow("a zero byte")
            << calendarFile(QByteArray("X\0Y", 3)) << QStringLiteral("ไม่ใช่ไฟล์ปฏิทิน");
        QTest::newRow("no dates") << calendarFile(
                                         "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:x\r\nEND:VEVENT\r\n")
                                  << QStringLiteral("ไม่พบวันที่");
        QTest::newRow("no events") << calendarFile("") << QStringLiteral("ไม่พบวันที่");
        QTest::newRow("thousands of events") << calendarFile(many) << QStringLiteral("มากเกินไป");
        QTest::newRow("dates far away")
            << calendarFile(icsEvent("20990101", "x") + icsEvent("19000101", "y"))
            << QStringLiteral("นอกช่วง");
        QTest::newRow("a daily rule without end")
            << calendarFile(
                   "BEGIN:VEVENT\r\nUID:r\r\nDTSTART;VALUE=DATE:20260101\r\n"
                   "RRULE:FREQ=DAILY\r\nSUMMARY:r\r\nEND:VEVENT\r\n")
            << QStringLiteral("ไม่เกิน 1000");
    }
    void badCalendarFilesAddNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Home h;
        writeFile(h.path("in.ics"), bytes);
        const QByteArray before = h.fileBytes();
        const Outcome o = h.rules->importICalendar(h.path("in.ics"));
        QVERIFY(!o.accepted());
        QVERIFY2(o.reason.contains(reason), qPrintable(o.reason));
        QCOMPARE(h.fileBytes(), before);
    }

    // Events with a time of day are meetings and programmes: a file of only those adds nothing,
    // asks nothing, and says why.
    void timedEventsAreNoDaysOff_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a meeting every other Monday and Tuesday")
            << calendarFile(kBangkokZone + kMeeting)
            << QStringLiteral("ข้าม 1 รายการที่มีเวลาเริ่ม ไม่ใช่วันหยุด");
        QTest::newRow("a TV guide's day") << calendarFile(kBangkokZone + tvGuide(40))
                                          << QStringLiteral("ข้าม 40 รายการที่มีเวลาเริ่ม ไม่ใช่วันหยุด");
        QTest::newRow("a reminder at midnight")
            << calendarFile(vevent("DTSTART:20261210T000000\nSUMMARY:เตือน"))
            << QStringLiteral("ข้าม 1 รายการที่มีเวลาเริ่ม");
        QTest::newRow("midnight to noon")
            << calendarFile(vevent("DTSTART:20261210T000000\nDTEND:20261210T120000\nSUMMARY:x"))
            << QStringLiteral("ข้าม 1 รายการที่มีเวลาเริ่ม");
        QTest::newRow("a programme past midnight")
            << calendarFile(vevent("DTSTART:20261210T230000\nDTEND:20261211T010000\nSUMMARY:x"))
            << QStringLiteral("ข้าม 1 รายการที่มีเวลาเริ่ม");
    }
    void timedEventsAreNoDaysOff() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Home h;
        writeFile(h.path("in.ics"), bytes);
        const QByteArray before = h.fileBytes();
        const Outcome o = h.rules->importICalendar(h.path("in.ics"));
        QVERIFY(!o.accepted());
        QVERIFY2(o.reason.contains(reason), qPrintable(o.reason));
        QCOMPARE(h.dialogs.count(QStringLiteral("ask")), 0);
        QCOMPARE(h.fileBytes(), before);
    }

    // All-day events are days off; the question before anything is added lists them, a
    // repeating one as one line with its days, its first and its last date.
    void wholeDaysAreDaysOff_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Calendar>("added");
        QTest::addColumn<QStringList>("question");
        QTest::addColumn<int>("lines");  // of the list of what is added
        const QString constitution = QStringLiteral("วันรัฐธรรมนูญ");
        const QDate d10(2026, 12, 10);
        // Today is 9 Dec 2026: the years allowed are 2025 to 2031.
        QList<QDate> yearly;
        for (int y = 2025; y <= 2031; ++y) yearly << QDate(y, 12, 10);
        QTest::newRow("a yearly holiday")
            << calendarFile(vevent("DTSTART;VALUE=DATE:20201210\nDTEND;VALUE=DATE:20201211\n"
                                   "RRULE:FREQ=YEARLY\nSUMMARY:วันรัฐธรรมนูญ"))
            << daysOff(constitution, yearly)
            << QStringList{QStringLiteral("จะเพิ่ม 7 วันลงในปฏิทิน (ไม่มีออด):\n"
                                          "• วันรัฐธรรมนูญ: 7 วัน ตั้งแต่ 10 ธ.ค. 2568 ถึง 10 ธ.ค. 2574\n")}
            << 1;
        QTest::newRow("midnight to midnight")
            << calendarFile(vevent("DTSTART:20261210T000000\nDTEND:20261211T000000\n"
                                   "SUMMARY:วันรัฐธรรมนูญ"))
            << daysOff(constitution, {d10})
            << QStringList{QStringLiteral("• วันรัฐธรรมนูญ: 10 ธ.ค. 2569\n")} << 1;
        QTest::newRow("midnight to midnight by DURATION")
            << calendarFile(vevent("DTSTART:20261210T000000\nDURATION:P1D\nSUMMARY:วันรัฐธรรมนูญ"))
            << daysOff(constitution, {d10}) << QStringList{QStringLiteral("10 ธ.ค. 2569")} << 1;
        QTest::newRow("two midnights on, in a time zone")
            << calendarFile(kBangkokZone +
                            vevent("DTSTART;TZID=Asia/Bangkok:20261231T000000\n"
                                   "DTEND;TZID=Asia/Bangkok:20270102T000000\nSUMMARY:ปีใหม่"))
            << Calendar{{QDate(2026, 12, 31), QDate(2027, 1, 1), QStringLiteral("ปีใหม่"),
                         RuleKind::NoBells, 0, 0}}
            << QStringList{QStringLiteral("• ปีใหม่: 31 ธ.ค. 2569 – 1 ม.ค. 2570\n")} << 1;
        QTest::newRow("weekly with an EXDATE list")
            << calendarFile(vevent("DTSTART;VALUE=DATE:20261207\nRRULE:FREQ=WEEKLY;COUNT=5\n"
                                   "EXDATE;VALUE=DATE:20261214,20261221\nSUMMARY:หยุด"))
            << daysOff(QStringLiteral("หยุด"),
                       {QDate(2026, 12, 7), QDate(2026, 12, 28), QDate(2027, 1, 4)})
            << QStringList{QStringLiteral("• หยุด: 3 วัน ตั้งแต่ 7 ธ.ค. 2569 ถึง 4 ม.ค. 2570\n")} << 1;
        QTest::newRow("daily midnights in a time zone with an EXDATE list")
            << calendarFile(kBangkokZone +
                            vevent("DTSTART;TZID=Asia/Bangkok:20261207T000000\n"
                                   "DTEND;TZID=Asia/Bangkok:20261208T000000\n"
                                   "RRULE:FREQ=DAILY;COUNT=4\n"
                                   "EXDATE;TZID=Asia/Bangkok:20261208T000000,20261209T000000\n"
                                   "SUMMARY:หยุด"))
            << daysOff(QStringLiteral("หยุด"), {QDate(2026, 12, 7), d10})
            << QStringList{QStringLiteral("• หยุด: 2 วัน ตั้งแต่ 7 ธ.ค. 2569 ถึง 10 ธ.ค. 2569\n")} << 1;
        QTest::newRow("a mixed file")
            << calendarFile(kBangkokZone + kMeeting + icsEvent("20261210", "วันรัฐธรรมนูญ") +
                            tvGuide(3) + vevent("DTSTART:20261211T000000\nSUMMARY:เตือน"))
            << daysOff(constitution, {d10})
            << QStringList{QStringLiteral("(ไม่มีออด):\n• วันรัฐธรรมนูญ: 10 ธ.ค. 2569\n"
                                          "(ข้าม 5 รายการที่มีเวลาเริ่ม ไม่ใช่วันหยุด)\n")}
            << 1;
        QByteArray many;
        QList<QDate> manyDays;
        for (int i = 0; i < 15; ++i) {
            manyDays << d10.addDays(i * 2);
            many += icsEvent(manyDays.last().toString("yyyyMMdd").toLatin1(), "หยุด");
        }
        QTest::newRow("a long list cut short")
            << calendarFile(many) << daysOff(QStringLiteral("หยุด"), manyDays)
            << QStringList{QStringLiteral("• หยุด: 30 ธ.ค. 2569\n…และอีก 4 รายการ\n"),
                           QStringLiteral("จะเพิ่ม 15 วัน")}
            << 11;
        QTest::newRow("sixty days ask once")
            << calendarFile(longBreak(60))
            << Calendar{{QDate(2027, 3, 1), QDate(2027, 4, 29), QStringLiteral("ปิดภาคเรียน"),
                         RuleKind::NoBells, 0, 0}}
            << QStringList{QStringLiteral("• ปิดภาคเรียน: 1 มี.ค. 2570 – 29 เม.ย. 2570")} << 1;
    }
    void wholeDaysAreDaysOff() {
        QFETCH(QByteArray, bytes);
        QFETCH(Calendar, added);
        QFETCH(QStringList, question);
        QFETCH(int, lines);
        Home h;
        writeFile(h.path("in.ics"), bytes);
        QVERIFY(h.rules->importICalendar(h.path("in.ics")));
        QCOMPARE(h.rules->calendar(), added);
        QCOMPARE(h.dialogs.shown.size(), 1);
        const QString asked = h.dialogs.shown.first().text;
        for (const QString& part : question) QVERIFY2(asked.contains(part), qPrintable(asked));
        QCOMPARE(asked.count(QStringLiteral("• ")), lines);
    }

    // A file that would add more than 60 days asks again, naming them; No to either question
    // adds nothing.
    void manyDaysAskTwice_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("days");  // the file's
        QTest::addColumn<bool>("added");
        const QByteArray daily = calendarFile(
            vevent("DTSTART;VALUE=DATE:20270301\nRRULE:FREQ=DAILY;COUNT=61\nSUMMARY:หยุด"));
        const QByteArray long76 = calendarFile(longBreak(76));
        QTest::newRow("76 days, yes and yes") << long76 << QList<bool>{true, true} << 76 << true;
        QTest::newRow("76 days, yes then no") << long76 << QList<bool>{true, false} << 76 << false;
        QTest::newRow("76 days, no") << long76 << QList<bool>{false} << 76 << false;
        QTest::newRow("61 days of a rule, yes then no")
            << daily << QList<bool>{true, false} << 61 << false;
        QTest::newRow("61 days of a rule, yes and yes")
            << daily << QList<bool>{true, true} << 61 << true;
    }
    void manyDaysAskTwice() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<bool>, answers);
        QFETCH(int, days);
        QFETCH(bool, added);
        Home h;
        writeFile(h.path("in.ics"), bytes);
        const QByteArray before = h.fileBytes();
        h.dialogs.answers = answers;
        const Outcome o = h.rules->importICalendar(h.path("in.ics"));
        QCOMPARE(o.accepted(), added);
        QCOMPARE(h.dialogs.shown.size(), answers.size());
        if (answers.size() == 2) {
            // The second question has No for its default: a slip of the hand adds nothing.
            QCOMPARE(h.dialogs.shown[1].kind, QStringLiteral("confirm"));
            QVERIFY2(h.dialogs.shown[1].text.contains(QStringLiteral("%1 วันไม่มีออด").arg(days)),
                     qPrintable(h.dialogs.shown[1].text));
        }
        qint64 inCalendar = 0;
        for (const CalendarEntry& e : h.rules->calendar()) inCalendar += e.days();
        QCOMPARE(inCalendar, added ? days : 0);
        if (!added) QCOMPARE(h.fileBytes(), before);
    }

    // Some servers write an all-day event as midnight to midnight in UTC, some as local
    // midnight in UTC: both are the day the school reads.
    void utcMidnights_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("midnight UTC as written")
            << calendarFile(vevent("DTSTART:20261210T000000Z\nDTEND:20261211T000000Z\nSUMMARY:x"));
        QTest::newRow("midnight in Bangkok, in UTC")
            << calendarFile(vevent("DTSTART:20261209T170000Z\nDTEND:20261210T170000Z\nSUMMARY:x"));
    }
    void utcMidnights() {
        QFETCH(QByteArray, bytes);
        const QByteArray tz = qgetenv("TZ");
        qputenv("TZ", "Asia/Bangkok");
        const auto restore = qScopeGuard([&] {
            if (tz.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", tz);
        });
        Home h;
        writeFile(h.path("in.ics"), bytes);
        QVERIFY(h.rules->importICalendar(h.path("in.ics")));
        QCOMPARE(h.rules->calendar(), daysOff(QStringLiteral("x"), {QDate(2026, 12, 10)}));
    }

    // Exported and read back, every kind of entry keeps its rule.
    void exportedCalendarReadsBack() {
        Home h;
        const Calendar cal{{kWednesday, kWednesday.addDays(2),
                            QStringLiteral("สอบ, ปลายภาค; \"ก\""), RuleKind::OtherWeekday, 6, 0},
                           {kWednesday.addDays(1), kWednesday.addDays(1),
                            QStringLiteral("วันรัฐธรรมนูญ"), RuleKind::NoBells, 0, 0},
                           {kWednesday.addDays(7), kWednesday.addDays(7), QStringLiteral("เข้าแถว"),
                            RuleKind::Shift, 0, -15}};
        for (const CalendarEntry& e : cal) QVERIFY(h.rules->addEntry(e));
        QVERIFY(h.rules->exportICalendar(h.path("out.ics")));
        Home other;
        QVERIFY(other.rules->importICalendar(h.path("out.ics")));
        QCOMPARE(other.rules->calendar(), cal);
    }

    // The whole store into a fresh HOME: every day rings the same there, and a file that is
    // no backup replaces nothing.
    void backupRingsTheSameInAFreshHome() {
        Home h;
        QVERIFY(h.store->SaveSetting(keys::dayApplication(1), keys::kTime, keys::hour(3),
                                     QStringLiteral("no")));
        QVERIFY(h.store->SaveSetting(keys::dayApplication(6), keys::kTime, keys::minute(1),
                                     QStringLiteral("45")));
        QVERIFY(h.rules->addThaiHolidays(2026));
        QVERIFY(h.rules->addEntry({kWednesday.addDays(2), kWednesday.addDays(2),
                                   QStringLiteral("สอบ"), RuleKind::OtherWeekday, 6, 0}));
        QVERIFY(h.rules->exportBackup(h.path("backup.json")));

        Home fresh;
        writeFile(fresh.path("not.json"), "{\"format\": \"something else\"}");
        const QByteArray before = fresh.fileBytes();
        QVERIFY(!fresh.rules->importBackup(fresh.path("not.json")));
        QCOMPARE(fresh.fileBytes(), before);

        QVERIFY(fresh.rules->importBackup(h.path("backup.json")));
        fresh.start();
        for (QDate d = kWednesday.addDays(-3); d <= kWednesday.addDays(25); d = d.addDays(1)) {
            const DayPlan a = h.rules->plan(d), b = fresh.rules->plan(d);
            QCOMPARE(b.triggers(), a.triggers());
            QCOMPARE(b.shutdownCaption(), a.shutdownCaption());
            QCOMPARE(b.application, a.application);
            QCOMPARE(b.summary, a.summary);
        }
        QCOMPARE(fresh.rules->calendar(), h.rules->calendar());
    }

    // Today's remaining bells shifted at 07:30: 08:00 rings at 08:10 today; the next day
    // rings at 08:00 again, seen by a program that was running and by one started that day.
    void todaysShiftIsOverTheNextDay() {
        Home h;
        QVERIFY(h.rules->shiftRemainingToday(10));
        QCOMPARE(h.rules->today().periods[1].caption(), QStringLiteral("08:10:00"));
        QCOMPARE(h.rules->today().periods[0].caption(), QStringLiteral("07:00:00"));
        QVERIFY(h.rules->shiftRemainingToday(-5));
        QCOMPARE(h.rules->today().periods[1].caption(), QStringLiteral("08:05:00"));
        // A shift that would take 23:00 past midnight is refused, the day as it was.
        QVERIFY(!h.rules->shiftRemainingToday(60));
        QCOMPARE(h.rules->today().periods[16].caption(), QStringLiteral("23:05:00"));

        h.clock.set(kWednesday.addDays(1), QTime(0, 0, 1));
        QCOMPARE(h.rules->today().periods[1].caption(), QStringLiteral("08:00:00"));
        QVERIFY(h.rules->today().summary.isEmpty());
        h.start();
        QCOMPARE(h.rules->today().periods[1].caption(), QStringLiteral("08:00:00"));
        QVERIFY(h.rules->changesInForce().isEmpty());
    }

    // The next bell skipped, then taken back from the list of changes in force.
    void skippedBellTakenBack() {
        Home h;
        QVERIFY(h.rules->skipNextBell());
        QCOMPARE(h.rules->today().periods[1].caption(), QStringLiteral(" งดออด "));
        const QList<DayRules::Undo> undo = h.rules->changesInForce();
        QCOMPARE(undo.size(), 1);
        QVERIFY(undo.first().run());
        QCOMPARE(h.rules->today().periods[1].caption(), QStringLiteral("08:00:00"));
    }
};

QTEST_GUILESS_MAIN(TestDayRules)
#include "test_dayrules.moc"
