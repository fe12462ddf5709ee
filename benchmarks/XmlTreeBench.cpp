// The XML tree's loading: time and memory of documents of many small parts.
//
// usage: xml_tree_bench --write FILE --shape SHAPE [--attributes N] [--megabytes M]
//            writes FILE: a root holding SHAPE's elements up to M megabytes, SHAPE one of
//              attributes         lines of <e a0="v" ... aN-1="v"/>
//              empty              <a/><a/>...                     (the smallest element)
//              text               <a>t</a><a>t</a>...             (the smallest text)
//              unique-attributes  <e a0="v" ... a9="v"/>, every attribute name new in the file
//              unique-elements    <a0/><a1/>..., every element name new in the file
//        xml_tree_bench FILE
//            loads FILE into a tree and prints the load time, the time per element and per
//            attribute, the memory the tree holds per byte of the file and the resident memory
//            after loading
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

// The Index-th element of Shape.
QByteArray Element(const QByteArray &Shape, int Attributes, qint64 Index)
{
    if (Shape == "empty")
        return "<a/>";
    if (Shape == "text")
        return "<a>t</a>";
    if (Shape == "unique-elements")
        return "<a" + QByteArray::number(Index) + "/>";
    QByteArray element = "<e";
    for (int i = 0; i < Attributes; ++i)
        element += " a" + QByteArray::number(Shape == "unique-attributes" ? Index * Attributes + i : i) + "=\"v\"";
    return element + (Shape == "attributes" ? "/>\r\n" : "/>");
}

int Write(const QString &File, const QByteArray &Shape, int Attributes, int Megabytes)
{
    if (Shape != "attributes" && Shape != "empty" && Shape != "text" && Shape != "unique-attributes" && Shape != "unique-elements") {
        std::fprintf(stderr, "unknown shape %s\n", Shape.constData());
        return 2;
    }
    if (Shape == "unique-attributes")
        Attributes = 10;
    QFile out(File);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
        return 1;
    }
    const qint64 target = qint64(Megabytes) * 1000 * 1000;
    out.write("<r>\r\n");
    qint64 written = 5;
    QByteArray block;
    for (qint64 index = 0;; ++index) {
        const QByteArray element = Element(Shape, Attributes, index);
        if (written + block.size() + element.size() + 6 > target)
            break;
        block += element;
        if (block.size() >= (1 << 20)) {
            written += out.write(block);
            block.clear();
        }
    }
    written += out.write(block);
    out.write("</r>\r\n");
    return out.error() == QFile::NoError ? 0 : 1;
}

int Load(const QString &File)
{
    const qint64 size = QFileInfo(File).size();
    malloc_trim(0);
    const long residentBefore = ResidentKb();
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
    malloc_trim(0);
    const double held = (ResidentKb() - residentBefore) * 1024.0;
    qint64 elements = 0, attributes = 0;
    TXmlBaumNode *e;
    tree.RootNode()->StartScan(e);
    while (tree.RootNode()->Scan(e)) {
        ++elements;
        attributes += e->Attr().Count();
    }
    std::printf("%s: %lld bytes, %lld elements, %lld attributes\n", qPrintable(QFileInfo(File).fileName()), (long long)size,
                (long long)elements, (long long)attributes);
    std::printf("  load %.0f ms, %.0f ns per element", ms, ms * 1e6 / double(std::max<qint64>(1, elements)));
    if (attributes > 0)
        std::printf(", %.0f ns per attribute", ms * 1e6 / double(attributes));
    std::printf(", %.1f ns per byte\n", ms * 1e6 / double(size));
    std::printf("  tree %.1f MB resident, %.2f bytes per byte of the file\n", held / 1e6, held / double(size));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2)
        return Load(QString::fromLocal8Bit(argv[1]));
    QString file;
    QByteArray shape = "attributes";
    int attributes = 10, megabytes = 54;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--write") == 0)
            file = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--shape") == 0)
            shape = argv[i + 1];
        else if (std::strcmp(argv[i], "--attributes") == 0)
            attributes = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::max(1, std::atoi(argv[i + 1]));
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: %s --write FILE [--shape SHAPE] [--attributes N] [--megabytes M] | %s FILE\n", argv[0], argv[0]);
        return 2;
    }
    return Write(file, shape, attributes, megabytes);
}
