// The calendar panel as the operator uses it: a year's holidays and a school's .ics file go in
// through its buttons, the list and the month view show them, dates are written with the
// Buddhist year, and the menu of today's changes lists what is in force.
#include "calendar/dayrules.h"
#include "scheduler/coreharness.h"
#include "ui/calendar/calendarpanel.h"
#include "ui/calendar/entrydialog.h"
#include "ui/calendar/todaymenu.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <QTreeWidget>

using namespace tavirin;

Q_DECLARE_METATYPE(QDateTimeEdit::Section)

namespace {

QString monthTitle(QCalendarWidget* month) {
    auto* title = month->findChild<QLabel*>(QStringLiteral("monthTitle"));
    return title ? title->text() : QStringLiteral("(no title)");
}

void clickArrow(QCalendarWidget* month, const char* name) {
    auto* b = month->findChild<QToolButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    b->click();
}

}  // namespace

class TestCalendarPanel : public QObject {
    Q_OBJECT

    // The program's core over doubles, at 07:30 on a Wednesday.
    struct World {
        CoreHarness h;
        DayRules& rules = h.core.rules();
        FakeDialogs& dialogs = h.dialogs;
        World() {
            h.clock.set(QDate(2026, 12, 9), QTime(7, 30));
            h.seedAndArm();
        }
    };

private slots:
    void holidaysAndAFileThroughTheButtons() {
        World w;
        CalendarPanel panel(w.rules, w.dialogs);
        auto* list = panel.findChild<QTreeWidget*>(QStringLiteral("entries"));
        auto* month = panel.findChild<QCalendarWidget*>(QStringLiteral("calendar"));
        QVERIFY(list && month);

        panel.findChild<QPushButton*>(QStringLiteral("addHolidays"))->click();
        QCOMPARE(list->topLevelItemCount(), 13);
        QCOMPARE(month->dateTextFormat(QDate(2026, 12, 10)).background().color(),
                 QColor(255, 190, 190));
        QVERIFY(month->dateTextFormat(QDate(2026, 12, 11)).background().style() == Qt::NoBrush);

        w.dialogs.files = {qEnvironmentVariable("TAVIRIN_TEST_DATA") +
                           QStringLiteral("/thai-holidays-2026.ics")};
        panel.findChild<QPushButton*>(QStringLiteral("importIcs"))->click();
        QCOMPARE(list->topLevelItemCount(), 17);
        // Listed by date.
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("วันขึ้นปีใหม่"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("วันมาฆบูชา"));
    }

    // A file of meetings adds nothing, and the box the operator sees says why.
    void meetingsFileThroughTheButton() {
        World w;
        CalendarPanel panel(w.rules, w.dialogs);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("meetings.ics")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\n"
            "UID:m@t\r\nDTSTART;TZID=Asia/Bangkok:20260105T140000\r\n"
            "DTEND;TZID=Asia/Bangkok:20260105T150000\r\n"
            "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU\r\nSUMMARY:ประชุม\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
        f.close();
        w.dialogs.files = {f.fileName()};
        panel.findChild<QPushButton*>(QStringLiteral("importIcs"))->click();
        QCOMPARE(panel.findChild<QTreeWidget*>(QStringLiteral("entries"))->topLevelItemCount(), 0);
        QVERIFY(w.rules.calendar().isEmpty());
        QCOMPARE(w.dialogs.count(QStringLiteral("ask")), 0);
        QCOMPARE(w.dialogs.shown.last().kind, QStringLiteral("message"));
        QVERIFY2(
            w.dialogs.shown.last().text.contains(QStringLiteral("ข้าม 1 รายการที่มีเวลาเริ่ม ไม่ใช่วันหยุด")),
            qPrintable(w.dialogs.shown.last().text));
    }

    // The month view names its page with the Buddhist year, Qt's Gregorian bar out of sight,
    // and follows every way the page changes.
    void monthViewTitleInTheBuddhistYear() {
        World w;
        QVERIFY(w.rules.addEntry({QDate(2027, 5, 3), QDate(2027, 5, 3), QStringLiteral("เปิดเทอม"),
                                  RuleKind::OtherWeekday, 1, 0}));
        CalendarPanel panel(w.rules, w.dialogs);
        auto* month = panel.findChild<QCalendarWidget*>(QStringLiteral("calendar"));
        QVERIFY(month);
        QVERIFY(!month->isNavigationBarVisible());
        QCOMPARE(monthTitle(month), QStringLiteral("ธันวาคม 2569"));
        clickArrow(month, "nextMonth");
        QCOMPARE(monthTitle(month), QStringLiteral("มกราคม 2570"));
        clickArrow(month, "previousYear");
        QCOMPARE(monthTitle(month), QStringLiteral("มกราคม 2569"));
        clickArrow(month, "previousMonth");
        QCOMPARE(monthTitle(month), QStringLiteral("ธันวาคม 2568"));
        clickArrow(month, "nextYear");
        QCOMPARE(monthTitle(month), QStringLiteral("ธันวาคม 2569"));
        // An entry chosen in the list shows its month.
        auto* list = panel.findChild<QTreeWidget*>(QStringLiteral("entries"));
        list->setCurrentItem(list->topLevelItem(0));
        QCOMPARE(monthTitle(month), QStringLiteral("พฤษภาคม 2570"));
        // The title's bar is above the days and the view is tall enough for both.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* bar = month->findChild<QWidget*>(QStringLiteral("monthBar"));
        QVERIFY(bar && bar->isVisible());
        QVERIFY(month->height() >= month->minimumSizeHint().height());
        QVERIFY(month->minimumSizeHint().height() >= bar->height() + 6 * 10);
    }

    // The entry dialog's dates in the Buddhist year: as shown, in its pop-up, and as the keys
    // change them; what the dialog returns is the Gregorian date.
    void entryDialogDatesInTheBuddhistYear_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDateTimeEdit::Section>("section");
        QTest::addColumn<QString>("keys");  // typed; "+" and "-" are the arrow keys
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        const QDate d10(2026, 12, 10);
        QTest::newRow("as shown") << d10 << QDateTimeEdit::DaySection << QString() << d10
                                  << QStringLiteral("10 ธ.ค. 2569");
        QTest::newRow("a year typed") << d10 << QDateTimeEdit::YearSection << QStringLiteral("2570")
                                      << QDate(2027, 12, 10) << QStringLiteral("10 ธ.ค. 2570");
        QTest::newRow("a day typed") << d10 << QDateTimeEdit::DaySection << QStringLiteral("25")
                                     << QDate(2026, 12, 25) << QStringLiteral("25 ธ.ค. 2569");
        QTest::newRow("the day up") << d10 << QDateTimeEdit::DaySection << QStringLiteral("+")
                                    << QDate(2026, 12, 11) << QStringLiteral("11 ธ.ค. 2569");
        QTest::newRow("the month down") << d10 << QDateTimeEdit::MonthSection << QStringLiteral("-")
                                        << QDate(2026, 11, 10) << QStringLiteral("10 พ.ย. 2569");
        QTest::newRow("the year up twice")
            << d10 << QDateTimeEdit::YearSection << QStringLiteral("++") << QDate(2028, 12, 10)
            << QStringLiteral("10 ธ.ค. 2571");
        // 2571 is a leap year as the Buddhist count has it (2028); Qt alone would read 2571.
        QTest::newRow("29 February typed in a leap year")
            << QDate(2028, 2, 1) << QDateTimeEdit::DaySection << QStringLiteral("29")
            << QDate(2028, 2, 29) << QStringLiteral("29 ก.พ. 2571");
        QTest::newRow("a leap year typed on 29 February")
            << QDate(2028, 2, 29) << QDateTimeEdit::YearSection << QStringLiteral("2575")
            << QDate(2032, 2, 29) << QStringLiteral("29 ก.พ. 2575");
    }
    void entryDialogDatesInTheBuddhistYear() {
        QFETCH(QDate, from);
        QFETCH(QDateTimeEdit::Section, section);
        QFETCH(QString, keys);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        EntryDialog dialog({from, from, QStringLiteral("ก"), RuleKind::NoBells, 0, 0},
                           QStringLiteral("เพิ่มรายการ"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* start = dialog.findChild<QDateEdit*>(QStringLiteral("start"));
        QVERIFY(start);
        start->setFocus();
        start->setSelectedSection(section);
        for (const QChar c : keys) {
            if (c == u'+')
                QTest::keyClick(start, Qt::Key_Up);
            else if (c == u'-')
                QTest::keyClick(start, Qt::Key_Down);
            else
                QTest::keyClicks(start, QString(c));
        }
        QTest::keyClick(start, Qt::Key_Tab);  // on to the next field: the typing is taken
        QCOMPARE(start->text(), text);
        QCOMPARE(start->date(), date);
        QCOMPARE(dialog.entry().start, date);
        // The end follows a start moved past it.
        QCOMPARE(dialog.entry().end, qMax(date, from));
        QVERIFY2(dialog.findChild<QLabel*>(QStringLiteral("range"))->text().contains(text),
                 qPrintable(dialog.findChild<QLabel*>(QStringLiteral("range"))->text()));
        // The pop-up's page is named the same way.
        QVERIFY(start->calendarWidget());
        QCOMPARE(monthTitle(start->calendarWidget()), thaiMonthYear(date.year(), date.month()));
    }

    // The pop-up turns its pages with the Buddhist year too, and the day picked there is the
    // field's date.
    void popupPicksADate() {
        EntryDialog dialog({QDate(2026, 12, 10), QDate(2026, 12, 10), QStringLiteral("ก"),
                            RuleKind::NoBells, 0, 0},
                           QStringLiteral("เพิ่มรายการ"));
        auto* start = dialog.findChild<QDateEdit*>(QStringLiteral("start"));
        QCalendarWidget* popup = start->calendarWidget();
        QVERIFY(popup && !popup->isNavigationBarVisible());
        clickArrow(popup, "nextMonth");
        QCOMPARE(monthTitle(popup), QStringLiteral("มกราคม 2570"));
        popup->setSelectedDate(QDate(2027, 1, 5));
        QCOMPARE(start->date(), QDate(2027, 1, 5));
        QCOMPARE(start->text(), QStringLiteral("5 ม.ค. 2570"));
    }

    // The day's menu: a change made from it is then listed with the entry that takes it back.
    void todayMenuListsTheChangeInForce() {
        World w;
        const auto captions = [&] {
            QStringList c;
            for (const TrayMenuEntry& e : todayMenu(w.h.core, w.dialogs, {}, false)) c << e.caption;
            return c;
        };
        QVERIFY(!captions().contains(QStringLiteral("ยกเลิก: งดออดทั้งวัน")));
        todayMenu(w.h.core, w.dialogs, {}, false).first().run();  // งดออดทั้งวันนี้
        QVERIFY(w.rules.today().noBells);
        QVERIFY(captions().contains(QStringLiteral("ยกเลิก: งดออดทั้งวัน")));
    }
};

QTEST_MAIN(TestCalendarPanel)
#include "test_calendarpanel.moc"
