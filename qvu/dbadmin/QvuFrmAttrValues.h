#pragma once

// The dialog of an attribute list: the list's controls in a scroll box with OK and Cancel; on
// OK required values and ranges are checked and the values written back.

#include <QDialog>

class QFrame;
class QPushButton;
class QScrollArea;
class TAttrList;
class TSiLang;

class TFrmAttributes : public QDialog
{
    Q_OBJECT
public:
    // True when OK was chosen (the bound values then hold the entries).
    static bool Execute(QWidget *Owner, const QString &Title, TAttrList *List);

    TFrmAttributes(QWidget *Owner, TAttrList *List);

    QFrame *PnlBottom;
    QFrame *PnlButtons;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QScrollArea *ScrollBox;

protected:
    void showEvent(QShowEvent *Event) override;
    void accept() override;

private:
    TAttrList *FAttrList;
    bool FControlsMade = false;
    TSiLang *siLang;
};
