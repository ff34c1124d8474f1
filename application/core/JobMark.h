#pragma once
// The durable mark of a running print job: "printjob.json" in the working folder, written whole (never
// half-written, also across a power cut) when the job starts and after every layer, and removed once the job is
// filed. A mark found at start-up belongs to a job that a power loss or a crash cut short: it is filed as aborted
// with what the mark knew, and the operator is told once.
//
// The mark holds its room on the disk from the job's start: a later mark that cannot be written anew (a full disk, a
// folder where nothing may be made) is written over the old one's bytes in place.
//
// A mark the job could not bring up to date (a full disk, and no room of its own) is renamed "printjob.json.stale" at
// once: it knows less than was printed, and a start that finds only that files it saying so. While the process runs,
// what it knows of a job it could not file is kept in memory and filed first (at the next job, or at the close), never
// the mark.

#include "core/JobRecord.h"

#include <optional>

QString jobMarkPath();
QString staleJobMarkPath();
// False when the mark could not be written (the job goes on; the log says so). A written mark is the newest: a
// stale one goes.
bool writeJobMark(const JobRecord& record);
// The running job's mark could not be brought up to date: the one on disk, if any, is renamed stale.
void markJobMarkStale();
// Removes the mark and its stale name.
void removeJobMark();
// The mark, else the stale one (markStale set); nothing when neither is there or readable.
std::optional<JobRecord> readJobMark();

// A job this run ended but could not file, with what the run knew of it (its filing status and key set): kept in
// memory until it is filed; replaces one kept before.
void keepUnfiledJob(const JobRecord& job);
// Files the kept job, and removes its mark, which is never newer; true when none was kept or it is filed now.
bool fileUnfiledJob();
// At the application's close: files the kept job, or else writes its mark as the run knew it, so that the next start
// files that, with the usage counters the run held (when that fails too, the next start files the mark as it is, stale
// when it was behind). The job is no
// longer kept afterwards: the run ends.
void fileUnfiledJobAtClose();

// The queue status a job is filed with: what its mark says when its filing had begun, else completed when every
// layer was printed, else aborted.
int filingStatusOf(const JobRecord& job);

// The usage counters of config/UseInfo.json brought up to what the mark saw after the job's last layer (never
// down), and saved; false when the file could not be written.
bool countMarkedUsage(const JobRecord& job);

// Files the job whose mark was left (its queue status and history row, its picture) and removes the mark; false
// when the record could not be written, and the mark stays.
bool fileMarkedJob(JobRecord& job);

// Start-up: files the job a mark was left for (usage counters, queue row and history row, its picture) and removes
// the mark once the record is written and read back; the job, or nothing when the last run left none or its record
// could not be written (the mark then stays for the next start).
std::optional<JobRecord> fileInterruptedJob();

// The job filed by this start's fileInterruptedJob, handed out once (the operator's screen tells of it).
std::optional<JobRecord> takeInterruptedJob();
