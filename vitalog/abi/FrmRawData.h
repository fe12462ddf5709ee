#pragma once

// The stored oscillation samples of one cuff of an ABI measure (osz_profiles), with the cuff's
// oscillation factor. Read-only.

#include <QDialog>

class QLabel;
class QPushButton;
class TFBDataset;
class TOszProfile;
class TQxcGridTableView;
class TSiLang;

class TFrmRawData : public QDialog
{
    Q_OBJECT
public:
    static int Execute(QWidget *Owner, TOszProfile *AProfile);

    TFrmRawData(QWidget *Owner, TOszProfile *AProfile);
    ~TFrmRawData() override;
    // The factor and the cuff's rows (its own query on the data module's default transaction).
    void SetControls();

    QLabel *LblFactorCaption, *LblFactor;
    TQxcGridTableView *GrdRaw;
    TFBDataset *QryRaw;
    QPushButton *BtnClose;

    // Closes with the result; the query closes with the dialog.
    void done(int Result) override;

private:
    TOszProfile *FProfile; // not owned
    TSiLang *siLang;
};
