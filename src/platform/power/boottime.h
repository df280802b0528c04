#pragma once

#include <QDateTime>
#include <QString>

namespace tavirin {

// When the PC booted, from the kernel's "btime" line in /proc/stat (seconds since the epoch,
// on the wall clock); invalid when the file cannot be read or holds no such line (logged).
QDateTime bootTime(const QString& procStat = QStringLiteral("/proc/stat"));

}  // namespace tavirin
