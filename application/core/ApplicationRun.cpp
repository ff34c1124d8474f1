#include "core/ApplicationRun.h"

#include "core/AppLogs.h"
#include "core/ConfigAccessors.h"
#include "core/DatabaseCheck.h"
#include "core/DatabaseSchema.h"
#include "core/EventHandler.h"
#include "core/JobMark.h"
#include "core/LeftOverModels.h"
#include "core/RunFolderLock.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/SteadyPaletteStyle.h"
#include "core/UsageClock.h"
#include "core/WorkFolders.h"
#include "linux/CrashDumpFilter.h"
#include "linux/TerminationSignalWatcher.h"

#include <QApplication>
#include <QWidget>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// The exit code of a start refused because another printer runs on the folder.
constexpr int kRunFolderTaken = 3;

} // namespace

int runApplication(int argc, char** argv, const std::function<QWidget*()>& makeWindow, const RequeueModel& requeue)
{
    // Before anything of the folder is touched: a second printer on it would clear the first one's work folders.
    const RunFolderLock runFolder;
    if (!runFolder.refused().isEmpty()) {
        std::fprintf(stderr, "merrow not started: %s\n", runFolder.refused().toLocal8Bit().constData());
        return kRunFolderTaken;
    }
    merrow::installCrashDumpFilter("../.MerrowTemp/log/");
    // The static logs exist before anything can log, so they outlive every user at process exit.
    appLog();
    tempCsvLog();
    yDataCsvLog();

    QApplication application(argc, argv);
    // Before any widget is made: every widget is polished by the style it is made under.
    QApplication::setStyle(new SteadyPaletteStyle);
    // Installed before anything is made: the event registry translates its whole table once, when it is made.
    QTranslator translator;
    if (translator.load(QStringLiteral("lan.qm")))
        application.installTranslator(&translator);
    removeLeftOverWorkFolders();
    createWorkFolders();
    qInstallMessageHandler(messageHandler);
    reportUnwritableLogFiles();

    // Before the usage clock's first pass writes the counters: a damaged file is kept aside first.
    loadConfigurationFiles();

    // A damaged database is kept aside before the first connection, which would make a new one in its place.
    checkDatabaseAtStart();
    updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
    // A job the last run left unfinished (power loss, crash) is filed before any page shows the queue, and before
    // the usage clock reads the counters it brings up to date.
    fileInterruptedJob();
    removeLeftOverModels(*Singleton<SqliteUtil>::instance(), requeue);

    UsageClock usageClock;
    usageClock.start();
    // Made here, on the GUI thread, so its once-a-second change check runs in this event loop.
    Singleton<EventHandler>::instance();

    QWidget* mainWindow = makeWindow();
    TerminationSignalWatcher terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignalWatcher::terminationRequested, mainWindow, &QWidget::close);
    mainWindow->show();
    // The start-up bench waits for this line: the window has been shown and the event loop runs.
    if (qEnvironmentVariableIsSet("MERROW_STARTUP_MARK"))
        QTimer::singleShot(0, [] {
            std::fputs("main window shown\n", stdout);
            std::fflush(stdout);
        });

    const int exitCode = application.exec();
    // A job this run could not file is filed as the run knew it, while that is still known.
    fileUnfiledJobAtClose();
    // The pool waits for its tasks when the application ends, so the usage clock is stopped first.
    usageClock.stop();
    return exitCode;
}
