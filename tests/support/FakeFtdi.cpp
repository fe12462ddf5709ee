/*
 * Forwards each control call to a C function looked up by name in a library loaded at run time.
 * Library() supplies the handle, Entry() turns a name into a typed pointer, and the wrappers call
 * it at once. Without the library Available() returns false, while the other public calls throw
 * std::runtime_error.
 */
#include "support/FakeFtdi.h"

#include <QByteArray>

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace FakeFtdi {

namespace {

void *Library()
{
    // Runs once, on the first call, so FTD2XX_LIBRARY must be set before then; a failed load stays
    // null for the rest of the process.
    static void *handle = [] {
        const QByteArray path = qgetenv("FTD2XX_LIBRARY");
        return path.isEmpty() ? nullptr : ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    }();
    return handle;
}

// F must match the exported function's real signature, as the cast checks nothing.
template <typename F>
F Entry(const char *name)
{
    void *lib = Library();
    void *f = lib ? ::dlsym(lib, name) : nullptr;
    if (!f)
        throw std::runtime_error(std::string("fake FTDI library: no ") + name);
    return reinterpret_cast<F>(f);
}

} // namespace

bool Available()
{
    return Library() && ::dlsym(Library(), "FakeFtdi_Reset");
}

void Reset()
{
    Entry<void (*)()>("FakeFtdi_Reset")();
}

int AddDevice(const QString &SerialNumber, const QString &Path)
{
    // Both pointers refer to temporaries that live only until this call returns; an omitted Path
    // arrives as "", not null.
    return Entry<int (*)(const char *, const char *)>("FakeFtdi_AddDevice")(SerialNumber.toLatin1().constData(),
                                                                            Path.toLocal8Bit().constData());
}

void SetOpenStatus(const QString &SerialNumber, unsigned Status)
{
    Entry<void (*)(const char *, unsigned)>("FakeFtdi_SetOpenStatus")(SerialNumber.toLatin1().constData(), Status);
}

void SetListStatus(unsigned Status)
{
    Entry<void (*)(unsigned)>("FakeFtdi_SetListStatus")(Status);
}

void SetIoStatus(unsigned Status)
{
    Entry<void (*)(unsigned)>("FakeFtdi_SetIoStatus")(Status);
}

QString CallLog()
{
    return QString::fromLatin1(Entry<const char *(*)()>("FakeFtdi_CallLog")());
}

void ClearCallLog()
{
    Entry<void (*)()>("FakeFtdi_ClearCallLog")();
}

} // namespace FakeFtdi
