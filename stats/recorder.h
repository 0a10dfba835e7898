#pragma once
// The recorder: results are queued by the threads that read them (a lock and a push) and
// written by one thread of its own in batches, at most a second behind. A database that cannot
// be opened or written switches recording off with a status text; the program plays on.
#include <cstdint>
#include <string>

#include "shell/stats_hook.h"

namespace jc::stats {

// Opens `path` and starts the writer. A corrupt file is renamed aside (`<path>.corrupt-<time>`);
// false with the reason in `why` (also on the status line) when recording stays off.
bool startRecording(const std::string& path, std::string* why = nullptr);
// Writes what is queued and ends the writer (shutdown, tests).
void stopRecording();
// Returns once everything queued before the call is written (or recording is off).
void flush();
bool recordingOn();
// Why recording is off ("" while on or never started).
std::string offReason();
std::string recordingPath();
// Batches written so far: the window redraws when this moves.
std::uint64_t batchesWritten();
// Deletes rows older than `days` days, on the writer, before the next batch.
void pruneOlderThan(int days);

// The sink: queues a result for the logged-in account (nothing before log-in).
void queue(statrec::Record&& record);

// One run of a scheduled task, for the scheduler: its action, start and end (ms on the
// program's clock, statrec::nowMs) and how it ended.
void recordTaskRun(const std::string& action, std::int64_t startMs, std::int64_t endMs, const std::string& result);

}  // namespace jc::stats
