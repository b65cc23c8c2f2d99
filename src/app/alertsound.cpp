/*
 * Plays an alert's sound file through one QSoundEffect, made at the first call that finds both
 * file and output and reused afterwards.
 */
#include "alertsound.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

SoundFileAlert::SoundFileAlert(const QString &wavFile)
    : m_file(wavFile)
{
}

// Defined here because unique_ptr can delete QSoundEffect only where its type is complete.
SoundFileAlert::~SoundFileAlert() = default;

void SoundFileAlert::play()
{
    if (!QFileInfo::exists(m_file) || QMediaDevices::audioOutputs().isEmpty()) {
        return;
    }
    if (!m_effect) {
        m_effect = std::make_unique<QSoundEffect>();
        m_effect->setSource(QUrl::fromLocalFile(QFileInfo(m_file).absoluteFilePath()));
    }
    if (!m_effect->isPlaying()) {
        m_effect->play();
    }
}
