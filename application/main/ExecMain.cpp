// The top of the application: the operator's window with the machine's workers, and the remote-control server
// answering with the remote client's commands.
#include "main/ExecMain.h"

#include "core/ApplicationRun.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "jobs/PrintQueue.h"
#include "remote/RemoteCommandSet.h"
#include "ui/MainWindow.h"

#include <QCoreApplication>

extern "C" MERROW_API int execMain(int argc, char** argv)
{
    return runApplication(
        argc, argv,
        [] {
            // A process-wide object that is never destroyed: the pages find it through its accessor.
            MainWindow*& window = Singleton<MainWindow>::existing();
            window = new MainWindow(MainWindow::Workers::Machine, &RemoteCommandSet::make);
            QCoreApplication::instance()->installNativeEventFilter(window);
            return window;
        },
        [](const QString& name) { return PrintQueue().addModelToQueue(modelFilePath(name)); });
}
