#pragma once

#include "protocol/protocoltable.h"

#include <utility>
#include <vector>

// What a backup holds beyond the stored protocol: cars served while the history could not be
// written reach the backup at the close, never the history. A row of the backup is the stored
// row with the same times (start, arrival, departure and the three durations; the numbers may
// differ, a deletion renumbers); a stored car that was still in the lane is the backup row with
// its start that has times the stored one lacks; any other backup row is a car the history
// lacks, also one still in the lane when the backup was written. Each stored row stands for one
// backup row at most.
struct BackupMerge
{
    // Stored rows (0-based) to be shown as these backup rows.
    std::vector<std::pair<size_t, size_t>> completed;
    // Backup rows the history lacks, in the backup's order.
    std::vector<size_t> added;

    bool isEmpty() const { return completed.empty() && added.empty(); }
};

BackupMerge MergeBackup(const ProtocolCells &stored, const ProtocolCells &backup);
