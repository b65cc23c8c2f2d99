#pragma once

#include <QString>

// Plays a WAV file to its end, but never longer than its length plus one second. Returns at
// once, without a word, when the file is missing or there is no audio output.
void PlaySoundAndWait(const QString &wavFile);

// The length of a PCM WAV file in milliseconds, 0 when it is not one.
int WavDurationMs(const QString &wavFile);
