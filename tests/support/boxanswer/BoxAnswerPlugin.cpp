// A Qt plugin for tests that start a real program offscreen, where nobody can press a key:
// loaded through QT_QPA_GENERIC_PLUGINS=boxanswer (with QT_PLUGIN_PATH naming tests/plugins),
// it answers every modal dialog the program opens as a user pressing Enter would (its default
// button) and appends to the file named by QVU_TEST_BOX_LOG one line per shown top-level
// window: "window <object name>", and for a modal dialog "box <its texts joined by ' | '>";
// a top-level window that is hidden again adds "closed <object name>".
// With QVU_TEST_BOX_ANSWER=none the boxes are logged and left open. QVU_TEST_CLICK names
// buttons (object names, separated by blanks) that are clicked once each, as a user would, in
// their order, 300 ms apart, once a window that holds them has been shown; "clicked <name>" is
// logged then.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

void AppendLine(const QString &Line)
{
    QFile log(qEnvironmentVariable("QVU_TEST_BOX_LOG"));
    if (!log.fileName().isEmpty() && log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(Line.simplified().toUtf8() + '\n');
}

void Answer(QDialog *Dialog)
{
    QStringList texts;
    for (const QLabel *label : Dialog->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    // The library's message box draws its texts itself; its copy command gives them.
    if (auto *copy = Dialog->findChild<QAction *>(QStringLiteral("MnuCopy"))) {
        copy->trigger();
        texts << QGuiApplication::clipboard()->text();
    }
    AppendLine(QStringLiteral("box ") + texts.join(QStringLiteral(" | ")));
    if (qEnvironmentVariable("QVU_TEST_BOX_ANSWER") == QLatin1String("none"))
        return;
    QAbstractButton *button = nullptr;
    if (auto *box = qobject_cast<QMessageBox *>(Dialog))
        button = box->defaultButton();
    for (QPushButton *b : Dialog->findChildren<QPushButton *>())
        if (!button && b->isDefault())
            button = b;
    if (button)
        button->click();
    else
        Dialog->accept();
}

class TBoxAnswerer : public QObject
{
public:
    TBoxAnswerer() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        auto *widget = qobject_cast<QWidget *>(Watched);
        if (!widget || !widget->isWindow() || (Event->type() != QEvent::Show && Event->type() != QEvent::Hide))
            return false;
        if (Event->type() == QEvent::Hide) {
            if (!widget->objectName().isEmpty())
                AppendLine(QStringLiteral("closed ") + widget->objectName());
            return false;
        }
        AppendLine(QStringLiteral("window ") + widget->objectName());
        const QStringList clicks = qEnvironmentVariable("QVU_TEST_CLICK").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < clicks.size(); ++i) {
            const QString name = clicks[i];
            QPointer<QAbstractButton> button = FClicked.contains(name) ? nullptr : widget->findChild<QAbstractButton *>(name);
            if (!button)
                continue;
            FClicked << name;
            QTimer::singleShot(300 * (i + 1), this, [button, name] {
                if (button) {
                    AppendLine(QStringLiteral("clicked ") + name);
                    button->click();
                }
            });
        }
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isModal()) {
            // Once its own loop runs, as a key press would come.
            QPointer<QDialog> d(dialog);
            QTimer::singleShot(100, this, [d] {
                if (d && d->isVisible())
                    Answer(d);
            });
        }
        return false;
    }

private:
    QStringList FClicked;
};

} // namespace

class TBoxAnswerPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "boxanswer.json")
public:
    QObject *create(const QString &Key, const QString &) override
    {
        return Key.compare(QLatin1String("boxanswer"), Qt::CaseInsensitive) == 0 ? new TBoxAnswerer : nullptr;
    }
};

#include "BoxAnswerPlugin.moc"
