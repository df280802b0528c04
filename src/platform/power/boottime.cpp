#include "platform/power/boottime.h"

#include "platform/logging.h"

#include <QFile>

namespace tavirin {

QDateTime bootTime(const QString& procStat) {
    QFile f(procStat);
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcShutdown).noquote() << "the boot time cannot be read:" << f.errorString();
        return {};
    }
    // /proc files say they are empty: read until the end, not as far as the size says.
    const QByteArray text = f.readAll();
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("btime ")) continue;
        bool ok = false;
        const qint64 s = line.mid(6).trimmed().toLongLong(&ok);
        if (ok && s > 0) return QDateTime::fromSecsSinceEpoch(s);
        break;
    }
    qCWarning(lcShutdown).noquote() << procStat << "names no boot time";
    return {};
}

}  // namespace tavirin
