#pragma once

// The "Transfer Data" window of the Tonara read-out: asks the user to press START/STOP on the
// monitor, counts the seconds down, shows "Reading data..." once data flows, and offers Cancel
// (also the Escape key). Shown without being modal; the read-out loop lets it process its
// messages. Its texts follow the data module's language.

#include <QDialog>

class QLabel;
class QPushButton;
class TSiLang;

class TFrmPressStartKey : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPressStartKey(QWidget *Owner = nullptr);

    // Set by Cancel.
    bool PressedCancel = false;

    // Before any data: "(Within", Seconds, "seconds)".
    void ShowCountdown(int Seconds);
    // Once data flows: "Reading data..." in place of the count-down (the request line stays).
    void ShowReading();

    QLabel *LblPress;
    QLabel *LblWithin;
    QLabel *LblCount;
    QLabel *LblSeconds;
    QLabel *LblReading;
    QPushButton *BtnCancel;

public slots:
    void BtnCancelClick();

protected:
    void reject() override; // Escape and the title-bar button act as Cancel

private:
    TSiLang *siLang;
    bool FReading = false;
};
