#pragma once

// The profile page of the SpO2 application (TFraSpO2Profile): the SpO2 chart (CrtSpO2, 60 to
// 100 %) above the pulse chart (CrtPuls, 0 to 160 per minute), each under its cursor read-out
// (date and time to the second),
// the compression factor (1 to 10 seconds per point, per user SPO2\CompressFactor, default 5)
// and "Print...".
//
// A view of the SpO2 editor frame (FraSpO2EditHandle), which fills the charts, sets their title
// and range and prints. The frame posts to it, with itself as lParam: WM_ALIGN_TIME_AXES after
// each drawing of a chart (wParam the chart), WM_SPO2_COMPRESS_FACTOR when the user changes the
// factor (wParam the new factor; nothing when it would leave 1..10), WM_SPO2_PRINT_PROFILE for
// the print button. The balloon hint (BalloonHint) shows what the editor writes into it.

#include "vitalog/views/FraProfile.h"

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class TQxcIntEdit;

// An up-down control over an integer edit: the arrows (and the arrow keys in the edit) step
// the position within Min..Max. A step that would leave the range does nothing; one within it
// first asks OnChanging (which may refuse), then moves the position and the edit's text.
class TSpO2UpDown : public QWidget
{
    Q_OBJECT
public:
    TSpO2UpDown(QWidget *Parent, TQxcIntEdit *Associate, int Min, int Max);

    int Position() const { return FPosition; }
    // Sets the position (clamped to the range) without asking.
    void SetPosition(int Value);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    // One step up or down, as a click on an arrow.
    void Step(int Delta);

    std::function<bool(int NewValue)> OnChanging;
    QToolButton *BtnUp;
    QToolButton *BtnDown;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TQxcIntEdit *FAssociate;
    int FMin;
    int FMax;
    int FPosition;
};

// The hint on an event bar: a title and a description, shown at a screen point and hidden
// after three seconds (or by Escape in the SpO2 chart).
class TSpO2BalloonHint : public QFrame
{
    Q_OBJECT
public:
    explicit TSpO2BalloonHint(QWidget *Parent);
    void SetTitle(const QString &Value);
    void SetDescription(const QString &Value);
    QString Title() const;
    QString Description() const;
    void ShowHint(const QPoint &GlobalPos);

private:
    QLabel *FTitle;
    QLabel *FDescription;
    QTimer *FTimer;
};

class TFraSpO2Profile : public TFraProfile
{
    Q_OBJECT
public:
    explicit TFraSpO2Profile(QWidget *AOwner = nullptr);

    QChartView *CrtSpO2; // the upper chart (CrtUpper)
    QLabel *Label1;
    TQxcIntEdit *EdtFactor;
    TSpO2UpDown *UpDown;
    QPushButton *BtnPrint;
    TSpO2BalloonHint *BalloonHint;

    void BtnPrintClick();
    // The up-down's question before a step: allowed within 1..10, and then the editor hears it.
    bool UpDownChangingEx(int NewValue);

protected:
    bool AdditionalChartHidden() const override { return false; }
    QString ReadoutUnit(bool Lower) const override;
    QString ReadoutTimeFormat() const override;
    QObject *EditorWindow() const override;
    // The editor frame prints this page (WM_SPO2_PRINT_PROFILE).
    std::unique_ptr<TPrintout> NewPrintout() override;
    QString PdfFileName(const QString &Folder) const override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TSiLang *siLang;
};
