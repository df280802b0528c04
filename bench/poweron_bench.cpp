// The next wake of the PC (PowerOnAlarm::nextWakeText), as the day's status asks for it once a
// minute, hidden or shown: on a real store file with the first-run programs, an ordinary
// evening (tomorrow rings) and the worst case, a holiday calendar entry that leaves every day
// but the ninth without bells (nine days planned). Medians over repeated runs.
#include "calendar/dayrules.h"
#include "platform/fake/fakedialogs.h"
#include "platform/fake/fakeclock.h"
#include "platform/settings/inisettingsbackend.h"
#include "scheduler/poweronalarm.h"
#include "store/firstrun.h"
#include "store/programstore.h"
#include "store/soundlibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavirin;

namespace {

constexpr int kRuns = 200;

void measure(const char* what, PowerOnAlarm& alarm) {
    std::vector<double> us;
    QString text;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        text = alarm.nextWakeText();
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    std::printf("%-34s median %8.1f us   min %8.1f   max %8.1f   (%s)\n", what, us[us.size() / 2],
                us.front(), us.back(), qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    FakeClock clock{QDateTime(QDate(2026, 12, 9), QTime(16, 30))};
    IniSettingsBackend backend{dir.filePath("tavirin.ini"), clock};
    ProgramStore store{backend};
    const SoundLibrary library(dir.filePath("rivedezode"));
    if (!seedFirstRun(store, library)) return 1;
    FakeDialogs dialogs;
    DayRules rules{store, clock, dialogs};
    PowerOnAlarm alarm{store, rules, clock, nullptr, nullptr};
    std::printf("next-wake benchmark, %d runs each\n", kRuns);
    measure("an evening, tomorrow rings", alarm);
    if (!rules.addEntry({QDate(2026, 12, 10), QDate(2026, 12, 17), QStringLiteral("ปิดภาค")}))
        return 1;
    measure("a holiday: nine days planned", alarm);
    return 0;
}
