/*
 * Builds a modal window around one plain-text memo and offers it through static calls that show or
 * edit text. Each of these calls goes through ShowWindow, which creates the window, lets a
 * callback fill the memo, runs exec() and may copy the memo's text out before the window is
 * destroyed. SetAllowEdit switches the same window between viewer and editor, and UpdateTexts sets
 * the captions again after a change of mode, caption or language. The result code links the two
 * ends: OK and Esc finish with 1, and the editing calls take over the text for that code alone.
 */
#include "qvu/ui/QvuFrmTextDisplay.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Runs Fill on a new window with the busy cursor on, then shows it modally.
int ShowWindow(const QString &ACaption, bool AllowEdit, const std::function<void(TFrmTextDisplay &)> &Fill,
               QString *EditedText = nullptr)
{
    std::unique_ptr<TFrmTextDisplay> form(new TFrmTextDisplay(nullptr));
    {
        // The inner block ends the busy state before exec(), which would otherwise keep the busy
        // cursor for as long as the user reads.
        TBusy busy;
        form->SetAllowEdit(AllowEdit);
        form->SetCaption(ACaption);
        Fill(*form);
    }
    const int result = form->exec();
    // exec() has only hidden the window, so the memo can still be read. The text is copied
    // whatever the result was; the caller decides by the code.
    if (EditedText)
        *EditedText = form->MmoText->toPlainText();
    return result;
}

} // namespace

TFrmTextDisplay::TFrmTextDisplay(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmTextDisplay"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(742, 406);

    auto *layout = new QVBoxLayout(this);
    MmoText = new QPlainTextEdit(this);
    MmoText->setObjectName(QStringLiteral("MmoText"));
    MmoText->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoText->setReadOnly(true);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    MmoText->setFont(font);
    MmoText->installEventFilter(this);
    layout->addWidget(MmoText, 1);

    auto *buttons = new QHBoxLayout;
    BtnCopy = new QPushButton(this);
    BtnCopy->setObjectName(QStringLiteral("BtnCopy"));
    // Without auto-default, Copy does not become the button that Enter presses. SetAllowEdit gives
    // that role to OK or Close.
    BtnCopy->setAutoDefault(false);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addWidget(BtnCopy);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    connect(BtnCopy, &QPushButton::clicked, this, &TFrmTextDisplay::BtnCopyClick);
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { done(2); });

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmTextDisplay.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmTextDisplay::UpdateTexts);
    // Has to come last: it touches the memo and the buttons and, through UpdateTexts, siLang.
    SetAllowEdit(false);
}

void TFrmTextDisplay::UpdateTexts()
{
    setWindowTitle(FCaption.isEmpty() ? siLang->GetTextOrDefault(QStringLiteral("StrCaption")) : FCaption);
    BtnClose->setText(siLang->GetTextOrDefault(FAllowEdit ? QStringLiteral("StrCancel") : QStringLiteral("StrClose")));
}

void TFrmTextDisplay::SetAllowEdit(bool Value)
{
    FAllowEdit = Value;
    BtnOK->setVisible(Value);
    BtnOK->setEnabled(Value);
    BtnOK->setDefault(Value);
    BtnOK->setAutoDefault(Value);
    BtnClose->setDefault(!Value);
    BtnClose->setAutoDefault(!Value);
    MmoText->setReadOnly(!Value);
    UpdateTexts();
}

void TFrmTextDisplay::SetCaption(const QString &ACaption)
{
    FCaption = ACaption;
    UpdateTexts();
}

void TFrmTextDisplay::BtnCopyClick()
{
    if (MmoText->document()->isEmpty())
        return;
    QGuiApplication::clipboard()->setText(MmoText->toPlainText());
    QApplication::beep();
}

bool TFrmTextDisplay::HandleKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        MmoText->selectAll();
        return true;
    }
    // Left to QDialog, Esc would reject with 0 and EditText would drop the text. The modifiers are
    // compared exactly, so Shift+Esc is not taken here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(1);
        return true;
    }
    return false;
}

bool TFrmTextDisplay::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees the memo's keys first.
    if (watched == MmoText && event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Reached when the focus is outside the memo, for example on a button, so the window's keys work
// there too.
void TFrmTextDisplay::keyPressEvent(QKeyEvent *event)
{
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

void TFrmTextDisplay::showEvent(QShowEvent *event)
{
    // Replaces the constructor's Courier New where Consolas is installed and keeps the point size.
    if (QFontDatabase::hasFamily(QStringLiteral("Consolas")))
        MmoText->setFont(QFont(QStringLiteral("Consolas"), MmoText->font().pointSize()));
    RestoreFormPlacement(this);
    QDialog::showEvent(event);
}

void TFrmTextDisplay::hideEvent(QHideEvent *event)
{
    // A placement that cannot be stored is reported; the edited text is not lost over it.
    try {
        // This runs inside exec(), before ShowWindow reads the memo. An exception leaving here
        // would skip that copy.
        SaveFormPlacement(this);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING);
    }
    QDialog::hideEvent(event);
}

void TFrmTextDisplay::ShowFile(const QString &Filename, const QString &ACaption)
{
    ShowWindow(ACaption, false, [&](TFrmTextDisplay &f) {
        QStringList lines;
        if (QFile::exists(Filename)) {
            try {
                LoadStringsFromFile(lines, Filename);
            } catch (const EQvuError &) {
                lines.clear(); // an unreadable file shows as empty, like a missing one
            }
        }
        f.MmoText->setPlainText(lines.join(QLatin1Char('\n')));
    });
}

void TFrmTextDisplay::ShowText(const QString &AText, const QString &ACaption)
{
    ShowWindow(ACaption, false, [&](TFrmTextDisplay &f) { f.MmoText->setPlainText(AText); });
}

void TFrmTextDisplay::ShowStrings(const QStringList &AText, const QString &ACaption)
{
    ShowWindow(ACaption, false, [&](TFrmTextDisplay &f) { f.MmoText->setPlainText(AText.join(QLatin1Char('\n'))); });
}

bool TFrmTextDisplay::EditText(QString &AText, const QString &ACaption)
{
    QString edited;
    // The memo's text goes to a separate variable because ShowWindow fills it after a cancel as
    // well; AText changes only below, once the result is known to be 1.
    if (ShowWindow(ACaption, true, [&](TFrmTextDisplay &f) { f.MmoText->setPlainText(AText); }, &edited) != 1)
        return false;
    AText = edited;
    return true;
}

bool TFrmTextDisplay::EditStrings(QStringList &AText, const QString &ACaption)
{
    QString edited;
    // The items are joined with line breaks, so an item that itself contains one comes back as
    // several items.
    if (ShowWindow(ACaption, true, [&](TFrmTextDisplay &f) { f.MmoText->setPlainText(AText.join(QLatin1Char('\n'))); },
                   &edited)
        != 1)
        return false;
    // As a memo's lines: a line break after the last line makes no empty line.
    AText = SplitTextLines(edited);
    return true;
}
