#include "ui/calendar/thaidatewidgets.h"

#include "calendar/calendar.h"
#include "platform/logging.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace tavirin {

namespace {

constexpr int kBuddhistYears = 543;

QLocale thai() {
    return QLocale(QLocale::Thai, QLocale::Thailand);
}

// The text with its year, the last word when it has all four digits, moved by `years`; kept as
// it is while the year is still being typed. Four digits stay four (the field's dates end
// with the Buddhist year 9999).
QString movedYear(const QString& text, int years) {
    const qsizetype at = text.lastIndexOf(u' ') + 1;
    const QStringView word = QStringView(text).mid(at);
    if (word.size() != 4 ||
        !std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return text;
    const int moved = word.toInt() + years;
    if (moved < 0 || moved > 9999) return text;
    return text.left(at) + QStringLiteral("%1").arg(moved, 4, 10, QLatin1Char('0'));
}

}  // namespace

ThaiCalendarWidget::ThaiCalendarWidget(QWidget* parent) : QCalendarWidget(parent) {
    setLocale(thai());
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!box) {
        // Laid out otherwise than Qt has always done: its own bar (Gregorian) stays.
        qCWarning(lcUi) << "the month view keeps Qt's navigation bar: no box layout to put the "
                           "Thai one in";
        return;
    }
    setNavigationBarVisible(false);
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("monthBar"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(2, 2, 2, 2);
    const auto arrow = [this, row](const char* name, const char* text, const QString& tip,
                                   void (QCalendarWidget::*go)()) {
        auto* b = new QToolButton(bar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);  // the keys stay with the days
        connect(b, &QToolButton::clicked, this, go);
        row->addWidget(b);
    };
    arrow("previousYear", "«", QStringLiteral("ปีก่อน"), &QCalendarWidget::showPreviousYear);
    arrow("previousMonth", "‹", QStringLiteral("เดือนก่อน"), &QCalendarWidget::showPreviousMonth);
    title_ = new QLabel(bar_);
    title_->setObjectName(QStringLiteral("monthTitle"));
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    row->addWidget(title_, 1);
    arrow("nextMonth", "›", QStringLiteral("เดือนถัดไป"), &QCalendarWidget::showNextMonth);
    arrow("nextYear", "»", QStringLiteral("ปีถัดไป"), &QCalendarWidget::showNextYear);
    box->insertWidget(0, bar_);
    connect(this, &QCalendarWidget::currentPageChanged, this, &ThaiCalendarWidget::showTitle);
    showTitle(yearShown(), monthShown());
}

void ThaiCalendarWidget::showTitle(int year, int month) {
    title_->setText(thaiMonthYear(year, month));
}

// Qt's hint counts its own bar only when it is shown.
QSize ThaiCalendarWidget::minimumSizeHint() const {
    QSize s = QCalendarWidget::minimumSizeHint();
    if (bar_) {
        const QSize bar = bar_->minimumSizeHint();
        s = QSize(qMax(s.width(), bar.width()), s.height() + bar.height());
    }
    return s;
}

QSize ThaiCalendarWidget::sizeHint() const {
    return minimumSizeHint();  // as Qt's own
}

ThaiDateEdit::ThaiDateEdit(QDate date, QWidget* parent) : QDateEdit(date, parent) {
    setLocale(thai());
    setDisplayFormat(QStringLiteral("d MMM yyyy"));
    setMaximumDate(QDate(9999 - kBuddhistYears, 12, 31));
    setCalendarPopup(true);
    setCalendarWidget(new ThaiCalendarWidget(this));
}

QString ThaiDateEdit::textFromDateTime(const QDateTime& dateTime) const {
    return movedYear(QDateEdit::textFromDateTime(dateTime), kBuddhistYears);
}

QDateTime ThaiDateEdit::dateTimeFromText(const QString& text) const {
    return QDateEdit::dateTimeFromText(movedYear(text, -kBuddhistYears));
}

// Qt's parser checks the text as it would its own, with the Gregorian year (29 February is
// checked in the right year); what it corrects comes back with the Buddhist year.
QValidator::State ThaiDateEdit::validate(QString& input, int& pos) const {
    QString gregorian = movedYear(input, -kBuddhistYears);
    const QValidator::State state = QDateEdit::validate(gregorian, pos);
    input = movedYear(gregorian, kBuddhistYears);
    return state;
}

void ThaiDateEdit::fixup(QString& input) const {
    QString gregorian = movedYear(input, -kBuddhistYears);
    QDateEdit::fixup(gregorian);
    input = movedYear(gregorian, kBuddhistYears);
}

}  // namespace tavirin
