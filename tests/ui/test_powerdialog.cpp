// "เปิดเครื่องเอง": the minutes before the first bell saved from the box, what it shows of the
// next wake and of the RTC's last answer, and a store that cannot be written.
#include "calendar/dayrules.h"
#include "platform/fake/fakeclock.h"
#include "platform/fake/fakedialogs.h"
#include "platform/fake/fakertcwake.h"
#include "platform/fake/memorysettingsbackend.h"
#include "scheduler/poweronalarm.h"
#include "store/firstrun.h"
#include "store/programstore.h"
#include "store/soundlibrary.h"
#include "ui/powerdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace tavirin;

namespace {

// A Wednesday at 16:30 over an in-memory store seeded with the first-run programs, so the next
// power-on falls on Thursday morning and no file is touched.
struct World {
    FakeClock clock{QDateTime(QDate(2026, 12, 9), QTime(16, 30))};  // a Wednesday
    MemorySettingsBackend backend;
    ProgramStore store{backend};
    SoundLibrary library{QStringLiteral("/lib")};
    FakeDialogs dialogs;
    DayRules rules{store, clock, dialogs};
    FakeRtcWake rtc;
    PowerOnAlarm alarm{store, rules, clock, nullptr, &rtc};
    World() {
        // Every test reads the seeded programs, so a failed seed ends the run rather than letting
        // the checks fail for an unrelated reason.
        if (!seedFirstRun(store, library)) qFatal("no first-run programs");
    }
};

}  // namespace

class TestPowerDialog : public QObject {
    Q_OBJECT

private slots:
    void savedFromTheBox() {
        World w;
        PowerDialog box(w.alarm);
        auto* minutes = box.findChild<QSpinBox*>("powerOnMinutes");
        auto* next = box.findChild<QLabel*>("powerOnNext");
        auto* answer = box.findChild<QLabel*>("powerOnAnswer");
        auto* save = box.findChild<QPushButton*>("powerOnSave");
        QVERIFY(minutes && next && answer && save);
        // The box opens on the stored lead of 15 minutes: a first bell at 07:00 less 15 gives
        // 06:45, and at 30 below it gives 06:30.
        QCOMPARE(minutes->value(), 15);
        QCOMPARE(next->text(),
                 QStringLiteral("เปิดเครื่องเองครั้งถัดไป: วันพฤหัสบดี 10 ธ.ค. 2569 06:45"));
        // The RTC answer label stays hidden until an alarm has been armed.
        QVERIFY(answer->isHidden());  // nothing set yet

        minutes->setValue(30);
        save->click();
        QCOMPARE(w.alarm.leadMinutes(), 30);
        QCOMPARE(box.lastMessage(), QStringLiteral("บันทึกแล้ว"));
        QCOMPARE(next->text(),
                 QStringLiteral("เปิดเครื่องเองครั้งถัดไป: วันพฤหัสบดี 10 ธ.ค. 2569 06:30"));

        // 0 reads as off, in words.
        minutes->setValue(0);
        // The spin box shows the value 0 as words, and saving it leaves no next wake.
        QCOMPARE(minutes->text(), QStringLiteral("ไม่เปิดเครื่องเอง"));
        save->click();
        QCOMPARE(next->text(), QStringLiteral("เปิดเครื่องเองครั้งถัดไป: ไม่ได้ตั้ง"));

        // The RTC's answer shows while the box is open.
        minutes->setValue(15);
        save->click();
        // Arming after the saves makes the RTC answer appear in the open box, quoting the wake for
        // the 15 minutes saved just before.
        w.alarm.arm(1000);
        QVERIFY(!answer->isHidden());
        QVERIFY2(answer->text().contains(QStringLiteral("10 ธ.ค. 2569 06:45")),
                 qPrintable(answer->text()));
    }

    void aStoreThatCannotBeWritten() {
        World w;
        PowerDialog box(w.alarm);
        // The first write to the backend fails, so the save reports that the setting was not saved
        // and the lead stays at 15.
        w.backend.failNthSetValue(1);
        box.findChild<QSpinBox*>("powerOnMinutes")->setValue(45);
        // The expected warning is declared before the click; QtTest fails a test on a warning it
        // was not told to expect.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not saved")));
        box.findChild<QPushButton*>("powerOnSave")->click();
        QCOMPARE(box.lastMessage(), QStringLiteral("บันทึกการตั้งค่าไม่ได้"));
        QCOMPARE(w.alarm.leadMinutes(), 15);
    }
};

QTEST_MAIN(TestPowerDialog)
#include "test_powerdialog.moc"
