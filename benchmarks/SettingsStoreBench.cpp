// The per-user settings store with one swollen key: the time to load it, to read a setting
// from it afterwards, to write one and to read it back.
//
// usage: settings_store_bench [VALUES ...]      (default: 20000 100000)

#include "qvu/settings/QvuSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

void Run(int Values)
{
    QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Orvana\\VitalogNX\\Swollen]\r\n";
    // Each value holds its own number as eight hex digits: Value255 becomes dword:000000ff.
    for (int i = 0; i < Values; ++i)
        text += "\"Value" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\r\n";
    // Created before the file exists, because it supplies the name of the file to write.
    TRegistrySettings store(QStringLiteral("Software/Orvana/VitalogNX"));
    {
        // The inner block closes the file, which flushes it to disk before the store reads it.
        QFile f(store.FileName());
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(store.FileName()));
            return;
        }
    }
    // A file of yesterday, as at a program's start.
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 86400, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(store.FileName()).constData(), times, 0);

    QElapsedTimer t;
    t.start();
    // The first read on this store carries the cost of loading the file, so it is timed as the
    // load.
    store.RdInteger(QStringLiteral("Swollen\rValue0\r-1"));
    const double load = t.nsecsElapsed() / 1e6;

    constexpr int Reads = 10000;
    t.restart();
    qint64 sum = 0;
    // Steps of 7919, wrapped at Values, scatter the reads over the key: with 20,000 values, i = 3
    // reads Value3757. Building the name is part of the time.
    for (int i = 0; i < Reads; ++i)
        sum += store.RdInteger(QStringLiteral("Swollen\rValue%1\r-1").arg(int((qint64(i) * 7919) % Values)));
    const double read = t.nsecsElapsed() / 1e3 / Reads;

    t.restart();
    store.WrInteger(QStringLiteral("Swollen\rValue1"), 11);
    const double write = t.nsecsElapsed() / 1e6;
    t.restart();
    // The file held 1 here, so getting 11 shows that the write took effect. A mismatch is only
    // marked in the printed line; the exit code stays 0.
    const int back = store.RdInteger(QStringLiteral("Swollen\rValue1\r-1"));
    const double readBack = t.nsecsElapsed() / 1e3;

    std::printf("%7d values (%6.0f KB): load %8.1f ms, read %7.1f us, write %8.1f ms, read after the write %8.1f us%s\n",
                Values, text.size() / 1024.0, load, read, write, readBack, back == 11 && sum >= 0 ? "" : "  WRONG VALUE");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before Run creates a store, so that the swollen file lands in the temporary folder and
    // not among the user's settings.
    qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(dir.path()));
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {20000, 100000};
    for (int values : sizes)
        Run(values);
    return 0;
}
