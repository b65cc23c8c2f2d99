/*
 * Plays a WAV file and returns only when it has ended, failed or run out of time. The time allowed
 * comes from the file's own header, which WavDurationMs() reads chunk by chunk. The wait is a
 * local event loop, so timers and input of the application are still handled meanwhile.
 */
#include "platformservices.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

int WavDurationMs(const QString &wavFile)
{
    QFile file(wavFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray bytes = file.read(1 << 20);
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return 0;
    }
    quint32 byteRate = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (id == "fmt " && at + 20 <= bytes.size()) {
            // The byte rate lies 8 bytes into the chunk's body, which itself starts 8 bytes after
            // the chunk.
            byteRate = qFromLittleEndian<quint32>(bytes.constData() + at + 16);
        } else if (id == "data") {
            // 88200 bytes at 176400 per second give 500 ms. The product is taken in 64 bits, as 32
            // would overflow from about 4.3 million bytes on. The size comes from the chunk's
            // header, so the samples need not lie within the part read.
            return byteRate ? int(quint64(size) * 1000 / byteRate) : 0;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return 0;
}

void PlaySoundAndWait(const QString &wavFile)
{
    if (!QFileInfo::exists(wavFile) || QMediaDevices::audioOutputs().isEmpty()) {
        return;
    }
    // A file whose length is unknown counts as 0 and gets one second.
    const int limit = WavDurationMs(wavFile) + 1000;
    QSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(QFileInfo(wavFile).absoluteFilePath()));
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&effect, &loop] {
        // The signal also comes when playing starts, so only the stop ends the wait.
        if (!effect.isPlaying()) {
            loop.quit();
        }
    });
    QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&effect, &loop] {
        if (effect.status() == QSoundEffect::Error) {
            loop.quit();
        } else if (effect.status() == QSoundEffect::Ready) {
            effect.play();
        }
    });
    guard.start(limit);
    // The source was set before the signals were connected; if it is ready by now, no further
    // signal would start it.
    if (effect.status() == QSoundEffect::Ready) {
        effect.play();
    }
    loop.exec();
}
