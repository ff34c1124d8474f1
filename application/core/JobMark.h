#pragma once
// The durable mark of a running print job: "printjob.json" in the working folder, written whole (never
// half-written, also across a power cut) when the job starts and after every layer, and removed once the job is
// filed. A mark found at start-up belongs to a job that a power loss or a crash cut short: it is filed as aborted
// with what the mark knew, and the operator is told once.

#include "core/JobRecord.h"

#include <optional>

QString jobMarkPath();
// False when the mark could not be written (the job goes on; the log says so).
bool writeJobMark(const JobRecord& record);
void removeJobMark();
std::optional<JobRecord> readJobMark();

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
