/*
 * Runs an emergency signal over the PA, with the journal record that goes with it. start() checks
 * the kind, journals and closes any emergency already in force, stops media, cuts a bell and
 * switches the relay on, then arms warmUp_ for the amplifier's delay. beginRound() plays the
 * round's files through the alarm player. Each event comes back through onAlarm(), which records
 * the sound and swaps a generated tone in for a failed file. When a round ends, onAlarm() repeats
 * it by the kind's rule. allClear() plays the all-clear sounds with clearing_ set; when they end,
 * onAlarm() switches the relay off, closes the record and clears inForce_. The scheduler and the
 * auto-shutdown are held by callbacks that read inForce_.
 */
#include "core/emergency.h"

#include "calendar/calendar.h"
#include "model/windowmotion.h"
#include "outputs/alarmtones.h"
#include "outputs/amplifierrelay.h"
#include "outputs/autoshutdown.h"
#include "outputs/mediasources.h"
#include "platform/alarmplayer.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/logging.h"
#include "scheduler/bellscheduler.h"

#include <QDir>
#include <QFileInfo>

namespace tavirin {

namespace {

// With the amplifier already on, its own delay is cut to this.
constexpr int kWarmAmplifierSeconds = 2;
// The title of every notice this file shows.
const QString kNoticeTitle = QStringLiteral("เหตุฉุกเฉิน");

}  // namespace

// WarmingUp breaks out of the switch, so it and any value outside the listed three give
// "warming-up".
QString emergencyPhaseName(Emergency::Phase phase) {
    switch (phase) {
        case Emergency::Phase::Sounding:
            return QStringLiteral("sounding");
        case Emergency::Phase::Quiet:
            return QStringLiteral("quiet");
        case Emergency::Phase::AllClear:
            return QStringLiteral("all-clear");
        case Emergency::Phase::WarmingUp:
            break;
    }
    return QStringLiteral("warming-up");
}

// Empty when nothing is in force. Otherwise one line with the kind's name and start minute, plus
// one line for each of: all clear under way, amplifier in doubt, no sound device.
QString emergencyBanner(const Emergency& e) {
    if (!e.inForce()) return {};
    const Emergency::InForce& f = *e.inForce();
    QString s = QStringLiteral(" เหตุฉุกเฉิน: %1  ตั้งแต่ %2 น.")
                    .arg(f.kind.name, clockMinutesText(f.since.time()));
    if (f.phase == Emergency::Phase::AllClear) s += QStringLiteral("\n กำลังประกาศสิ้นสุด");
    if (f.amplifierMayBeOff) s += QStringLiteral("\n เครื่องขยายเสียงอาจไม่ได้เปิด");
    if (f.noDevice) s += QStringLiteral("\n ไม่พบอุปกรณ์เสียง");
    return s;
}

// Both timers are single-shot and both lead to beginRound: warmUp_ for the first round, nextRound_
// for rounds spaced by minutes.
Emergency::Emergency(Parts parts, QObject* parent) : QObject(parent), p_(std::move(parts)) {
    warmUp_.setSingleShot(true);
    nextRound_.setSingleShot(true);
    // The signal follows the amplifier's time to the millisecond, not up to 5 % early or late.
    warmUp_.setTimerType(Qt::PreciseTimer);
    connect(&warmUp_, &QTimer::timeout, this, &Emergency::beginRound);
    connect(&nextRound_, &QTimer::timeout, this, &Emergency::beginRound);
    p_.scheduler.setHold([this] { return holdingBells(); });
    // A held bell is noted only while an emergency is in force, e.g. period 3 due at 10:00 gives
    // "3 10:00:00".
    p_.scheduler.onHeld([this](int period, const QDateTime& due) {
        if (inForce_)
            record_.bellsHeld << QStringLiteral("%1 %2").arg(period).arg(clockText(due.time()));
    });
    // True from start() until the all clear has finished playing, so the auto-shutdown stays held
    // through the all clear too.
    p_.shutdown.setHold([this] { return inForce_.has_value(); });
}

// The alarm player's callbacks capture `this`, so it is stopped here.
Emergency::~Emergency() {
    p_.alarm.stop();
}

QList<EmergencyKind> Emergency::kinds() const {
    return readEmergencyKinds(p_.store, p_.library);
}

QString Emergency::holdingBells() const {
    if (!inForce_ || !inForce_->kind.holdsBells) return {};
    return QStringLiteral("kept quiet by the emergency \"%1\" (%2) in force since %3")
        .arg(inForce_->kind.name, inForce_->kind.id, clockText(inForce_->since.time()));
}

// An unknown id is refused, and the message lists the known ids; the id is cut to 40 characters in
// the log and the message.
Outcome Emergency::start(const QString& kindId, const QString& from) {
    const std::optional<EmergencyKind> kind = findEmergencyKind(kinds(), kindId);
    if (!kind) {
        QStringList ids;
        for (const EmergencyKind& k : kinds()) ids << k.id;
        qCWarning(lcScheduler).noquote() << "emergency" << kindId.left(40) << "is no kind we know";
        return Outcome::refused(QStringLiteral("ไม่มีเหตุฉุกเฉินชนิด \"%1\" (มี: %2)")
                                    .arg(kindId.left(40), ids.join(QStringLiteral(", "))));
    }
    // One `now` serves both the in-force start time and the record's start time, so the two agree.
    const QDateTime now = p_.clock.now();
    // A second start replaces the first: both are in the journal.
    if (inForce_) {
        qCWarning(lcScheduler).noquote()
            << "emergency" << inForce_->kind.id << "replaced by" << kind->id << "from" << from;
        // Must run before inForce_ and record_ are overwritten below: finishRecord reads the old
        // noDevice flag and journals the old record, with an empty endedFrom.
        finishRecord(QString(), QStringLiteral("replaced by %1 (%2)").arg(kind->name, kind->id));
    }
    // Stops the old sound, any pending round and an all clear under way, so that no end event from
    // them acts on the new emergency.
    p_.alarm.stop();
    warmUp_.stop();
    nextRound_.stop();
    clearing_ = false;

    qCWarning(lcScheduler).noquote() << "EMERGENCY" << kind->id << "(" + kind->name + ")"
                                     << "started from" << from;
    InForce f;
    f.kind = *kind;
    f.since = now;
    f.from = from;
    inForce_ = f;
    record_ = EmergencyRecord{};
    record_.kind = kind->id;
    record_.name = kind->name;
    record_.started = now;
    record_.startedFrom = from;

    // The PA is the emergency's: music and radio stop, a bell in progress stops at once.
    p_.media.stopMedia();
    p_.scheduler.cutBell(QStringLiteral("emergency %1").arg(kind->id));
    // Read before switchOn so that an amplifier already on can cut the warm-up below.
    const bool wasOn = p_.relay.isOn();
    // A relay failure does not stop the emergency: it is flagged for the banner and noted in the
    // record.
    const RelayOutcome relay = p_.relay.switchOn(false);
    if (relay.state == RelayOutcome::State::Failed) {
        inForce_->amplifierMayBeOff = true;
        record_.note = QStringLiteral("the amplifier may be off: ") + relay.detail;
    }
    // The journal's handle is kept in the record so that emergencyEnded can find the row later.
    if (p_.journal) record_.id = p_.journal->emergencyStarted(record_);
    p_.motion.showMainWindow();

    // The first sound as soon as the amplifier can take it.
    int delay = p_.amplifierDelay ? p_.amplifierDelay() : 5;
    if (wasOn) delay = qMin(delay, kWarmAmplifierSeconds);
    warmUp_.start(qMax(0, delay) * 1000);
    emit changed();
    return Outcome::done();
}

// Keeps the kind's order, but a file that failed earlier becomes an empty slot for beginRound to
// fill.
QStringList Emergency::roundFiles() const {
    QStringList files = inForce_->kind.sounds;
    for (QString& f : files)
        if (inForce_->substituted.contains(f)) f.clear();  // the built-in tone, below
    return files;
}

// One tone file per kind id, in a temporary folder made on first use and reused afterwards. If the
// tone cannot be written, the result is empty.
QString Emergency::fallbackTone(const QString& kindId) {
    if (!toneDir_) toneDir_ = std::make_unique<QTemporaryDir>();
    const QString path = toneDir_->filePath(kindId + QStringLiteral("-tone.wav"));
    if (QFileInfo::exists(path)) return path;
    // A school's own kind has no signal of its own: the hi-lo, which tells nobody to leave
    // the building (the evacuation signal would).
    const alarmtone::Pattern pattern =
        alarmtone::patternOfKind(kindId).value_or(alarmtone::Pattern::TwoTone);
    if (const Result r = alarmtone::writeTone(pattern, path); !r) {
        qCWarning(lcScheduler).noquote() << "the built-in tone cannot be written:" << r.error;
        return {};
    }
    return path;
}

// Does nothing once the emergency is over or the all clear is playing.
void Emergency::beginRound() {
    if (!inForce_ || clearing_) return;
    QStringList files = roundFiles();
    // A file that failed before: the kind's built-in tone sounds in its place (once a round).
    bool toneIn = false;
    // Only the first empty slot gets the tone; the others stay empty and are removed. For example
    // [a, b, c] with a and c failed gives [tone, b].
    for (QString& f : files) {
        if (!f.isEmpty()) continue;
        f = toneIn ? QString() : fallbackTone(inForce_->kind.id);
        toneIn = true;
    }
    files.removeAll(QString());
    // A kind with no playable file still sounds its tone.
    if (files.isEmpty()) files << fallbackTone(inForce_->kind.id);
    // The round count is what the Times rule compares against k.times.
    ++inForce_->round;
    inForce_->phase = Phase::Sounding;
    // The time a round starts, from which the Every rule times the next round.
    roundStarted_ = p_.clock.now();
    // Kept so that the index the player reports maps back to a path.
    playing_ = files;
    qCInfo(lcScheduler) << "emergency round" << inForce_->round << "of" << inForce_->kind.id;
    p_.alarm.play(files, [this](AlarmPlayer::Event e, int index, const QString& detail) {
        onAlarm(int(e), index, detail);
    });
    emit changed();
}

// A Started event records the sound. A Failed event records the failure and may swap in the tone.
// Any other event means the list played out.
void Emergency::onAlarm(int event, int index, const QString& detail) {
    const auto e = AlarmPlayer::Event(event);
    // value() gives an empty path when the index is out of range.
    const QString path = playing_.value(index);
    if (e == AlarmPlayer::Event::Started) {
        record_.sounds.append({path, p_.clock.now(), {}, true, {}});
        return;
    }
    if (e == AlarmPlayer::Event::Failed) {
        qCWarning(lcScheduler).noquote() << "emergency sound" << path << "failed:" << detail;
        record_.sounds.append({path, {}, {}, false, detail});
        // The detail text decides the no-device flag; it stays set until the emergency ends and is
        // added to the record's note.
        if (detail.contains(QLatin1String("resource"), Qt::CaseInsensitive) ||
            detail.contains(QLatin1String("device"), Qt::CaseInsensitive))
            if (inForce_) inForce_->noDevice = true;
        // Only a file from the kind's own list, substituted at most once, and not during the all
        // clear. A failing tone is not in that list, so it cannot start this again.
        if (inForce_ && !clearing_ && !path.isEmpty() && inForce_->kind.sounds.contains(path) &&
            !inForce_->substituted.contains(path)) {
            inForce_->substituted << path;
            p_.dialogs.notice(kNoticeTitle,
                              QStringLiteral("เล่นเสียง \"%1\" ไม่ได้ ใช้เสียงเตือนของโปรแกรมแทน\n%2")
                                  .arg(QFileInfo(path).fileName(), detail));
            // The rest of the round with the tone in its place, so it still sounds now.
            QStringList rest = playing_.mid(index + 1);
            const QString tone = fallbackTone(inForce_->kind.id);
            if (!tone.isEmpty()) rest.prepend(tone);
            playing_ = rest;
            p_.alarm.play(rest, [this](AlarmPlayer::Event ev, int i, const QString& d) {
                onAlarm(int(ev), i, d);
            });
        }
        emit changed();
        return;
    }
    // The round (or the all clear) is over.
    if (clearing_) {
        clearing_ = false;
        p_.relay.switchOff();
        finishRecord(clearedFrom_, record_.note);
        inForce_.reset();
        p_.motion.hideMainWindow();
        p_.shutdown.resumeAfterHold();
        qCWarning(lcScheduler) << "emergency over: all clear";
        emit changed();
        return;
    }
    if (!inForce_) return;
    const EmergencyKind& k = inForce_->kind;
    inForce_->phase = Phase::Quiet;
    switch (k.repeat) {
        case EmergencyKind::Repeat::UntilAllClear:
            beginRound();
            return;
        case EmergencyKind::Repeat::Every: {
            // The next round is due the given minutes after the last one began. With 5 minutes and
            // a 70 s round it waits 230 000 ms; a round longer than the spacing gives 0.
            const qint64 next =
                qint64(k.minutes) * 60 * 1000 - roundStarted_.msecsTo(p_.clock.now());
            nextRound_.start(int(qMax<qint64>(0, next)));
            break;
        }
        case EmergencyKind::Repeat::Times:
            // With times 3, round 3's end starts nothing more: the emergency stays in force,
            // quiet, until the all clear.
            if (inForce_->round < k.times) {
                beginRound();
                return;
            }
            break;
    }
    emit changed();
}

// Refused when nothing is in force or an all clear is already playing.
Outcome Emergency::allClear(const QString& from) {
    if (!inForce_ || clearing_)
        return Outcome::refused(QStringLiteral("ไม่มีเหตุฉุกเฉินที่ต้องประกาศสิ้นสุด"));
    qCWarning(lcScheduler).noquote() << "all clear for" << inForce_->kind.id << "from" << from;
    warmUp_.stop();
    nextRound_.stop();
    clearing_ = true;
    clearedFrom_ = from;
    inForce_->phase = Phase::AllClear;
    playing_ = allClearSounds(p_.library);
    // The relay is switched on again for the all-clear sounds, and its result is not checked.
    p_.relay.switchOn(false);
    p_.alarm.play(playing_, [this](AlarmPlayer::Event e, int index, const QString& detail) {
        onAlarm(int(e), index, detail);
    });
    emit changed();
    return Outcome::done();
}

// The given note replaces the record's note; onAlarm passes the existing note back, so an
// amplifier note survives the all clear.
void Emergency::finishRecord(const QString& endedFrom, const QString& note) {
    record_.ended = p_.clock.now();
    record_.endedFrom = endedFrom;
    record_.note = note;
    if (inForce_ && inForce_->noDevice)
        record_.note += (record_.note.isEmpty() ? QString() : QStringLiteral("; ")) +
                        QStringLiteral("a sound reached no sound device");
    if (p_.journal) p_.journal->emergencyEnded(record_);
}

// Each emergency the journal found without an all clear is logged and told to the operator once
// here; its signal is not started again.
void Emergency::tellUnended() {
    if (!p_.journal) return;
    for (const EmergencyRecord& e : p_.journal->emergenciesWithoutAllClear()) {
        qCWarning(lcScheduler).noquote()
            << "the emergency" << e.kind << "started" << e.started.toString(Qt::ISODate)
            << "had no all clear: the program ended while it was in force; it is not resumed";
        p_.dialogs.notice(kNoticeTitle,
                          QStringLiteral("เหตุฉุกเฉิน \"%1\" เมื่อ %2 ยังไม่ได้ประกาศสิ้นสุด "
                                         "(โปรแกรมปิดไประหว่างนั้น) โปรแกรมไม่ได้เปิดเสียงเตือนต่อ")
                              .arg(e.name, thaiDate(e.started.date()) + u' ' +
                                                  e.started.toString(QStringLiteral("HH:mm"))));
    }
}

}  // namespace tavirin
