/*
 * Plans how a backup's rows go into the stored protocol, changing neither table. Rows with equal
 * times are paired off first; a backup row left over either completes an unfinished stored row
 * with the same start or is listed as added. The taken flags, shared by both passes, keep a stored
 * row from being used twice.
 */
#include "backupmerge.h"

#include <QHash>
#include <QString>

namespace {

// The row's times, in one text; the number is left out.
QString timesKey(const ProtocolCells &cells, size_t row)
{
    QString key;
    for (int c = ProtocolTable::ColStart; c < ProtocolTable::ColumnCount; ++c) {
        key += cells.text(c, row).trimmed();
        // The tab keeps columns apart, so "1" and "23" differ from "12" and "3".
        key += QLatin1Char('\t');
    }
    return key;
}

bool unfinished(const ProtocolCells &cells, size_t row)
{
    return ProtocolTable::isBlank(cells.text(ProtocolTable::ColTotal, row));
}

} // namespace

BackupMerge MergeBackup(const ProtocolCells &stored, const ProtocolCells &backup)
{
    QHash<QString, std::vector<size_t>> storedByTimes;
    QHash<QString, std::vector<size_t>> unfinishedByStart;
    // Walked backwards so that back() is the lowest row: rows 2 and 5 are stored as 5, 2, and 2 is
    // used first.
    for (size_t r = stored.rowCount(); r-- > 0;) {
        storedByTimes[timesKey(stored, r)].push_back(r);
        if (unfinished(stored, r)) {
            unfinishedByStart[stored.text(ProtocolTable::ColStart, r).trimmed()].push_back(r);
        }
    }
    std::vector<bool> taken(stored.rowCount(), false);
    std::vector<size_t> unmatched;
    for (size_t r = 0; r < backup.rowCount(); ++r) {
        const auto found = storedByTimes.find(timesKey(backup, r));
        if (found != storedByTimes.end() && !found->empty()) {
            taken[found->back()] = true;
            found->pop_back();
        } else {
            unmatched.push_back(r);
        }
    }
    BackupMerge merge;
    for (size_t r : unmatched) {
        auto found = unfinishedByStart.find(backup.text(ProtocolTable::ColStart, r).trimmed());
        if (!unfinished(backup, r) && found != unfinishedByStart.end()) {
            // Rows paired in the first pass are still listed here and are dropped now.
            while (!found->empty() && taken[found->back()]) {
                found->pop_back();
            }
            if (!found->empty()) {
                taken[found->back()] = true;
                merge.completed.emplace_back(found->back(), r);
                found->pop_back();
                continue;
            }
        }
        merge.added.push_back(r);
    }
    return merge;
}
