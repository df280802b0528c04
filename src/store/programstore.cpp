/*
 * Wraps a SettingsBackend with name checks and lower-cased names, and defers the backend's sync
 * while any Burst is open. SaveSetting writes through at once. Outside a burst it syncs right
 * away. Inside a burst it records each key's prior value for every open roll-back burst and leaves
 * syncing to endBurst() of the outermost burst. Failures are logged, passed to the failure
 * listener, and stored in each open burst that has not failed yet.
 */
#include "store/programstore.h"

#include "platform/logging.h"
#include "platform/settingsbackend.h"

namespace tavirin {

namespace {

bool validName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\');
}

}  // namespace

ProgramStore::ProgramStore(SettingsBackend& backend) : backend_(backend) {}

QString ProgramStore::GetSetting(const QString& application, const QString& section,
                                 const QString& key, const QString& defaultValue) const {
    if (!validName(application) || !validName(section) || !validName(key)) return defaultValue;
    // Lower-casing here and in SaveSetting makes "Time" and "TIME" one key. Only a null value
    // reads as absent; an empty non-null value is returned as stored.
    const QString v = backend_.value(application.toLower(), section.toLower(), key.toLower());
    return v.isNull() ? defaultValue : v;
}

Result ProgramStore::SaveSetting(const QString& application, const QString& section,
                                 const QString& key, const QString& value) {
    // Counted before validation, so a refused write also counts and still makes the outermost
    // burst sync.
    ++writes_;
    Result r;
    if (!validName(application) || !validName(section) || !validName(key)) {
        r = Result::failure(QStringLiteral("no such setting: application \"%1\", section "
                                           "\"%2\", key \"%3\"")
                                .arg(application, section, key));
    } else {
        const QString a = application.toLower(), s = section.toLower(), k = key.toLower();
        // Each open roll-back burst keeps the value a key had before its own first write. Later
        // writes to that key leave it alone, so a roll-back restores the pre-burst value. Keep
        // bursts record nothing.
        for (Burst* b : std::as_const(open_)) {
            if (b->onFailure_ != Burst::OnFailure::RollBack) continue;
            const QString id = a + u'/' + s + u'/' + k;
            if (!b->before_.contains(id)) b->before_.insert(id, {a, s, k, backend_.value(a, s, k)});
        }
        r = backend_.setValue(a, s, k, value);
    }
    if (!r) {
        qCWarning(lcStore).noquote()
            << "saving" << application + u'/' + section + u'/' + key << "failed:" << r.error;
        for (Burst* b : std::as_const(open_))
            if (b->result_) b->result_ = r;
        failed(r.error);
        return r;
    }
    if (inBurst()) return r;
    r = backend_.sync();
    if (!r) {
        qCWarning(lcStore).noquote() << "settings not saved to disk:" << r.error;
        failed(r.error);
    }
    return r;
}

ProgramStore::Burst::Burst(ProgramStore& store, OnFailure onFailure)
    : store_(&store), onFailure_(onFailure), writesAtStart_(store.writes_) {
    store.open_.append(this);
}

ProgramStore::Burst::~Burst() {
    if (!finished_) {
        const Result r = finish();
        Q_UNUSED(r);  // already logged where it happened
    }
}

Result ProgramStore::Burst::finish() {
    // Repeat calls, including the one from the destructor, return the stored result.
    if (finished_) return result_;
    finished_ = true;
    return store_->endBurst(this);
}

Result ProgramStore::endBurst(Burst* burst) {
    open_.removeOne(burst);
    const bool rollBackOnFailure = burst->onFailure_ == Burst::OnFailure::RollBack;
    // A failed write in a roll-back burst is undone at once, without syncing, even in a nested
    // burst.
    if (!burst->result_ && rollBackOnFailure) {
        rollBack(burst);
        return burst->result_;
    }
    // A nested burst, or one with writes_ unchanged since it opened, returns without syncing; the
    // outermost burst syncs for all.
    if (!open_.isEmpty() || writes_ == burst->writesAtStart_) return burst->result_;
    // Sync even after a failed write: the keys written before the failure keep their values.
    const Result synced = backend_.sync();
    if (!synced) {
        qCWarning(lcStore).noquote() << "settings not saved to disk:" << synced.error;
        failed(synced.error);
    }
    // A sync failure replaces only a successful result; a roll-back burst then restores its saved
    // values.
    if (burst->result_ && !synced) {
        burst->result_ = synced;
        if (rollBackOnFailure) rollBack(burst);
    }
    return burst->result_;
}

void ProgramStore::rollBack(Burst* burst) {
    for (const Burst::Before& b : std::as_const(burst->before_))
        backend_.restore(b.application, b.section, b.key, b.value);
    qCWarning(lcStore) << "rolled back" << burst->before_.size()
                       << "values: the store holds what it held before";
    burst->before_.clear();
}

}  // namespace tavirin
