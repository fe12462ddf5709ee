#pragma once

// The raw data of one SpO2 period: every second up to the last one with a pulse value (time
// stamp, SpO2, pulse; seconds without values listed with zeros), read-only. The user cuts the
// recording off from a chosen second to its end (Delete or "Delete...", after a question while
// the seconds to go are shown red). The cuts change only the list while the dialog is open;
// after it closed, the remaining seconds are stored once, in one transaction, with the events
// and summary values computed anew; a failure is rolled back and shown. "Excel export" writes the
// listed seconds into a new workbook (time stamps as dates, values as numbers).
//
// The list is a model over the period's raw-data buffer (TO2RawData), not an item per cell:
// 86,400 seconds open at once.

#include "vitalog/devices/BibSpO2.h"

#include "qvu/export/QvuExcel.h"

#include <QAbstractTableModel>
#include <QDialog>

class QAction;
class QProgressBar;
class QPushButton;
class QTableView;
class TSiLang;

class TSpO2RawDataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum { ColRowNum, ColTimestamp, ColSpO2, ColPuls, ColCount };

    // The seconds of Raw up to its last pulse value, stamped from Start.
    void SetData(const TO2RawData &Raw, TDateTime Start);
    // Keeps the first Count seconds.
    void Cut(int Count);
    // Seconds from Mark on are shown red (-1: none).
    void SetDelMark(int Mark);
    int DelMark() const { return FDelMark; }
    void SetHeaders(const QStringList &Headers);
    void SetTimeFormat(const QString &Format) { FTimeFormat = Format; }

    TDateTime Timestamp(int Row) const { return FStart + double(Row) / 86400.0; }
    const TO2RawData &Raw() const { return FRaw; }
    int Count() const { return FCount; }

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    TO2RawData FRaw;
    TDateTime FStart = 0;
    int FCount = 0;
    int FDelMark = -1;
    QStringList FHeaders;
    QString FTimeFormat;
};

class TFrmSpO2RawData : public QDialog
{
    Q_OBJECT
public:
    // Shows the period's seconds; IDOK when cuts were stored, else IDCANCEL.
    static int Execute(QWidget *Owner, int PeID);
    TFrmSpO2RawData(QWidget *Owner, int PeID);

    void ActDeleteLastRecExecute();
    // The patient and the listed seconds into a new workbook handed to the user; the wrapper's
    // errors shown by their kind.
    void BtnExportExcelClick();
    // Stores the remaining seconds with their events and summary values; false when that
    // failed (rolled back and shown).
    bool StoreCuts();
    bool HasCuts() const { return !FDelList.isEmpty(); }

    TSpO2RawDataModel *Model;
    QTableView *GrdRawData;
    QPushButton *BtnExportExcel;
    QProgressBar *PrgExport;
    QPushButton *BtnClose;
    QAction *ActDeleteLastRec;
    TSiLang *siLang;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FillGrid();
    void WriteWorkbook(TExcelWrapper &Excel);
    QString ExcelErrorMessage(TExcelError Kind) const;

    int FPeID;
    QList<int> FDelList;
};
