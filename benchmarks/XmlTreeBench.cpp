// The XML tree's loading: time and memory of a document of elements with many attributes.
//
// usage: xml_tree_bench --write FILE --attributes N --megabytes M
//            writes FILE: a root holding lines of <e a0="v" ... aN-1="v"/> up to M megabytes
//        xml_tree_bench FILE
//            loads FILE into a tree and prints the load time, the time per attribute, the heap
//            the tree holds per byte of the file and the resident memory after loading
// Run the loading under /usr/bin/time -v for its peak resident memory (tools/xml-tree-bench.sh
// runs the whole comparison).

#include "qvu/xml/QvuXmlBaum.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace {

// Resident memory of this process in kilobytes (VmRSS of /proc/self/status).
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int Write(const QString &File, int Attributes, int Megabytes)
{
    QByteArray element = "<e";
    for (int i = 0; i < Attributes; ++i)
        element += " a" + QByteArray::number(i) + "=\"v\"";
    element += "/>\r\n";
    QFile out(File);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
        return 1;
    }
    const qint64 target = qint64(Megabytes) * 1000 * 1000;
    out.write("<r>\r\n");
    const QByteArray block = element.repeated(std::max<qsizetype>(1, (1 << 20) / element.size()));
    qint64 written = 5;
    while (written + block.size() + 6 <= target)
        written += out.write(block);
    while (written + element.size() + 6 <= target)
        written += out.write(element);
    out.write("</r>\r\n");
    return 0;
}

int Load(const QString &File)
{
    const qint64 size = QFileInfo(File).size();
    const size_t heapBefore = mallinfo2().uordblks;
    QElapsedTimer t;
    t.start();
    TXmlBaum tree(QStringLiteral("x"));
    try {
        tree.LoadFromFile(File);
    } catch (const EQvuError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    const size_t heap = mallinfo2().uordblks - heapBefore;
    qint64 attributes = 0;
    TXmlBaumNode *e;
    tree.RootNode()->StartScan(e);
    while (tree.RootNode()->Scan(e))
        attributes += e->Attr().Count();
    std::printf("%s: %lld bytes, %d elements, %lld attributes\n", qPrintable(QFileInfo(File).fileName()), (long long)size,
                tree.RootNode()->Count(), (long long)attributes);
    std::printf("  load %.0f ms, %.0f ns per attribute, %.1f ns per byte\n", ms, ms * 1e6 / double(std::max<qint64>(1, attributes)),
                ms * 1e6 / double(size));
    std::printf("  tree %.1f MB on the heap, %.2f bytes per byte of the file; resident after loading %.1f MB\n", heap / 1e6,
                double(heap) / double(size), ResidentKb() / 1e3);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2)
        return Load(QString::fromLocal8Bit(argv[1]));
    QString file;
    int attributes = 10, megabytes = 54;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--write") == 0)
            file = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--attributes") == 0)
            attributes = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::max(1, std::atoi(argv[i + 1]));
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: %s --write FILE [--attributes N] [--megabytes M] | %s FILE\n", argv[0], argv[0]);
        return 2;
    }
    return Write(file, attributes, megabytes);
}
