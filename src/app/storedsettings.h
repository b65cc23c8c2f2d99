#pragma once

#include "passwordvault.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// The settings kept between runs, with the values a first start uses.
struct StoredSettings
{
    int left = 292;
    int top = 153;
    int width = 800;
    int height = 600;
    bool sound = true;
    int port = 2;
    int alg = 0;
    int filterInd = 1;
    int monitor = 0;
    int splitter = 257;
    int limitTime = 150000;
    QString password;
    // The two web links; ours to choose, kept beside the others.
    QString chainUrl = QStringLiteral("https://www.vandrello.example/");
    QString makerUrl = QStringLiteral("https://www.chronavik.example/");
    // How long a barrier may stay interrupted, or an open port quiet, before the status bar
    // warns; ours, kept beside the others.
    int barrierWarningMs = 300000;
    // How long the start barrier and the window's barrier must stay interrupted to be a car
    // ("Mindestunterbrechung"); 0: off, as the decoding has it without.
    int guardOrderMs = 0;
    int guardWindowMs = 0;
    // "Neues Protokoll jeden Tag".
    bool dailyProtocol = false;
    // The keys whose stored values could not be read when these were read; each took its
    // default. Not a setting itself: never written, not compared.
    QStringList unreadable;
    // Whether the port was read from the stored settings rather than taken as the default. Not
    // a setting itself either.
    bool portStored = false;

    bool operator==(const StoredSettings &o) const;
};

// Reads and writes the settings, each key in one place.
class SettingsStore
{
public:
    // Settings for this user under the organisation "Chronavik" and the program's name.
    static std::unique_ptr<SettingsStore> forUser();
    // The files ForUser uses: the settings and the key that seals the passwords in them.
    static QString UserIniFile();
    static QString UserKeyFile();
    SettingsStore(const QString &iniFile, const QString &keyFile);

    // The numbers in order; a missing one ends their reading and keeps it and all later ones at
    // their defaults, a damaged one keeps its own default and is listed in `unreadable`. A
    // decoding mode other than 0 or 1 reads as 0. The password is read in any case; one that
    // cannot be unsealed means no password and is listed too.
    StoredSettings read();
    // The status bar text for the keys that could not be read; empty for none.
    static QString UnreadableMessage(const QStringList &keys);
    // Every value, every time. False when the file could not be written or the password could
    // not be sealed (the stored password is then kept).
    bool write(const StoredSettings &settings);
    // The file, for settings that other parts keep in it under keys of their own.
    QString fileName() const { return m_settings.fileName(); }
    // The key that seals the passwords, for settings that other parts keep in the file.
    QString keyFile() const { return m_keyFile; }

private:
    QSettings m_settings;
    QString m_keyFile;
    PasswordVault m_vault;
};
