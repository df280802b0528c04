/*
 * Runs the daily power-off. checkShutdownTime compares the clock label with the armed time and,
 * unless a hold is in force, starts the countdown timer, whose ticks reach countdownTick. Each
 * tick lowers the count and rewrites the caption. At kMediaOffAt, media and the amplifier relay go
 * off; at zero, powerOff asks Power to shut down and the count becomes -1. A hold turns a due
 * shutdown into waiting_, which resumeAfterHold later turns into a countdown, while startCountdown
 * starts one regardless of the clock. connectControls must run before the timers and the two
 * buttons reach these methods.
 */
#include "outputs/autoshutdown.h"

#include "model/controlnames.h"
#include "model/formmodel.h"
#include "model/windowmotion.h"
#include "outputs/amplifierrelay.h"
#include "outputs/mediasources.h"
#include "outputs/shutdownarming.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/logging.h"
#include "platform/power.h"

#include <QTimer>

namespace tavirin {

namespace {
// Form controls this class reads or drives: the clock label compared with the armed time, the
// countdown caption, the two countdown buttons, the countdown timer and the watch timer whose
// handler calls checkShutdownTime(false).
const QString kClock = ctl::Label1;
const QString kCountdownLabel = ctl::Label28778;
const QString kNowButton = ctl::Command3xx2a;
const QString kCancelButton = ctl::Command3xxa;
const QString kCountdownTimer = ctl::Timer23;
const QString kWatchTimer = ctl::Timer4;
}  // namespace

AutoShutdown::AutoShutdown(FormModel& model, WindowMotion& motion, MediaSources& media,
                           AmplifierRelay& relay, Power& power, Dialogs& dialogs)
    : model_(model),
      motion_(motion),
      media_(media),
      relay_(relay),
      power_(power),
      dialogs_(dialogs) {}

// For 119 the caption is the fixed prefix, a space, "119", a space and the fixed suffix.
QString AutoShutdown::countdownText(int seconds) {
    return QStringLiteral("อีก") + u' ' + QString::number(seconds) + u' ' +
           QStringLiteral("วินาทีจะปิดคอมพิวเตอร์");
}

void AutoShutdown::checkShutdownTime(bool slideIn) {
    // With no armed-time callback, or an invalid time from it, nothing is ever due.
    const QTime at = armedAt_ ? armedAt_() : QTime();
    if (!at.isValid()) return;
    const QString armed = clockText(at);
    // The match is on formatted text, so every call made while the label shows that text counts as
    // due.
    if (model_.text(kClock) != armed) return;
    // Under a hold the due shutdown is only remembered; the log line is written once per wait
    // because waiting_ is already set on later matches.
    if (held_ && held_()) {
        if (!waiting_)
            qCInfo(lcShutdown).noquote()
                << "shutdown time" << armed << "during an emergency: it waits for the all clear";
        waiting_ = true;
        return;
    }
    if (slideIn) motion_.showMainWindow();
    countdown_ = kCountdownSeconds;
    // Within the matching second this runs on every tick; the countdown timer keeps the
    // rhythm of the first match rather than being restarted by each one.
    QTimer* t = model_.timer(kCountdownTimer);
    if (!t->isActive()) {
        t->start();
        qCInfo(lcShutdown).noquote()
            << "shutdown countdown started at" << armed << "(" << kCountdownSeconds << "seconds)";
        // started_ runs only when the timer is actually started, not on every matching call.
        if (started_) started_();
    }
}

void AutoShutdown::startCountdown(const char* why) {
    QTimer* t = model_.timer(kCountdownTimer);
    // A running countdown is left alone, so a second call neither resets the count nor reruns
    // started_.
    if (t->isActive()) return;
    motion_.showMainWindow();
    countdown_ = kCountdownSeconds;
    t->start();
    qCInfo(lcShutdown) << "shutdown countdown started:" << why << "(" << kCountdownSeconds
                       << "seconds)";
    if (started_) started_();
}

void AutoShutdown::resumeAfterHold() {
    // Only a shutdown that came due during a hold resumes; otherwise the all clear does nothing
    // here.
    if (!waiting_) return;
    waiting_ = false;
    qCInfo(lcShutdown) << "the all clear: the shutdown that waited starts its countdown";
    motion_.showMainWindow();
    countdown_ = kCountdownSeconds;
    if (QTimer* t = model_.timer(kCountdownTimer); !t->isActive()) {
        t->start();
        if (started_) started_();
    }
}

void AutoShutdown::countdownTick() {
    // From the idle 120 the first tick shows 119; the tick that reaches 3 stops media and the
    // relay, and the one reaching 0 issues the power-off.
    countdown_ = qint16(countdown_ - 1);
    model_.setText(kCountdownLabel, countdownText(countdown_));
    model_.setVisible(kCountdownLabel, true);
    if (countdown_ == kMediaOffAt) {
        // Nothing may be playing through the PA when the machine goes down.
        qCInfo(lcShutdown) << kMediaOffAt << "seconds left: music, radio and amplifier off";
        media_.stopMedia();
        relay_.switchOff();
    }
    if (countdown_ <= 0) {
        powerOff("countdown ended", false);
        // -1 marks the power-off as issued, and the timer is stopped so no further tick lowers it.
        countdown_ = -1;
        model_.timer(kCountdownTimer)->stop();
    }
    // The buttons are shown after every tick, the last one included, so the operator can still
    // cancel or retry.
    showButtons(true);
}

void AutoShutdown::shutDownNow() {
    showButtons(false);
    powerOff("operator chose to shut down now", true);
}

void AutoShutdown::cancelShutdown() {
    // Cancelling restores the full count, so the next match starts again from 120.
    countdown_ = kCountdownSeconds;
    model_.setVisible(kCountdownLabel, false);
    model_.timer(kCountdownTimer)->stop();
    showButtons(false);
    qCInfo(lcShutdown).noquote() << "shutdown cancelled by the operator; still armed at"
                                 << (armedAt_ ? clockText(armedAt_()) : QString());
}

void AutoShutdown::powerOff(const char* why, bool fromButton) {
    qCInfo(lcShutdown) << "power-off issued:" << why;
    // The outcome arrives through this callback; only a failure reaches the operator, as a notice.
    power_.powerOff([this, fromButton](const Result& r) {
        if (r) {
            qCInfo(lcShutdown) << "power-off accepted";
            return;
        }
        qCWarning(lcShutdown).noquote()
            << "power-off failed:" << r.error << "- the computer stays on";
        dialogs_.notice(QStringLiteral("ปิดคอมพิวเตอร์ไม่ได้"),
                        QStringLiteral("ระบบไม่ยอมปิดคอมพิวเตอร์ เครื่องยังเปิดอยู่\n"
                                       "กรุณาปิดเครื่องด้วยตนเอง หรือกด \"ปิดทันที\" เพื่อลองอีกครั้ง"));
        // Hidden buttons would say the machine is going down; give the operator them back
        // to try again or cancel.
        if (fromButton) showButtons(true);
    });
}

void AutoShutdown::showButtons(bool visible) {
    model_.setVisible(kNowButton, visible);
    model_.setVisible(kCancelButton, visible);
}

QList<TimerHandler> AutoShutdown::timerHandlers() {
    return {{kWatchTimer, [this] { Timer4_Timer(); }},
            {kCountdownTimer, [this] { Timer23_Timer(); }}};
}

// Timer connections use the model as context, so they end with it; each Check26 click reruns
// applyEnableRule on the model.
void AutoShutdown::connectControls(bool timers) {
    if (timers)
        for (const TimerHandler& h : timerHandlers())
            QObject::connect(model_.timer(h.timer), &QTimer::timeout, &model_, h.run);
    model_.onClick(kNowButton, [this] { shutDownNow(); });
    model_.onClick(kCancelButton, [this] { cancelShutdown(); });
    model_.onClick(ctl::Check26, [this] { applyEnableRule(model_); });
}

}  // namespace tavirin
