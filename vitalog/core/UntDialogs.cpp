/*
 * Building blocks for dialogs: translation tables, buttons bound to actions, edit limits, grid
 * keys and guarded database work. The helper objects made here are owned by the widget they serve
 * or by the owner passed in, so callers delete nothing. Actions stay the single source of a
 * command's state: buttons copy it on each change, and the grid's key filter asks for it at the
 * key press. Database errors of the two guarded runners end at the data module's handler and come
 * back as false; other exceptions pass through to the caller.
 */
#include "vitalog/core/UntDialogs.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QValidator>

// The resources of the dialogs' tables (outside any namespace).
void InitVitalogDialogResources()
{
    // The initialiser of a local static runs once, on the first call; later calls cost only a
    // check.
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_dialogs);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Refuses an edit that makes the text longer than both the limit and the text before it.
class TTypingLimit : public QValidator
{
public:
    TTypingLimit(QLineEdit *Edit, int MaxLength) : QValidator(Edit), FMaxLength(MaxLength)
    {
        FLength = Edit->text().size();
        // Validation comes before the text changes, so FLength still holds the length before the
        // edit. Following textChanged also takes in texts set by code.
        connect(Edit, &QLineEdit::textChanged, this, [this](const QString &Text) { FLength = Text.size(); });
    }
    State validate(QString &Input, int &) const override
    {
        // With a limit of 10 and a loaded text of 15, an edit to 14 passes and one to 16 is
        // refused; from 14, going back to 15 is refused too.
        return Input.size() <= FMaxLength || Input.size() <= FLength ? Acceptable : Invalid;
    }

private:
    int FMaxLength;
    qsizetype FLength;
};

// The command keys of a list (InstallGridActionKeys).
class TGridActionKeys : public QObject
{
public:
    TGridActionKeys(QObject *Grid, QAction *New, QAction *Edit, QAction *Delete)
        : QObject(Grid), FNew(New), FEdit(Edit), FDelete(Delete)
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(Event);
        // Enter on the numeric keypad carries KeypadModifier, which must not count as a modifier
        // here.
        if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QAction *action = nullptr;
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: action = FEdit; break;
        case Qt::Key_Insert: action = FNew; break;
        case Qt::Key_Delete: action = FDelete; break;
        default: return false;
        }
        if (action && action->isEnabled())
            action->trigger();
        // Swallowed even when the action is missing or disabled; otherwise Enter would go on to
        // the default button and could close the dialog.
        return true;
    }

private:
    // These become null when an action is destroyed before the grid; its key then does nothing.
    QPointer<QAction> FNew;
    QPointer<QAction> FEdit;
    QPointer<QAction> FDelete;
};

} // namespace

TSiLang *NewProgramLang(const QString &TablePath, QObject *Owner)
{
    return new TSiLang(TablePath, DMMain ? DMMain->siLangDispatcher() : nullptr, Owner);
}

TSiLang *NewDialogLang(const QString &Name, QObject *Owner)
{
    // Registered first, so that the resource path exists when the table is opened.
    InitVitalogDialogResources();
    return NewProgramLang(QStringLiteral(":/vitalog/core/lang/") + Name + QStringLiteral(".lang"), Owner);
}

void AddOkCancelRow(QDialog *Dialog, QBoxLayout *Layout, QPushButton *&BtnOK, QPushButton *&BtnCancel)
{
    BtnOK = new QPushButton(Dialog);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(Dialog);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // An auto-default button takes over as default when it gets the focus; without this, Enter
    // there would no longer mean OK.
    BtnCancel->setAutoDefault(false);
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BtnOK);
    row->addWidget(BtnCancel);
    Layout->addLayout(row);
}

QPushButton *NewActionButton(QWidget *Parent, const char *Name, QAction *Action)
{
    auto *b = new QPushButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setAutoDefault(false);
    SetButtonAction(b, Action);
    return b;
}

void SetButtonAction(QPushButton *Button, QAction *Action)
{
    // Cuts every receiver of clicked, including connections a caller made itself; those have to be
    // made again after this call.
    QObject::disconnect(Button, &QPushButton::clicked, nullptr, nullptr);
    const QPointer<QAction> old = Button->property("ButtonAction").value<QAction *>();
    if (old)
        QObject::disconnect(old, &QAction::changed, Button, nullptr);
    Button->setProperty("ButtonAction", QVariant::fromValue(Action));
    // Without an action the button keeps its last caption and enabled state.
    if (!Action)
        return;
    QObject::connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
    auto follow = [Button, Action] {
        Button->setEnabled(Action->isEnabled());
        Button->setText(Action->text());
    };
    // Button is the context object: the connection ends with it, so the lambda never runs on a
    // destroyed button.
    QObject::connect(Action, &QAction::changed, Button, follow);
    follow();
}

void LimitTyping(QLineEdit *Edit, int MaxLength)
{
    // A smaller maximum would cut a longer loaded text, so the edit keeps a wide one and the
    // validator does the limiting.
    Edit->setMaxLength(32767);
    Edit->setValidator(new TTypingLimit(Edit, MaxLength));
}

QString ShortDateText(TDateTime Date)
{
    return Date > 10 ? FormatDateTime(FormatSettings().ShortDateFormat, Date) : QString();
}

QString ShortDateFormatText()
{
    return FormatSettings().ShortDateFormat.toUpper();
}

QString OneDecimalText(double Value)
{
    return FloatToStrLocale(Value, 1);
}

bool PrepareDialog(const std::function<void()> &Prepare)
{
    try {
        Prepare();
        return true;
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
        return false;
    }
}

bool WriteInOwnTransaction(const std::function<void(TFBTransaction &)> &Write)
{
    TDMMain &dm = RequireDMMain();
    try {
        // Lives inside the try block, so an error has already rolled it back when the handler
        // below reports.
        TFBTransaction tr(dm.Connection(), TFBIsolation::Snapshot);
        Write(tr);
        tr.Commit(); // an error leaves it to the destructor, which rolls back
        return true;
    } catch (const EFBError &e) {
        dm.HandleFBException(e);
        return false;
    }
}

void SetTextOrNullWhenBlank(TFBParam &Param, const QString &Text)
{
    // Trimming serves the test only: " a " is stored with its blanks.
    if (Text.trimmed().isEmpty())
        Param.SetNull();
    else
        Param.SetAsString(Text);
}

void InstallGridActionKeys(QAbstractItemView *Grid, QAction *New, QAction *Edit, QAction *Delete)
{
    // Qt runs the filter installed last first, so a second call on the same grid takes these keys
    // from the earlier one.
    Grid->installEventFilter(new TGridActionKeys(Grid, New, Edit, Delete));
}
