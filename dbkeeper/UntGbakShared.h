#pragma once

// What the two gbak dialogs share: the gbak field with its browse button, the file fields,
// the not-found warning, the remembered values and the run itself.

#include "dbkeeper/QvuGbakCommand.h"

#include <QString>

#include <functional>

class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TSettings;

// The gbak tool of this installation; a warning (Main, Detail) when there is none.
QString FindGbakWithWarning(const QString &Main, const QString &Detail, QDialog *Owner);
// A line of the grid: label (object name Label), edit (Name) and, when BrowseName is given,
// a "..." button calling Browse.
QLineEdit *AddFileRow(QDialog *Dialog, QGridLayout *Grid, const char *Label, const char *Name, const char *BrowseName,
                      const std::function<void()> &Browse);
// The two header lines of a gbak dialog (LblHeader1, LblHeader2) and its gbak row.
QLineEdit *AddGbakHeaderAndTool(QDialog *Dialog, QVBoxLayout *Main, QGridLayout *Grid, const std::function<QString()> &Filter);
// The log-file row with its save dialog, and the "server's perspective" label under it.
QLineEdit *AddLogFileRow(QDialog *Dialog, QGridLayout *Grid, QLabel *&StaLogTarget, const std::function<QString()> &Filter);
// The button row: Copy Command Line on the left, Start (default) and Close on the right.
QHBoxLayout *MakeGbakButtons(QDialog *Dialog, QPushButton *&BtnStart, QPushButton *&BtnCopyCmdLine, QPushButton *&BtnClose);
// The command's sh text to the clipboard and the report Message; nothing for an empty command.
void CopyCommandLine(const TGbakCommand &Command, const QString &Message, QDialog *Owner);
// The program's per-user store, null when it has none.
TSettings *GbakStore();
// The entry "Firebird\<Section>" + CR + Name + CR + Default.
QString GbakEntry(const char *Section, const char *Name, const QString &Default = QString());
// Checks that the folder of a file exists on this computer.
bool FolderOfFileExists(const QString &FileName);
QString FolderOfFile(const QString &FileName);
// A backup over an existing file is written to a new name beside it first and moved over it
// only after it succeeded: a failing backup (whose engine removes the file it was writing)
// then leaves the previous backup as it was. The new name: Target + ".part", or with a number
// (".part2", ...) when a file of that name is there.
QString NewBackupName(const QString &Target);
// Moves the finished backup Written over Target: written to disk, then one rename in the same
// folder. False with the system's reason in Error (Written then stays).
bool MoveBackupOver(const QString &Written, const QString &Target, QString &Error);
// Runs the command: with a log file through RunConsoleApp under the busy cursor (the dialog
// waits), else in the console-program window watching WatchFile up to WatchSize bytes.
// Result: gbak's exit code, -1 when it could not be started or was cancelled.
int RunGbak(const TGbakCommand &Command, const QString &Caption, const QString &WatchFile, qint64 WatchSize);
// The result of a run in a box (information when Ok, else warning); when the log file exists
// the box names it and asks (Question with the log file) whether to open it, and opens it.
void ReportGbakResult(const QString &Result, bool Ok, const QString &LogFile, const QString &Question, QDialog *Owner);
