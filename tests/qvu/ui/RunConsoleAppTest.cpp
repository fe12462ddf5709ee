#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuFraRunConsoleApp.h"
#include "qvu/ui/QvuFrmRunConsoleApp.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "qvu/ui/QvuTickCount.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

namespace {

// Counts how the memo's text changes: removed characters mean the text was rewritten.
struct TChangeCounter
{
    explicit TChangeCounter(QPlainTextEdit *memo)
    {
        QObject::connect(memo->document(), &QTextDocument::contentsChange, memo,
                         [this](int, int removed, int added) {
                             Removed += removed;
                             if (added > 0)
                                 ++Updates;
                         });
    }
    int Removed = 0;
    int Updates = 0;
};

quint64 FrozenTicks = 1000;

QByteArray FileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Output in pieces, without and with line breaks, joins into lines; it is only ever added at
// the end; the result code shows in the status and the memo turns maroon for a non-zero code.
TEST(RunConsoleApp, OutputInPieces)
{
    TScriptedMsgBoxes boxes;
    TFraRunConsoleApp frame;
    frame.Initialize(false);
    EXPECT_TRUE(frame.BtnClose->isHidden());
    TChangeCounter changes(frame.MmoOutput);
    const QStringList args{"-c", "printf abc; sleep 0.5; printf 'def\\n'; exit 3"};
    frame.Run(QStringLiteral("sh"), args);
    EXPECT_EQ(frame.MmoOutput->toPlainText(), "abcdef");
    EXPECT_EQ(frame.RunStatus(), rsFinished);
    EXPECT_EQ(frame.ExitCode(), 3);
    EXPECT_EQ(frame.LblReturnCode->text(), "Rückgabewert: 3");
    EXPECT_EQ(frame.CmdLine(), "sh -c \"printf abc; sleep 0.5; printf 'def\\n'; exit 3\"");
    EXPECT_EQ(frame.MmoOutput->palette().color(QPalette::Text), QColor(0x80, 0x00, 0x00));
    EXPECT_TRUE(frame.BtnSave->isEnabled());
    EXPECT_TRUE(frame.BtnCancel->isHidden());
    EXPECT_TRUE(frame.LblTimeElapsed->text().contains(" = "));
    EXPECT_GE(frame.EndTime() - frame.StartTime(), 0.4 / 86400);

    // A second run continues on a new line.
    frame.Run(QStringLiteral("sh"), {"-c", "echo ghi"});
    EXPECT_EQ(frame.MmoOutput->toPlainText(), "abcdef\nghi");
    EXPECT_EQ(frame.LblReturnCode->text(), "Rückgabewert: 0");
    EXPECT_EQ(changes.Removed, 0);
    EXPECT_TRUE(boxes.Calls().isEmpty());

    const QString file = TestEnv::NewTempDir() + QStringLiteral("/out.txt");
    ASSERT_TRUE(frame.SaveOutput(file));
    EXPECT_EQ(FileBytes(file), "abcdef\r\nghi\r\n");
}

// However fast the output comes, the memo is refreshed at most every third of a second.
TEST(RunConsoleApp, DisplayAtMostThreeTimesASecond)
{
    SetTickSource([] { return FrozenTicks; });
    TFraRunConsoleApp frame;
    TChangeCounter changes(frame.MmoOutput);
    bool cancel = false;
    frame.ConsoleOutput(QStringLiteral("a\n"), cancel);
    for (int i = 0; i < 100; ++i)
        frame.ConsoleOutput(QStringLiteral("b"), cancel);
    EXPECT_EQ(frame.MmoOutput->toPlainText(), "a");
    FrozenTicks += 332;
    frame.ConsoleOutput(QString(), cancel);
    EXPECT_EQ(changes.Updates, 1);
    FrozenTicks += 1;
    frame.ConsoleOutput(QStringLiteral("\n"), cancel);
    EXPECT_EQ(frame.MmoOutput->toPlainText(), "a\n" + QString(100, QLatin1Char('b')));
    EXPECT_EQ(changes.Updates, 2);
    EXPECT_FALSE(cancel);
    frame.CancelRun();
    frame.ConsoleOutput(QString(), cancel);
    EXPECT_TRUE(cancel);
    SetTickSource(nullptr);
}

// A cancelled program ends at once with -1 and "Cancelled"; a program that cannot start
// shows its start error and -1, not "Cancelled".
TEST(RunConsoleApp, CancelledAndMissingPrograms)
{
    TScriptedMsgBoxes boxes;
    TFraRunConsoleApp frame;
    frame.Initialize(true);
    QTimer::singleShot(300, &frame, [&frame] {
        EXPECT_EQ(frame.RunStatus(), rsRunning);
        EXPECT_TRUE(frame.BtnCancel->isVisible() || !frame.isVisible());
        frame.CancelRun();
    });
    QElapsedTimer clock;
    clock.start();
    frame.Run(QStringLiteral("sleep"), {"30"});
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(frame.RunStatus(), rsCancelled);
    EXPECT_EQ(frame.ExitCode(), -1);
    EXPECT_EQ(frame.LblReturnCode->text(), "Abgebrochen");
    EXPECT_EQ(frame.MmoOutput->toPlainText(), "\n--- Abgebrochen ---");
    EXPECT_TRUE(boxes.Calls().isEmpty());

    frame.Initialize(true);
    frame.Run(QStringLiteral("/nonexistent/program"), {"x"});
    EXPECT_EQ(frame.RunStatus(), rsFinished);
    EXPECT_EQ(frame.ExitCode(), -1);
    EXPECT_EQ(frame.LblReturnCode->text(), "Rückgabewert: -1");
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text, "No such file or directory");
    EXPECT_EQ(boxes.Calls()[0].Flags, MB_ICONWARNING);
    EXPECT_EQ(frame.MmoOutput->toPlainText(), "\n--- Fehler ---\nNo such file or directory");
}

// In the window, Esc during a run asks and "No" lets it go on; closing asks, "Yes" ends the
// program, and the window closes only on a request after the run.
TEST(RunConsoleApp, WindowAsksBeforeCancelling)
{
    TScriptedMsgBoxes boxes({-2, -1});
    QStringList seen;
    AnswerModal([&](QWidget *modal) {
        auto *w = qobject_cast<TFrmRunConsoleApp *>(modal);
        ASSERT_TRUE(w);
        QTimer::singleShot(200, w, [w, &seen] {
            seen << w->windowTitle() << QString::number(w->FraRun->RunStatus());
            QTest::keyClick(w->FraRun->MmoOutput, Qt::Key_Escape);
            seen << QString::number(w->FraRun->RunStatus());
            w->close();
            seen << QString::number(w->isVisible());
            QTimer::singleShot(500, w, [w, &seen] {
                seen << QString::number(w->FraRun->RunStatus());
                w->close();
            });
        });
    });
    const int code = TFrmRunConsoleApp::Execute(QStringLiteral("sleep"), {"30"}, QStringLiteral("Sweep"), false);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(seen, QStringList({"Sweep", "1", "1", "1", "3"}));
    ASSERT_EQ(boxes.Calls().size(), 2);
    EXPECT_EQ(boxes.Calls()[0].Text, "Programm abbrechen?");
    EXPECT_EQ(boxes.Calls()[0].Buttons, "&Ja|&Nein");
    EXPECT_EQ(boxes.Calls()[1].Text, "Das Programm läuft noch");
    EXPECT_EQ(boxes.Calls()[1].Buttons, "&Ja|&Abbrechen");

    // Closing by itself after the run.
    EXPECT_EQ(TFrmRunConsoleApp::Execute(QStringLiteral("sh"), {"-c", "exit 4"}, QString(), true), 4);
}

// A program that ends (SIGTERM) declines the window as it declines every modal window: the
// running program is cancelled without the question, and the window closes once it has ended.
TEST(RunConsoleApp, EndingProgramCancelsWithoutAsking)
{
    TScriptedMsgBoxes boxes;
    auto reset = qScopeGuard([] { SetProgramEnding(false); });
    QTimer decline;
    QObject::connect(&decline, &QTimer::timeout, [] { DeclineModalWindows(); });
    AnswerModal([&](QWidget *) {
        SetProgramEnding(true);
        decline.start(50);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(TFrmRunConsoleApp::Execute(QStringLiteral("sleep"), {"30"}, QStringLiteral("Sweep"), false), -1);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(boxes.Calls().isEmpty()) << boxes.Calls().value(0).Text.toStdString();
}

// The file watch shows the file's size in percent of the maximum.
TEST(RunConsoleApp, WatchFileProgress)
{
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/backup.fbk");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(500, 'x'));
    f.close();
    const struct {
        QString file;
        qint64 max;
        double percent;
    } cases[] = {{file, 1000, 50}, {file + "-missing", 1000, 0}, {file, 0, 0}};
    for (const auto &c : cases) {
        TFrmRunConsoleApp w;
        w.Setup(QStringLiteral("true"), {}, {}, QString(), c.file, c.max, true);
        double percent = -1;
        quint64 next = 0;
        const quint64 before = TickCount();
        w.WatchFileProgress(percent, next);
        EXPECT_EQ(percent, c.percent);
        EXPECT_GE(next, before + 2000);
        EXPECT_FALSE(w.FraRun->ProgressBar->isHidden());
    }
}

TEST(RunConsoleApp, QuoteCmdArg)
{
    const struct {
        QString text;
        QChar quote;
        QString quoted;
    } cases[] = {
        {"/data/my backups/db.fbk", '"', "\"/data/my backups/db.fbk\""},
        {"plain", '"', "plain"},
        {"say \"hi\"", '"', "\"say \"\"hi\"\"\""},
        {"it's", '\'', "'it''s'"},
        {"a\rb", '"', "\"a\rb\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteCmdArg(c.text, c.quote), c.quoted);
}
