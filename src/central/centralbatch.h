#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct OutboxEntry;

// A batch as the ingest function reads it: a JSON array of the cars, oldest first.
QByteArray centralBatchDocument(const std::vector<OutboxEntry> &batch);
// A cell's text in a form the server stores: no NUL, no half of a surrogate pair (each becomes
// U+FFFD), at most 1,000 characters (a longer one is cut and ends in "…").
QString centralText(const QString &text);
