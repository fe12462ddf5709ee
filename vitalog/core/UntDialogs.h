#pragma once

// What the main program's dialogs share: the dialog and remark modes, their translation
// tables on the data module's dispatcher, a length limit that binds typing only, and the
// date texts of the patient dialogs.

#include "qvu/core/QvuDateTime.h"

#include <QString>

#include <functional>

class QAbstractItemView;
class QAction;
class QBoxLayout;
class QDialog;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;
class TFBParam;
class TFBTransaction;
class TSiLang;

enum TDialogMode { dmNew, dmEdit };
// rmABI: the remark of a measures row (me_id); rm2430: that of a periods row (pe_id).
enum TRemarksMode { rmABI, rm2430 };

// A window's translation table (a resource path), linked to the data module's dispatcher
// (none while there is no data module: English texts then).
TSiLang *NewProgramLang(const QString &TablePath, QObject *Owner);
// The table ":/vitalog/core/lang/<Name>.lang" of a dialog of this library.
TSiLang *NewDialogLang(const QString &Name, QObject *Owner);
// Registers this library's dialog tables (once); NewDialogLang does it itself.
void InitVitalogDialogResources();

// "BtnOK" (the default button) and "BtnCancel" (rejects the dialog) right-aligned in a row at
// the end of Layout; OK is left for the caller to connect.
void AddOkCancelRow(QDialog *Dialog, QBoxLayout *Layout, QPushButton *&BtnOK, QPushButton *&BtnCancel);

// A push button named Name that runs Action and follows its caption and enabling.
QPushButton *NewActionButton(QWidget *Parent, const char *Name, QAction *Action);
// Makes Action (not owned; null: none) the button's command: a click triggers it, and the button
// takes its enabled state and caption now and on every change. A previous action is let go.
void SetButtonAction(QPushButton *Button, QAction *Action);

// Typing cannot make the edit's text longer than MaxLength; a longer text set by code (a
// value loaded from the database) stays whole and can be shortened by typing.
void LimitTyping(QLineEdit *Edit, int MaxLength);

// A date in the program's short date format; "" for day numbers up to 10 (no date).
QString ShortDateText(TDateTime Date);
// The short date format upper-cased, as the date labels show it ("DD.MM.YYYY").
QString ShortDateFormatText();

// A number with one decimal in the program's number format ("25,0").
QString OneDecimalText(double Value);

// Runs a dialog's preparation (its SetControls) before it opens: a database error there is
// reported through the data module and the dialog does not open (false).
bool PrepareDialog(const std::function<void()> &Prepare);

// Runs Write in a snapshot transaction of its own on the data module's connection and commits
// it: all or nothing. A database error is rolled back, reported through the data module, and
// gives false.
bool WriteInOwnTransaction(const std::function<void(TFBTransaction &)> &Write);

// A text parameter: NULL when the text is empty after trimming (blanks, line breaks), else the
// text as it stands.
void SetTextOrNullWhenBlank(TFBParam &Param, const QString &Text);

// The keys of a list with commands: Enter edits, Insert adds, Delete deletes, each only without
// Shift, Ctrl or Alt and only while its action is enabled; the three keys never reach the grid
// or the dialog's default button. An action may be null.
void InstallGridActionKeys(QAbstractItemView *Grid, QAction *New, QAction *Edit, QAction *Delete);
