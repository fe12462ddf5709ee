/*
 * Builds the controls, layout and OK handling that concrete dialogs take over from a few base
 * classes, plus helpers that move times between TDateTime values and pickers. TFrmFieldsDialog's
 * constructor lays out a field grid, a free area and the button row; the derived constructors run
 * after it and fill the grid through AddField. A click on OK passes through CheckControls and then
 * ReadControls, which a concrete dialog supplies, and accept() runs only when both return true.
 * Picker values are read back through PickedHourMinute, so seconds never reach a result.
 */
#include "vitalog/views/UntPeriodDialogs.h"

#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

// The resources of this folder's dialog tables (outside any namespace).
static void InitViewsDialogResources()
{
    // The static local makes the registration run once, on the first call. Resources linked in
    // from a static library are not registered by themselves, so the tables could not be found
    // without it.
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_views_dialogs);
        return true;
    }();
    Q_UNUSED(done);
}

TSiLang *NewViewsDialogLang(const QString &Name, QObject *Owner)
{
    InitViewsDialogResources();
    return NewProgramLang(QStringLiteral(":/vitalog/views/lang/") + Name + QStringLiteral(".lang"), Owner);
}

// ---- Pickers and remarks -------------------------------------------------------------------

TQxcDateTimePicker *NewDatePicker(QWidget *Parent, const char *Name)
{
    auto *p = new TQxcDateTimePicker(Parent);
    p->setObjectName(QLatin1String(Name));
    p->SetKind(dtkDate);
    p->Editor()->setCalendarPopup(true);
    return p;
}

TQxcDateTimePicker *NewTimePicker(QWidget *Parent, const char *Name)
{
    auto *p = new TQxcDateTimePicker(Parent);
    p->setObjectName(QLatin1String(Name));
    p->SetKind(dtkTime);
    p->Editor()->setDisplayFormat(QStringLiteral("HH:mm"));
    return p;
}

void SetPickedTime(TQxcDateTimePicker *Time, TDateTime Value)
{
    Time->SetDateTimeZ(TimeOf(Value));
}

void SetPickedDateTime(TQxcDateTimePicker *Date, TQxcDateTimePicker *Time, TDateTime Value)
{
    Date->SetDateTimeZ(DateOf(Value));
    SetPickedTime(Time, Value);
}

void PickedHourMinute(const TQxcDateTimePicker *Time, int &Hour, int &Minute)
{
    // Taken from the inner editor, so the result is the time it holds; PickedTimeOfDay and
    // PickedDateTime both build on this.
    const QTime t = Time->Editor()->time();
    Hour = t.hour();
    Minute = t.minute();
}

TDateTime PickedTimeOfDay(const TQxcDateTimePicker *Time)
{
    int h = 0, m = 0;
    PickedHourMinute(Time, h, m);
    return EncodeTime(h, m, 0);
}

TDateTime PickedDateTime(const TQxcDateTimePicker *Date, const TQxcDateTimePicker *Time)
{
    // The time part of the date picker is cut off first, otherwise it would be added to the picked
    // time. With 14 March 09:20 in Date and 07:45:30 in Time the result is 14 March 07:45:00.
    return DateOf(Date->DateTimeZ()) + PickedTimeOfDay(Time);
}

void ShowOnly(QWidget *Control)
{
    if (auto *picker = qobject_cast<TQxcDateTimePicker *>(Control)) {
        picker->Editor()->setButtonSymbols(QAbstractSpinBox::NoButtons);
        picker->Editor()->setCalendarPopup(false);
        // From here on the inner editor stands in for the picker, so the read-only state and the
        // focus policy land on the widget that takes the input.
        Control = picker->Editor();
    }
    EditableWithColor(Control, false);
    Control->setFocusPolicy(Qt::NoFocus);
}

TDateTime NowToTheMinute()
{
    // The clock is read once, so day and time belong together even around midnight; 14:37:52.300
    // becomes 14:37:00.000 of the same day.
    const TDateTime now = Now();
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(now, h, m, s, ms);
    return DateOf(now) + EncodeTime(h, m, 0);
}

void ShowRemark(QPlainTextEdit *Memo, const QString &Text)
{
    Memo->setPlainText(Text);
    QTextCursor c = Memo->textCursor();
    c.movePosition(QTextCursor::Start);
    Memo->setTextCursor(c);
}

bool WriteRemark(const QString &Sql, int Id, const QString &Text)
{
    // The lambda only binds and executes; commit and rollback belong to WriteInOwnTransaction. A
    // ReadControls that returns this result keeps its dialog open after a failed write.
    return WriteInOwnTransaction([&](TFBTransaction &Tr) {
        TFBStatement st(Tr, Sql);
        SetTextOrNullWhenBlank(st.ParamByName(QStringLiteral("rem")), Text);
        st.ParamByName(QStringLiteral("id")).SetAsInteger(Id);
        st.Execute();
    });
}

// ---- Dialog bases --------------------------------------------------------------------------

TFrmFieldsDialog::TFrmFieldsDialog(QWidget *Owner, const char *Name) : QDialog(Owner)
{
    setObjectName(QLatin1String(Name));
    setModal(true);
    Fields = new QGridLayout;
    Below = new QVBoxLayout;
    auto *main = new QVBoxLayout(this);
    main->addLayout(Fields);
    // The stretch of 1 gives spare height to the area below the grid, which matters once AddRemark
    // makes the dialog resizable.
    main->addLayout(Below, 1);
    main->addSpacing(6);
    // Must come before the connect below, which needs the BtnOK that this call sets.
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmFieldsDialog::BtnOKClick);
}

bool TFrmFieldsDialog::CheckControls()
{
    return true;
}

void TFrmFieldsDialog::BtnOKClick()
{
    // The order matters: when CheckControls refuses, ReadControls is not run and nothing is
    // written to its target.
    if (CheckControls() && ReadControls())
        accept();
}

QLabel *TFrmFieldsDialog::NewLabel(const char *Name)
{
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(Name));
    return l;
}

void TFrmFieldsDialog::AddField(int Row, int Col, QLabel *Label, QWidget *Field)
{
    // Each pair takes two grid columns: Col 0 uses 0 and 1, Col 1 uses 2 and 3. Minimum widths set
    // by the derived classes count these grid columns, not pairs.
    Fields->addWidget(Label, Row, 2 * Col);
    Fields->addWidget(Field, Row, 2 * Col + 1);
    auto *picker = qobject_cast<TQxcDateTimePicker *>(Field);
    Label->setBuddy(picker ? picker->Editor() : Field);
    if (Col > 0)
        Fields->setColumnMinimumWidth(2 * Col, 12);
}

QString TFrmFieldsDialog::Txt(const char *Id) const
{
    // Empty until SetLang has been called, so a dialog has to set its table before it fetches
    // texts.
    return siLang ? siLang->GetTextOrDefault(QLatin1String(Id)) : QString();
}

TFrmEntryBase::TFrmEntryBase(QWidget *Owner, const char *Name) : TFrmFieldsDialog(Owner, Name)
{
    LblDate = NewLabel("LblDate");
    DtpDate = NewDatePicker(this, "DtpDate");
    LblTime = NewLabel("LblTime");
    DtpTime = NewTimePicker(this, "DtpTime");
    AddField(0, 0, LblDate, DtpDate);
    AddField(0, 1, LblTime, DtpTime);
    Fields->setColumnMinimumWidth(1, 110);
    Fields->setColumnMinimumWidth(3, 80);
}

// Call at most once, after the base constructor has made the pickers. The memo goes into Below, so
// it does not disturb the grid rows that TFrmReadingBase adds.
void TFrmEntryBase::AddRemark()
{
    ShowOnly(DtpDate);
    ShowOnly(DtpTime);
    LblRemarks = NewLabel("LblRemarks");
    MmoRemarks = new QPlainTextEdit(this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    MmoRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoRemarks->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control instead of putting a tab character into the remark.
    MmoRemarks->setTabChangesFocus(true);
    MmoRemarks->setMinimumHeight(110);
    LblRemarks->setBuddy(MmoRemarks);
    Below->addWidget(LblRemarks);
    Below->addWidget(MmoRemarks, 1);
    // Lifts the fixed size set by TFrmFieldsDialog, which would otherwise hold the dialog at its
    // size hint and defeat the resize that follows.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    resize(400, 300);
    MmoRemarks->setFocus();
}

TFrmPeriodStartsBase::TFrmPeriodStartsBase(QWidget *Owner, const char *Name, const char *DayLabel, const char *NightLabel)
    : TFrmFieldsDialog(Owner, Name)
{
    LblDayStart = NewLabel(DayLabel);
    DtpDayStart = NewTimePicker(this, "DtpDayStart");
    LblNightStart = NewLabel(NightLabel);
    DtpNightStart = NewTimePicker(this, "DtpNightStart");
    AddField(0, 0, LblDayStart, DtpDayStart);
    AddField(1, 0, LblNightStart, DtpNightStart);
    Fields->setColumnMinimumWidth(1, 80);
}

TFrmReadingBase::TFrmReadingBase(QWidget *Owner, const char *Name, bool Editable) : TFrmEntryBase(Owner, Name)
{
    // Makes one number field. Eight digits without a sign, at most 99999999, still fit a 32-bit
    // int. MAP and PP pass false whatever Editable says, because they are results and not input.
    auto value = [this](const char *EditName, bool Typed) {
        auto *e = new TQxcIntEdit(this);
        e->setObjectName(QLatin1String(EditName));
        e->SetNegativeAllowed(false);
        e->setMaxLength(8);
        e->setAlignment(Qt::AlignRight);
        if (!Typed)
            ShowOnly(e);
        return e;
    };
    LblSys = NewLabel("LblSys");
    EdtSys = value("EdtSys", Editable);
    LblDia = NewLabel("LblDia");
    EdtDia = value("EdtDia", Editable);
    LblPuls = NewLabel("LblPuls");
    EdtPuls = value("EdtPuls", Editable);
    LblMap = NewLabel("LblMap");
    EdtMap = value("EdtMap", false);
    LblPP = NewLabel("LblPP");
    EdtPP = value("EdtPP", false);
    // The measured values on the left, what follows from them on the right.
    AddField(1, 0, LblSys, EdtSys);
    AddField(1, 1, LblMap, EdtMap);
    AddField(2, 0, LblDia, EdtDia);
    AddField(2, 1, LblPP, EdtPP);
    AddField(3, 0, LblPuls, EdtPuls);
}

// MAP is handed in by the caller while PP is worked out here: 120 over 80 shows 40. The
// constructor connects no signal to the fields, so a dialog that wants both to follow typed values
// has to call this itself.
void TFrmReadingBase::ShowValues(int Sys, int Dia, int Puls, int Map)
{
    EdtSys->SetAsInteger(Sys);
    EdtDia->SetAsInteger(Dia);
    EdtPuls->SetAsInteger(Puls);
    EdtMap->SetAsInteger(Map);
    EdtPP->SetAsInteger(Sys - Dia);
}

// Periods must stand on the wanted row, as only the current one is read. The id is kept for
// PeID(), and SetPickedTime drops the day part of both starts.
void TFrmPeriodStartsBase::LoadStarts(const TFBDataset &Periods)
{
    FPE_ID = Periods.FieldByName(QStringLiteral("PE_ID")).AsInteger();
    SetPickedTime(DtpDayStart, Periods.FieldByName(QStringLiteral("DAYSTART")).AsDateTime());
    SetPickedTime(DtpNightStart, Periods.FieldByName(QStringLiteral("NIGHTSTART")).AsDateTime());
}
