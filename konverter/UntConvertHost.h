#pragma once

// What a migration asks of the converter's window while it runs: the log, the progress, the
// patient being migrated, the list of patients that cannot be migrated and the texts of the
// window's table. The window (TFrmMain) implements it.

#include "qvu/core/QvuStrings.h"

#include <QString>
#include <QStringList>

class TConvertHost
{
public:
    virtual ~TConvertHost() = default;

    // The window's text of an identifier in the active language ("IDS_41").
    virtual QString Text(const QString &Id) const = 0;
    // Adds a line to the log (the window shows it at the latest with the next patient).
    virtual void Log(const QString &Line) = 0;
    virtual void SetProgressMax(int Max) = 0;
    virtual void SetProgress(int Position) = 0;
    // Shows the source patient being migrated ("number - name") and lets the window repaint
    // and answer its input once.
    virtual void ShowCurrentPatient(const QString &Text) = 0;
    // A source patient was skipped: the end message reports errors.
    virtual void SetDecideError() = 0;
    // The run stopped without writing (the user cancelled at the list): no end message.
    virtual void SetGlobalError() = 0;
    // Shows the list of patients that cannot be migrated; 1 migrate anyway, 2 cancel.
    virtual int ExecutePatientList(const QStringList &List) = 0;
    // Shows Text with the detail Text2 as a warning over the window.
    virtual void ShowWarning(const QString &Text, const QString &Text2) = 0;
};
