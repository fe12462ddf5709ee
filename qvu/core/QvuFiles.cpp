#include "qvu/core/QvuFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <memory>

namespace {

// The most-significant-bit-first table of the CRC-32 polynomial 04C11DB7.
constexpr std::array<quint32, 256> MakeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}
constexpr std::array<quint32, 256> CrcTable = MakeCrcTable();

inline quint32 CrcStep(quint32 reg, quint8 byte)
{
    return CrcTable[reg >> 24] ^ (reg << 8) ^ byte;
}

// Reads up to size bytes, fewer only at the end of the file; -1 on a read error.
qint64 ReadBlock(QFile &file, char *buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(buffer + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The name under which an entry of folder is stored: name itself when it exists as
// written, else the single entry that differs from it only in case; empty when there is
// none or more than one.
QString StoredName(const QString &folder, const QString &name)
{
    const QFileInfo exact(JoinPath(folder, name));
    if (exact.exists() || exact.isSymLink())
        return name;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QString found;
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            if (!found.isEmpty())
                return QString();
            found = entry;
        }
    }
    return found;
}

QString WithTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

const QString &AppFolder()
{
    static const QString folder = [] {
        QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (exe.isEmpty() && QCoreApplication::instance())
            exe = QCoreApplication::applicationFilePath();
        return WithTrailingSlash(LongPathCase(QFileInfo(exe).absolutePath()));
    }();
    return folder;
}

TDateTime SearchRecTimeStamp(const QFileInfo &SearchRec)
{
    return QDateTimeToDateTime(SearchRec.lastModified());
}

TDateTime FileTimeStamp(const QString &FileName)
{
    const QFileInfo entry(FileName);
    return entry.exists() ? SearchRecTimeStamp(entry) : 0;
}

qint64 FileSizeByName(const QString &FileName)
{
    const QFileInfo entry(FileName);
    if (!entry.exists())
        return -1;
    return entry.isDir() ? 0 : entry.size();
}

quint32 GetFileCrc32(const QString &FileName)
{
    constexpr qint64 BlockSize = 1048576;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    const std::unique_ptr<char[]> buffer(new char[BlockSize]);
    quint32 value = 0;
    for (;;) {
        const qint64 n = ReadBlock(file, buffer.get(), BlockSize);
        if (n < 0)
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
        if (n == 0)
            break;
        quint32 reg = 0xFFFFFFFFu;
        const auto *p = reinterpret_cast<const quint8 *>(buffer.get());
        for (qint64 i = 0; i < n; ++i)
            reg = CrcStep(reg, p[i]);
        for (int shift = 24; shift >= 0; shift -= 8)
            reg = CrcStep(reg, quint8(value >> shift));
        value = reg;
        if (n < BlockSize)
            break;
    }
    return value;
}

QString LongPathCase(const QString &Path)
{
    const QStringList parts = Path.split(QLatin1Char('/'));
    QStringList out;
    out.reserve(parts.size());
    for (const QString &part : parts) {
        if (part.size() <= 2) {
            out << part;
            continue;
        }
        QString folder = out.join(QLatin1Char('/'));
        if (folder.isEmpty())
            folder = out.isEmpty() ? QStringLiteral(".") : QStringLiteral("/");
        const QString stored = StoredName(folder, part);
        if (stored.isEmpty())
            return Path;
        out << stored;
    }
    return out.join(QLatin1Char('/'));
}

QString GetTempFolder()
{
    return WithTrailingSlash(LongPathCase(QDir::tempPath()));
}
