// A Qt plugin for tests that start a real program offscreen, where nobody can press a key:
// loaded through QT_QPA_GENERIC_PLUGINS=boxanswer (with QT_PLUGIN_PATH naming tests/plugins),
// it answers every modal dialog the program opens as a user pressing Enter would (its default
// button) and appends to the file named by QVU_TEST_BOX_LOG one line per shown top-level
// window: "window <object name>", and for a modal dialog "box <its texts joined by ' | '>".
// With QVU_TEST_BOX_ANSWER=none the boxes are logged and left open.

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
        if (Event->type() != QEvent::Show || !widget || !widget->isWindow())
            return false;
        AppendLine(QStringLiteral("window ") + widget->objectName());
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
