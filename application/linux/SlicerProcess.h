#pragma once
// What the application asks of the operating system about its slicer, in place of the Windows task commands:
// ending a slicer left over from an earlier run, and the memory a slicer uses.
//
// A left-over slicer is known only by the process id recorded in a file when it was started, with the process's start
// time. It is ended only when that process still runs the slicer's program file and started at the recorded time,
// so a process that reused the id is never touched.

#include <QString>

#include <sys/types.h>

struct RecordedProcess {
    pid_t pid = 0;
    unsigned long long startTime = 0; // clock ticks after boot, as the kernel reports it
};

// The process's start time; false when there is no such process.
bool processStartTime(pid_t pid, unsigned long long* startTime);
// The program file a process runs (links resolved); empty when unknown.
QString processProgramFile(pid_t pid);

// Records a started process in `pidFile` (replaced whole). False when the process is gone or the file cannot be
// written.
bool recordProcess(const QString& pidFile, pid_t pid);
// The process recorded in `pidFile`, if it still runs `programFile` and started when recorded.
bool recordedProcessAlive(const QString& pidFile, const QString& programFile, RecordedProcess* process);
// Ends the recorded process (forcibly) when recordedProcessAlive says it is the slicer, waits up to `waitMs` for it to
// go, and removes the record. True when such a process was found.
bool endRecordedProcess(const QString& pidFile, const QString& programFile, int waitMs);
// The same, leaving the record where it is: a record that names no running slicer ends nothing, and the start that
// follows replaces it whole, so a start need not wait for the disk to remove it first.
bool endRecordedProcessKeepingRecord(const QString& pidFile, const QString& programFile, int waitMs);

// The resident memory of a process in the task list's form, "<kilobytes> K"; empty when there is no such process.
QString processMemoryListing(pid_t pid);
