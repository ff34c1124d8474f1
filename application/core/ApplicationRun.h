#pragma once
// The application's run, from the process arguments to the end of its event loop: crash reports, logs, working
// folders, database, events and translation, then the window that `makeWindow` makes (on the GUI thread, once the
// rest is ready), shown until it is closed or a termination signal closes it. Model files the queue lost are put
// back on it with `requeue` (LeftOverModels.h).

#include "core/LeftOverModels.h"

#include <functional>

class QWidget;

int runApplication(int argc, char** argv, const std::function<QWidget*()>& makeWindow,
                   const RequeueModel& requeue = {});
