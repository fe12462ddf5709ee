#pragma once

// The patient picker: the patient to whom transferred readings are assigned, chosen from the
// list the main window shows (the data module's patient query: its statement, columns, column
// order and ordering, without its search filter), the given patient preselected.

#include <QDialog>

class QLabel;
class QPushButton;
class TFBDataset;
class TGridLink;
class TQxcGridTableView;
class TSiLang;

class TFrmSelectPatient : public QDialog
{
    Q_OBJECT
public:
    // Shows the list with PaID preselected; on OK (IDOK) PaID is the chosen patient's pa_id,
    // else IDCANCEL and PaID unchanged.
    static int Execute(QWidget *Owner, int &PaID);

    explicit TFrmSelectPatient(QWidget *Owner);

    // Opens the list on the patient FPaID; without that patient no row is selected, after a
    // message.
    void SetControls();
    bool CheckControls();
    void ReadControls();
    void BtnOKClick();
    // OK is enabled exactly when the list stands on a row: the preselected patient or one the
    // user chose (the grid's own cursor does not move the list).
    void SrcPADataChange();

    int PaID() const { return FPaID; }
    void SetPaID(int Value) { FPaID = Value; }

    QLabel *LblNote;
    TQxcGridTableView *GrdPatients;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    TFBDataset *QryPa;

private:
    QString Txt(const char *Id) const;
    // QryPa := the statement and grid settings of the data module's patient query.
    void CopyPatientsQuery();

    TSiLang *siLang;
    TGridLink *FLink = nullptr;
    int FPaID = 0;
};
