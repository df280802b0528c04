// The PC's own power as the bells see it: the start after a wake alarm, the session's end.
#include "core/bellcore.h"

#include "core/bellcoreparts.h"
#include "journal/journal.h"
#include "platform/logging.h"
#include "scheduler/bellscheduler.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

namespace tavirin {

void BellCore::morningShutdownDue() {
    if (!p_->powerOn.morningWithoutBells()) {
        qCInfo(lcShutdown) << "today rings bells after all: the PC stays on";
        return;
    }
    if (Journal* j = p_->a.journal)
        j->recordAction({p_->a.clock.now(), journal::kFromSystem, QString(), QString(),
                         QStringLiteral("ปิดเครื่อง: เช้านี้ไม่มีออด"), QStringLiteral("done"),
                         QStringLiteral("เครื่องเปิดเองเพื่อตั้งเวลาเปิดเครื่องครั้งถัดไป")});
    p_->shutdown.startCountdown("switched on for a morning without bells");
}

void BellCore::startUp(const QDateTime& boot) {
    p_->powerOn.noteStart(boot);
    if (!p_->powerOn.morningWithoutBells()) return;
    // Switched on for a morning that rings nothing (the RTC took no alarm further ahead):
    // off again once the start-up self-test has been seen, with the countdown that anyone
    // at the PC can cancel.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(&p_->selfTest, &SelfTest::finished, this, [this, once] {
        disconnect(*once);
        qCInfo(lcShutdown) << "a morning without bells: the PC goes off again in"
                           << morningShutdownDelayMs_ / 1000 << "s";
        morningShutdown_.start(morningShutdownDelayMs_);
    });
}

void BellCore::endSession(const QString& why, int limitMs, std::function<void()> done) {
    qCInfo(lcShutdown).noquote() << "the session ends:" << why;
    morningShutdown_.stop();
    // The RTC is asked at once, beside the bell's end: the two together within the limit.
    auto alarmDone = std::make_shared<bool>(false);
    p_->powerOn.arm(limitMs, [alarmDone] { *alarmDone = true; });
    if (p_->scheduler.bellInProgress())
        p_->scheduler.cutBell(QStringLiteral("the session ended (%1)").arg(why),
                              journal::kSessionEnded);
    // The bell's run unwinds through the event loop; its row is written when it returns.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto* poll = new QTimer(this);
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this,
            [this, poll, waited, alarmDone, limitMs, done = std::move(done)] {
                const bool bell = p_->scheduler.bellInProgress();
                if ((bell || !*alarmDone) && waited->elapsed() < limitMs) return;
                poll->stop();
                poll->deleteLater();
                if (bell)
                    qCWarning(lcShutdown) << "the bell in progress did not end in" << limitMs
                                          << "ms; its row is closed at the next start";
                if (!*alarmDone) qCWarning(lcShutdown) << "the wake alarm did not answer in time";
                p_->relay.switchOff();
                if (Journal* j = p_->a.journal)
                    j->recordAction({p_->a.clock.now(), journal::kFromSystem, QString(),
                                     QString(), QStringLiteral("โปรแกรมปิดเพราะเครื่องปิดหรือออกจากระบบ"),
                                     QStringLiteral("done"), QString()});
                if (done) done();
            });
    poll->start();
}

}  // namespace tavirin
