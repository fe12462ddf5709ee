#pragma once

// One manual weight: date, time and weight in kg (0 is accepted). OK writes them back into
// the entry and makes its remark "Manual entry" in the active language.

#include "vitalog/core/UntDialogs.h"
#include "vitalog/selfmeasure/UntSelfMeasureDialogs.h"

class TWeightTonManual;

class TFrmWeightManEdit : public TFrmWeightBase
{
    Q_OBJECT
public:
    // Edits Weight in place (dmNew: starts from today, now and 0); IDOK when it took the values.
    static int Execute(QWidget *Owner, TDialogMode DlgMode, TWeightTonManual &Weight);

    TFrmWeightManEdit(QWidget *Owner, TDialogMode DlgMode, TWeightTonManual &Weight);

    void SetControls();
    // The controls into the entry.
    bool ReadControls() override;

private:
    TDialogMode FDialogMode;
    TWeightTonManual *FWeight;
};
