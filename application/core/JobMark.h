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

// Start-up: files the job a mark was left for (queue row and history row as aborted, its picture) and removes
// the mark; the job, or nothing when the last run left none.
std::optional<JobRecord> fileInterruptedJob();

// The job filed by this start's fileInterruptedJob, handed out once (the operator's screen tells of it).
std::optional<JobRecord> takeInterruptedJob();
