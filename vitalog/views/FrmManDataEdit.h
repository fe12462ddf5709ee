#pragma once

// One manual blood-pressure reading: date, time, SYS, DIA and pulse, with MAP and pulse
// pressure following SYS and DIA when the cursor leaves either. OK refuses an empty or zero
// SYS or DIA (a box names the field, the dialog keeps what was typed); otherwise it writes the
// values back into the reading and makes its remark "Manual entry" in the active language.

#include "vitalog/core/UntDialogs.h"
#include "vitalog/views/UntPeriodDialogs.h"

class TMeasTonManual;

class TFrmManDataEdit : public TFrmReadingBase
{
    Q_OBJECT
public:
    // Edits Meas (dmNew: starts from today, now and zeros); IDOK when Meas took the values.
    static int Execute(QWidget *Owner, TDialogMode DlgMode, TMeasTonManual &Meas);

    TFrmManDataEdit(QWidget *Owner, TDialogMode DlgMode, TMeasTonManual &Meas);

    void SetControls();
    // SYS and DIA hold a value above 0 (a reading of 0 is no measurement); otherwise the box
    // names the field and it takes the focus.
    bool CheckControls() override;
    // The controls into the reading.
    bool ReadControls() override;
    // MAP and PP from SYS and DIA (leaving EdtSys or EdtDia).
    void EdtDiaExit();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TDialogMode FDialogMode;
    TMeasTonManual *FMeas;
};
