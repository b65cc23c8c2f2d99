#include "protocolfile.h"

#include "textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {
constexpr char kTab = '\t';
constexpr qsizetype kChunk = 1 << 20;
} // namespace

void AppendProtocolLine(QByteArray &out, const ProtocolTable::Row &row, bool header)
{
    for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
        const QString &text = row[size_t(c)];
        if (text.isEmpty()) {
            out += ' ';
        } else {
            TextCodec::AppendWindows1252(out, text);
        }
        out += kTab;
        if (header && c == ProtocolTable::ColStart) {
            out += kTab;
        }
    }
    out += "\r\n";
}

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The errno of the first failed write; a short write is followed by another, which reports why.
int writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

SaveOutcome writeFailed(QSaveFile &file, int error)
{
    file.cancelWriting();
    return { SaveResult::WriteFailed, systemError(error) };
}

} // namespace

std::optional<SaveOutcome> OpenReplacing(QSaveFile &file)
{
    const QFileInfo target(file.fileName());
    if (target.exists() && !target.isWritable()) {
        return SaveOutcome { SaveResult::NotCreated, QString() };
    }
    // Without a temporary file beside the target the only way would be to truncate and rewrite
    // it in place, which a crash or a full disk leaves cut short.
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    const QFileInfo folder(target.absolutePath());
    if (folder.isDir() && !folder.isWritable()) {
        return SaveOutcome { SaveResult::FolderNotWritable,
            QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: %2")
                .arg(QDir::toNativeSeparators(folder.absoluteFilePath()), systemError(EACCES)) };
    }
    return SaveOutcome { SaveResult::NotCreated, QString() };
}

std::optional<SaveOutcome> WriteReplacing(QSaveFile &file, const QByteArray &bytes)
{
    // Written past Qt's buffer, straight to the temporary file, so that the errno of a failed
    // write is still there to be told.
    if (const int error = writeAll(file.handle(), bytes.constData(), bytes.size())) {
        return writeFailed(file, error);
    }
    return std::nullopt;
}

SaveOutcome FinishReplacing(QSaveFile &file, const QByteArray &rest)
{
    if (auto failed = WriteReplacing(file, rest)) {
        return *failed;
    }
    // A full disk may only show when the data reaches it.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        return writeFailed(file, errno);
    }
    if (!file.commit()) {
        return { SaveResult::WriteFailed, file.errorString() };
    }
    return { SaveResult::Saved, QString() };
}

SaveOutcome SaveProtocol(const ProtocolTable &table, const QString &fileName)
{
    QSaveFile file(fileName);
    if (auto failed = OpenReplacing(file)) {
        return *failed;
    }
    // Rows are copied into one piece of about kChunk bytes, which is written when it is full.
    QByteArray piece(kChunk, Qt::Uninitialized);
    char *const pieceData = piece.data();
    qsizetype used = 0;
    const auto flush = [&]() -> std::optional<SaveOutcome> {
        const QByteArray bytes = QByteArray::fromRawData(pieceData, used);
        used = 0;
        return WriteReplacing(file, bytes);
    };
    const auto put = [&](const char *data, qsizetype size) -> std::optional<SaveOutcome> {
        if (used + size > kChunk) {
            if (auto failed = flush()) {
                return failed;
            }
            if (size > kChunk) {
                return WriteReplacing(file, QByteArray::fromRawData(data, size));
            }
        }
        std::memcpy(pieceData + used, data, size_t(size));
        used += size;
        return std::nullopt;
    };
    const ProtocolTable::Row header = table.row(0);
    if (!header[ProtocolTable::ColNumber].isEmpty()) {
        QByteArray line;
        AppendProtocolLine(line, header, true);
        if (auto failed = put(line.constData(), line.size())) {
            return *failed;
        }
    }
    // Every distinct text is encoded once; the rows only copy bytes.
    const ProtocolCells &cells = table.cells();
    std::array<std::vector<QByteArray>, ProtocolTable::ColumnCount> encoded;
    for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
        for (const QString &text : cells.pool(c)) {
            QByteArray bytes;
            if (text.isEmpty()) {
                bytes += ' ';
            } else {
                TextCodec::AppendWindows1252(bytes, text);
            }
            bytes += kTab;
            encoded[size_t(c)].push_back(std::move(bytes));
        }
    }
    for (size_t r = 0; r < cells.rowCount(); ++r) {
        const ProtocolCells::RowCells &row = cells.rowCells(r);
        if (row[ProtocolTable::ColNumber] == 0) {
            continue; // an empty number: no car
        }
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            const ProtocolCells::Cell cell = row[size_t(c)];
            std::optional<SaveOutcome> failed;
            if (ProtocolCells::isNumber(cell)) {
                char digits[12];
                char *const end = digits + sizeof digits;
                char *begin = end;
                *--begin = kTab;
                quint32 number = cell & ~ProtocolCells::kNumberFlag;
                do {
                    *--begin = char('0' + number % 10);
                    number /= 10;
                } while (number != 0);
                failed = put(begin, end - begin);
            } else {
                const QByteArray &bytes = encoded[size_t(c)][cell];
                failed = put(bytes.constData(), bytes.size());
            }
            if (failed) {
                return *failed;
            }
        }
        if (auto failed = put("\r\n", 2)) {
            return *failed;
        }
    }
    return FinishReplacing(file, QByteArray::fromRawData(pieceData, used));
}
