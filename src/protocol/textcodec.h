#pragma once

#include <QByteArray>
#include <QString>

// Protocol files are single-byte Windows-1252 text; files written elsewhere may be UTF-8.
namespace TextCodec {

void AppendWindows1252(QByteArray &out, const QString &text);
QString FromWindows1252(const QByteArray &bytes);
// UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise (ASCII reads the same either way).
QString DecodeProtocolText(const QByteArray &bytes);

} // namespace TextCodec
