#pragma once
// Starting, pausing, resuming and stopping a print job, as the home page's buttons (and the detail page's start)
// ask for it. A start from an idle printer checks the machine's files, the disk and the platform, loads the model's
// print parameters, asks the operator the two questions before a print, waits for the slicer and starts the print
// engine's job thread; from then on the job is followed through the print status. The operator's questions and messages
// go through the operator prompt under the caller's key, from the GUI thread.

#include "machine/MachineCommands.h"

#include <QString>

#include <cstdint>
#include <functional>

class OperatorPrompt;
class PrintService;

class JobControl {
public:
    // engine: the print engine whose jobs are started; prompt: who answers, from the GUI thread; key: whose
    // messages they are; platformCheck: whether the platform is in place, or the machine did not answer.
    JobControl(PrintService& engine, OperatorPrompt& prompt, QString key, std::function<PlatformState()> platformCheck);

    // A model's name as the operator reads it: without its ".mrv".
    static QString shownName(const QString& name);

    // True when a print may start: the working folder is not on a refused volume and enough space is free (a
    // warning first below the warning limit).
    bool checkDiskSpace();
    // True when the files the printer cannot print without can be used; else the operator is told which one is
    // not and why (MachineFiles.h).
    bool checkMachineFiles();
    // Hands `model` to the slicer with its print parameters; false, with a message naming it, when it cannot be
    // read or there is none (the slicer would otherwise cut whatever it held before).
    bool loadModel(const QString& model);

    // What the start button did.
    enum class Press {
        Refused, // nothing changed (a check failed or the operator said no)
        Paused,  // a running print was paused
        Started, // a job was started for the model
        Resumed, // a paused print goes on
    };
    // The start button: pauses a running print; otherwise, once the disk and the platform allow it, starts
    // `model` on an idle printer or resumes a paused print.
    Press pressStart(const QString& model);
    // Pauses a running print; false when none runs.
    bool pause();

    // What the stop button did.
    enum class Stop {
        None,            // no job, or the operator said no
        JobThreadEnding, // the job thread is told to stop and files the job as it ends
        Stopped,         // there was no job thread: the job is over
    };
    // The stop button: asks the operator, then tells the job to stop.
    Stop pressStop();
    // What ends a job in any case: the printer idle, the slicer closed, the queue's followers told.
    void jobEnded();

private:
    PrintService& engine_;
    OperatorPrompt& prompt_;
    QString key_;
    std::function<PlatformState()> platformCheck_;
};
