#pragma once

// The morning start (label "Label1") and the afternoon start ("Label2") of the current
// self-measurement period. OK stores them and sorts every reading and weight of the period,
// excluded ones too, into morning (time of day from the morning start to the afternoon start,
// both included) or afternoon (every other time; so all of them when the morning starts after
// the afternoon), in one transaction before the dialog closes; a failed write is rolled back
// and reported, and the dialog stays open.

#include "vitalog/views/UntPeriodDialogs.h"

class TFrmIntervalLimits : public TFrmPeriodStartsBase
{
    Q_OBJECT
public:
    // The current row of the data module's self-measurement period query; IDOK once committed.
    static int Execute(QWidget *Owner);

    explicit TFrmIntervalLimits(QWidget *Owner);

    // The starts of the period; the morning start has the focus.
    void SetControls();
    // The transaction above; false, rolled back and reported, on a database error. (No
    // check before: a morning start after the afternoon start is accepted.)
    bool ReadControls() override;
};
