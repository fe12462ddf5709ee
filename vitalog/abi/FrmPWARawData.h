#pragma once

// The pulse-wave samples of the four cuffs of an ABI measure, one column per cuff. Fixed German
// texts (no translation table).

#include <QDialog>

class QPushButton;
class TQxcGridTableView;

class TFrmPWARawData : public QDialog
{
    Q_OBJECT
public:
    static int Execute(QWidget *Owner, int MeID);

    TFrmPWARawData(QWidget *Owner, int MeID);
    // Reads the four blobs of the measure (one query) and fills the grid's records in one pass:
    // each column up to its last sample above 0 (at least its first), the rows as many as the
    // longest column.
    void FillData();

    TQxcGridTableView *VwRawData;
    QPushButton *BtnClose;
    enum { ColRowNum, ColTopLeft, ColTopRight, ColBottomLeft, ColBottomRight };

private:
    int FMeID;
};
