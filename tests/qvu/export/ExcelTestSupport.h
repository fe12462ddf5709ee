#pragma once

#include "qvu/export/QvuExcel.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuShellOpen.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QStringList>

// Replaces the desktop opener for one test and records what it was asked to open.
class ScopedOpener
{
public:
    explicit ScopedOpener(bool result = true)
    {
        FOld = SetShellOpener([this, result](const QString &f) {
            Opened << f;
            return result;
        });
    }
    ~ScopedOpener() { SetShellOpener(FOld); }
    QStringList Opened;

private:
    TShellOpener FOld;
};

// The kind of the EExcelWrapperError that f raises; fails the test when it raises none.
template <class F>
TExcelError ErrorOf(F &&f)
{
    try {
        f();
    } catch (const EExcelWrapperError &e) {
        return e.ExcelError();
    }
    ADD_FAILURE() << "no EExcelWrapperError";
    return EWorkbookIsAlreadyOpened;
}

// Dates shown as dd.mm.yyyy, numbers with a decimal comma, for the length of a test.
class GermanFormats : public TestEnv::TFormatLanguage
{
public:
    GermanFormats() : TFormatLanguage(QStringLiteral("de-DE")) {}
};
