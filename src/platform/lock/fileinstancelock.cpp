#include "platform/lock/fileinstancelock.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace tavirin {

FileInstanceLock::FileInstanceLock(QStringList paths) : paths_(std::move(paths)) {}

QStringList FileInstanceLock::defaultPaths() {
    QStringList paths;
    // Qt's own fallback for a missing XDG_RUNTIME_DIR is a folder in /tmp that other
    // sessions would not look in; the config folder below covers that case.
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        paths << runtime + QStringLiteral("/tavirin.lock");
    paths << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/tavirin/tavirin-") + QSysInfo::machineHostName() +
                 QStringLiteral(".lock");
    return paths;
}

namespace {

// A copy killed without ending (kill -9, a power cut) leaves its lock file behind. Qt takes
// it for stale by its process being gone; but a new copy can be given the very PID the old
// one had (a fresh PID namespace, a container, a PID reused after a reboot into the same
// boot id), and then the lock names a live process: this one. Whether the file is really
// held is told by its flock, which a live holder keeps for as long as it runs, in this
// process too: removeStaleLockFile() takes it away only when no one holds that.
bool leftByAnEarlierLife(QLockFile& lock, qint64 pid, const QString& host) {
    if (pid != QCoreApplication::applicationPid()) return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

}  // namespace

InstanceLock::Outcome FileInstanceLock::tryAcquire() {
    if (!held_.empty()) return Outcome::Acquired;
    std::vector<std::unique_ptr<QLockFile>> taken;
    for (const QString& path : paths_) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto lock = std::make_unique<QLockFile>(path);
        // 0: the lock counts as stale only when its process is gone, never by its age.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            taken.push_back(std::move(lock));
            continue;
        }
        if (lock->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host, app;
            lock->getLockInfo(&pid, &host, &app);
            if (leftByAnEarlierLife(*lock, pid, host)) {
                qCWarning(lcUi) << "the lock" << path << "names this very process (pid" << pid
                                << ") but nothing holds it: left by a copy that was killed;"
                                << "taken over";
                taken.push_back(std::move(lock));
                continue;
            }
            qCWarning(lcUi) << "another copy runs (pid" << pid << "), lock" << path;
            return Outcome::Held;
        }
        qCWarning(lcUi) << "cannot create the instance lock" << path;
    }
    if (taken.empty()) {
        qCCritical(lcUi) << "no instance lock can be made in" << paths_
                         << "; not starting, as a second copy could ring every bell twice";
        return Outcome::Unavailable;
    }
    held_ = std::move(taken);
    return Outcome::Acquired;
}

}  // namespace tavirin
