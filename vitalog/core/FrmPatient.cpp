/*
 * Runs the modal dialog that adds a patient or edits the selected one. Execute builds the form,
 * SetControls fills it with a proposed number or the stored row, and OK runs CheckControls and
 * then ReadControls, which hands over to InsertPatient or UpdatePatient. Both writers bind their
 * shared values through SetCommonParams. The mode given at construction picks the path, and
 * FRecord carries the patient's id from SetControls to the update, so SetControls has to run
 * before OK can be handled. A database error is reported and leaves the dialog open.
 */
#include "vitalog/core/FrmPatient.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainQueries.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/core/UntDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Typing limits of the number: locked and proposed, unlocked by the user.
constexpr int PatNoLength = 8;
constexpr int PatNoUnlockedLength = 10;

template <typename T>
T *Named(QWidget *Parent, const char *Name)
{
    // The parent owns the widget from here on, so the form never deletes its controls. T needs a
    // constructor that takes just the parent.
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    return w;
}

// The columns the dialog shows and writes back, in the order ShowValues takes them.
const QStringList &PatientColumns()
{
    // ShowValues addresses these by index, for example 3 for SEX, 6 for PA_SIZE and 10 for
    // REMARKS, and the select in SetControls is joined from the same list. Adding or moving a
    // column therefore means changing the indexes there too.
    static const QStringList columns = {
        QStringLiteral("PA_NO"),        QStringLiteral("NAME"),    QStringLiteral("PRENAME"), QStringLiteral("SEX"),
        QStringLiteral("DATE_OF_BIRTH"), QStringLiteral("INSURANCE_NO"), QStringLiteral("PA_SIZE"), QStringLiteral("WEIGHT"),
        QStringLiteral("STREET"),       QStringLiteral("CITY"),    QStringLiteral("REMARKS")};
    return columns;
}

// A measure parameter, NULL below 1.
void SetMeasureOrNull(TFBParam &Param, double Value)
{
    // 0 and 0.9 both become NULL; 1 is the smallest value stored as a number.
    if (Value >= 1)
        Param.SetAsDouble(Value);
    else
        Param.SetNull();
}

// The earliest date of birth the program keeps.
const QDate FirstBirthday(1900, 1, 1);

// A date of birth from FirstBirthday up to today.
bool PossibleBirthday(const QDate &Date)
{
    // Both ends count: 1 January 1900 and today itself pass. Today is read at each call, so a
    // dialog left open past midnight uses the new day.
    return Date >= FirstBirthday && Date <= QDate::currentDate();
}

} // namespace

int TFrmPatient::Execute(QWidget *Owner, TDialogMode DM, int &PaID)
{
    TFrmPatient form(Owner, DM);
    // The proposed number could not be read: reported, nothing opens.
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    // Assigned only after OK, so the caller's PaID keeps its value on cancel. InsertPatient fills
    // FPaID; an edit leaves it at 0.
    PaID = form.FPaID;
    return IDOK;
}

// Builds the controls, layout, tab order and connections but loads no patient data; that is left
// to SetControls, whose database access can fail and be reported by Execute.
TFrmPatient::TFrmPatient(QWidget *Owner, TDialogMode DM) : QDialog(Owner), FDialogMode(DM)
{
    setObjectName(QStringLiteral("FrmPatient"));
    setModal(true);

    GrpPersonal = Named<QGroupBox>(this, "GrpPersonal");
    LblName = Named<QLabel>(GrpPersonal, "LblName");
    EdtName = Named<QLineEdit>(GrpPersonal, "EdtName");
    // The mandatory field on the info background.
    QPalette mandatory = EdtName->palette();
    mandatory.setColor(QPalette::Base, QColor(255, 255, 225));
    EdtName->setPalette(mandatory);
    LblPreName = Named<QLabel>(GrpPersonal, "LblPreName");
    EdtPreName = Named<QLineEdit>(GrpPersonal, "EdtPreName");
    LblBirthday = Named<QLabel>(GrpPersonal, "LblBirthday");
    EdtBirthday = Named<QLineEdit>(GrpPersonal, "EdtBirthday");
    LimitTyping(EdtBirthday, 10);
    LblDateFormat = Named<QLabel>(GrpPersonal, "LblDateFormat");
    GrpSex = Named<QGroupBox>(GrpPersonal, "GrpSex");
    RbMale = Named<QRadioButton>(GrpSex, "RbMale");
    RbFemale = Named<QRadioButton>(GrpSex, "RbFemale");
    // Radio buttons under one parent exclude each other, so one of the two is checked from the
    // start. A new patient is stored as M unless the user picks the other button.
    RbMale->setChecked(true);

    GrpAddress = Named<QGroupBox>(this, "GrpAddress");
    LblStreet = Named<QLabel>(GrpAddress, "LblStreet");
    EdtStreet = Named<QLineEdit>(GrpAddress, "EdtStreet");
    LblCity = Named<QLabel>(GrpAddress, "LblCity");
    EdtCity = Named<QLineEdit>(GrpAddress, "EdtCity");

    GrpDimensions = Named<QGroupBox>(this, "GrpDimensions");
    LblSize = Named<QLabel>(GrpDimensions, "LblSize");
    EdtSize = Named<TQxcDecimalEdit>(GrpDimensions, "EdtSize");
    LblSizeUnit = Named<QLabel>(GrpDimensions, "LblSizeUnit");
    LblSizeUnit->setText(QStringLiteral("cm"));
    LblWeight = Named<QLabel>(GrpDimensions, "LblWeight");
    EdtWeight = Named<TQxcDecimalEdit>(GrpDimensions, "EdtWeight");
    LblWeightUnit = Named<QLabel>(GrpDimensions, "LblWeightUnit");
    LblWeightUnit->setText(QStringLiteral("kg"));
    for (TQxcDecimalEdit *e : {EdtSize, EdtWeight}) {
        e->SetDecimals(1);
        e->SetTrailingZeros(true);
        e->SetEmptyOnZero(true);
        e->SetNegativeAllowed(false);
        e->setMaxLength(12);
        e->setAlignment(Qt::AlignRight);
    }
    LblBMICaption = Named<QLabel>(GrpDimensions, "LblBMICaption");
    LblBMI = Named<QLabel>(GrpDimensions, "LblBMI");
    LblBMI->setText(QStringLiteral("---"));

    GrpOther = Named<QGroupBox>(this, "GrpOther");
    LblPatNo = Named<QLabel>(GrpOther, "LblPatNo");
    EdtPatNo = Named<QLineEdit>(GrpOther, "EdtPatNo");
    LimitTyping(EdtPatNo, PatNoLength);
    // The number starts read-only, so unlocking it by Ctrl + left click depends on this filter,
    // which sees the press before the field does.
    EdtPatNo->installEventFilter(this);
    LblInsuranceNo = Named<QLabel>(GrpOther, "LblInsuranceNo");
    EdtInsuranceNo = Named<QLineEdit>(GrpOther, "EdtInsuranceNo");
    LimitTyping(EdtInsuranceNo, 12);
    LblRemarks = Named<QLabel>(GrpOther, "LblRemarks");
    MmoRemarks = Named<QPlainTextEdit>(GrpOther, "MmoRemarks");
    MmoRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the OK button instead of entering a tab character in the remarks.
    MmoRemarks->setTabChangesFocus(true);

    // Layout: personal data and address on the left, dimensions and the rest on the right.
    auto *personal = new QGridLayout(GrpPersonal);
    personal->addWidget(LblName, 0, 0);
    personal->addWidget(EdtName, 0, 1, 1, 2);
    personal->addWidget(LblPreName, 1, 0);
    personal->addWidget(EdtPreName, 1, 1, 1, 2);
    personal->addWidget(LblBirthday, 2, 0);
    personal->addWidget(EdtBirthday, 2, 1);
    personal->addWidget(LblDateFormat, 2, 2);
    auto *sex = new QHBoxLayout(GrpSex);
    sex->addWidget(RbMale);
    sex->addWidget(RbFemale);
    personal->addWidget(GrpSex, 3, 1, 1, 2);
    EdtName->setMinimumWidth(220);

    auto *address = new QGridLayout(GrpAddress);
    address->addWidget(LblStreet, 0, 0);
    address->addWidget(EdtStreet, 0, 1);
    address->addWidget(LblCity, 1, 0);
    address->addWidget(EdtCity, 1, 1);

    auto *dimensions = new QGridLayout(GrpDimensions);
    dimensions->addWidget(LblSize, 0, 0);
    dimensions->addWidget(EdtSize, 0, 1);
    dimensions->addWidget(LblSizeUnit, 0, 2);
    dimensions->addWidget(LblWeight, 1, 0);
    dimensions->addWidget(EdtWeight, 1, 1);
    dimensions->addWidget(LblWeightUnit, 1, 2);
    dimensions->addWidget(LblBMICaption, 2, 0);
    dimensions->addWidget(LblBMI, 2, 1, Qt::AlignRight);

    auto *other = new QGridLayout(GrpOther);
    other->addWidget(LblPatNo, 0, 0);
    other->addWidget(EdtPatNo, 0, 1);
    other->addWidget(LblInsuranceNo, 1, 0);
    other->addWidget(EdtInsuranceNo, 1, 1);
    other->addWidget(LblRemarks, 2, 0, Qt::AlignTop);
    other->addWidget(MmoRemarks, 2, 1);
    MmoRemarks->setFixedHeight(70);

    auto *left = new QVBoxLayout;
    left->addWidget(GrpPersonal);
    left->addWidget(GrpAddress);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(GrpDimensions);
    right->addWidget(GrpOther);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto *main = new QVBoxLayout(this);
    main->addLayout(columns);
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    // The dialog keeps the size its layout asks for: it grows with longer translated texts, and
    // the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(EdtName, EdtPreName);
    setTabOrder(EdtPreName, EdtBirthday);
    setTabOrder(EdtBirthday, RbMale);
    setTabOrder(RbMale, EdtStreet);
    setTabOrder(EdtStreet, EdtCity);
    setTabOrder(EdtCity, EdtSize);
    setTabOrder(EdtSize, EdtWeight);
    setTabOrder(EdtWeight, EdtPatNo);
    setTabOrder(EdtPatNo, EdtInsuranceNo);
    setTabOrder(EdtInsuranceNo, MmoRemarks);
    setTabOrder(MmoRemarks, BtnOK);
    setTabOrder(BtnOK, BtnCancel);

    connect(BtnOK, &QPushButton::clicked, this, &TFrmPatient::BtnOKClick);
    // Both fields share one slot, which ignores the text passed by the signal and reads the two
    // values itself.
    connect(EdtSize, &QLineEdit::textChanged, this, &TFrmPatient::EdtSizeChange);
    connect(EdtWeight, &QLineEdit::textChanged, this, &TFrmPatient::EdtSizeChange);

    // UpdateTexts reads siLang through Txt, so siLang must be assigned first. The direct call sets
    // the first title, and the connection covers later language changes.
    siLang = NewDialogLang(QStringLiteral("FrmPatient"), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmPatient::UpdateTexts);
    UpdateTexts();
}

QString TFrmPatient::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFrmPatient::UpdateTexts()
{
    setWindowTitle(Txt(FDialogMode == dmNew ? "IDS_74" : "IDS_61"));
}

void TFrmPatient::SetControls()
{
    LblDateFormat->setText(ShortDateFormatText());
    // Locked in both modes. NumberTaken later takes a read-only field as the sign that the number
    // was proposed and not typed, so this state is more than appearance.
    EditableWithColor(EdtPatNo, false);
    UpdateTexts();
    if (FDialogMode == dmNew) {
        EdtBirthday->clear();
        QString no;
        NextFreePatientNo(this, no);
        // Leading zeros are dropped, so "00001235" is shown as "1235". The checks and the insert
        // work with this shortened form.
        while (no.startsWith(QLatin1Char('0')))
            no.remove(0, 1);
        EdtPatNo->setText(no);
        if (no.isEmpty()) {
            // The numbers are used up: the user types one.
            UnlockPatNo();
            EdtPatNo->setFocus();
        }
        return;
    }
    // The stored row, not the list's copy: the list may be older than another workstation's
    // change. A patient deleted meanwhile shows as listed; OK then says it is gone.
    const TFBDataset &q = *DMMain->QryPatients;
    FRecord.SelectSql = QStringLiteral("select %1 from patients where pa_id = :id").arg(PatientColumns().join(QStringLiteral(", ")));
    // The id stays in FRecord, so the later update goes to this patient even if the list's current
    // row changes in the meantime.
    FRecord.ID = q.FieldByName(QStringLiteral("PA_ID")).AsInteger();
    if (FRecord.Load(DMMain->Transaction())) {
        ShowValues(FRecord.Values);
        return;
    }
    // The fallback reads the same columns in the same order as the select, so ShowValues can take
    // either source.
    QVariantList listed;
    for (const QString &column : PatientColumns())
        listed << q.FieldByName(column).Value();
    ShowValues(listed);
}

void TFrmPatient::ShowValues(const QVariantList &Values)
{
    // value() gives an empty variant for an index past the end, so a short list shows blank fields
    // instead of failing.
    auto text = [&Values](int Column) { return Values.value(Column).toString(); };
    EdtPatNo->setText(text(0));
    EdtName->setText(text(1));
    EdtPreName->setText(text(2));
    // Any stored value other than "M", NULL included, selects the female button, and the next OK
    // writes "F".
    if (text(3) == QLatin1String("M"))
        RbMale->setChecked(true);
    else
        RbFemale->setChecked(true);
    const QDate dob = Values.value(4).toDate();
    EdtBirthday->setText(dob.isValid() ? FormatDateTime(FormatSettings().ShortDateFormat, QDateToDateTime(dob)) : QString());
    EdtInsuranceNo->setText(text(5));
    EdtSize->SetAsFloat(Values.value(6).toDouble());
    EdtWeight->SetAsFloat(Values.value(7).toDouble());
    EdtStreet->setText(text(8));
    EdtCity->setText(text(9));
    // textChanged fires only when a text really changes, so the index is computed once more here,
    // whatever the fields held before.
    EdtSizeChange();
    MmoRemarks->setPlainText(text(10));
}

void TFrmPatient::EdtSizeChange()
{
    const double size = EdtSize->AsFloat();
    const double weight = EdtWeight->AsFloat();
    // Both measures must be above zero; otherwise dashes are shown and CalcBmi is not called with
    // a zero height.
    LblBMI->setText(size > 0 && weight > 0 ? OneDecimalText(CalcBmi(size, weight)) : QStringLiteral("---"));
}

void TFrmPatient::UnlockPatNo()
{
    // Unlocking also raises the typing limit from 8 to 10 characters. In this dialog only
    // SetControls locks the field again.
    EditableWithColor(EdtPatNo, true);
    LimitTyping(EdtPatNo, PatNoUnlockedLength);
}

bool TFrmPatient::eventFilter(QObject *Watched, QEvent *Event)
{
    // The press is observed and not swallowed: the call to the base class lets it go on to the
    // field. A plain click leaves the number locked.
    if (Watched == EdtPatNo && Event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(Event);
        if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ControlModifier))
            UnlockPatNo();
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TFrmPatient::CheckControls()
{
    // A missing name or number ends the check at once, because the later steps need a number to
    // look up.
    if (EdtName->text().trimmed().isEmpty()) {
        EdtName->setFocus();
        MsgBox(Txt("IDS_0"), MB_ICONWARNING);
        return false;
    }
    const QString no = EdtPatNo->text();
    if (no.trimmed().isEmpty()) {
        EdtPatNo->setFocus();
        MsgBox(Txt("IDS_1"), MB_ICONWARNING);
        return false;
    }
    // From here a taken number or a bad birth date only clears result and the checks go on. One OK
    // can thus report several problems, and the last one reported gets the focus.
    bool result = true;
    if (FDialogMode == dmNew) {
        // The key the database will derive from the stored number (no + "-B").
        const QString key = (no.size() >= 8 ? no : no.rightJustified(8, QLatin1Char('0'))) + QStringLiteral("-B");
        // For "1235" the key is "00001235-B"; a number of 8 or more characters is not padded.
        // Padding makes "1235" and "01235" count as the same number. The answer can be outdated by
        // the time of the insert, which is why InsertPatient also handles the unique-key error.
        TFBStatement st(DMMain->Transaction(), QStringLiteral("select 1 from patients where pa_no_sort = :key"));
        st.ParamByName(QStringLiteral("key")).SetAsString(key);
        st.Execute();
        if (st.HasRow()) {
            NumberTaken(no);
            result = false;
        }
    }
    TDateTime dob = 0;
    // An empty birth date is allowed and skips both date checks. The range check runs only on a
    // text that could be read as a date, since dob has no meaning otherwise.
    if (!EdtBirthday->text().isEmpty() && !TryStrToDate(EdtBirthday->text(), dob)) {
        EdtBirthday->setFocus();
        MsgBox(EdtBirthday->text() + Txt("IDS_5"), MB_ICONWARNING, this);
        result = false;
    } else if (!EdtBirthday->text().isEmpty() && !PossibleBirthday(DateTimeToQDate(dob))) {
        // The header, the exchange files and the statistics know no birth date before 1900,
        // and one in the future is a typing error: refused here rather than lost later.
        EdtBirthday->setFocus();
        MsgBox(EdtBirthday->text() + Txt("strBirthdayOutOfRange")
                   .arg(FormatDateTime(FormatSettings().ShortDateFormat, QDateToDateTime(FirstBirthday))),
               MB_ICONWARNING, this);
        result = false;
    }
    const double size = EdtSize->AsFloat();
    // 10 and 300 themselves pass, and an empty height is allowed. The weight has no range check
    // here.
    if (!EdtSize->text().isEmpty() && (size < 10 || size > 300)) {
        EdtSize->setFocus();
        MsgBox(Txt("IDS_7") + FloatToStrLocale(size, 1) + Txt("IDS_9"), MB_ICONWARNING, this);
        return false;
    }
    return result;
}

void TFrmPatient::BtnOKClick()
{
    // CheckControls queries the database for the number and can throw. ReadControls catches its
    // own database errors and so stands outside this block.
    try {
        if (!CheckControls())
            return;
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
        return;
    }
    if (ReadControls())
        accept();
}

namespace {

// The values both the insert and the update write.
void SetCommonParams(TFBStatement &St, const TFrmPatient &F)
{
    // The insert and the update both come through here, so both statements must contain every
    // parameter named below. plz is not among them: the insert sets it to NULL, and an update
    // leaves the stored value alone.
    St.ParamByName(QStringLiteral("name")).SetAsString(F.EdtName->text());
    SetTextOrNullWhenBlank(St.ParamByName(QStringLiteral("prename")), F.EdtPreName->text());
    St.ParamByName(QStringLiteral("sex")).SetAsString(F.RbMale->isChecked() ? QStringLiteral("M") : QStringLiteral("F"));
    TDateTime dob = 0;
    // CheckControls has already refused a text that is not a date, so the NULL branch serves the
    // empty field.
    if (TryStrToDate(F.EdtBirthday->text(), dob))
        St.ParamByName(QStringLiteral("dob")).SetAsDate(DateTimeToQDate(dob));
    else
        St.ParamByName(QStringLiteral("dob")).SetNull();
    St.ParamByName(QStringLiteral("insno")).SetAsString(F.EdtInsuranceNo->text());
    SetMeasureOrNull(St.ParamByName(QStringLiteral("pasize")), F.EdtSize->AsFloat());
    SetMeasureOrNull(St.ParamByName(QStringLiteral("weight")), F.EdtWeight->AsFloat());
    St.ParamByName(QStringLiteral("street")).SetAsString(F.EdtStreet->text());
    St.ParamByName(QStringLiteral("city")).SetAsString(F.EdtCity->text());
    SetTextOrNullWhenBlank(St.ParamByName(QStringLiteral("remarks")), F.MmoRemarks->toPlainText());
}

} // namespace

bool TFrmPatient::ReadControls()
{
    try {
        // Errors the two writers do not handle themselves arrive here. By then the insert's
        // transaction object has been destroyed, and its work is rolled back before the message
        // appears.
        return FDialogMode == dmNew ? InsertPatient() : UpdatePatient();
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
        return false;
    }
}

void TFrmPatient::NumberTaken(const QString &No)
{
    // Read-only means the number is still the program's proposal. UnlockPatNo ends that state, so
    // a second collision takes the other branch and leaves the number for the user to change.
    if (EdtPatNo->isReadOnly()) {
        // The proposed number, taken at another workstation since: the next free one instead.
        QString next;
        NextFreePatientNo(this, next);
        while (next.startsWith(QLatin1Char('0')))
            next.remove(0, 1);
        EdtPatNo->setText(next);
        UnlockPatNo();
        MsgBox(Txt("IDS_3") + No + Txt("IDS_4") + QStringLiteral("\r\n") + Txt("strNextNumberProposed"), MB_ICONWARNING);
    } else {
        MsgBox(Txt("IDS_3") + No + Txt("IDS_4"), MB_ICONWARNING);
    }
    EdtPatNo->setFocus();
}

bool TFrmPatient::InsertPatient()
{
    TDMMain &dm = *DMMain;
    // A transaction of its own, separate from the one CheckControls reads in, so the new row is
    // committed or rolled back by itself.
    TFBTransaction tr(dm.Connection(), TFBIsolation::ReadCommitted);
    // Generators work outside transaction control, so a failed insert still uses up its id and the
    // ids can have gaps.
    const int id = int(dm.Connection().GenId(QStringLiteral("gen_patients_id")));
    {
        // The inner block ends the statement's life before the commit below.
        TFBStatement st(tr, QStringLiteral("insert into patients   (pa_id, pa_no, name, prename, sex, date_of_birth, "
                                           "insurance_no, pa_size, weight, street, plz, city, remarks) values   "
                                           "(:paid, :pano, :name, :prename, :sex, :dob, :insno, :pasize, :weight, "
                                           ":street, :plz, :city, :remarks)"));
        st.ParamByName(QStringLiteral("paid")).SetAsInteger(id);
        // The suffix is added only here: "1235" is stored as "1235-B". The update writes the field
        // as it stands, because ShowValues filled it from the stored PA_NO.
        st.ParamByName(QStringLiteral("pano")).SetAsString(EdtPatNo->text() + QStringLiteral("-B"));
        st.ParamByName(QStringLiteral("plz")).SetNull();
        SetCommonParams(st, *this);
        // Only a duplicate is handled on the spot, by offering another number. Every other
        // database error is thrown on to ReadControls.
        try {
            st.Execute();
        } catch (const EFBError &e) {
            // Another workstation stored the number after the check.
            if (!e.HasGdsCode(FBErrorCodes::UniqueKeyViolation) && !e.HasGdsCode(FBErrorCodes::NoDup))
                throw;
            NumberTaken(EdtPatNo->text());
            return false;
        }
    }
    tr.Commit(); // an error leaves it to the destructor, which rolls back
    // Set after the commit, so a failed commit leaves FPaID at 0.
    FPaID = id;
    return true;
}

bool TFrmPatient::UpdatePatient()
{
    // WriteLoadedRecord receives this function and supplies the transaction. The result is the
    // number of rows changed, which is 0 when no patient has this pa_id any more.
    const auto write = [this](TFBTransaction &Tr) {
        TFBStatement st(Tr, QStringLiteral("update patients set   pa_no = :pano,   name = :name,   prename = :prename,   "
                                           "sex = :sex,   date_of_birth = :dob,   insurance_no = :insno,   pa_size = :pasize,   "
                                           "weight = :weight,   street = :street,   city = :city,   remarks = :remarks where   "
                                           "(pa_id = :paid)"));
        st.ParamByName(QStringLiteral("pano")).SetAsString(EdtPatNo->text());
        st.ParamByName(QStringLiteral("paid")).SetAsInteger(FRecord.ID);
        SetCommonParams(st, *this);
        st.Execute();
        return st.RowsAffected();
    };
    // Any outcome but Written counts as not stored and keeps the dialog open. The second callback
    // is the way to put a row's values back into the controls.
    return WriteLoadedRecord(this, FRecord, write, [this](const QVariantList &Values) { ShowValues(Values); })
           == TRecordWrite::Written;
}
