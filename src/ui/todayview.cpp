/*
 * Builds a separate top-level window that lists one day's bells and that day's latest self-test,
 * both read from the journal. The date picker drives everything: its dateChanged signal calls
 * showDay, which empties and refills both tables. open() resets the picker to today and caps it
 * there. journalChanged() redraws only while the window is visible.
 */
#include "ui/todayview.h"

#include "journal/journal.h"
#include "platform/clock.h"
#include "calendar/calendar.h"
#include "status/dayreport.h"
#include "ui/calendar/thaidatewidgets.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavirin {

namespace {

// Read-only table with no selection and no row numbers; its last column stretches to fill the
// width. Rows are added only through addRow.
QTableWidget* table(const QString& name, const QStringList& headings, QWidget* parent) {
    auto* t = new QTableWidget(0, int(headings.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headings);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// `tip`: the tooltip of the last cell ("" its own text).
void addRow(QTableWidget* t, const QStringList& cells, std::optional<Rgb> colour, int colourColumn,
            const QString& tip = QString()) {
    // Appends at the bottom. With cells {a,b,c,d,e} and tip "x", columns 0–3 show their own text
    // as tooltip and column 4 shows "x". The colour applies only at colourColumn (2, the outcome,
    // for both tables).
    const int row = t->rowCount();
    t->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setToolTip(c == cells.size() - 1 && !tip.isEmpty() ? tip : cells[c]);
        if (colour && c == colourColumn)
            item->setForeground(QColor(colour->r, colour->g, colour->b));
        t->setItem(row, c, item);
    }
}

}  // namespace

TodayView::TodayView(const Journal& journal, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), journal_(journal), clock_(clock) {
    setObjectName(QStringLiteral("TodayView"));
    setWindowTitle(QStringLiteral("บันทึกออด"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("วันที่"), this));
    // Starts on the clock's day at construction; the upper limit is set only in open().
    date_ = new ThaiDateEdit(clock_.now().date(), this);
    date_->setObjectName(QStringLiteral("today_date"));
    top->addWidget(date_);
    top->addStretch();
    layout->addLayout(top);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("today_heading"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    layout->addWidget(heading_);
    layout->addWidget(new QLabel(QStringLiteral("ออดของวัน"), this));
    bells_ = table(QStringLiteral("today_bells"),
                   {QStringLiteral("ช่วง"), QStringLiteral("เวลาออด"), QStringLiteral("ผล"),
                    QStringLiteral("ช้าไป"), QStringLiteral("สาเหตุ")},
                   this);
    layout->addWidget(bells_, 3);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("today_empty"));
    layout->addWidget(empty_);
    layout->addWidget(new QLabel(QStringLiteral("การตรวจระบบครั้งล่าสุดของวัน"), this));
    checks_ = table(QStringLiteral("today_checks"),
                    {QStringLiteral("เวลา"), QStringLiteral("รายการ"), QStringLiteral("ผล"),
                     QStringLiteral("รายละเอียด")},
                    this);
    layout->addWidget(checks_, 2);
    resize(720, 520);
    // Every date change, from the user or from open()'s setDate, redraws through showDay.
    connect(date_, &QDateEdit::dateChanged, this, &TodayView::showDay);
}

void TodayView::open() {
    const QDate today = clock_.now().date();
    // Days after today can't be picked; the cap moves forward on each open, so a window kept past
    // midnight reaches the new day.
    date_->setMaximumDate(today);
    // dateChanged doesn't fire when the date is unchanged, so that case needs an explicit showDay
    // or the rows would stay stale.
    if (date_->date() == today)
        showDay(today);
    else
        date_->setDate(today);  // shows it
    show();
    raise();
    activateWindow();
}

void TodayView::journalChanged() {
    // A hidden view skips the journal read; open() redraws anyway.
    if (isVisible()) showDay(date_->date());
}

void TodayView::showDay(QDate day) {
    heading_->setText(thaiLongDate(day));
    // Cleared first so a redraw replaces rows instead of adding to them.
    bells_->setRowCount(0);
    for (const BellLine& l : dayRecord(journal_, day))
        addRow(bells_, {l.period, l.due, l.outcome, l.late, l.reason}, l.colour, 2, l.detail);
    checks_->setRowCount(0);
    for (const CheckRecord& c : latestSelfTest(journal_.checksOn(day))) {
        const CheckLine l = checkLine(c);
        addRow(checks_, {l.at, l.item, l.result, l.summary}, l.colour, 2, l.detail);
    }
    // An unreadable journal takes precedence over the empty-day text; once bells are listed, the
    // label is set to empty text.
    empty_->setText(!journal_.readable() ? QStringLiteral("อ่านบันทึกออดไม่ได้ในขณะนี้")
                    : bells_->rowCount() == 0 ? QStringLiteral("ไม่มีออดในวันนี้")
                                              : QString());
    bells_->resizeColumnsToContents();
    checks_->resizeColumnsToContents();
}

}  // namespace tavirin
