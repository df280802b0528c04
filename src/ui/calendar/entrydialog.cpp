/*
 * Builds the dialog that edits one CalendarEntry and reads the edited entry back. The constructor
 * copies the entry into the fields, and entry() rebuilds an entry from them on demand; showRange()
 * uses that same reading, so the line under the dates always matches what would be returned.
 * Changing the rule kind shows only the rows that kind uses. Moving the start date past the end
 * drags the end along with it.
 */
#include "ui/calendar/entrydialog.h"

#include "ui/calendar/thaidatewidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tavirin {

namespace {

// Written with the Buddhist year, as everywhere else the school reads a date.
QDateEdit* dateEdit(QDate d, const QString& objectName, QWidget* parent) {
    // The field is a ThaiDateEdit, which shows the Buddhist year, but it is returned as a plain
    // QDateEdit.
    auto* e = new ThaiDateEdit(d, parent);
    e->setObjectName(objectName);
    return e;
}

}  // namespace

EntryDialog::EntryDialog(const CalendarEntry& e, const QString& title, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("EntryDialog"));
    setWindowTitle(title);
    auto* form = new QFormLayout(this);

    name_ = new QLineEdit(e.name, this);
    name_->setObjectName(QStringLiteral("name"));
    // The same limit as calendarlimits::kMaxNameLength, so a typed name can never be longer than
    // an entry allows.
    name_->setMaxLength(calendarlimits::kMaxNameLength);
    name_->setPlaceholderText(QStringLiteral("เช่น วันรัฐธรรมนูญ, สอบกลางภาค"));
    form->addRow(QStringLiteral("ชื่อ"), name_);

    start_ = dateEdit(e.start, QStringLiteral("start"), this);
    end_ = dateEdit(e.end, QStringLiteral("end"), this);
    form->addRow(QStringLiteral("ตั้งแต่วันที่"), start_);
    form->addRow(QStringLiteral("ถึงวันที่"), end_);
    range_ = new QLabel(this);
    range_->setObjectName(QStringLiteral("range"));
    form->addRow(QString(), range_);

    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("kind"));
    kind_->addItems({QStringLiteral("ไม่มีออด (วันหยุด)"), QStringLiteral("ใช้ตารางออดของวันอื่น"),
                     QStringLiteral("เลื่อนเวลาออดทั้งวัน")});
    // The combo index is the RuleKind value, so the three items must stay in the enum's order;
    // entry() casts the index back the same way.
    kind_->setCurrentIndex(int(e.kind));
    form->addRow(QStringLiteral("ออดในวันนั้น"), kind_);

    weekday_ = new QComboBox(this);
    weekday_->setObjectName(QStringLiteral("weekday"));
    for (int d = 1; d <= 7; ++d) weekday_->addItem(weekdayText(d));
    // Weekdays 1 to 7 map to indexes 0 to 6; a weekday outside that range, such as 0 from an entry
    // of another kind, falls back to index 5 (weekday 6).
    weekday_->setCurrentIndex(e.weekday >= 1 && e.weekday <= 7 ? e.weekday - 1 : 5);
    form->addRow(QStringLiteral("ใช้ตารางออดของ"), weekday_);

    auto* shift = new QWidget(this);
    auto* row = new QHBoxLayout(shift);
    row->setContentsMargins(0, 0, 0, 0);
    direction_ = new QComboBox(shift);
    direction_->setObjectName(QStringLiteral("direction"));
    direction_->addItems({QStringLiteral("ช้าลง"), QStringLiteral("เร็วขึ้น")});
    // The sign of the minutes picks the direction: -15 gives index 1 with 15 in the spin box, and
    // entry() turns that back into -15.
    direction_->setCurrentIndex(e.minutes < 0 ? 1 : 0);
    minutes_ = new QSpinBox(shift);
    minutes_->setObjectName(QStringLiteral("minutes"));
    minutes_->setRange(1, calendarlimits::kMaxShiftMinutes);
    // Zero minutes, as in an entry that was not a shift, starts the spin box at 10, because the
    // box cannot go below 1.
    minutes_->setValue(e.minutes != 0 ? qAbs(e.minutes) : 10);
    minutes_->setSuffix(QStringLiteral(" นาที"));
    row->addWidget(direction_);
    row->addWidget(minutes_);
    form->addRow(QStringLiteral("เลื่อนออด"), shift);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ตกลง"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ยกเลิก"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Only the fields of the chosen rule are offered.
    const auto rowOf = [form](QWidget* w) { return form->labelForField(w); };
    // Each listed widget is hidden together with its label in the form, so no row is left without
    // its field.
    connect(kind_, &QComboBox::currentIndexChanged, this, [this, rowOf, shift] {
        const auto kind = RuleKind(kind_->currentIndex());
        for (auto [w, on] : {std::pair<QWidget*, bool>{weekday_, kind == RuleKind::OtherWeekday},
                             {shift, kind == RuleKind::Shift}}) {
            w->setVisible(on);
            rowOf(w)->setVisible(on);
        }
    });
    // The handler was connected after the index was set, so it is fired once by hand to hide the
    // unused rows from the start.
    emit kind_->currentIndexChanged(kind_->currentIndex());
    connect(start_, &QDateEdit::dateChanged, this, [this](QDate d) {
        // A one-day entry is the usual one: the end follows the start until it is set apart.
        if (end_->date() < d) end_->setDate(d);
        showRange();
    });
    // Changing only the end date can put it before the start; showRange then shows the warning
    // instead of a day count.
    connect(end_, &QDateEdit::dateChanged, this, &EntryDialog::showRange);
    showRange();
}

void EntryDialog::showRange() {
    // Reading through entry() keeps this text in step with what the caller would get back.
    const CalendarEntry e = entry();
    range_->setText(e.end < e.start ? QStringLiteral("วันสิ้นสุดอยู่ก่อนวันเริ่มต้น")
                                    : thaiRange(e) + QStringLiteral(" (%1 วัน)").arg(e.days()));
}

CalendarEntry EntryDialog::entry() const {
    CalendarEntry e;
    e.name = name_->text().trimmed();
    e.start = start_->date();
    e.end = end_->date();
    e.kind = RuleKind(kind_->currentIndex());
    // Weekday and minutes are filled in only for their own kind; otherwise they keep
    // CalendarEntry's defaults.
    if (e.kind == RuleKind::OtherWeekday) e.weekday = weekday_->currentIndex() + 1;
    if (e.kind == RuleKind::Shift)
        e.minutes = direction_->currentIndex() == 0 ? minutes_->value() : -minutes_->value();
    return e;
}

}  // namespace tavirin
