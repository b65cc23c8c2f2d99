#pragma once

#include "export/builtinengines.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

// The names of a ZIP archive's entries, as its central directory lists them; empty when it has
// none that can be read.
inline QStringList ArchiveEntryNames(const QByteArray &zip)
{
    const auto u16 = [&zip](qsizetype at) {
        return at + 2 <= zip.size() ? qFromLittleEndian<quint16>(zip.constData() + at) : 0;
    };
    const auto u32 = [&zip](qsizetype at) {
        return at + 4 <= zip.size() ? qFromLittleEndian<quint32>(zip.constData() + at) : 0u;
    };
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0) {
        return {};
    }
    QStringList names;
    qsizetype at = u32(end + 16);
    for (int i = 0; i < u16(end + 10) && u32(at) == 0x02014b50; ++i) {
        const int nameLength = u16(at + 28);
        names << QString::fromUtf8(zip.mid(at + 46, nameLength));
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return names;
}

// A digest of a workbook's parts, each by name and unpacked content, so that the same cells,
// formats and charts give the same digest whenever the file was made: the moments of its
// making in the document properties are left out, and so is the archive's packing.
inline QByteArray WorkbookDigest(const QByteArray &workbook)
{
    QStringList names = ArchiveEntryNames(workbook);
    std::sort(names.begin(), names.end());
    static const QRegularExpression moment(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : names) {
        QByteArray part;
        if (!ReadArchiveEntry(workbook, name, &part)) {
            return QByteArrayLiteral("<unreadable ") + name.toUtf8() + '>';
        }
        if (name == QLatin1String("docProps/core.xml")) {
            part = QString::fromUtf8(part).replace(moment, QStringLiteral("<moment>")).toUtf8();
        }
        hash.addData(name.toUtf8() + '\0' + part + '\0');
    }
    return names.isEmpty() ? QByteArrayLiteral("<no archive>") : hash.result().toHex().left(16);
}
