#pragma once

// Pieces the program's dialogs share.

class QDialog;
class QHBoxLayout;
class QPushButton;

// The row of an OK button (the default, accepting) and a Cancel button (rejecting) on the
// right, returned for adding to the dialog's layout.
QHBoxLayout *MakeOkCancelRow(QDialog *Dialog, QPushButton *&BtnOK, QPushButton *&BtnCancel);
