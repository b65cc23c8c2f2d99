#pragma once

#include <QByteArray>

struct BoardState;

// The board as the web page reads it: plain numbers (milliseconds, counts, shares from 0 to 1),
// the page makes the words. Compact UTF-8 JSON.
QByteArray BoardJson(const BoardState &state);
