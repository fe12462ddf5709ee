#pragma once

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuExceptions.h"

#include <QFileInfo>
#include <QString>

// The folder of the running program, with a trailing "/".
const QString &AppFolder();

// The last-write time of a directory entry as a local date-time; 0 for no entry.
TDateTime SearchRecTimeStamp(const QFileInfo &SearchRec);

// The last-write time of the file or folder FileName as a local date-time; 0 when there is
// no such entry.
TDateTime FileTimeStamp(const QString &FileName);
// The size of the file FileName; 0 for a folder, -1 when there is no such entry.
qint64 FileSizeByName(const QString &FileName);

// The file's 32-bit CRC (polynomial 04C11DB7, most significant bit first), computed per
// 1 MiB block and chained: each block's register starts at FFFFFFFF, takes the block's
// bytes and then the previous value's four bytes; an empty file gives 0. Callers show it
// as 8 hexadecimal digits. Throws EFOpenError / EReadError.
quint32 GetFileCrc32(const QString &FileName);

// Path with each component in the letter case stored on disk: a component that exists as
// written stays; otherwise the one entry whose name differs only in case replaces it.
// Components of one or two characters are taken as they are (".", ".."). When a component
// is missing, or matches several entries, the path comes back as given.
QString LongPathCase(const QString &Path);

// The system temporary folder, with a trailing "/".
QString GetTempFolder();
