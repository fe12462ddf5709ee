#pragma once

// The list of source patients that cannot be migrated, shown before a migration: number,
// name, first name and birth date of each, a printout of the list, and the choice between
// migrating the others anyway and cancelling.

#include <QDialog>
#include <QStringList>

class QLabel;
class QPrinter;
class QPushButton;
class QTreeWidget;
class TSiLang;

class TFrmPatientList : public QDialog
{
    Q_OBJECT
public:
    // Shows the list modally; 1 (OK) migrate anyway, 2 (Cancel) cancel. Closing the window by
    // its frame counts as Cancel.
    static int Execute(QWidget *Owner, const QStringList &List);

    // List: one line per patient, the four fields separated by TAB.
    TFrmPatientList(QWidget *Owner, const QStringList &List);

    void SetControls();
    // Prints the list as the grid shows it (its sort order) through the print dialog.
    void BtnPrintClick();
    // The printout: title and a table of the four columns, on Printer.
    void PrintList(QPrinter &Printer);

    QLabel *MmoTop;
    QTreeWidget *GrdPatients;
    QLabel *MmoBottom;
    QLabel *LblCount;
    QPushButton *BtnPrint;
    QPushButton *BtnGo;
    QPushButton *BtnCancel;

private:
    void UpdateTexts();

    QStringList FPL;
    TSiLang *siLang;
};
