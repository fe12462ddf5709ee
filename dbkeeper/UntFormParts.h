#pragma once

// Pieces the program's dialogs share.

class QDialog;
class QLineEdit;
class QHBoxLayout;
class QPushButton;
class QWidget;

#include <exception>

// The row of an OK button (the default, accepting) and a Cancel button (rejecting) on the
// right, returned for adding to the dialog's layout.
QHBoxLayout *MakeOkCancelRow(QDialog *Dialog, QPushButton *&BtnOK, QPushButton *&BtnCancel);

// An edit whose typed text is shown in upper case (or lower case), the cursor kept in place.
void SetEditCharCase(QLineEdit *Edit, bool Upper);

// The hidden panel of three red warning lines (LblAttention, LblWarning1, LblWarning2) above the
// editors that change a database; its texts come from the window's text table.
QWidget *MakeWarningPanel(QWidget *Owner);

// An error as the program shows it (its handler of errors no command caught, and the dialogs
// that stay open after a failed command): a database error in the box "Database Error" with
// the server's text and its error code, any other in the box "Error" with its text.
void ShowDbkeeperError(const std::exception &Error, QWidget *Owner);
