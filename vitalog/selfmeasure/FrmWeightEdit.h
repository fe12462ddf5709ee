#pragma once

// The remark of one stored weight: its date, time and weight shown, the remark edited. OK
// stores the remark before the dialog closes (blanks and line breaks alone: no remark); a
// failed write is rolled back and reported, and the dialog stays open with the text.

#include "vitalog/core/UntDialogs.h"
#include "vitalog/selfmeasure/UntSelfMeasureDialogs.h"

class TFrmWeightEdit : public TFrmWeightBase
{
    Q_OBJECT
public:
    // The weight weights.we_id = WE_ID; DM is not looked at. IDOK once the remark is committed.
    static int Execute(QWidget *Owner, TDialogMode DM, int WE_ID);

    TFrmWeightEdit(QWidget *Owner, int WE_ID);

    // Reads the weight; nothing is shown when it is gone.
    void SetControls();
    // Stores the remark; false, rolled back and reported, on a database error.
    bool ReadControls() override;

private:
    int FWE_ID;
};
