/*
 * Holds the input controls for all the questions in one dialog class, hidden at first, and lets a
 * query show what it needs. A query hands Ask two lambdas: the first fills, sizes and shows
 * controls of a fresh dialog, the second runs after OK and copies the result into the caller's
 * variable. In between, exec blocks, and accept can refuse to close. SetDialogHeight derives the
 * window size from the controls shown so far, so their content and size have to be settled before
 * it is called, directly or through ShowControl.
 */
#include "qvu/ui/QvuFrmQueryValue.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFraDateRange.h"
#include "qvu/ui/QvuMisc.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <functional>
#include <memory>

namespace {

constexpr int DialogWidth = 309;
constexpr int PlaceholderLeft = 8;
constexpr int PlaceholderTop = 28;
constexpr int BottomHeight = 50;
constexpr int ControlWidth = DialogWidth - 2 * PlaceholderLeft;
constexpr int MaxListLines = 30;

// The control starts hidden because SetDialogHeight measures whatever is not hidden. Its height is
// the size hint of the still empty control, so a query whose content needs another height resizes
// it again.
template <typename T>
T *NewControl(QWidget *parent, const char *name, int width = ControlWidth)
{
    auto *c = new T(parent);
    c->setObjectName(QLatin1String(name));
    c->resize(width, c->sizeHint().height());
    c->hide();
    return c;
}

using TDialogPtr = std::unique_ptr<TFrmQueryValue>;

TDialogPtr NewDialog(const QString &ACaption, QWidget *Owner = nullptr)
{
    TDialogPtr dlg(new TFrmQueryValue(Owner));
    dlg->LblCaption->setText(ACaption);
    return dlg;
}

} // namespace

// Resets the whole entry: a reused one loses its Data and becomes visible again, so set the other
// fields after this call.
void TCheckboxlistEntry::Init(const QString &AText, bool AIsChecked)
{
    Text = AText;
    IsChecked = AIsChecked;
    Data = 0;
    IsHeader = false;
    IsVisible = true;
}

// Goes by IsChecked alone, so checked entries that are invisible or marked as headers count too.
int CheckedCount(const TCheckboxlistEntries &Entries)
{
    int n = 0;
    for (const TCheckboxlistEntry &e : Entries)
        if (e.IsChecked)
            ++n;
    return n;
}

// The input controls are direct children of the dialog, which is where SetDialogHeight looks for
// them. Settings made here, such as two decimals, are defaults that a query may replace.
TFrmQueryValue::TFrmQueryValue(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmQueryValue"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FBody = this;

    PnlTop = new QFrame(this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    PnlTop->setGeometry(0, 0, DialogWidth, 25);
    LblCaption = new QLabel(PnlTop);
    LblCaption->setObjectName(QStringLiteral("LblCaption"));
    LblCaption->setTextFormat(Qt::PlainText);
    LblCaption->move(PlaceholderLeft, 6);

    Shape = new QWidget(this);
    Shape->setObjectName(QStringLiteral("Shape"));
    Shape->setGeometry(PlaceholderLeft, PlaceholderTop, 20, 20);
    Shape->hide();

    EdtText = NewControl<QLineEdit>(this, "EdtText");
    MmoText = NewControl<QPlainTextEdit>(this, "MmoText");
    MmoText->resize(ControlWidth, 150);
    MmoText->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EdtInteger = NewControl<TQxcIntEdit>(this, "EdtInteger", 121);
    EdtInteger->SetEmptyOnZero(true);
    // Eight characters allow at most 99999999, which fits a 32-bit int.
    EdtInteger->setMaxLength(8);
    EdtDecimal = NewControl<TQxcDecimalEdit>(this, "EdtDecimal", 121);
    EdtDecimal->SetDecimalSeparator(dsFromLocale);
    EdtDecimal->SetDecimals(2);
    EdtDecimal->SetTrailingZeros(true);
    EdtDecimal->setMaxLength(12);
    ChkBoolean = NewControl<QCheckBox>(this, "ChkBoolean");
    CmbOption = NewControl<QComboBox>(this, "CmbOption");
    CmbOption->setEditable(false);
    LstOption = NewControl<QListWidget>(this, "LstOption");
    LstOption->setSortingEnabled(false);
    LblDetails = NewControl<QLabel>(this, "LblDetails");
    LblDetails->setWordWrap(true);
    LblDetails->setTextFormat(Qt::PlainText);
    LblDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LstCheckbox = NewControl<QListWidget>(this, "LstCheckbox");
    LstCheckbox->setSortingEnabled(false);
    LstCheckbox->setContextMenuPolicy(Qt::CustomContextMenu);
    MnuCheckListBox = new QMenu(this);
    MnuCheckListBox->setObjectName(QStringLiteral("MnuCheckListBox"));
    MnuCheckListSelectAll = MnuCheckListBox->addAction(QString());
    MnuCheckListSelectAll->setObjectName(QStringLiteral("MnuCheckListSelectAll"));
    MnuCheckListUnselectAll = MnuCheckListBox->addAction(QString());
    MnuCheckListUnselectAll->setObjectName(QStringLiteral("MnuCheckListUnselectAll"));
    DtpDate = NewControl<TQxcDateTimePicker>(this, "DtpDate", 130);
    DtpDate->SetKind(dtkDate);
    EdtTime = NewControl<TQxcTimeEdit>(this, "EdtTime", 70);
    EdtTime->SetZeroAsEmpty(true);
    ChkDateTime = NewControl<QCheckBox>(this, "ChkDateTime", 20);
    FraDateRange = new TFraDateRange(this);
    FraDateRange->hide();

    PnlBottom = new QFrame(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    BtnOK = new QPushButton(PnlBottom);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(PnlBottom);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    // accept is virtual, so the click reaches the override below with its check of the date range.
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The lists: a double click confirms; the check list's double click toggles its line,
    // and its menu checks all or none.
    connect(LstOption, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // FDetails is set only by QueryExplainedList, so for the plain lists this does nothing. A row
    // without an explanation, or row -1, gives an empty text because value() accepts an index out
    // of range.
    connect(LstOption, &QListWidget::currentRowChanged, this, [this](int row) {
        if (FDetails)
            LblDetails->setText(FDetails->value(row));
    });
    connect(LstCheckbox, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem *item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(LstCheckbox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { MnuCheckListBox->popup(LstCheckbox->viewport()->mapToGlobal(pos)); });
    const auto checkAll = [this](Qt::CheckState state) {
        for (int i = 0; i < LstCheckbox->count(); ++i)
            LstCheckbox->item(i)->setCheckState(state);
    };
    connect(MnuCheckListSelectAll, &QAction::triggered, this, [checkAll] { checkAll(Qt::Checked); });
    connect(MnuCheckListUnselectAll, &QAction::triggered, this, [checkAll] { checkAll(Qt::Unchecked); });
    // toggled is emitted only on a change, so QueryDateTime sets the initial enabled state itself.
    connect(ChkDateTime, &QCheckBox::toggled, this, [this](bool on) {
        DtpDate->setEnabled(on);
        EdtTime->setEnabled(on);
    });

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmQueryValue.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    for (QPushButton *b : {BtnOK, BtnCancel})
        b->resize(75, 25);
    // No input control is shown yet, so the height is 28 + 50 = 78 until a query calls this again.
    SetDialogHeight(PlaceholderTop);
}

// ControlBottom is the y where the button panel begins, margin included. The panels are stretched
// to the width found and the buttons aligned to the right: at 309 with buttons 75 wide, Cancel
// stands at x 226 and OK at 145. The size is fixed, so call this again after showing or widening a
// control.
void TFrmQueryValue::SetDialogHeight(int ControlBottom)
{
    // Wide enough for the question and every shown control.
    int width = qMax(DialogWidth, LblCaption->x() + LblCaption->sizeHint().width() + PlaceholderLeft);
    // Only direct children have their geometry in dialog coordinates. isHidden is asked because
    // isVisible stays false until the dialog itself is on screen. A control at x 8 and 293 wide
    // has right() 300, and 300 + 1 + 8 gives 309. The panels are left out since their width
    // follows from this result.
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && w != PnlTop && w != PnlBottom)
            width = qMax(width, w->geometry().right() + 1 + PlaceholderLeft);
    PnlTop->resize(width, PnlTop->height());
    LblCaption->resize(width - LblCaption->x() - PlaceholderLeft, LblCaption->sizeHint().height());
    PnlBottom->setGeometry(0, ControlBottom, width, BottomHeight);
    const int y = (BottomHeight - BtnOK->height()) / 2;
    BtnCancel->move(width - PlaceholderLeft - BtnCancel->width(), y);
    BtnOK->move(BtnCancel->x() - 6 - BtnOK->width(), y);
    setFixedSize(width, ControlBottom + BottomHeight);
}

// Control must already have its final size. Shape stays hidden and only marks the usual position.
// A control 22 high at y 28 has bottom() 49, so the button panel starts at 49 + 1 + 8 = 58 and the
// dialog is 108 high.
void TFrmQueryValue::ShowControl(QWidget *Control, int Top)
{
    Control->move(Shape->x(), Top < 0 ? Shape->y() : Top);
    Control->show();
    Control->setFocus();
    SetDialogHeight(Control->geometry().bottom() + 1 + PlaceholderLeft);
}

// Takes the height of row 0 for all rows, so fill the list first. An empty list is one text line
// high; 40 rows of 17 pixels with a frame of 1 give 30 * 17 + 2 = 512.
void TFrmQueryValue::FitListHeight(QListWidget *List)
{
    const int lines = qBound(1, List->count(), MaxListLines);
    const int itemHeight = List->count() > 0 ? List->sizeHintForRow(0) : List->fontMetrics().height();
    List->resize(List->width(), itemHeight * lines + 2 * List->frameWidth());
}

// Receives keys the focused control has not used. Keys other than plain Esc follow the rules of
// QDialog, such as Enter pressing the default button.
void TFrmQueryValue::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Reached from OK and from a double click in LstOption. The frame exists in every dialog, so the
// hidden test keeps its fields from blocking the other questions.
void TFrmQueryValue::accept()
{
    // The date range is checked before the dialog may close; a wrong entry keeps it open.
    if (!FraDateRange->isHidden() && !FraDateRange->CheckControls())
        return;
    QDialog::accept();
}

// ---- The queries --------------------------------------------------------------------------

namespace {

// The common frame of every query: a new dialog with the question; Prepare fills and places
// its control, the dialog runs modally, and on OK Read takes the value back.
bool Ask(const QString &ACaption, QWidget *Owner, const std::function<void(TFrmQueryValue &)> &Prepare,
         const std::function<void(TFrmQueryValue &)> &Read)
{
    // The dialog must live until Read has fetched the value from its controls. The lambdas refer
    // to the caller's variables, which stay valid because both run within this call.
    TDialogPtr dlg = NewDialog(ACaption, Owner);
    Prepare(*dlg);
    if (dlg->exec() != QDialog::Accepted)
        return false;
    Read(*dlg);
    return true;
}

// The limit goes in before the text because QLineEdit cuts the text to it: with MaxLength 5, a
// Value of abcdefg is shown as abcde, and OK returns that. A MaxLength of 0 leaves QLineEdit's
// default of 32767.
void PrepareText(TFrmQueryValue &d, int MaxLength, const QString &Value)
{
    if (MaxLength > 0)
        d.EdtText->setMaxLength(MaxLength);
    d.EdtText->setText(Value);
    d.ShowControl(d.EdtText);
}

void PrepareDecimal(TFrmQueryValue &d, int Decimals, bool PositiveOnly)
{
    d.EdtDecimal->SetDecimals(Decimals);
    d.EdtDecimal->SetNegativeAllowed(!PositiveOnly);
}

} // namespace

bool TFrmQueryValue::QueryText(const QString &ACaption, int MaxLength, QString &Value)
{
    return Ask(ACaption, nullptr, [&](TFrmQueryValue &d) { PrepareText(d, MaxLength, Value); },
               [&](TFrmQueryValue &d) { Value = d.EdtText->text(); });
}

bool TFrmQueryValue::QueryPassword(const QString &ACaption, int MaxLength, QString &Value)
{
    // The echo mode changes only the display, so text() still returns the real characters.
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            d.EdtText->setEchoMode(QLineEdit::Password);
            d.EdtText->setStyleSheet(QStringLiteral("lineedit-password-character: 111;")); // "o"
            PrepareText(d, MaxLength, Value);
        },
        [&](TFrmQueryValue &d) { Value = d.EdtText->text(); });
}

bool TFrmQueryValue::QueryMultilineText(const QString &ACaption, QString &Value, QWidget *OwnerForm)
{
    return Ask(
        ACaption, OwnerForm,
        [&](TFrmQueryValue &d) {
            d.MmoText->setPlainText(Value);
            // setPlainText leaves the caret at the start, so it is moved once the text is in.
            d.MmoText->moveCursor(QTextCursor::End);
            d.ShowControl(d.MmoText);
        },
        [&](TFrmQueryValue &d) { Value = d.MmoText->toPlainText(); });
}

bool TFrmQueryValue::QueryInteger(const QString &ACaption, int &Value, bool PositiveOnly)
{
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            d.EdtInteger->SetNegativeAllowed(!PositiveOnly);
            d.EdtInteger->SetAsInteger(Value);
            d.ShowControl(d.EdtInteger);
        },
        [&](TFrmQueryValue &d) { Value = d.EdtInteger->AsInteger(); });
}

bool TFrmQueryValue::QueryFloat(const QString &ACaption, double &Value, int Decimals, bool PositiveOnly)
{
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            PrepareDecimal(d, Decimals, PositiveOnly);
            d.EdtDecimal->SetAsFloat(Value);
            d.ShowControl(d.EdtDecimal);
        },
        [&](TFrmQueryValue &d) { Value = d.EdtDecimal->AsFloat(); });
}

// Differs from QueryFloat only in the accessor pair: the value goes in by SetAsCurrency and comes
// back by AsCurrency.
bool TFrmQueryValue::QueryCurrency(const QString &ACaption, double &Value, int Decimals, bool PositiveOnly)
{
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            PrepareDecimal(d, Decimals, PositiveOnly);
            d.EdtDecimal->SetAsCurrency(Value);
            d.ShowControl(d.EdtDecimal);
        },
        [&](TFrmQueryValue &d) { Value = d.EdtDecimal->AsCurrency(); });
}

bool TFrmQueryValue::QueryBoolean(const QString &ACaption, bool &Value)
{
    // The check box carries the question, so the caption stays empty and the top panel shrinks
    // from 25 to 8 pixels with the box right below it. SetDialogHeight changes only the panel's
    // width, so the 8 is kept.
    return Ask(
        QString(), nullptr,
        [&](TFrmQueryValue &d) {
            d.PnlTop->resize(d.PnlTop->width(), 8);
            d.ChkBoolean->setText(ACaption);
            // Measured after setText: a question that needs 400 pixels widens the box to 400 and,
            // through ShowControl, the dialog to 416.
            d.ChkBoolean->resize(qMax(ControlWidth, d.ChkBoolean->sizeHint().width()), d.ChkBoolean->sizeHint().height());
            d.ChkBoolean->setChecked(Value);
            d.ShowControl(d.ChkBoolean, 8);
        },
        [&](TFrmQueryValue &d) { Value = d.ChkBoolean->isChecked(); });
}

bool TFrmQueryValue::QueryOption(const QString &ACaption, const QString &Options, bool MustSelect, int &Value)
{
    if (MustSelect && Options.isEmpty())
        return false;
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            d.CmbOption->addItems(SplitTextLines(Options));
            const int n = d.CmbOption->count();
            d.CmbOption->setCurrentIndex(Value >= 0 && Value < n ? Value : -1);
            if (MustSelect && d.CmbOption->currentIndex() < 0 && n > 0)
                d.CmbOption->setCurrentIndex(0);
            d.ShowControl(d.CmbOption);
        },
        [&](TFrmQueryValue &d) { Value = d.CmbOption->currentIndex(); });
}

bool TFrmQueryValue::QueryList(const QString &ACaption, const QStringList &Options, int &Index)
{
    if (Options.isEmpty())
        return false;
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            d.LstOption->addItems(Options);
            d.LstOption->setCurrentRow(Index >= 0 && Index < Options.size() ? Index : 0);
            // The height depends on the rows and ShowControl on the height, hence this order.
            d.FitListHeight(d.LstOption);
            d.ShowControl(d.LstOption);
        },
        [&](TFrmQueryValue &d) { Index = d.LstOption->currentRow(); });
}

bool TFrmQueryValue::QueryList(const QString &ACaption, const QString &Options, int &Index)
{
    // An empty text becomes an empty list here, so the other overload returns False whatever
    // SplitTextLines makes of such a text.
    return QueryList(ACaption, Options.isEmpty() ? QStringList() : SplitTextLines(Options), Index);
}

bool TFrmQueryValue::QueryCheckboxList(const QString &ACaption, TCheckboxlistEntries &Options)
{
    bool anyVisible = false;
    for (const TCheckboxlistEntry &e : Options)
        anyVisible = anyVisible || e.IsVisible;
    if (!anyVisible)
        return false;
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            for (int i = 0; i < Options.size(); ++i) {
                if (!Options[i].IsVisible)
                    continue;
                auto *item = new QListWidgetItem(Options[i].Text, d.LstCheckbox);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Options[i].IsChecked ? Qt::Checked : Qt::Unchecked);
                item->setData(Qt::UserRole, i); // the entry's index in the array
            }
            d.LstCheckbox->setCurrentRow(0);
            d.FitListHeight(d.LstCheckbox);
            d.ShowControl(d.LstCheckbox);
        },
        [&](TFrmQueryValue &d) {
            // Rows and array indexes differ once an entry is invisible: with A, a hidden B and C,
            // row 1 carries index 2 and so updates C. Entries not offered keep their IsChecked.
            for (int row = 0; row < d.LstCheckbox->count(); ++row) {
                const QListWidgetItem *item = d.LstCheckbox->item(row);
                Options[item->data(Qt::UserRole).toInt()].IsChecked = item->checkState() == Qt::Checked;
            }
        });
}

// Each line carries its object as item data, from which the result is read. If Objects is shorter
// than Options, value(i) supplies an invalid QVariant for the remaining lines.
bool TFrmQueryValue::QueryExplainedList(const QString &ACaption, const QStringList &Options,
                                        const QList<QVariant> &Objects, const QStringList &Details,
                                        QVariant &Value)
{
    if (Options.isEmpty())
        return false;
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            int selected = -1;
            for (int i = 0; i < Options.size(); ++i) {
                auto *item = new QListWidgetItem(Options[i], d.LstOption);
                item->setData(Qt::UserRole, Objects.value(i));
                if (selected < 0 && Objects.value(i) == Value)
                    selected = i;
            }
            d.FitListHeight(d.LstOption);
            d.ShowControl(d.LstOption);

            // The label is as high as the longest explanation wrapped at its width.
            int tallest = 0;
            // Measuring all explanations beforehand keeps the dialog at one size while the user
            // moves through the list. The 100000 is only ample height; the label's width is what
            // breaks the lines.
            const QFontMetrics fm(d.LblDetails->font());
            for (const QString &detail : Details)
                if (!detail.isEmpty())
                    tallest = qMax(tallest, fm.boundingRect(QRect(0, 0, d.LblDetails->width(), 100000),
                                                            Qt::TextWordWrap, detail).height());
            if (tallest > 0) {
                // With the list ending at y 200 and a tallest text of 45, the label runs from 204
                // to 253 and the button panel starts at 200 + 8 + 45 + 8 = 261. The label is shown
                // before SetDialogHeight so that its width counts.
                d.LblDetails->setGeometry(d.LstOption->x(), d.LstOption->geometry().bottom() + 1 + 4,
                                          d.LblDetails->width(), tallest + 4);
                d.LblDetails->show();
                d.SetDialogHeight(d.LstOption->geometry().bottom() + 1 + PlaceholderLeft + tallest + 8);
            }
            // Points at the caller's list without copying it; the dialog is destroyed before the
            // query returns, so the pointer does not outlive the list.
            d.FDetails = &Details;
            d.LstOption->setCurrentRow(qMax(selected, 0));
            // The row handler runs only when the current row changes, so the first explanation is
            // also set directly.
            d.LblDetails->setText(Details.value(qMax(selected, 0)));
        },
        [&](TFrmQueryValue &d) {
            Value = d.LstOption->currentItem() ? d.LstOption->currentItem()->data(Qt::UserRole) : QVariant();
        });
}

bool TFrmQueryValue::QueryDate(const QString &ACaption, TDateTime &Value, bool MayEmpty)
{
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            d.DtpDate->SetShowCheckbox(MayEmpty);
            d.DtpDate->resize(d.DtpDate->sizeHint().width() + 20, d.DtpDate->sizeHint().height());
            // With MayEmpty a negative Value also counts as no date; otherwise only exactly 0 is
            // replaced, by today.
            if (MayEmpty)
                d.DtpDate->SetDateTimeZ(Value > 0 ? Value : 0); // 0: today, unchecked
            else
                d.DtpDate->SetDateTimeZ(Value != 0 ? Value : Today());
            d.ShowControl(d.DtpDate);
        },
        [&](TFrmQueryValue &d) { Value = DateOf(d.DtpDate->DateTimeZ()); });
}

// Up to three controls share one row, so they are placed by hand instead of by ShowControl, and
// SetDialogHeight follows once they are shown.
bool TFrmQueryValue::QueryDateTime(const QString &ACaption, TDateTime &Value, bool MayEmpty, bool QuerySeconds)
{
    return Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            // Now is read once, so date and time belong to the same moment even around midnight.
            const TDateTime shown = Value != 0 ? Value : Now();
            d.DtpDate->SetShowCheckbox(false);
            d.DtpDate->resize(d.DtpDate->sizeHint().width() + 20, d.DtpDate->sizeHint().height());
            d.DtpDate->SetDateTimeZ(DateOf(shown));
            d.EdtTime->SetTimeFormat(QuerySeconds ? tfHHNNSS : tfHHNN);
            d.EdtTime->resize(d.EdtTime->sizeHint().width(), d.DtpDate->height());
            d.EdtTime->SetTime(TimeOf(shown));

            int left = d.Shape->x();
            const int top = d.Shape->y();
            if (MayEmpty) {
                d.ChkDateTime->resize(d.ChkDateTime->sizeHint());
                d.ChkDateTime->move(left, top + (d.DtpDate->height() - d.ChkDateTime->height()) / 2);
                d.ChkDateTime->show();
                d.ChkDateTime->setChecked(Value != 0);
                // The box starts unchecked, so setChecked(false) emits no toggled, and without
                // these two lines the edits would stay enabled.
                d.DtpDate->setEnabled(Value != 0);
                d.EdtTime->setEnabled(Value != 0);
                left += d.ChkDateTime->width() + 4;
            }
            d.DtpDate->move(left, top);
            d.DtpDate->show();
            d.EdtTime->move(d.DtpDate->geometry().right() + 1 + 8, top);
            d.EdtTime->show();
            d.SetDialogHeight(d.DtpDate->geometry().bottom() + 1 + PlaceholderLeft);
            (MayEmpty ? static_cast<QWidget *>(d.ChkDateTime) : d.DtpDate->Editor())->setFocus();
        },
        [&](TFrmQueryValue &d) {
            // MayEmpty is tested first because without it the check box stays hidden and
            // unchecked, which alone would turn the result into 0.
            Value = MayEmpty && !d.ChkDateTime->isChecked() ? 0 : DateOf(d.DtpDate->DateTimeZ()) + d.EdtTime->Time();
        });
}

bool TFrmQueryValue::QueryDateRange(const QString &ACaption, TDateTime &FromDt, TDateTime &ToDt,
                                    QString &FromDtStr, QString &ToDtStr, TSettings *Settings,
                                    const QString &SettingsEntry)
{
    FromDtStr.clear();
    ToDtStr.clear();
    const bool ok = Ask(
        ACaption, nullptr,
        [&](TFrmQueryValue &d) {
            TFraDateRange *frame = d.FraDateRange;
            frame->resize(qMax(ControlWidth, frame->sizeHint().width()), frame->sizeHint().height());
            d.ShowControl(frame, d.Shape->y() + 4);
            frame->Initialize(Settings, SettingsEntry);
            // ShowControl gave the focus to the frame as a whole, so this call comes after it.
            frame->FocusFirstControl();
        },
        // OK has checked the input already (accept), so the values make dates.
        [&](TFrmQueryValue &d) { d.FraDateRange->GetValues(FromDt, ToDt, &FromDtStr, &ToDtStr, true); });
    // Read has not run, so without this the caller's old dates would stand beside the cleared
    // texts.
    if (!ok) {
        FromDt = 0;
        ToDt = 0;
    }
    return ok;
}
