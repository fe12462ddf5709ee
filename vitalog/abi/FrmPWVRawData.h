#pragma once

// The pulse-wave transit times of both sides of the current ABI measure (the data module's
// QryPWVRawDataL and QryPWVRawDataR). Read-only.

#include <QDialog>

class QLabel;
class QPushButton;
class TQxcGridTableView;
class TSiLang;

class TFrmPWVRawData : public QDialog
{
    Q_OBJECT
public:
    // For the current row of the data module's measures query.
    static int Execute(QWidget *Owner);

    explicit TFrmPWVRawData(QWidget *Owner);
    ~TFrmPWVRawData() override;
    // Caption with the measure's date, both queries opened on its me_id ("AL", "AR").
    void SetControls();
    bool CheckControls() { return true; }

    QLabel *LblLeft, *LblRight;
    TQxcGridTableView *GrdLeft, *GrdRight;
    QPushButton *BtnClose;

    // Closes with the result; both queries close with the dialog.
    void done(int Result) override;

private:
    TSiLang *siLang;
};
