#pragma once

// The remark of one stored blood-pressure reading (either application): the reading's date,
// time and values shown, the remark edited. OK stores the remark before the dialog closes
// (blanks and line breaks alone: no remark); a failed write is rolled back and reported, and
// the dialog stays open with the text.

#include "vitalog/core/UntDialogs.h"
#include "vitalog/views/UntPeriodDialogs.h"

class TFrmMeasEdit : public TFrmReadingBase
{
    Q_OBJECT
public:
    // The reading single_measures.me_id = MeID; DlgMode is not looked at. IDOK once the remark
    // is committed.
    static int Execute(QWidget *Owner, TDialogMode DlgMode, int MeID);

    TFrmMeasEdit(QWidget *Owner, int MeID);

    // Reads the reading; nothing is shown when it is gone.
    void SetControls();
    // Stores the remark; false, rolled back and reported, on a database error.
    bool ReadControls() override;

private:
    int FME_ID;
};
