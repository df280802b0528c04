/*
 * Holds up the caller for a given time inside a nested event loop ended by a precise single-shot
 * timer, with the given timers stopped meanwhile; cancel() quits that loop early.
 */
#include "outputs/waiter.h"

#include "platform/inputhold.h"

#include <QEventLoop>

namespace tavirin {

EventLoopWaiter::EventLoopWaiter(QList<QTimer*> heldTimers) {
    for (QTimer* t : heldTimers) held_.append(t);
}

void EventLoopWaiter::waitMs(int ms) {
    // Zero or negative waits return at once without touching any timer.
    if (ms <= 0) return;
    QList<QPointer<QTimer>> paused;
    for (const QPointer<QTimer>& t : held_) {
        if (t && t->isActive()) {
            t->stop();
            paused.append(t);
        }
    }
    QEventLoop loop;
    QTimer done;
    done.setSingleShot(true);
    done.setTimerType(Qt::PreciseTimer);
    QObject::connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
    done.start(ms);
    const inputhold::Holding holding;
    loop_ = &loop;
    loop.exec(inputhold::flags());
    loop_ = nullptr;
    // Only timers that were running and still exist are restarted.
    for (const QPointer<QTimer>& t : paused)
        if (t) t->start();
}

void EventLoopWaiter::cancel() {
    if (loop_) loop_->quit();
}

}  // namespace tavirin
