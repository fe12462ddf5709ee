#pragma once

// What the dialogs of this folder share: their texts and the weight field.

#include "vitalog/views/UntPeriodDialogs.h"

#include <QString>

class QLabel;
class QObject;
class TQxcDecimalEdit;
class TSiLang;

// The table ":/vitalog/selfmeasure/lang/<Name>.lang" on the data module's dispatcher.
TSiLang *NewSelfMeasureDialogLang(const QString &Name, QObject *Owner);

// A weight in kg below date and time (row 1 of the grid): one decimal with trailing zeros in
// the program's decimal separator, no negative values, at most 12 characters; typed when
// Editable, else only shown (0 as "0,0").
class TFrmWeightBase : public TFrmEntryBase
{
    Q_OBJECT
public:
    QLabel *LblWeight;
    TQxcDecimalEdit *EdtWeight;
    QLabel *LblWeightUnit;

protected:
    TFrmWeightBase(QWidget *Owner, const char *Name, bool Editable);
};
