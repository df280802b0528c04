/*
 * Keeps the form's status labels, the 24 board marks, and the tray tooltip and warning icon in
 * step with the clock, the journal, the last self-test and any emergency. The input setters end in
 * refresh(). refresh() re-arms a single-shot timer for just past the next minute, rereads the
 * journal when the date differs from the day held, and rewrites every text. Bursts of journal
 * changes are merged into one reread by a deferred call.
 */
#include "status/daystatus.h"

#include "model/controlnames.h"
#include "model/form1layout.h"
#include "model/formmodel.h"
#include "platform/clock.h"
#include "platform/trayicon.h"
#include "status/dayreport.h"

#include <array>

namespace tavirin {

namespace {
// Foreground colours for the day and self-test labels, chosen by refresh().
constexpr Rgb kTrouble{192, 0, 0};
constexpr Rgb kAllWell{0, 96, 0};
}  // namespace

DayStatus::DayStatus(FormModel& form, const Clock& clock, TrayIcon* tray, const Journal* journal)
    : form_(form), clock_(clock), tray_(tray), journal_(journal) {
    // Single-shot because each refresh() restarts it with its own delay to the next whole minute.
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &DayStatus::refresh);
    // the shutdown countdown takes the self-test's row while it runs
    connect(&form_, &FormModel::changed, this, [this](const QString& name) {
        // Other names are ignored; the self-test label is shown exactly when Label28778 is hidden.
        if (name == ctl::Label28778)
            form_.setVisible(ctl::lbl_selftest_state, !form_.visible(ctl::Label28778));
    });
}

QString DayStatus::nextBellText(const DueTimes& triggers, const QTime& now) {
    std::optional<QTime> next;
    // Keeps the earliest valid time strictly after now; an invalid time, or one equal to now, is
    // skipped.
    for (const QTime& time : triggers)
        if (time.isValid() && time > now && (!next || time < *next)) next = time;
    if (!next) return QStringLiteral("วันนี้ไม่มีออดแล้ว");
    // For example, 61 s left gives (61 + 59) / 60 = 2 minutes, and 3600 s gives 60.
    const int minutes = (now.secsTo(*next) + 59) / 60;  // what is left, rounded up
    QString left;
    if (minutes < 60)
        left = QStringLiteral("อีก %1 นาที").arg(minutes);
    else if (minutes % 60 == 0)
        left = QStringLiteral("อีก %1 ชั่วโมง").arg(minutes / 60);
    else
        left = QStringLiteral("อีก %1 ชั่วโมง %2 นาที").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("ออดถัดไป %1 (%2)").arg(clockMinutesText(*next), left);
}

QString DayStatus::selfTestText(const SelfTestReport& report) {
    // An invalid timestamp means no self-test yet; the empty text is then also left out of the
    // tooltip.
    if (!report.at.isValid()) return {};
    const QString at = clockMinutesText(report.at.time());
    QStringList failed;
    for (const CheckResult& c : report.checks)
        if (c.status == CheckResult::Status::Failed) failed << thaiCheckName(c.item);
    if (failed.isEmpty()) return QStringLiteral("ตรวจระบบ %1 ปกติ").arg(at);
    return QStringLiteral("ตรวจระบบ %1 พบปัญหา: %2").arg(at, failed.join(QStringLiteral(", ")));
}

void DayStatus::setEmergency(const QString& banner, bool holdsBells) {
    if (banner == emergency_ && holdsBells == holdsBells_) return;
    emergency_ = banner;
    holdsBells_ = holdsBells;
    form_.setText(ctl::lbl_emergency, banner);
    form_.setVisible(ctl::lbl_emergency, !banner.isEmpty());
    refresh();
}

void DayStatus::setSelfTest(const SelfTestReport& report) {
    selfTest_ = report;
    refresh();
}

bool DayStatus::warning() const {
    return !emergency_.isEmpty() || selfTest_.failed() || dayHasTrouble(bells_);
}

void DayStatus::journalChanged() {
    // a bell writes several rows in a row: read them once
    if (reloadQueued_) return;
    // Set before the deferred call, so later calls in the same event-loop pass add nothing, and
    // bellsOf() returns null until the reread.
    reloadQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        reloadQueued_ = false;
        bellsDay_ = QDate();
        refresh();
    });
}

void DayStatus::readBells(QDate day) {
    bellsDay_ = day;
    // Without a journal, or with an invalid date, the list becomes empty instead of keeping an
    // earlier day's bells.
    bells_ = journal_ && day.isValid() ? journal_->bellsOn(day) : QList<BellRecord>();
    showMarks();
}

void DayStatus::showMarks() {
    std::array<std::optional<BoardMark>, 24> marks;
    for (const BellRecord& b : bells_)  // in order of due time: the last one of a period counts
        if (b.kind == journal::kScheduled && b.period && *b.period >= 1 && *b.period <= 24)
            if (std::optional<BoardMark> m = boardMark(b)) marks[std::size_t(*b.period - 1)] = m;
    for (int n = 1; n <= 24; ++n) {
        const QString name = ctl::boardMark(n);
        const std::optional<BoardMark>& m = marks[std::size_t(n - 1)];
        // All 24 marks are written, so a period without a record is cleared.
        form_.setText(name, m ? m->glyph : QString());
        form_.setToolTip(name, m ? m->toolTip : QString());
        if (m) form_.setForeground(name, m->colour);
    }
}

void DayStatus::refresh() {
    const QDateTime now = clock_.now();
    if (now.isValid()) {
        constexpr int kMinuteMs = 60 * 1000;
        // Fires 50 ms past the next whole minute: at 10:00:42.300 the delay is 60000 - 42300 + 50
        // = 17750 ms. With an invalid time no timer is armed.
        refreshTimer_.start(kMinuteMs - now.time().msecsSinceStartOfDay() % kMinuteMs + 50);
    }
    // A new date, or the day cleared by journalChanged(), rereads the bells before any text is
    // built.
    if (now.date() != bellsDay_) readBells(now.date());
    // No bell rings while an emergency holds them.
    const QString next = !holdsBells_
                             ? nextBellText(triggers_ ? triggers_() : DueTimes{}, now.time())
                             : QStringLiteral("งดออดจนกว่าจะประกาศสิ้นสุดเหตุฉุกเฉิน");
    const QString bells = daySummary(bells_);
    const QString test = selfTestText(selfTest_);
    form_.setText(ctl::lbl_next_bell, next);
    form_.setText(ctl::lbl_today_state, bells);
    form_.setForeground(ctl::lbl_today_state, dayHasTrouble(bells_) ? kTrouble : kAllWell);
    form_.setText(ctl::lbl_selftest_state, test);
    form_.setForeground(ctl::lbl_selftest_state, selfTest_.failed() ? kTrouble : kAllWell);
    if (nextWake_) form_.setText(ctl::lbl_next_wake, nextWake_());
    const bool warn = warning();
    // The form is updated even without a tray; only the tooltip and warning icon need it.
    if (!tray_) return;
    QStringList tip{QStringLiteral("Tavirin")};
    if (!emergency_.isEmpty()) tip << emergency_;
    tip << next;
    for (const QString& line : {bells, test})
        if (!line.isEmpty()) tip << line;
    tray_->setToolTip(tip.join(u'\n'));
    tray_->setWarning(warn);
}

}  // namespace tavirin
