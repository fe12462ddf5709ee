/*
 * Runs one programming session of the recorder. Execute keeps the form on the stack: SetControls
 * fills it from the recorder, the modal loop lets the user edit, and ReadControls sends the result
 * after the window has closed. BtnOKClick stands between the last two and accepts the dialog only
 * after the input check and the user's confirmation. FCondition is the shared state: SetControls
 * reads the plan into it, GrpModeClick shows values from it, and ReadControls overwrites it from
 * the widgets before sending it. Opening, OK and programming each choose the port and connect
 * anew, so no connection is kept while the user edits.
 */
#include "vitalog/abpm/Unt2430Settings.h"

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abpm/Unt2430Port.h"
#include "vitalog/abpm/Unt2430Texts.h"
#include "vitalog/abpm/UntActivity.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/devices/UntDeviceObjects.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The waits of the dialog itself between two requests.
constexpr int DialogWaitMs = 250;

// The entries are plain decimal minutes because they are matched and converted as text:
// SelectInterval looks a number up by its string, IntervalOf turns the chosen string back into a
// number, and CheckControls compares with "120".
const QStringList &Intervals()
{
    static const QStringList list = {QStringLiteral("5"),  QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"),
                                     QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120")};
    return list;
}

// Minutes that are not in the list give index -1 and leave the box without a selection. For
// example, 15 selects index 2, while 45 selects nothing.
void SelectInterval(QComboBox *Combo, int Minutes)
{
    Combo->setCurrentIndex(Intervals().indexOf(QString::number(Minutes)));
}

// The default stands in for an empty selection, whose text would otherwise convert to 0 minutes.
int IntervalOf(QComboBox *Combo, int Default)
{
    return Combo->currentIndex() < 0 ? Default : Combo->currentText().toInt();
}

// The current patient of the data module's list: pa_id (0: none) and full name.
int CurrentPatient(QString *FullName = nullptr)
{
    // Without a data module, an open list or a current row, FullName is left as the caller passed
    // it, so SetControls then shows an empty name.
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return 0;
    if (FullName)
        *FullName = DMMain->QryPatients->FieldByName(QStringLiteral("fullname")).AsString();
    return DMMain->QryPatients->FieldByName(QStringLiteral("pa_id")).AsInteger();
}

} // namespace

int TFrmRI2430Settings::Execute(QWidget *Owner, TDialogMode DialogMode)
{
    // The form must outlive exec(), because ReadControls still reads its widgets and FCondition
    // after the window has closed.
    TFrmRI2430Settings form(Owner, DialogMode);
    if (!form.SetControls())
        return IDABORT;
    CentreOn(&form, Owner);
    // Up to this point the dialog has issued only Get commands, so cancelling sends no new plan
    // and no clearing.
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    QApplication::processEvents(); // the dialog disappears before the recorder is programmed
    try {
        // ReadControls catches channel errors only while connecting. An EQvuError from a later
        // command arrives here, when earlier steps, such as the plan, may already have been sent.
        form.ReadControls();
    } catch (const EQvuError &E) {
        DeviceHost().MsgBox(E.Message(), MB_ICONERROR, Owner);
        return IDABORT;
    }
    return IDOK;
}

// The start hours and intervals set here are only first values. SetControls calls GrpModeClick
// before the dialog is shown, and that replaces all four.
TFrmRI2430Settings::TFrmRI2430Settings(QWidget *Owner, TDialogMode DialogMode)
    : QDialog(Owner), FDialogMode(DialogMode)
{
    setObjectName(QStringLiteral("FrmRI2430Settings"));
    setModal(true);
    setFixedSize(508, 304);
    // Returns the widget with its own type, so creating, naming and assigning fit into one
    // expression.
    auto named = [](auto *w, const char *Name) {
        w->setObjectName(QLatin1String(Name));
        return w;
    };

    PnlTop = named(new QWidget(this), "PnlTop");
    PnlTop->setAutoFillBackground(true);
    QPalette white = PnlTop->palette();
    white.setColor(QPalette::Window, Qt::white);
    PnlTop->setPalette(white);
    Label3 = named(new QLabel(PnlTop), "Label3");
    LblPatName = named(new QLabel(QStringLiteral("..."), PnlTop), "LblPatName");
    QFont bold = LblPatName->font();
    bold.setBold(true);
    LblPatName->setFont(bold);
    LblPatName->setMinimumWidth(1);
    // With the ignored width policy a long patient name cannot force the layout wider than the
    // fixed window. SetControls puts the full name into the tooltip as well.
    LblPatName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *top = new QHBoxLayout(PnlTop);
    top->addWidget(Label3);
    top->addWidget(LblPatName, 1);

    GrpMode = named(new QGroupBox(this), "GrpMode");
    FModes = new QButtonGroup(this);
    auto *modeLayout = new QVBoxLayout(GrpMode);
    // The loop index becomes the button's id in the group, and ModeIndex returns that id as the
    // mode. The order of the buttons must therefore match the values of T2430Setting.
    for (int i = 0; i < 3; ++i) {
        RbtMode[i] = new QRadioButton(GrpMode);
        RbtMode[i]->setObjectName(QStringLiteral("RbtMode%1").arg(i));
        FModes->addButton(RbtMode[i], i);
        modeLayout->addWidget(RbtMode[i]);
    }
    // idClicked is emitted for clicks only, not for setChecked. Code that selects a mode through
    // SetModeIndex has to call GrpModeClick itself, as SetControls does.
    connect(FModes, &QButtonGroup::idClicked, this, [this] { GrpModeClick(); });

    GrpDateTime = named(new QGroupBox(this), "GrpDateTime");
    LblSysTimeCaption = named(new QLabel(GrpDateTime), "LblSysTimeCaption");
    LblDevTimeCaption = named(new QLabel(GrpDateTime), "LblDevTimeCaption");
    LblSysTime = named(new QLabel(QStringLiteral("__.__.___ __:__"), GrpDateTime), "LblSysTime");
    LblDevTime = named(new QLabel(QStringLiteral("__.__.___ __:__"), GrpDateTime), "LblDevTime");
    auto *timeGrid = new QGridLayout(GrpDateTime);
    timeGrid->setVerticalSpacing(1);
    timeGrid->addWidget(LblSysTimeCaption, 0, 0);
    timeGrid->addWidget(LblSysTime, 1, 0, Qt::AlignRight);
    timeGrid->addWidget(LblDevTimeCaption, 2, 0);
    timeGrid->addWidget(LblDevTime, 3, 0, Qt::AlignRight);

    GrpIntervals = named(new QGroupBox(this), "GrpIntervals");
    LblDay = named(new QLabel(GrpIntervals), "LblDay");
    LblNight = named(new QLabel(GrpIntervals), "LblNight");
    LblStart = named(new QLabel(GrpIntervals), "LblStart");
    LblInterval = named(new QLabel(GrpIntervals), "LblInterval");
    // Two characters without a sign still allow 24 to 99, which is why CheckControls tests the
    // upper bound and needs no test for negative hours. Zero is a valid start, midnight.
    auto startEdit = [&](const char *Name) {
        auto *e = named(new TQxcIntEdit(GrpIntervals), Name);
        e->setMaxLength(2);
        e->SetNegativeAllowed(false);
        e->SetEmptyOnZero(false);
        e->setFixedWidth(36);
        return e;
    };
    EdtStart1 = startEdit("EdtStart1");
    EdtStart2 = startEdit("EdtStart2");
    EdtStart1->SetAsInteger(7);
    EdtStart2->SetAsInteger(22);
    LblStart1Suffix = named(new QLabel(QStringLiteral(":00"), GrpIntervals), "LblStart1Suffix");
    LblStart2Suffix = named(new QLabel(QStringLiteral(":00"), GrpIntervals), "LblStart2Suffix");
    CmbIntvl1 = named(new QComboBox(GrpIntervals), "CmbIntvl1");
    CmbIntvl2 = named(new QComboBox(GrpIntervals), "CmbIntvl2");
    for (QComboBox *c : {CmbIntvl1, CmbIntvl2}) {
        c->addItems(Intervals());
        SelectInterval(c, 120);
    }
    auto *intervalGrid = new QGridLayout(GrpIntervals);
    intervalGrid->addWidget(LblDay, 0, 1);
    intervalGrid->addWidget(LblNight, 0, 2);
    intervalGrid->addWidget(LblStart, 1, 0);
    auto startCell = [](TQxcIntEdit *Edit, QLabel *Suffix) {
        auto *cell = new QHBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(Edit);
        cell->addWidget(Suffix);
        cell->addStretch();
        return cell;
    };
    intervalGrid->addLayout(startCell(EdtStart1, LblStart1Suffix), 1, 1);
    intervalGrid->addLayout(startCell(EdtStart2, LblStart2Suffix), 1, 2);
    intervalGrid->addWidget(LblInterval, 2, 0);
    intervalGrid->addWidget(CmbIntvl1, 2, 1);
    intervalGrid->addWidget(CmbIntvl2, 2, 2);

    GrpActions = named(new QGroupBox(this), "GrpActions");
    ChbApplySysTime = named(new QCheckBox(GrpActions), "ChbApplySysTime");
    ChbApplySysTime->setChecked(true);
    ChbDisplay = named(new QCheckBox(GrpActions), "ChbDisplay");
    ChbClearMemory = named(new QCheckBox(GrpActions), "ChbClearMemory");
    // ReadControls still asks this box although it is hidden, so its check mark is what triggers
    // the clearing.
    ChbClearMemory->setChecked(true);
    ChbClearMemory->setVisible(false); // the memory is always cleared
    auto *actions = new QVBoxLayout(GrpActions);
    actions->addWidget(ChbApplySysTime);
    actions->addWidget(ChbDisplay);
    actions->addWidget(ChbClearMemory);

    GrpMisc = named(new QGroupBox(this), "GrpMisc");
    LblInflation = named(new QLabel(GrpMisc), "LblInflation");
    EdtInflation = named(new TQxcIntEdit(GrpMisc), "EdtInflation");
    EdtInflation->setMaxLength(8);
    EdtInflation->SetNegativeAllowed(false);
    EdtInflation->setFixedWidth(60);
    LblInflationUnit = named(new QLabel(GrpMisc), "LblInflationUnit");
    auto *misc = new QGridLayout(GrpMisc);
    misc->setVerticalSpacing(1);
    misc->addWidget(LblInflation, 0, 0, 1, 3);
    misc->addWidget(EdtInflation, 1, 0);
    misc->addWidget(LblInflationUnit, 1, 1);
    misc->setColumnStretch(2, 1);

    BtnOK = named(new QPushButton(this), "BtnOK");
    BtnOK->setDefault(true);
    BtnCancel = named(new QPushButton(this), "BtnCancel");
    // An auto-default button becomes the default while it has the focus. Switching that off keeps
    // Enter on OK.
    BtnCancel->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmRI2430Settings::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFrmRI2430Settings::TimerTimer);
    Timer->start();

    auto *left = new QVBoxLayout;
    left->addWidget(GrpMode);
    left->addWidget(GrpIntervals);
    for (QLayout *l : {GrpDateTime->layout(), GrpActions->layout(), GrpMisc->layout()}) {
        l->setContentsMargins(8, 2, 8, 4);
        l->setSpacing(0);
    }
    // Has to follow the loop above, since setSpacing(0) on a grid resets its horizontal spacing
    // too.
    misc->setHorizontalSpacing(4);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(GrpDateTime);
    right->addWidget(GrpActions);
    right->addWidget(GrpMisc);
    auto *columns = new QHBoxLayout;
    GrpMode->setFixedWidth(280);
    GrpIntervals->setFixedWidth(280);
    columns->addLayout(left);
    columns->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 8);
    main->addWidget(PnlTop);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addLayout(columns);
    body->addLayout(buttons);
    main->addLayout(body);

    siLang = New2430Lang(QStringLiteral("FrmRI2430Settings"), this);
    // Read once and kept, so that opening, checking and programming all use the same command set.
    FOldCommandSet = Recorder2430OldCommandSet();
}

QString TFrmRI2430Settings::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

// Creates the shared device object on first use. The dereference relies on CreateDev2430 having
// set Dev2430.
TDevRI2430 &TFrmRI2430Settings::Dev() const
{
    if (!Dev2430)
        CreateDev2430();
    return *Dev2430;
}

int TFrmRI2430Settings::ModeIndex() const
{
    return FModes->checkedId();
}

// An index outside 0 to 2 clears the choice. ModeIndex then returns -1, and CheckControls refuses
// OK until a mode is picked.
void TFrmRI2430Settings::SetModeIndex(int Index)
{
    if (Index >= 0 && Index < 3) {
        RbtMode[Index]->setChecked(true);
        return;
    }
    if (QAbstractButton *b = FModes->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for that one call.
        FModes->setExclusive(false);
        b->setChecked(false);
        FModes->setExclusive(true);
    }
}

// An empty name has two causes with different messages: nothing was searched, so there is no
// interface to use, or a search ran and found no recorder. Callers need no message of their own
// for the missing port.
T2430Port TFrmRI2430Settings::ChoosePort()
{
    T2430Port port = Choose2430Port(Dev(), this, true);
    if (port.Name.isEmpty() && !port.Searched)
        ShowNoInterface();
    else if (port.Name.isEmpty())
        ShowNotRecognised();
    return port;
}

void TFrmRI2430Settings::ShowNoInterface()
{
    DeviceHost().MsgBox2(Txt("IDS_8"), Txt("IDS_25"), QString(), MB_ICONERROR, this);
}

void TFrmRI2430Settings::ShowNotRecognised()
{
    const QString crlf = QStringLiteral("\r\n");
    DeviceHost().MsgBox2(Txt("IDS_8"),
                         Txt("IDS_20") + crlf + crlf + Txt("IDS_21") + crlf + crlf + Txt("IDS_22") + crlf + Txt("IDS_23")
                             + crlf + Txt("IDS_24"),
                         QString(), MB_ICONERROR, this);
}

void TFrmRI2430Settings::ShowNoDevice(const QString &Heading)
{
    DeviceHost().MsgBox2(Heading, Txt("IDS_11"), QString(), MB_ICONERROR, this);
}

bool TFrmRI2430Settings::SetControls()
{
    TDeviceBusy busy;
    for (QWidget *w : std::initializer_list<QWidget *>{EdtInflation, LblInflation, LblInflationUnit})
        w->setEnabled(!FOldCommandSet);
    const T2430Port port = ChoosePort();
    if (port.Name.isEmpty())
        return false;
    TDevRI2430 &dev = Dev();
    T2430Connection connection(dev);
    bool connected = false;
    try {
        // There are two ways to fail: an exception is reported here, while a plain false has
        // already been reported by the channel.
        connected = Connect2430(dev, port);
    } catch (const EQvuError &) {
        ShowNotRecognised();
        return false;
    }
    if (!connected)
        return false; // the channel has told why
    FStartTimeDev = dev.GetTime();
    // A time below 1.0, less than one day after the zero of TDateTime, counts as no answer. A real
    // clock is far above it: 1 January 2000 is 36526.
    if (FStartTimeDev < 1.0) {
        Disconnect2430(dev);
        ShowNoDevice(Txt("IDS_8") + QStringLiteral(" (") + port.Name + QStringLiteral(")"));
        return false;
    }
    TActivityWindow activity(AppMainForm());
    int inflation = 0;
    DevicePause(DialogWaitMs);
    // The old command set has no query for the maximum pressure here. The value stays 0, its field
    // is disabled, and CheckControls skips the range test.
    if (FOldCommandSet) {
        dev.GetCondition(FCondition);
    } else {
        dev.GetCondition2(FCondition);
        DevicePause(DialogWaitMs);
        inflation = dev.GetMaxInflation();
    }
    // The order matters: the mode comes from the condition just read, and GrpModeClick needs both
    // the mode and the condition.
    SetModeIndex(int(FCondition.Setting));
    GrpModeClick();
    QString name;
    CurrentPatient(&name);
    LblPatName->setText(name);
    LblPatName->setToolTip(name);
    ChbDisplay->setChecked(FCondition.Display);
    EdtInflation->SetAsInteger(inflation);
    FStartTimeForm = Now();
    // Fills both clock labels at once instead of after the timer's first second.
    TimerTimer();
    return true;
}

// Chooses what the interval fields show. User settings take the recorder's own plan from
// FCondition, the sleep button mode shows both starts as 0, and any other mode shows 7 and 22 with
// 15 and 30 minutes. Every click reloads the fields, so typed values are lost when the user
// changes the mode and comes back.
void TFrmRI2430Settings::GrpModeClick()
{
    const int mode = ModeIndex();
    const bool programmable = mode == seUserSettings2430;
    GrpIntervals->setEnabled(programmable);
    // A child that was disabled explicitly stays disabled when its parent is enabled again, so the
    // loop must run in both directions.
    for (QWidget *w : GrpIntervals->findChildren<QWidget *>())
        w->setEnabled(programmable);
    int start1 = 7, start2 = 22, interval1 = 15, interval2 = 30;
    if (mode == seSleepButton2430) {
        start1 = start2 = 0;
    } else if (programmable) {
        start1 = FCondition.StartTime1;
        start2 = FCondition.StartTime2;
        interval1 = FCondition.IntTime1;
        interval2 = FCondition.IntTime2;
    }
    EdtStart1->SetAsInteger(start1);
    EdtStart2->SetAsInteger(start2);
    SelectInterval(CmbIntvl1, interval1);
    SelectInterval(CmbIntvl2, interval2);
}

// The recorder is not asked again. Its clock is carried forward by the difference found at
// opening: if it showed 10:00 when the computer showed 10:05, then at 10:07 the label shows 10:02.
void TFrmRI2430Settings::TimerTimer()
{
    const TFormatSettings &f = FormatSettings();
    const QString format = f.ShortDateFormat + QLatin1Char(' ') + f.ShortTimeFormat;
    const TDateTime now = Now();
    LblSysTime->setText(FormatDateTime(format, now));
    LblDevTime->setText(FormatDateTime(format, now + FStartTimeDev - FStartTimeForm));
}

// Always returns false, so that a failed check can focus the field, tell the user and leave
// CheckControls in one statement.
bool TFrmRI2430Settings::Invalid(QWidget *Focus, const char *TextId, const char *DetailId)
{
    // The mode group takes the focus on its first item.
    (Focus == GrpMode ? RbtMode[0] : Focus)->setFocus();
    DeviceHost().MsgBox2(Txt(TextId), Txt(DetailId), Txt("IDS_12"), MB_ICONWARNING, this);
    return false;
}

bool TFrmRI2430Settings::CheckControls()
{
    const int mode = ModeIndex();
    if (mode < 0)
        return Invalid(GrpMode, "IDS_4", "IDS_7");
    const int inflation = EdtInflation->AsInteger();
    if (!FOldCommandSet && (inflation < 150 || inflation > 300))
        return Invalid(EdtInflation, "IDS_2", "IDS_3");
    const int start1 = EdtStart1->AsInteger();
    const int start2 = EdtStart2->AsInteger();
    if (start1 >= 24)
        return Invalid(EdtStart1, "IDS_14", "IDS_15");
    if (start2 >= 24)
        return Invalid(EdtStart2, "IDS_14", "IDS_15");
    // In sleep button mode GrpModeClick sets both starts to 0, so equal hours are refused only in
    // the other modes.
    if (mode != seSleepButton2430 && start1 == start2)
        return Invalid(EdtStart2, "IDS_5", "IDS_13");
    // A two-hour interval does not fit evenly into a part with an odd number of hours. Starts 7
    // and 22 give -15, and -15 % 2 is -1 in C++, hence the test against 0 and not 1; 8 and 22 give
    // -14 and pass. One test covers day and night, because 24 is even and both parts are odd or
    // even together.
    const bool oddHours = (start1 - start2) % 2 != 0;
    const bool twoHours = CmbIntvl1->currentText() == QLatin1String("120") || CmbIntvl2->currentText() == QLatin1String("120");
    if (mode == seUserSettings2430 && oddHours && twoHours)
        return Invalid(EdtStart1, "IDS_5", "IDS_6");
    return true;
}

void TFrmRI2430Settings::BtnOKClick()
{
    if (!CheckControls())
        return;
    if (DeviceHost().MsgBox2(Txt("IDS_0"), Txt("IDS_1"), QString(), MB_OKCANCEL | MB_ICONINFORMATION, this) != IDOK)
        return;
    QApplication::processEvents();
    {
        // The block ends the lifetime of these objects before accept(), because ReadControls sets
        // up its own connection once exec() has returned.
        TDeviceBusy busy;
        const T2430Port port = ChoosePort();
        if (port.Name.isEmpty())
            return; // the dialog stays open
        TDevRI2430 &dev = Dev();
        T2430Connection connection(dev);
        try {
            if (Connect2430(dev, port)) {
                if (dev.GetTime() < 1.0) {
                    Disconnect2430(dev);
                    ShowNoDevice(Txt("IDS_8"));
                    return;
                }
            }
        } catch (const EQvuError &E) {
            DeviceHost().MsgBox(E.Message(), MB_ICONERROR, this);
            return;
        }
    }
    accept();
}

// Builds the whole plan from the widgets before connecting, then sends it step by step with a wait
// before each further command.
bool TFrmRI2430Settings::ReadControls()
{
    const int mode = ModeIndex();
    // The old command set gets no patient number. With the new one, 0 also results when no patient
    // is current.
    FCondition.ID = FOldCommandSet ? 0 : CurrentPatient();
    FCondition.Display = ChbDisplay->isChecked();
    FCondition.Setting = T2430Setting(mode);
    // StartTime3 equals StartTime1 in each of the three cases; keep them together when a start
    // hour changes.
    switch (mode) {
    case seSleepButton2430:
        FCondition.Sleep = 30;
        FCondition.StartTime1 = FCondition.StartTime2 = FCondition.StartTime3 = 0;
        FCondition.IntTime1 = FCondition.IntTime2 = 15;
        break;
    case seUserSettings2430:
        FCondition.Sleep = 0;
        FCondition.StartTime1 = FCondition.StartTime3 = EdtStart1->AsInteger();
        FCondition.StartTime2 = EdtStart2->AsInteger();
        // The defaults apply when the recorder's plan held an interval that the list does not
        // offer and the user left the box empty.
        FCondition.IntTime1 = IntervalOf(CmbIntvl1, 15);
        FCondition.IntTime2 = IntervalOf(CmbIntvl2, 30);
        break;
    default:
        FCondition.Sleep = 0;
        // These are the values GrpModeClick displays for this mode, so a change here has to be
        // made there as well.
        FCondition.StartTime1 = FCondition.StartTime3 = 7;
        FCondition.StartTime2 = 22;
        FCondition.IntTime1 = 15;
        FCondition.IntTime2 = 30;
        break;
    }

    TDeviceBusy busy;
    TActivityWindow activity(this);
    const T2430Port port = ChoosePort();
    TDevRI2430 &dev = Dev();
    T2430Connection connection(dev);
    QString why;
    bool connected = false;
    try {
        // Without a port no connection is tried. The reason then stays empty, as it does when
        // Connect2430 returns false without throwing.
        connected = !port.Name.isEmpty() && Connect2430(dev, port);
    } catch (const EQvuError &E) {
        why = E.Message();
    }
    if (!connected) {
        DeviceHost().MsgBox2(Txt("strNotProgrammed"), why, QString(), MB_ICONERROR, this);
        return false;
    }
    if (FOldCommandSet)
        dev.SetCondition(FCondition);
    else
        dev.SetCondition2(FCondition);
    if (ChbApplySysTime->isChecked()) {
        DevicePause(DialogWaitMs);
        // The time is taken after the pause, so the clock is not set to a moment that is already
        // 250 ms old.
        dev.SetTime(Now());
    }
    if (ChbClearMemory->isChecked()) {
        DevicePause(DialogWaitMs);
        dev.ClearMemory();
    }
    if (!FOldCommandSet) {
        const int p = EdtInflation->AsInteger();
        DevicePause(DialogWaitMs);
        // The first inflation is capped at 190 and otherwise follows the maximum: 160 sends 160
        // and 160, 250 sends 190 and 250. It therefore never exceeds the maximum sent below.
        dev.SetInitInflation(p >= 190 ? 190 : p);
        DevicePause(DialogWaitMs);
        dev.SetMaxInflation(p);
    }
    return true;
}
