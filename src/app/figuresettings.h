#pragma once

#include "core/figurerules.h"

#include <QString>

// Reads and writes what the figures are measured against in the program's settings file, under
// keys of their own, each in one place. A value that cannot be read takes its default alone.
class FigureSettingsStore
{
public:
    explicit FigureSettingsStore(const QString &iniFile);

    FigureSettings read() const;
    // False when the file could not be written.
    bool write(const FigureSettings &settings) const;

private:
    QString m_iniFile;
};
