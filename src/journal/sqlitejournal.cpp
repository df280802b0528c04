/*
 * Keeps a durable journal of bells, self-checks, emergencies, page actions and outgoing messages
 * in one SQLite file through Qt's SQL module. Every write becomes a Transaction of Ops that waits
 * in pending_ and is sent by flush(); while the file cannot be written, transactions stay in
 * memory up to kMaxPending and go out in order once it can. Rows inserted by bellFired() and
 * emergencyStarted() are known by handles that runTransaction() maps to real row ids through
 * rowOf_. Reads go straight to the file and return nothing while open_ is false. A damaged file is
 * renamed aside once and a fresh one is made with the current schema.
 */
#include "journal/sqlitejournal.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/setaside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sys/stat.h>

namespace tavirin {

namespace {

// Times at whole seconds, used for bell due times and for the day bounds of every read; each day
// query compares these strings, so their fixed field order is what makes text order equal time
// order.
const QString kSecond = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
// Times with milliseconds for events; such a value still falls inside the right day, since the
// date part is compared before the time and a value late in the day sorts below the next day's
// midnight bound.
const QString kMilli = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// SQLite's primary result codes that mean the file itself is bad.
constexpr int kCorrupt = 11;
// codeOf() masks extended codes down to these primary values, so any variant of corruption matches
// kCorrupt.
constexpr int kNotADatabase = 26;

// The version 1 tables, made only on a new file. The heartbeat table's CHECK allows the single row
// with id 1, which heartbeat writes replace.
const char* const kSchema[] = {
    "CREATE TABLE bells ("
    " id INTEGER PRIMARY KEY,"
    " kind TEXT NOT NULL,"
    " period INTEGER,"
    " due TEXT NOT NULL,"
    " fired TEXT,"
    " outcome TEXT,"
    " late_ms INTEGER,"
    " onset_ms INTEGER,"
    " reason TEXT,"
    " detail TEXT,"
    " relay TEXT,"
    " relay_detail TEXT,"
    " relay_off TEXT,"
    " after_bell TEXT,"
    " after_bell_ok INTEGER,"
    " after_bell_detail TEXT,"
    " ended TEXT)",
    "CREATE INDEX bells_due ON bells(due)",
    "CREATE TABLE sounds ("
    " id INTEGER PRIMARY KEY,"
    " bell_id INTEGER NOT NULL REFERENCES bells(id) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL,"
    " path TEXT NOT NULL,"
    " started TEXT,"
    " ended TEXT,"
    " ok INTEGER NOT NULL,"
    " error TEXT)",
    "CREATE INDEX sounds_bell ON sounds(bell_id)",
    "CREATE TABLE checks ("
    " id INTEGER PRIMARY KEY,"
    " at TEXT NOT NULL,"
    " item TEXT NOT NULL,"
    " ok INTEGER NOT NULL,"
    " detail TEXT)",
    "CREATE INDEX checks_at ON checks(at)",
    "CREATE TABLE heartbeat (id INTEGER PRIMARY KEY CHECK (id = 1), at TEXT NOT NULL)",
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)",
};

// The order here is the order readEmergency() reads by position, from 0 to 9.
const QString kEmergencyColumns = QStringLiteral(
    "id, kind, name, started, started_from, ended, ended_from, sounds, bells_held, note");

// Added in version 2.
const char* const kEmergencySchema[] = {
    "CREATE TABLE emergencies ("
    " id INTEGER PRIMARY KEY,"
    " kind TEXT NOT NULL,"
    " name TEXT,"
    " started TEXT NOT NULL,"
    " started_from TEXT,"
    " ended TEXT,"
    " ended_from TEXT,"
    " sounds TEXT,"      // JSON: [{path, started, ended, ok, error}]
    " bells_held TEXT,"  // JSON: ["3 10:00:00", ...]
    " note TEXT)",
    "CREATE INDEX emergencies_started ON emergencies(started)",
};

// Added in version 3.
const char* const kActionSchema[] = {
    "CREATE TABLE actions ("
    " id INTEGER PRIMARY KEY,"
    " at TEXT NOT NULL,"
    " source TEXT,"
    " role TEXT,"
    " address TEXT,"
    " action TEXT,"
    " outcome TEXT,"
    " reason TEXT)",
    "CREATE INDEX actions_at ON actions(at)",
};

// Added in version 4.
const char* const kOutboxSchema[] = {
    "CREATE TABLE outbox ("
    " key TEXT PRIMARY KEY,"
    " event TEXT NOT NULL,"
    " subject TEXT NOT NULL,"
    " channel TEXT NOT NULL,"
    " text TEXT,"
    " details TEXT,"
    " created TEXT NOT NULL,"
    " next_at TEXT,"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " state TEXT NOT NULL,"
    " last_answer TEXT,"
    " sent_at TEXT,"
    " UNIQUE (subject, channel))",
    "CREATE INDEX outbox_state ON outbox(state, next_at)",
};
// The order here must match readOutbox()'s positions and the twelve binds in outboxAdd();
// outboxAdd() also finds subject and channel at bind positions 2 and 3.
const QString kOutboxColumns = QStringLiteral(
    "key, event, subject, channel, text, details, created, next_at, attempts, state, "
    "last_answer, sent_at");

// An invalid time becomes a typed NULL rather than an empty string, so "not happened" stays NULL
// in the file and reads back as an invalid QDateTime.
QVariant text(const QDateTime& t, const QString& format) {
    return t.isValid() ? QVariant(t.toString(format)) : QVariant(QMetaType(QMetaType::QString));
}
// Only a null string is stored as NULL; an empty but non-null string is stored as ''.
QVariant text(const QString& s) {
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}
template <typename T>
QVariant number(const std::optional<T>& v) {
    // An empty optional is bound as a NULL of integer type; a set value is widened to qint64.
    return v ? QVariant(qint64(*v)) : QVariant(QMetaType(QMetaType::LongLong));
}
// SQL NULL gives an invalid time; the same parse is used for values written in kSecond and in
// kMilli.
QDateTime readTime(const QVariant& v) {
    return v.isNull() ? QDateTime() : QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

// SQLite reports extended result codes, whose low byte is the primary code: 267 & 0xff is 11,
// kCorrupt. A code that is empty or not a number gives -1, which matches neither damage code, so
// such an error never sets the file aside.
int codeOf(const QSqlError& e) {
    bool ok = false;
    const int c = e.nativeErrorCode().toInt(&ok);
    return ok ? (c & 0xff) : -1;
}

// Prefers SQLite's own message, then the driver's, then Qt's combined text.
QString describe(const QSqlError& e) {
    const QString t = e.driverText().isEmpty() ? e.text() : e.driverText();
    return e.databaseText().isEmpty() ? t : e.databaseText();
}

// Invalid times become empty strings here; readSounds() reads them back as invalid times.
QString soundsJson(const QList<SoundRecord>& sounds) {
    QJsonArray a;
    for (const SoundRecord& s : sounds)
        a.append(QJsonObject{{QStringLiteral("path"), s.path},
                             {QStringLiteral("started"), s.started.toString(kMilli)},
                             {QStringLiteral("ended"), s.ended.toString(kMilli)},
                             {QStringLiteral("ok"), s.ok},
                             {QStringLiteral("error"), s.error}});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array, including an empty or NULL column, parses to an empty array and
// gives an empty list.
QList<SoundRecord> readSounds(const QString& json) {
    QList<SoundRecord> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        out.append({o.value(QStringLiteral("path")).toString(),
                    readTime(o.value(QStringLiteral("started")).toString()),
                    readTime(o.value(QStringLiteral("ended")).toString()),
                    o.value(QStringLiteral("ok")).toBool(),
                    o.value(QStringLiteral("error")).toString()});
    }
    return out;
}

// Reads one row selected with kEmergencyColumns, by column position.
EmergencyRecord readEmergency(const QSqlQuery& q) {
    EmergencyRecord e;
    e.id = q.value(0).toLongLong();
    e.kind = q.value(1).toString();
    e.name = q.value(2).toString();
    e.started = readTime(q.value(3));
    e.startedFrom = q.value(4).toString();
    e.ended = readTime(q.value(5));
    e.endedFrom = q.value(6).toString();
    e.sounds = readSounds(q.value(7).toString());
    // bells_held holds a JSON array of strings, as written by emergencyEnded().
    for (const QJsonValue& v : QJsonDocument::fromJson(q.value(8).toString().toUtf8()).array())
        e.bellsHeld << v.toString();
    e.note = q.value(9).toString();
    return e;
}

}  // namespace

// The connection name carries the object's address in hex, so two journals in one process never
// share a Qt connection.
SqliteJournal::SqliteJournal(QString filePath, const Clock& clock)
    : path_(std::move(filePath)),
      connection_(QStringLiteral("tavirin-journal-%1").arg(quintptr(this), 0, 16)),
      clock_(clock) {}

// Closing also removes the named connection from Qt's registry.
SqliteJournal::~SqliteJournal() {
    close();
}

// XDG_STATE_HOME counts only when set to an absolute path; otherwise ~/.local/state is used.
QString SqliteJournal::defaultFilePath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tavirin/journal.sqlite");
}

bool SqliteJournal::open() {
    return ensureOpen();
}

// open_ drops first, so every read returns empty and the next write goes through ensureOpen()
// again.
void SqliteJournal::close() {
    open_ = false;
    if (!QSqlDatabase::contains(connection_)) return;
    QSqlDatabase::database(connection_, false).close();
    // Removed, not only closed: a connection that met a full disk stays unusable after the
    // disk has room again, even closed and opened again.
    QSqlDatabase::removeDatabase(connection_);
}

// Warns and notifies once per spell of failure; flush() clears failing_ and notifies with an empty
// string when everything waiting is written.
void SqliteJournal::fail(const QString& why) {
    if (failing_) return;
    failing_ = true;
    qCWarning(lcJournal).noquote() << "the bell journal" << path_ << "cannot be written:" << why
                                   << "- the bells go on; what is not written waits in memory";
    notifyFailure(why);
}

// Sets up a connection on the file: WAL, synced commits, its tables; a damaged file fails
// with its code.
bool SqliteJournal::prepareFile(QString& why, int& code) {
    // After close() the connection is removed, so a new one is usually added here.
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    // An invalid connection means the QSQLITE driver could not be loaded; no code is set, so this
    // never counts as a damaged file.
    if (!db.isValid()) {
        why = QStringLiteral("Qt's SQLite driver is not installed (libqt6sql6-sqlite)");
        return false;
    }
    db.setDatabaseName(path_);
    // Waits up to kBusyTimeoutMs for a lock held by another connection before a statement fails as
    // busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        why = describe(db.lastError());
        code = codeOf(db.lastError());
        return false;
    }
    QSqlQuery q(db);
    const auto exec = [&](const QString& sql) {
        if (q.exec(sql)) return true;
        why = describe(q.lastError());
        code = codeOf(q.lastError());
        return false;
    };
    // A file that is not a database fails at its first statement.
    if (!exec(QStringLiteral("PRAGMA quick_check"))) return false;
    // quick_check gives one row reading "ok" on a sound file; any other first row describes damage
    // and is treated as kCorrupt so ensureOpen() sets the file aside.
    if (q.next() && q.value(0).toString() != QLatin1String("ok")) {
        why = QStringLiteral("damaged (%1)").arg(q.value(0).toString());
        code = kCorrupt;
        return false;
    }
    // WAL plus FULL sync makes each committed transaction survive a power cut; foreign_keys must
    // be on for sounds rows to go with their bell on purge. user_version is read last so q holds
    // its row below.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !exec(QStringLiteral("PRAGMA synchronous=FULL")) ||
        !exec(QStringLiteral("PRAGMA foreign_keys=ON")) ||
        !exec(QStringLiteral("PRAGMA user_version")))
        return false;
    // A new, empty file reads as version 0.
    const int version = q.next() ? q.value(0).toInt() : 0;
    // No code is set, so a newer journal is refused but never renamed aside.
    if (version > kSchemaVersion) {
        why = QStringLiteral("it was written by a newer Tavirin (schema %1)").arg(version);
        return false;
    }
    if (version >= 1 && version < kSchemaVersion) {
        // An older journal gains the tables it lacks (the emergencies, the page's actions,
        // the outbox); nothing else changes.
        if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
        bool made = true;
        // The && chain stops at the first statement that fails, so why and code describe that
        // statement.
        if (version < 2)
            for (const char* sql : kEmergencySchema) made = made && exec(QString::fromLatin1(sql));
        if (version < 3)
            for (const char* sql : kActionSchema) made = made && exec(QString::fromLatin1(sql));
        // The outbox tables are made for every older version, with no version test.
        for (const char* sql : kOutboxSchema) made = made && exec(QString::fromLatin1(sql));
        made = made && exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        if (!made) {
            // A separate query does the rollback so q keeps nothing of it; why and code already
            // hold the failure.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        if (!exec(QStringLiteral("COMMIT"))) return false;
        qCInfo(lcJournal) << "the bell journal was upgraded to schema" << kSchemaVersion;
    }
    // A new file gets every table and the current user_version in one transaction, so a failure
    // leaves it empty and it is made again on the next open.
    if (version == 0) {
        if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
        bool made = true;
        for (const char* sql : kSchema) made = made && exec(QString::fromLatin1(sql));
        for (const char* sql : kEmergencySchema) made = made && exec(QString::fromLatin1(sql));
        for (const char* sql : kActionSchema) made = made && exec(QString::fromLatin1(sql));
        for (const char* sql : kOutboxSchema) made = made && exec(QString::fromLatin1(sql));
        // Where the removal of old rows starts: it moves on by at most a week a night.
        if (made) {
            QSqlQuery meta(db);
            meta.prepare(QStringLiteral("INSERT INTO meta(key, value) VALUES('purged_before', ?)"));
            // The purge limit starts where a full kKeepDays lies behind the clock, so the first
            // purge() has nothing old to catch up on.
            meta.addBindValue(clock_.now().addDays(-journal::kKeepDays).toString(kSecond));
            if (!meta.exec()) {
                why = describe(meta.lastError());
                code = codeOf(meta.lastError());
                made = false;
            }
        }
        made = made && exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        if (!made) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        if (!exec(QStringLiteral("COMMIT"))) return false;
    }
    // An emergency in force when the program ended had no all clear: it is not resumed.
    if (!exec(QStringLiteral("SELECT %1 FROM emergencies WHERE ended IS NULL ORDER BY started")
                  .arg(kEmergencyColumns)))
        return false;
    // Refilled on each open, so it lists only what was unended in the file just opened.
    unended_.clear();
    while (q.next()) {
        EmergencyRecord e = readEmergency(q);
        e.note = QStringLiteral("no all clear: the program ended while it was in force");
        unended_.append(e);
    }
    // The note is put into the SQL as text; it holds no quote, and every unended row gets the same
    // note.
    if (!unended_.isEmpty() &&
        !exec(QStringLiteral("UPDATE emergencies SET note = '%1' WHERE ended IS NULL")
                  .arg(unended_.first().note)))
        return false;
    // A bell under way when the program ended (a crash, a power cut) ended there.
    return exec(
        QStringLiteral("UPDATE bells SET outcome = 'failed', reason = 'interrupted', "
                       "detail = 'the program ended during this bell' "
                       "WHERE outcome IS NULL"));
}

// Closes first so the file is no longer held, then renames it to damagedCopyPath(). Returns false
// only when the main file cannot be renamed, after reporting that through fail(); a companion file
// that fails to move is not reported.
bool SqliteJournal::setAsideDamaged(const QString& why) {
    close();
    const QString aside = damagedCopyPath(path_, clock_.now());
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(aside).constData()) != 0) {
        fail(QStringLiteral("it is damaged (%1) and cannot be set aside (%2)")
                 .arg(why, QString::fromLocal8Bit(::strerror(errno))));
        return false;
    }
    // Its write-ahead log belongs to it.
    for (const char* companion : {"-wal", "-shm"}) {
        const QString from = path_ + QLatin1String(companion);
        if (QFileInfo::exists(from))
            ::rename(QFile::encodeName(from).constData(),
                     QFile::encodeName(aside + QLatin1String(companion)).constData());
    }
    // Kept so the new path of the damaged copy can be reported later.
    setAside_ = aside;
    qCWarning(lcJournal).noquote() << "the bell journal" << path_ << "is damaged (" + why + ")"
                                   << "- kept as" << aside << "and a new journal started";
    return true;
}

// Tries to open at most twice: once on the file as found, and once more after a damaged file was
// set aside. Any other failure, or damage on the second try, is reported through fail() and ends
// the attempt.
bool SqliteJournal::ensureOpen() {
    if (open_) return true;
    const QString dir = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(dir)) {
        fail(QStringLiteral("the folder %1 cannot be made").arg(dir));
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString why;
        int code = -1;
        if (prepareFile(why, code)) {
            open_ = true;
            return true;
        }
        // Removes the broken connection so the next try starts with a fresh one.
        close();
        qCDebug(lcJournal).noquote() << "cannot open:" << why << code;
        struct stat st {};
        // A path that exists but is not a regular file, such as a folder, is handled as damaged
        // and renamed aside.
        const bool notAFile =
            ::stat(QFile::encodeName(path_).constData(), &st) == 0 && !S_ISREG(st.st_mode);
        const bool damaged = code == kCorrupt || code == kNotADatabase || notAFile;
        if (!damaged || attempt > 0 || !setAsideDamaged(why)) {
            fail(why);
            return false;
        }
    }
    return false;
}

// Queues the transaction and tries to write at once. Past kMaxPending waiting transactions the
// oldest is dropped; the warning is given once per spell and rearmed when flush() catches up.
void SqliteJournal::submit(Transaction tx) {
    pending_.append(std::move(tx));
    if (pending_.size() > kMaxPending) {
        pending_.removeFirst();
        if (!overflowTold_) {
            overflowTold_ = true;
            qCWarning(lcJournal) << "the bell journal has not been writable for long; the oldest"
                                 << "records that waited are dropped";
        }
    }
    flush();
}

// Runs one transaction as a whole or rolls it back. Before each Op, every bind position in
// handleAt is swapped from a handle to a row id: first from rows inserted earlier in this same
// transaction, then from rowOf_. Example: bellFired() returned handle 5; its insert got row 42, so
// rowOf_[5] is 42, and bellEnded()'s UPDATE binds 42 at position 9. A handle with no row, as 0
// gives, skips that Op.
bool SqliteJournal::runTransaction(const Transaction& tx, QString& why, int& code) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    const auto failed = [&](const QSqlError& e) {
        why = describe(e);
        code = codeOf(e);
        // Rolls back and returns false, so a half-run transaction leaves no rows behind and can be
        // run whole again.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return failed(q.lastError());
    QHash<qint64, qint64> assigned;
    for (const Op& op : tx) {
        QVariantList binds = op.binds;
        bool known = true;
        for (int at : op.handleAt) {
            const qint64 handle = binds.at(at).toLongLong();
            const qint64 row = assigned.value(handle, rowOf_.value(handle, 0));
            known = known && row != 0;
            binds[at] = row;
        }
        // The bell's own row was dropped while the journal could not be written.
        if (!known) continue;
        if (!q.prepare(op.sql)) return failed(q.lastError());
        for (const QVariant& v : binds) q.addBindValue(v);
        if (!q.exec()) return failed(q.lastError());
        // An Op with assigns set records its insert's row id under that handle for the Ops after
        // it.
        if (op.assigns) assigned.insert(op.assigns, q.lastInsertId().toLongLong());
    }
    if (!q.exec(QStringLiteral("COMMIT"))) return failed(q.lastError());
    // Ids reach rowOf_ only after COMMIT, so a rolled-back run leaves no stale mapping and a retry
    // assigns afresh.
    rowOf_.insert(assigned);
    return true;
}

// Writes waiting transactions oldest first, stopping at the first failure so their order is kept.
// On kCorrupt or kNotADatabase the file is set aside once and the write tried again on a new file;
// on any other failure the connection is closed so the next call opens the file afresh.
bool SqliteJournal::flush() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureOpen()) return false;
        // A waiting heartbeat goes in as its own last transaction.
        if (!pendingHeartbeat_.isEmpty()) {
            pending_.append({Op{QStringLiteral("INSERT OR REPLACE INTO heartbeat(id, at) "
                                               "VALUES (1, ?)"),
                                {pendingHeartbeat_},
                                {},
                                0}});
            pendingHeartbeat_.clear();
        }
        // Counts what waited before the newest transaction, for the message given when writing
        // works again.
        const int waited = int(pending_.size()) - 1;
        QString why;
        int code = -1;
        while (!pending_.isEmpty()) {
            // On failure the transaction stays first in pending_ and why/code keep its error.
            if (!runTransaction(pending_.first(), why, code)) break;
            pending_.removeFirst();
        }
        if (pending_.isEmpty()) {
            if (failing_) {
                failing_ = false;
                overflowTold_ = false;
                notifyFailure(QString());
                qCInfo(lcJournal) << "the bell journal is written again;" << qMax(0, waited)
                                  << "records that waited are in it";
            }
            return true;
        }
        if ((code == kCorrupt || code == kNotADatabase) && attempt == 0 && setAsideDamaged(why))
            continue;
        // A heartbeat waits as the latest one only.
        if (pending_.last().size() == 1 && pending_.last().first().sql.startsWith(
                                               QLatin1String("INSERT OR REPLACE INTO heartbeat")))
            pendingHeartbeat_ = pending_.takeLast().first().binds.first().toString();
        // The next write opens the file afresh.
        close();
        qCDebug(lcJournal).noquote() << "still not written:" << why;
        fail(why);
        return false;
    }
    return false;
}

// Returns a handle, not a row id; callers pass it back as the bell's id to bellEnded(), and
// runTransaction() swaps it for the row id. The row has no outcome yet, so an open that follows a
// crash marks it as interrupted.
qint64 SqliteJournal::bellFired(const BellRecord& b) {
    const qint64 handle = nextHandle_++;
    Op op{QStringLiteral("INSERT INTO bells(kind, period, due, fired, late_ms, relay, "
                         "relay_detail) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          {b.kind, number(b.period), text(b.due, kSecond), text(b.fired, kMilli), number(b.lateMs),
           text(b.relay), text(b.relayDetail)},
          {},
          handle};
    submit({op});
    return handle;
}

void SqliteJournal::bellEnded(const BellRecord& b) {
    // An id of 0 or less is no handle from bellFired(), so nothing is written.
    if (b.id <= 0) return;
    Transaction tx;
    // Position 9 holds the handle and is swapped for the row id.
    tx.append({QStringLiteral("UPDATE bells SET outcome = ?, onset_ms = ?, reason = ?, "
                              "detail = ?, relay_off = ?, after_bell = ?, after_bell_ok = ?, "
                              "after_bell_detail = ?, ended = ? WHERE id = ?"),
               {b.outcome, number(b.onsetMs), text(b.reason), text(b.detail),
                text(b.relayOff, kMilli), text(b.afterBell),
                b.afterBellOk ? QVariant(int(*b.afterBellOk)) : QVariant(QMetaType(QMetaType::Int)),
                text(b.afterBellDetail), text(b.ended, kMilli), b.id},
               {9},
               0});
    // seq counts from 1 in list order; bellsOn() reads sounds back in that order. Position 0 of
    // each insert is the bell's handle.
    for (qsizetype i = 0; i < b.sounds.size(); ++i) {
        const SoundRecord& s = b.sounds.at(i);
        tx.append({QStringLiteral("INSERT INTO sounds(bell_id, seq, path, started, ended, ok, "
                                  "error) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {b.id, int(i) + 1, s.path, text(s.started, kMilli), text(s.ended, kMilli),
                    int(s.ok), text(s.error)},
                   {0},
                   0});
    }
    submit(tx);
    notifyChanged();
}

// Inserts only when no row has the same kind, period and due, so reporting the same unrung bell
// twice leaves one row; "period IS ?" also matches two NULL periods, which "=" would not.
void SqliteJournal::bellNotRung(const BellRecord& b) {
    submit(
        {Op{QStringLiteral("INSERT INTO bells(kind, period, due, fired, outcome, reason, "
                           "detail, ended) SELECT ?, ?, ?, NULL, ?, ?, ?, ? WHERE NOT EXISTS "
                           "(SELECT 1 FROM bells WHERE kind = ? AND period IS ? AND due = ?)"),
            {b.kind, number(b.period), text(b.due, kSecond), b.outcome, text(b.reason),
             text(b.detail), text(b.ended, kMilli), b.kind, number(b.period), text(b.due, kSecond)},
            {},
            0}});
    notifyChanged();
}

// Only the newest heartbeat is held; flush() writes it as the last transaction.
void SqliteJournal::heartbeat(const QDateTime& now) {
    pendingHeartbeat_ = now.toString(kMilli);
    flush();
}

// A heartbeat not yet written is newer than the one in the file, so it is returned first.
QDateTime SqliteJournal::lastHeartbeat() const {
    if (!pendingHeartbeat_.isEmpty()) return readTime(pendingHeartbeat_);
    if (!open_) return {};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT at FROM heartbeat WHERE id = 1")) || !q.next()) return {};
    return readTime(q.value(0));
}

// The stored limit is set to max(old, min(limit, old + 7 days)), with old being the stored value
// or, when missing, the limit itself. Example: stored at day D with the clock's limit at D + 30
// gives D + 7; a clock moved back leaves it at old. Each DELETE then reads the updated limit in
// the same transaction.
void SqliteJournal::purge(const QDateTime& now) {
    // The limit follows the clock, but by at most a week a night: a clock set years ahead
    // must not empty the journal in one go.
    const QString limit = now.addDays(-journal::kKeepDays).toString(kSecond);
    const QString current = QStringLiteral("(SELECT value FROM meta WHERE key = 'purged_before')");
    submit(
        {Op{QStringLiteral("INSERT OR REPLACE INTO meta(key, value) SELECT 'purged_before', "
                           "max(old, min(?, strftime('%Y-%m-%dT%H:%M:%S', old, '+7 days'))) "
                           "FROM (SELECT coalesce(%1, ?) AS old)")
                .arg(current),
            {limit, limit},
            {},
            0},
         Op{QStringLiteral("DELETE FROM bells WHERE due < %1").arg(current), {}, {}, 0},
         Op{QStringLiteral("DELETE FROM checks WHERE at < %1").arg(current), {}, {}, 0},
         Op{QStringLiteral("DELETE FROM emergencies WHERE started < %1").arg(current), {}, {}, 0},
         Op{QStringLiteral("DELETE FROM actions WHERE at < %1").arg(current), {}, {}, 0},
         Op{QStringLiteral("DELETE FROM outbox WHERE created < %1 AND state != 'pending'")
                .arg(current),
            {},
            {},
            0}});
}

// Every row gets the same time, so lastSelfTest() can find one run as the rows sharing the latest
// time. An empty list writes and notifies nothing.
void SqliteJournal::recordChecks(const QDateTime& at, const QList<CheckRecord>& checks) {
    Transaction tx;
    for (const CheckRecord& c : checks)
        tx.append({QStringLiteral("INSERT INTO checks(at, item, ok, detail) VALUES (?, ?, ?, ?)"),
                   {text(at, kMilli), c.item, int(c.ok), text(c.detail)},
                   {},
                   0});
    if (tx.isEmpty()) return;
    submit(tx);
    notifyChanged();
}

// Reads only what is in the file; records still waiting in memory are not part of the result.
// Bells come from one query and their sounds from a second, attached by row id through index.
QList<BellRecord> SqliteJournal::bellsOn(QDate day) const {
    QList<BellRecord> out;
    if (!open_) return out;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const QString from = QDateTime(day, QTime(0, 0)).toString(kSecond);
    const QString to = QDateTime(day.addDays(1), QTime(0, 0)).toString(kSecond);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT id, kind, period, due, fired, outcome, late_ms, onset_ms, reason, detail, relay, "
        "relay_detail, relay_off, after_bell, after_bell_ok, after_bell_detail, ended "
        "FROM bells WHERE due >= ? AND due < ? ORDER BY due, id"));
    q.addBindValue(from);
    q.addBindValue(to);
    if (!q.exec()) return out;
    // Maps each bell's row id to its place in out, for attaching sounds.
    QHash<qint64, qsizetype> index;
    while (q.next()) {
        BellRecord b;
        b.id = q.value(0).toLongLong();
        b.kind = q.value(1).toString();
        if (!q.value(2).isNull()) b.period = q.value(2).toInt();
        b.due = readTime(q.value(3));
        b.fired = readTime(q.value(4));
        b.outcome = q.value(5).toString();
        if (!q.value(6).isNull()) b.lateMs = q.value(6).toLongLong();
        if (!q.value(7).isNull()) b.onsetMs = q.value(7).toLongLong();
        b.reason = q.value(8).toString();
        b.detail = q.value(9).toString();
        b.relay = q.value(10).toString();
        b.relayDetail = q.value(11).toString();
        b.relayOff = readTime(q.value(12));
        b.afterBell = q.value(13).toString();
        if (!q.value(14).isNull()) b.afterBellOk = q.value(14).toBool();
        b.afterBellDetail = q.value(15).toString();
        b.ended = readTime(q.value(16));
        index.insert(b.id, out.size());
        out.append(b);
    }
    QSqlQuery s(db);
    s.prepare(
        QStringLiteral("SELECT s.bell_id, s.path, s.started, s.ended, s.ok, s.error "
                       "FROM sounds s JOIN bells b ON b.id = s.bell_id "
                       "WHERE b.due >= ? AND b.due < ? ORDER BY s.bell_id, s.seq"));
    s.addBindValue(from);
    s.addBindValue(to);
    if (!s.exec()) return out;
    while (s.next()) {
        const auto at = index.constFind(s.value(0).toLongLong());
        // A sound whose bell is not among the rows read is skipped.
        if (at == index.constEnd()) continue;
        out[*at].sounds.append({s.value(1).toString(), readTime(s.value(2)), readTime(s.value(3)),
                                s.value(4).toBool(), s.value(5).toString()});
    }
    return out;
}

namespace {
// Runs the query already prepared and bound by the caller; a failed run gives an empty list.
QList<CheckRecord> readChecks(QSqlQuery& q) {
    QList<CheckRecord> out;
    if (!q.exec()) return out;
    while (q.next())
        out.append({readTime(q.value(0)), q.value(1).toString(), q.value(2).toBool(),
                    q.value(3).toString()});
    return out;
}
}  // namespace

QList<CheckRecord> SqliteJournal::checksOn(QDate day) const {
    if (!open_) return {};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(
        QStringLiteral("SELECT at, item, ok, detail FROM checks WHERE at >= ? AND at < ? "
                       "ORDER BY at, id"));
    q.addBindValue(QDateTime(day, QTime(0, 0)).toString(kSecond));
    q.addBindValue(QDateTime(day.addDays(1), QTime(0, 0)).toString(kSecond));
    return readChecks(q);
}

// Returns every row sharing the newest time; with no checks, max(at) is NULL and no row matches.
QList<CheckRecord> SqliteJournal::lastSelfTest() const {
    if (!open_) return {};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(
        QStringLiteral("SELECT at, item, ok, detail FROM checks "
                       "WHERE at = (SELECT max(at) FROM checks) ORDER BY id"));
    return readChecks(q);
}

// Works like bellFired(): the returned handle is passed back as the emergency's id and mapped to
// its row on write.
qint64 SqliteJournal::emergencyStarted(const EmergencyRecord& e) {
    const qint64 handle = nextHandle_++;
    submit({Op{QStringLiteral("INSERT INTO emergencies(kind, name, started, started_from, note) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {e.kind, text(e.name), text(e.started, kMilli), text(e.startedFrom), text(e.note)},
               {},
               handle}});
    notifyChanged();
    return handle;
}

// Position 5 holds the handle and is swapped for the row id; sounds and held bells are stored as
// compact JSON arrays.
void SqliteJournal::emergencyEnded(const EmergencyRecord& e) {
    if (e.id <= 0) return;
    submit({Op{
        QStringLiteral("UPDATE emergencies SET ended = ?, ended_from = ?, sounds = ?, "
                       "bells_held = ?, note = ? WHERE id = ?"),
        {text(e.ended, kMilli), text(e.endedFrom), soundsJson(e.sounds),
         QString::fromUtf8(
             QJsonDocument(QJsonArray::fromStringList(e.bellsHeld)).toJson(QJsonDocument::Compact)),
         text(e.note), e.id},
        {5},
        0}});
    notifyChanged();
}

// Day bounds compare as strings, as in bellsOn().
QList<EmergencyRecord> SqliteJournal::emergenciesOn(QDate day) const {
    QList<EmergencyRecord> out;
    if (!open_) return out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT %1 FROM emergencies WHERE started >= ? AND started < ? "
                             "ORDER BY started, id")
                  .arg(kEmergencyColumns));
    q.addBindValue(QDateTime(day, QTime(0, 0)).toString(kSecond));
    q.addBindValue(QDateTime(day.addDays(1), QTime(0, 0)).toString(kSecond));
    if (!q.exec()) return out;
    while (q.next()) out.append(readEmergency(q));
    return out;
}

void SqliteJournal::recordAction(const ActionRecord& a) {
    submit({Op{QStringLiteral("INSERT INTO actions(at, source, role, address, action, outcome, "
                              "reason) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {text(a.at, kMilli), text(a.from), text(a.role), text(a.address), text(a.action),
                text(a.outcome), text(a.reason)},
               {},
               0}});
    notifyChanged();
}

// A NULL time reads as an empty string and parses to an invalid time.
QList<ActionRecord> SqliteJournal::actionsOn(QDate day) const {
    QList<ActionRecord> out;
    if (!open_) return out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(
        QStringLiteral("SELECT at, source, role, address, action, outcome, reason "
                       "FROM actions WHERE at >= ? AND at < ? ORDER BY at, id"));
    q.addBindValue(QDateTime(day, QTime(0, 0)).toString(kSecond));
    q.addBindValue(QDateTime(day.addDays(1), QTime(0, 0)).toString(kSecond));
    if (!q.exec()) return out;
    while (q.next()) {
        ActionRecord a;
        a.at = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
        a.from = q.value(1).toString();
        a.role = q.value(2).toString();
        a.address = q.value(3).toString();
        a.action = q.value(4).toString();
        a.outcome = q.value(5).toString();
        a.reason = q.value(6).toString();
        out.append(a);
    }
    return out;
}

namespace {

// Reads one row selected with kOutboxColumns, by column position; NULL times give invalid
// QDateTimes.
OutboxMessage readOutbox(const QSqlQuery& q) {
    OutboxMessage m;
    m.key = q.value(0).toString();
    m.event = q.value(1).toString();
    m.subject = q.value(2).toString();
    m.channel = q.value(3).toString();
    m.text = q.value(4).toString();
    m.details = q.value(5).toString();
    m.created = QDateTime::fromString(q.value(6).toString(), Qt::ISODateWithMs);
    m.nextAt = QDateTime::fromString(q.value(7).toString(), Qt::ISODateWithMs);
    m.attempts = q.value(8).toInt();
    m.state = q.value(9).toString();
    m.lastAnswer = q.value(10).toString();
    m.sentAt = QDateTime::fromString(q.value(11).toString(), Qt::ISODateWithMs);
    return m;
}

}  // namespace

// Returns false when a message for the same subject and channel is already known, either waiting
// in pending_ or in the file, so it is queued once. While the file is closed only the waiting
// transactions are checked; the UNIQUE constraint with OR IGNORE keeps the file from taking a
// duplicate.
bool SqliteJournal::outboxAdd(const OutboxMessage& m) {
    // Known already (sent, given up or waiting, also from before a restart): not again. A
    // message that waits to be written is looked for too.
    for (const Transaction& tx : std::as_const(pending_))
        for (const Op& op : tx)
            if (op.sql.startsWith(QLatin1String("INSERT OR IGNORE INTO outbox")) &&
                op.binds.value(2).toString() == m.subject &&
                op.binds.value(3).toString() == m.channel)
                return false;
    if (open_) {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.prepare(QStringLiteral("SELECT 1 FROM outbox WHERE subject = ? AND channel = ?"));
        q.addBindValue(m.subject);
        q.addBindValue(m.channel);
        if (q.exec() && q.next()) return false;
    }
    submit({Op{QStringLiteral(
                   "INSERT OR IGNORE INTO outbox(%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                   .arg(kOutboxColumns),
               {m.key, m.event, m.subject, m.channel, text(m.text), text(m.details),
                text(m.created, kMilli), text(m.nextAt, kMilli), m.attempts, m.state,
                text(m.lastAnswer), text(m.sentAt, kMilli)},
               {},
               0}});
    notifyChanged();
    return true;
}

// Matches the row by key alone; when no row has that key, nothing changes.
void SqliteJournal::outboxUpdate(const OutboxMessage& m) {
    submit({Op{QStringLiteral("UPDATE outbox SET next_at = ?, attempts = ?, state = ?, "
                              "last_answer = ?, sent_at = ? WHERE key = ?"),
               {text(m.nextAt, kMilli), m.attempts, m.state, text(m.lastAnswer),
                text(m.sentAt, kMilli), m.key},
               {},
               0}});
    notifyChanged();
}

// Lists messages in state pending, oldest first, with key breaking ties.
QList<OutboxMessage> SqliteJournal::outboxPending() const {
    QList<OutboxMessage> out;
    if (!open_) return out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT %1 FROM outbox WHERE state = 'pending' ORDER BY created, key")
                  .arg(kOutboxColumns));
    if (!q.exec()) return out;
    while (q.next()) out.append(readOutbox(q));
    return out;
}

// Day bounds compare against created as strings, as in the other day reads.
QList<OutboxMessage> SqliteJournal::outboxOn(QDate day) const {
    QList<OutboxMessage> out;
    if (!open_) return out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT %1 FROM outbox WHERE created >= ? AND created < ? "
                             "ORDER BY created, key")
                  .arg(kOutboxColumns));
    q.addBindValue(QDateTime(day, QTime(0, 0)).toString(kSecond));
    q.addBindValue(QDateTime(day.addDays(1), QTime(0, 0)).toString(kSecond));
    if (!q.exec()) return out;
    while (q.next()) out.append(readOutbox(q));
    return out;
}

}  // namespace tavirin
