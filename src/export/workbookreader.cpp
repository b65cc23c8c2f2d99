// Just enough of a ZIP reader and of Office Open XML to take a template workbook's first sheet
// and its document properties.

#include "builtinengines.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QtEndian>

#include <zlib.h>

namespace {

// Reads single entries of a ZIP archive held in memory. open indexes the central directory by
// name, and read then finds an entry's data through that index, so before open it finds nothing.
class ZipArchive
{
public:
    bool open(const QByteArray &data)
    {
        m_data = data;
        // The end-of-central-directory record is within the last 64 KiB + 22 bytes.
        const qsizetype from = qMax<qsizetype>(0, m_data.size() - 65557);
        const qsizetype eocd = m_data.lastIndexOf(QByteArray("PK\x05\x06", 4));
        // A missing signature gives -1, which is below from as well, so this one test covers both
        // cases. The search runs from the end because the same four bytes may occur earlier in the
        // data.
        if (eocd < from || eocd + 22 > m_data.size()) {
            return false;
        }
        const quint16 entries = u16(eocd + 10);
        qsizetype at = qsizetype(u32(eocd + 16));
        for (int i = 0; i < entries; ++i) {
            if (at + 46 > m_data.size() || u32(at) != 0x02014b50) {
                return false;
            }
            const quint16 method = u16(at + 10);
            const quint32 compressed = u32(at + 20);
            const quint32 size = u32(at + 24);
            const quint16 nameLength = u16(at + 28);
            const quint16 extra = u16(at + 30);
            const quint16 comment = u16(at + 32);
            const quint32 local = u32(at + 42);
            const QString name = QString::fromUtf8(m_data.mid(at + 46, nameLength));
            // Of two entries with the same name the later one replaces the earlier.
            m_entries.insert(name, { method, compressed, size, local });
            // Name, extra field and comment follow the 46 fixed bytes. With a name of 24 bytes and
            // nothing else, the next header is 70 bytes on.
            at += 46 + nameLength + extra + comment;
        }
        return true;
    }

    bool read(const QString &name, QByteArray *out) const
    {
        const auto it = m_entries.constFind(name);
        if (it == m_entries.constEnd()) {
            return false;
        }
        const Entry &e = it.value();
        const qsizetype local = qsizetype(e.localOffset);
        if (local + 30 > m_data.size() || u32(local) != 0x04034b50) {
            return false;
        }
        // The lengths are taken from the local header, because its extra field may differ in
        // length from the one in the central directory.
        const qsizetype start = local + 30 + u16(local + 26) + u16(local + 28);
        // The size is what the archive states and decides how much is allocated below, so more
        // than 64 MiB is refused first.
        if (start + qsizetype(e.compressed) > m_data.size() || e.size > (64u << 20)) {
            return false;
        }
        if (e.method == 0) {
            *out = m_data.mid(start, e.compressed);
            return true;
        }
        // Stored (0) and deflated (8) are the two methods served.
        if (e.method != 8) {
            return false;
        }
        out->resize(qsizetype(e.size));
        z_stream z {};
        // Negative window bits mean a raw deflate stream, as ZIP holds it, without zlib's header
        // and checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            return false;
        }
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_data.constData() + start));
        z.avail_in = e.compressed;
        z.next_out = reinterpret_cast<Bytef *>(out->data());
        z.avail_out = e.size;
        // The buffer has exactly the stated size, so a single call has to finish the stream. Data
        // that is cut short, or longer or shorter than stated, fails the test below.
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        return result == Z_STREAM_END && z.total_out == e.size;
    }

private:
    struct Entry
    {
        quint16 method;
        quint32 compressed;
        quint32 size;
        quint32 localOffset;
    };
    // ZIP numbers are little-endian. Neither function checks the range, so the caller first has to
    // make sure that the 2 or 4 bytes lie within m_data.
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_data.constData() + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_data.constData() + at); }

    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};

} // namespace

// Splits a reference such as "BC12" into row 12 and column 55. Small letters count too, but "$" or
// a range such as "A1:B2" is refused. The results are set only on success.
bool ParseCellReference(QStringView ref, int *row, int *column)
{
    // Anything beyond the format's last column (XFD) or row names no cell; stopping there also
    // keeps the arithmetic far from overflow however long the reference is.
    constexpr int kLastColumn = 16384;
    constexpr int kLastRow = 1048576;
    int c = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = QChar::toUpper(ref.at(i).unicode());
        if (u < 'A' || u > 'Z') {
            break;
        }
        // Base 26 with digits from 1 to 26 and no zero: B is 2, then C makes 2 * 26 + 3 = 55. XFD
        // comes to exactly 16384.
        c = c * 26 + (u - 'A' + 1);
        if (c > kLastColumn) {
            return false;
        }
    }
    int r = 0;
    const qsizetype lettersEnd = i;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref.at(i).unicode();
        if (u < '0' || u > '9') {
            return false;
        }
        r = r * 10 + (u - '0');
        if (r > kLastRow) {
            return false;
        }
    }
    // Refuses a reference without letters or without digits, and also row 0, since rows count from
    // 1.
    if (c == 0 || r == 0 || i == lettersEnd) {
        return false;
    }
    *row = r;
    *column = c;
    return true;
}

bool ReadArchiveEntry(const QByteArray &archive, const QString &name, QByteArray *entry)
{
    ZipArchive zip;
    return zip.open(archive) && zip.read(name, entry);
}

bool ReadWorkbook(const QString &path, WorkbookContents *contents)
{
    QFile file(path);
    // The whole file is read into memory, so one above 256 MiB is refused beforehand.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (256 << 20)) {
        return false;
    }
    return ReadWorkbookData(file.readAll(), contents);
}

bool ReadWorkbookData(const QByteArray &data, WorkbookContents *contents)
{
    ZipArchive zip;
    QByteArray sheet;
    if (!zip.open(data) || !zip.read(QStringLiteral("xl/worksheets/sheet1.xml"), &sheet)) {
        return false;
    }
    QByteArray strings;
    QByteArray core;
    // Both parts are optional, so the results are not looked at. A workbook without them leaves
    // the arrays empty, and ReadWorkbookParts skips what is empty.
    zip.read(QStringLiteral("xl/sharedStrings.xml"), &strings);
    zip.read(QStringLiteral("docProps/core.xml"), &core);
    return ReadWorkbookParts(sheet, strings, core, contents);
}

bool ReadWorkbookParts(const QByteArray &sheet, const QByteArray &sharedStrings,
    const QByteArray &coreProperties, WorkbookContents *contents)
{
    QStringList shared;
    if (!sharedStrings.isEmpty()) {
        QXmlStreamReader xml(sharedStrings);
        QString current;
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
                // Text with mixed formatting is split over several "t" elements within one item;
                // they are joined here.
                current += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
                // An item without text is added as well, because cells refer to the strings by
                // their position in this list.
                shared << current;
                inItem = false;
            }
        }
    }
    QXmlStreamReader xml(sheet);
    int row = 0;
    int column = 0;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            // A failed parse leaves row and column as the previous cell had them. Setting them to
            // 0 makes the test below skip this cell's value instead of storing it under the wrong
            // cell.
            if (!ParseCellReference(xml.attributes().value(QLatin1String("r")), &row, &column)) {
                row = column = 0;
            }
            type = xml.attributes().value(QLatin1String("t")).toString();
        } else if (xml.isStartElement()
            && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t")) && row > 0) {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (type == QLatin1String("s")) {
                // The cell holds an index into the shared strings; one beyond the list gives a
                // null text.
                contents->cells << std::make_tuple(row, column, shared.value(text.toInt()), false);
            } else {
                // A cell without a type is a number by the format's default.
                const bool numeric = type.isEmpty() || type == QLatin1String("n");
                contents->cells << std::make_tuple(row, column, text, numeric);
            }
        }
    }
    // Cells read before the error are already in contents, so after false it may be partly filled.
    if (xml.hasError()) {
        return false;
    }
    if (!coreProperties.isEmpty()) {
        QXmlStreamReader props(coreProperties);
        while (!props.atEnd()) {
            props.readNext();
            if (!props.isStartElement()) {
                continue;
            }
            // name() leaves out the namespace prefix, so "dc:title" matches here.
            if (props.name() == QLatin1String("title")) {
                contents->title = props.readElementText();
            } else if (props.name() == QLatin1String("subject")) {
                contents->subject = props.readElementText();
            } else if (props.name() == QLatin1String("creator")) {
                contents->author = props.readElementText();
            }
        }
    }
    return true;
}
