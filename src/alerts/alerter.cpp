/*
 * Turns the journal's bell records, the self-test's results, emergency changes and storage
 * failures into outbox messages, and hands them to AlertSender. tell() is the single path in: it
 * checks the settings, makes one message per channel under a fresh UUID key, and adds it to the
 * journal's outbox (or, with no journal, to pending_ after a duplicate check) before calling
 * pump(). pump() gives up stale messages, sends the due ones a few at a time, and lets arm() set
 * the timer for the next retry; onResult() records each answer and either finishes the message or
 * schedules its next try. toldBells_, selfTestProblems_ and emergencyTold_ keep each event from
 * being told twice. start() must run first, because lookAtBells does nothing until started_ is
 * set.
 */
#include "alerts/alerter.h"

#include "alerts/alertlog.h"
#include "alerts/alertsender.h"
#include "core/bellcore.h"
#include "core/emergency.h"
#include "platform/clock.h"
#include "status/dayreport.h"
#include "status/selftest.h"
#include "store/programstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace tavirin {

namespace {

// Maps the journal's source names to Thai words for the emergency sentence. A source not in the
// table is returned as it stands.
QString fromThai(const QString& from) {
    // Static, so the table is built once, on the first call.
    static const QHash<QString, QString> words{
        {journal::kFromWindow, QStringLiteral("หน้าต่างโปรแกรม")},
        {journal::kFromTray, QStringLiteral("ไอคอนถาด")},
        {journal::kFromBus, QStringLiteral("สคริปต์")},
        {journal::kFromContact, QStringLiteral("ปุ่มฉุกเฉิน")},
        {journal::kFromPage, QStringLiteral("หน้าเว็บ")}};
    return words.value(from, from);
}

// "ช่วงที่ 3 เวลา 09:00 ไม่ได้ดัง (ไม่มีเสียงออก ...)": the day's record's own words.
QString bellSentence(const BellRecord& b) {
    // Joins bellLine's parts in this order: period, due time and outcome. The lateness is added
    // only when it is non-empty, and the reason is added in brackets only when it is non-empty.
    const BellLine l = bellLine(b);
    QString s = QStringLiteral("ออด%1 เวลา %2 %3").arg(l.period, l.due, l.outcome);
    if (!l.late.isEmpty()) s += QLatin1Char(' ') + l.late;
    if (!l.reason.isEmpty()) s += QStringLiteral(" (") + l.reason + QLatin1Char(')');
    return s;
}

// Only missed, failed and late bells count. A bell that rang on time or was skipped is neither
// alerted on its own nor listed in the summary.
bool isTrouble(const BellRecord& b) {
    return b.outcome == journal::kMissed || b.outcome == journal::kFailed ||
           b.outcome == journal::kLate;
}

// Used for the self-test subjects, so each self-test report gets its own subject from the time it
// was made.
QString isoMinute(const QDateTime& t) {
    return t.toString(Qt::ISODate);
}

}  // namespace

// Three single-shot timers: pumpTimer_ wakes pump() for retries, summaryTimer_ drives the daily
// summary, and bellLook_ gathers journal changes into one look.
Alerter::Alerter(BellCore& core, AlertSender& sender, QObject* parent)
    : QObject(parent), core_(core), sender_(sender) {
    pumpTimer_.setSingleShot(true);
    connect(&pumpTimer_, &QTimer::timeout, this, &Alerter::pump);
    summaryTimer_.setSingleShot(true);
    connect(&summaryTimer_, &QTimer::timeout, this, &Alerter::summaryDue);
    // A journal change is told from inside the journal's write (the outbox's own among them):
    // the bells are looked at after it, once for all the writes of a moment.
    bellLook_.setSingleShot(true);
    // An interval of zero fires once control returns to the event loop. Starting the timer again
    // while it waits does not add a second call, so ten writes in one turn give one lookAtBells.
    bellLook_.setInterval(0);
    connect(&bellLook_, &QTimer::timeout, this, &Alerter::lookAtBells);
}

Alerter::~Alerter() = default;

// Marks every finished bell of today (positive id, non-empty outcome) as told. After start(),
// lookAtBells then reports only the rows written since, such as the bells start-up records as
// missed. An unfinished bell is left unmarked so it is looked at once it has an outcome.
void Alerter::takeJournalAsLookedAt() {
    Journal* j = core_.journal();
    // Without an open journal nothing is marked, and selfTestProblems_ keeps whatever it held.
    if (!j) return;
    int seen = 0;
    for (const BellRecord& b : j->bellsOn(core_.clock().now().date())) {
        if (b.id <= 0 || b.outcome.isEmpty()) continue;
        toldBells_.insert(QString::number(b.id));
        ++seen;
    }
    if (seen > 0) qCInfo(lcAlerts) << seen << "bells of today were looked at before this start";
    // The problems the last self-test found were told then: the same found again at this
    // start is no news, and their end is.
    selfTestProblems_.clear();
    // Keeps the failed items in the journal's order, because lookAtSelfTest compares the lists
    // element by element.
    for (const CheckRecord& c : j->lastSelfTest())
        if (!c.ok) selfTestProblems_ << c.item;
}

void Alerter::start() {
    // Read first, so the checks made below already see the saved channels and switches.
    settings_ = readAlertSettings(core_.store());
    if (Journal* j = core_.journal()) {
        pending_ = j->outboxPending();
        // What was told before this start (the same day, a restart): not again.
        const QDate today = core_.clock().now().date();
        for (const OutboxMessage& m : j->outboxOn(today)) {
            // A subject such as "bell 42" or "not-running 3,7" carries the ids told: the part
            // after the space is split on commas, adding "3" and "7". A subject of any other word
            // count, such as "storage journal <day>", is passed over.
            const QStringList words = m.subject.split(QLatin1Char(' '));
            if (words.size() != 2) continue;
            if (words[0] == QLatin1String("bell") || words[0] == QLatin1String("not-running"))
                for (const QString& id : words[1].split(QLatin1Char(','))) toldBells_.insert(id);
        }
        if (!pending_.isEmpty())
            qCInfo(lcAlerts) << pending_.size() << "messages wait in the outbox from before";
    }
    // Set before the listeners and the first lookAtBells, which returns at once while it is false.
    started_ = true;
    // The core keeps its listeners for good: an alerter made anew (a test's restart) must
    // not be called once it is gone.
    core_.onJournalChanged([self = QPointer<Alerter>(this)] {
        if (self) self->bellLook_.start();
    });
    connect(&core_.selfTest(), &SelfTest::finished, this, &Alerter::lookAtSelfTest);
    if (Journal* j = core_.journal())
        j->setFailureListener([self = QPointer<Alerter>(this)](const QString& why) {
            if (self) self->storageFailed(false, why);
        });
    core_.store().setFailureListener([self = QPointer<Alerter>(this)](const QString& why) {
        if (self) self->storageFailed(true, why);
    });
    connect(&core_.emergency(), &Emergency::changed, this, &Alerter::lookAtEmergency);
    // A message that waited for a bell goes once the bell is over.
    connect(&core_, &BellCore::stateChanged, this, [this] {
        // (A retry's timer may be running for a later message: pump() sends what is due.)
        if (!core_.bellInProgress() && !pending_.isEmpty()) pump();
    });
    // This first look covers the bells written between takeJournalAsLookedAt and now. The next two
    // calls tell an emergency already in force and set the summary timer.
    lookAtBells();
    lookAtEmergency();
    armSummary();
    pump();
}

// applyAlertJson checks the JSON against the current settings and returns nullopt with a reason
// when it refuses. The new settings are saved before they are adopted: if the write fails,
// settings_ stays as it was. The summary is re-armed because its time or channels may have
// changed, and pump() runs so waiting messages can use the new channels.
Outcome Alerter::configure(const QByteArray& json) {
    QString why;
    const std::optional<AlertSettings> next = applyAlertJson(settings_, json, &why);
    if (!next) return Outcome::refused(why);
    if (const Result r = writeAlertSettings(core_.store(), *next); !r) {
        qCWarning(lcAlerts).noquote() << "the alert settings were not saved:" << r.error;
        return Outcome::failed(QStringLiteral("บันทึกการตั้งค่าการแจ้งเตือนไม่ได้"));
    }
    settings_ = *next;
    qCInfo(lcAlerts).noquote() << "alerts set up for"
                               << settings_.channels().join(QStringLiteral(", "));
    armSummary();
    pump();
    return Outcome::done();
}

void Alerter::tell(const QString& event, const QString& subject, const QString& sentence,
                   const QJsonObject& details) {
    // An event that is switched off, or a setup with no channel, writes nothing to the outbox at
    // all.
    if (!settings_.on(event)) return;
    const QStringList channels = settings_.channels();
    if (channels.isEmpty()) return;
    const QDateTime now = core_.clock().now();
    const QString text =
        settings_.school.isEmpty() ? sentence : settings_.school + QStringLiteral(": ") + sentence;
    for (const QString& channel : channels) {
        // created and nextAt are both now, so pump() sends the message at once; attempts starts at
        // 0 and the state is pending.
        OutboxMessage m{QUuid::createUuid().toString(QUuid::WithoutBraces),
                        event,
                        subject,
                        channel,
                        text,
                        QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact)),
                        now,
                        now,
                        0,
                        journal::kOutboxPending,
                        {},
                        {}};
        if (Journal* j = core_.journal()) {
            // With a journal, outboxAdd decides what counts as a duplicate. Without one, a message
            // with the same subject on the same channel already in pending_ is the duplicate.
            // Either way the subject is the per-channel key that stops a repeat.
            if (!j->outboxAdd(m)) continue;  // told before
        } else if (std::any_of(pending_.begin(), pending_.end(), [&](const OutboxMessage& p) {
                       return p.subject == subject && p.channel == channel;
                   })) {
            continue;
        }
        qCInfo(lcAlerts).noquote() << "to" << channel << ":" << event << subject;
        pending_.append(m);
    }
    // Called once after all channels, so every copy of the message goes out in the same pass.
    pump();
}

void Alerter::lookAtBells() {
    Journal* j = core_.journal();
    if (!j || !started_) return;
    QStringList notRunning;
    QStringList notRunningIds;
    for (const BellRecord& b : j->bellsOn(core_.clock().now().date())) {
        const QString id = QString::number(b.id);
        // A bell without an outcome is not marked as told, so it is looked at again once it ends.
        // Any finished bell is marked before the checks below, so one not worth telling is never
        // looked at again.
        if (b.id <= 0 || toldBells_.contains(id) || b.outcome.isEmpty()) continue;
        toldBells_.insert(id);
        // Only scheduled bells in trouble go further. Bells with other kinds, such as a bell rung
        // by hand, are never told.
        if (b.kind != journal::kScheduled || !isTrouble(b)) continue;
        // Bells missed because the program was not running are gathered into one message instead
        // of one per bell.
        if (b.reason == journal::kNotRunning) {
            // Each entry holds the period number (0 when the record has none) and the due time.
            notRunning << QStringLiteral("ช่วงที่ %1 %2")
                              .arg(b.period.value_or(0))
                              .arg(clockMinutesText(b.due.time()));
            notRunningIds << id;
            continue;
        }
        // The subject "bell <id>" is what start() reads back after a restart.
        tell(alertevent::kBell, QStringLiteral("bell ") + id, bellSentence(b),
             {{QStringLiteral("period"), b.period.value_or(0)},
              {QStringLiteral("due"), b.due.toString(Qt::ISODate)},
              {QStringLiteral("outcome"), b.outcome},
              {QStringLiteral("reason"), b.reason}});
    }
    // The subject lists the ids joined by commas, such as "not-running 12,13". After a restart,
    // start() splits them back into toldBells_.
    if (!notRunning.isEmpty())
        tell(alertevent::kNotRunning,
             QStringLiteral("not-running ") + notRunningIds.join(QLatin1Char(',')),
             QStringLiteral("ออดที่ไม่ได้ดังเพราะโปรแกรมไม่ได้เปิด: ") +
                 notRunning.join(QStringLiteral(", ")),
             {{QStringLiteral("bells"), notRunning.join(QStringLiteral(", "))}});
}

// Tells when a set of failed items is found that differs from the last one, and tells the recovery
// when none failed but some did before. For example: last ["store"] and now ["store"] tells
// nothing; now [] tells selftest-ok; now ["store","sound"] is a new alert.
void Alerter::lookAtSelfTest() {
    const SelfTestReport& r = core_.selfTest().last();
    QStringList problems;
    QStringList items;  // what failed, for "the same problems again"
    bool storage = false;
    for (const CheckResult& c : r.checks) {
        if (c.status != CheckResult::Status::Failed) continue;
        items << c.item;
        problems << thaiCheckName(c.item) +
                        (c.advice.isEmpty() ? QString()
                                            : QStringLiteral(" (") + c.advice + QLatin1Char(')'));
        // Any failing store or journal check sends the whole report under the storage event
        // instead of the self-test event.
        storage |= c.item == SelfTest::kItemStore || c.item == SelfTest::kItemJournal;
    }
    const QString at = isoMinute(r.at);
    // The QStringList comparison depends on order, so the same items in a different order count as
    // new.
    if (!items.isEmpty() && items != selfTestProblems_) {
        tell(storage ? alertevent::kStorage : alertevent::kSelfTest,
             QStringLiteral("selftest ") + at,
             QStringLiteral("การตรวจเครื่องพบปัญหา: ") + problems.join(QStringLiteral(", ")),
             {{QStringLiteral("at"), at},
              {QStringLiteral("problems"), problems.join(QStringLiteral("; "))}});
    } else if (items.isEmpty() && !selfTestProblems_.isEmpty()) {
        tell(alertevent::kSelfTest, QStringLiteral("selftest-ok ") + at,
             QStringLiteral("ปัญหาที่ตรวจพบก่อนหน้านี้หายไปแล้ว เครื่องตีออดพร้อมใช้งาน"),
             {{QStringLiteral("at"), at}});
    }
    // Stored on every run, including when nothing was told.
    selfTestProblems_ = items;
}

void Alerter::storageFailed(bool settings, const QString& why) {
    // Once a day at most for each: a disk that stays full fails every write.
    const QString day = core_.clock().now().date().toString(Qt::ISODate);
    const QString what = settings ? QStringLiteral("settings") : QStringLiteral("journal");
    qCWarning(lcAlerts).noquote() << "the" << what << "cannot be written; telling:" << why;
    tell(alertevent::kStorage, QStringLiteral("storage ") + what + u' ' + day,
         settings ? QStringLiteral("บันทึกการตั้งค่าของเครื่องไม่ได้ (ดิสก์เต็มหรือโฟลเดอร์ใช้ไม่ได้) "
                                   "ออดยังดังตามตารางเดิม แต่การแก้ไขอาจหายเมื่อเปิดเครื่องใหม่ กรุณาตรวจเครื่อง")
                 : QStringLiteral("บันทึกออดของเครื่องเขียนไม่ได้ (ดิสก์เต็มหรือโฟลเดอร์ใช้ไม่ได้) "
                                  "ออดยังดังตามปกติ กรุณาตรวจเครื่อง"),
         {{QStringLiteral("what"), what}, {QStringLiteral("why"), why}});
}

void Alerter::lookAtEmergency() {
    // An emergency is identified by its start time, to the millisecond. A second change with the
    // same start, such as a change of phase, is not told again.
    const std::optional<Emergency::InForce>& f = core_.emergency().inForce();
    if (f && f->phase != Emergency::Phase::AllClear) {
        const QString since = f->since.toString(Qt::ISODateWithMs);
        if (since == emergencyTold_) return;
        emergencyTold_ = since;
        tell(alertevent::kEmergency, QStringLiteral("emergency ") + since,
             QStringLiteral("เหตุฉุกเฉิน: %1 เริ่มเมื่อ %2 น. จาก%3")
                 .arg(f->kind.name, clockMinutesText(f->since.time()), fromThai(f->from)),
             {{QStringLiteral("kind"), f->kind.id},
              {QStringLiteral("from"), f->from},
              {QStringLiteral("since"), since}});
        return;
    }
    // The all clear is told only when nothing is in force and an emergency was told. It reuses
    // that emergency's start as its subject, then forgets it.
    if (!f && !emergencyTold_.isEmpty()) {
        tell(alertevent::kEmergency, QStringLiteral("allclear ") + emergencyTold_,
             QStringLiteral("สิ้นสุดเหตุฉุกเฉินแล้ว เมื่อ %1 น.")
                 .arg(clockMinutesText(core_.clock().now().time())),
             {{QStringLiteral("since"), emergencyTold_}});
        emergencyTold_.clear();
    }
}

// With no summary time or no channel, the timer is stopped. Otherwise it aims at today's
// summaryAt, or tomorrow's once that has passed. Example: now 16:30 and summaryAt 15:00 gives
// tomorrow 15:00, 22.5 h away, so the timer is set for one hour and summaryDue checks again then.
void Alerter::armSummary() {
    summaryTimer_.stop();
    if (!settings_.summaryAt.isValid() || settings_.channels().isEmpty()) return;
    const QDateTime now = core_.clock().now();
    QDateTime at(now.date(), settings_.summaryAt);
    if (at <= now) at = at.addDays(1);
    // At most an hour at a time: a clock that was set is noticed within the hour.
    summaryTimer_.start(int(qMin<qint64>(now.msecsTo(at), 60LL * 60 * 1000)));
}

void Alerter::summaryDue() {
    const QDateTime now = core_.clock().now();
    Journal* j = core_.journal();
    // Also reached by each hourly wake. It sends only once the clock's time is at or past
    // summaryAt. Later wakes the same day build the same "summary <day>" subject, which tell()
    // drops as a duplicate.
    if (j && settings_.summaryAt.isValid() && now.time() >= settings_.summaryAt) {
        int rang = 0, total = 0;
        QStringList wrong;
        for (const BellRecord& b : j->bellsOn(now.date())) {
            // Only scheduled bells with a real outcome count; skipped ones are left out of the
            // total.
            if (b.kind != journal::kScheduled || b.outcome.isEmpty() ||
                b.outcome == journal::kSkipped)
                continue;
            ++total;
            // A late bell counts as rung and is also listed. Example: 8 counted, 6 on time, 1 late
            // and 1 missed give "7 of 8", followed by the late and the missed bell's sentences.
            if (b.outcome == journal::kRang || b.outcome == journal::kLate) ++rang;
            if (isTrouble(b)) wrong << bellSentence(b);
        }
        // A day with nothing counted sends no summary.
        if (total > 0) {
            QString s = QStringLiteral("วันนี้ออดดัง %1 จาก %2 ครั้ง").arg(rang).arg(total);
            if (!wrong.isEmpty()) s += QStringLiteral(": ") + wrong.join(QStringLiteral("; "));
            tell(alertevent::kSummary,
                 QStringLiteral("summary ") + now.date().toString(Qt::ISODate), s,
                 {{QStringLiteral("rang"), rang}, {QStringLiteral("of"), total}});
        }
    }
    // After a summary today, this aims at tomorrow.
    armSummary();
}

void Alerter::pump() {
    // Returning while a bell sounds is safe: the stateChanged hook in start() calls pump() again
    // once the bell ends.
    if (pending_.isEmpty()) return;
    // Never between a bell's first sound and its end: the PC's attention is the bell's.
    if (core_.bellInProgress()) return;
    const QDateTime now = core_.clock().now();
    // A message older than a day (the PC was off meanwhile) is given up, not sent late.
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Messages in flight are left alone here: onResult gives them up if their answer comes too
        // late.
        if (!inFlight_.contains(it->key) &&
            it->created.secsTo(now) >= qint64(kGiveUpHours) * 3600) {
            // Marked and written to the journal before leaving pending_, so the outbox no longer
            // lists it as waiting after a restart.
            it->state = journal::kOutboxGivenUp;
            qCWarning(lcAlerts).noquote() << it->channel << "message" << it->subject << "is over"
                                          << kGiveUpHours << "h old; given up";
            if (Journal* j = core_.journal()) j->outboxUpdate(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (const OutboxMessage& m : std::as_const(pending_)) {
        // At most kMaxInFlight (4) at once. A fifth due message waits for an answer, and that
        // answer's onResult calls pump() again.
        if (inFlight_.size() >= kMaxInFlight) break;
        // A message whose nextAt lies in the future waits for arm()'s timer.
        if (inFlight_.contains(m.key) || m.nextAt > now) continue;
        inFlight_.insert(m.key);
        AlertMessage out{m.channel,
                         m.event,
                         m.text,
                         m.created,
                         QJsonDocument::fromJson(m.details.toUtf8()).object(),
                         m.key};
        // With the alerter as context, the sender drops the answer if the alerter is gone. The
        // key, not a reference, is captured because pending_ may change before the answer comes.
        sender_.send(settings_, out, this,
                     [this, key = m.key](const SendResult& r) { onResult(key, r); });
    }
    arm();
}

// Finds the earliest nextAt among messages not in flight; with none, the timer stops. The delay is
// kept between 0 and one hour, so an overdue message fires at once and a far one is checked again
// within the hour.
void Alerter::arm() {
    QDateTime next;
    for (const OutboxMessage& m : std::as_const(pending_))
        if (!inFlight_.contains(m.key) && (!next.isValid() || m.nextAt < next)) next = m.nextAt;
    if (!next.isValid()) {
        pumpTimer_.stop();
        return;
    }
    const qint64 ms = qBound<qint64>(0, core_.clock().now().msecsTo(next), 60LL * 60 * 1000);
    pumpTimer_.start(int(ms));
}

// Takes the key out of inFlight_ first, so pump() can send the message again later.
void Alerter::onResult(const QString& key, const SendResult& r) {
    inFlight_.remove(key);
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const OutboxMessage& m) { return m.key == key; });
    // A key no longer pending is ignored.
    if (it == pending_.end()) return;
    // Works on a copy, writes the copy to the journal, then replaces or erases the entry, which is
    // found again by key after answered was emitted.
    OutboxMessage m = *it;
    const QDateTime now = core_.clock().now();
    ++m.attempts;
    m.lastAnswer = r.farEnd;
    lastAnswers_[m.channel] = r.farEnd;
    emit answered(m.channel, r.farEnd);
    bool done = false;
    if (r.delivered) {
        m.state = journal::kOutboxSent;
        m.sentAt = now;
        done = true;
        qCInfo(lcAlerts).noquote() << m.channel << "took" << m.subject;
    } else if (m.created.secsTo(now) >= qint64(kGiveUpHours) * 3600) {
        m.state = journal::kOutboxGivenUp;
        done = true;
        qCWarning(lcAlerts).noquote() << m.channel << "never took" << m.subject << "in"
                                      << kGiveUpHours << "h; given up:" << r.farEnd;
    } else {
        // The delay is 30 s × 2^(attempts−1), capped at 1800 s: attempt 1 waits 30 s, 2 waits 60
        // s, and 7 would be 1920 s, so it waits 1800 s. The exponent is capped at 16 so the shift
        // stays in range.
        qint64 wait = qMin<qint64>(qint64(kFirstRetrySeconds) << qMin(m.attempts - 1, 16),
                                   kLongestRetrySeconds);
        // The far end's own wait is honoured, however long (up to the giving up).
        if (r.retryAfterSeconds > wait) wait = r.retryAfterSeconds;
        m.nextAt = now.addSecs(wait);
        qCWarning(lcAlerts).noquote() << m.channel << "did not take" << m.subject << "(" << r.farEnd
                                      << "); again in" << wait << "s";
    }
    if (Journal* j = core_.journal()) j->outboxUpdate(m);
    if (done)
        pending_.erase(std::find_if(pending_.begin(), pending_.end(),
                                    [&](const OutboxMessage& p) { return p.key == key; }));
    else
        *std::find_if(pending_.begin(), pending_.end(),
                      [&](const OutboxMessage& p) { return p.key == key; }) = m;
    // Sends whatever became due, including the message just rescheduled if its time has passed.
    pump();
}

// Bypasses the outbox, with no retries. It answers at once with a Thai sentence when no channel is
// set up or a bell is sounding.
void Alerter::sendTest(std::function<void(const QString&)> told) {
    const QStringList channels = settings_.channels();
    if (channels.isEmpty()) {
        told(QStringLiteral("ยังไม่ได้ตั้งค่า LINE, Telegram หรือ webhook"));
        return;
    }
    if (core_.bellInProgress()) {
        told(QStringLiteral("กำลังตีออดอยู่ กรุณารอให้ออดจบก่อน"));
        return;
    }
    // Shared by every channel's callback: each answer is appended in the order it arrives, and
    // when the count reaches zero, told gets them all, one per line.
    auto answers = std::make_shared<QStringList>();
    auto left = std::make_shared<int>(int(channels.size()));
    const QString text =
        (settings_.school.isEmpty() ? QString() : settings_.school + QStringLiteral(": ")) +
        QStringLiteral("ข้อความทดสอบจากเครื่องตีออด");
    for (const QString& channel : channels) {
        AlertMessage m{channel, alertevent::kTest,
                       text,    core_.clock().now(),
                       {},      QUuid::createUuid().toString(QUuid::WithoutBraces)};
        sender_.send(settings_, m, this, [this, channel, answers, left, told](const SendResult& r) {
            // A test answer also updates lastAnswers_ and emits answered, as the outbox's answers
            // do.
            lastAnswers_[channel] = r.farEnd;
            emit answered(channel, r.farEnd);
            answers->append(r.farEnd);
            if (--*left == 0) told(answers->join(QLatin1Char('\n')));
        });
    }
}

}  // namespace tavirin
