#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread, so that a service stop or a terminal's
// Ctrl+C closes the main window the way the operator would, and the run ends cleanly.

#include <QObject>

class QSocketNotifier;

class TerminationSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignalWatcher(QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

signals:
    void terminationRequested();

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};
