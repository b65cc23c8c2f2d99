#pragma once

#include <QString>

#include <memory>

class QSoundEffect;

// Where an alert is heard. The program plays a sound file; a test records the calls.
class AlertSound
{
public:
    virtual ~AlertSound() = default;
    virtual void play() = 0;
};

// Plays the alert's sound file without waiting for its end; nothing without the file or without
// an audio output. A sound still playing is not started again.
class SoundFileAlert final : public AlertSound
{
public:
    explicit SoundFileAlert(const QString &wavFile);
    ~SoundFileAlert() override;
    void play() override;

private:
    QString m_file;
    std::unique_ptr<QSoundEffect> m_effect;
};
