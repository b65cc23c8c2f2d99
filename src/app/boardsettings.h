#pragma once

#include "board/alertrules.h"

#include <QString>

// The board's HTTP server and the alerts, as the site sets them.
struct BoardSettings
{
    // The board in a browser: off until the site switches it on.
    bool httpEnabled = false;
    quint16 httpPort = 8080;
    // What a browser must show; sealed in the settings file, never written in the clear.
    QString token;
    AlertSettings alerts;

    bool operator==(const BoardSettings &o) const
    {
        return httpEnabled == o.httpEnabled && httpPort == o.httpPort && token == o.token
            && alerts == o.alerts;
    }
};

// Reads and writes the board's settings in the program's settings file under keys of their own,
// each in one place; the token is sealed as the settings password is. A value that cannot be
// read takes its default alone; a token that cannot be unsealed is none (the server stays off).
class BoardSettingsStore
{
public:
    BoardSettingsStore(const QString &iniFile, const QString &keyFile);

    BoardSettings read() const;
    // False when the file could not be written or the token could not be sealed.
    bool write(const BoardSettings &settings) const;

    // A token hard to guess and easy to type from a paper: 20 letters and digits.
    static QString NewToken();

private:
    QString m_iniFile;
    QString m_keyFile;
};
