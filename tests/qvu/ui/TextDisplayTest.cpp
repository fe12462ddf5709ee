/*
 * Drives the text window through its static calls, first as an editor and then as a viewer. Those
 * calls block until the window closes, so a test queues its answer with AnswerModal first and
 * opens the window second. The answer runs inside the window's own event loop, where it types,
 * clicks and notes what the window shows. The notes go into a list outside the answer and are
 * compared after the call has returned.
 */
#include "qvu/ui/QvuFrmTextDisplay.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

TFrmTextDisplay *TextWindow(QWidget *modal)
{
    // The cast gives null for a null pointer as well as for another kind of window, so one check
    // in the caller covers both.
    return qobject_cast<TFrmTextDisplay *>(modal);
}

} // namespace

// Esc keeps the edited text, OK too; the close button ("Abbrechen" while editing) drops it.
TEST(TextDisplay, EditAndCancel)
{
    const struct {
        const char *name;
        std::function<void(TFrmTextDisplay &)> close;
        bool result;
        QString text;
    } cases[] = {
        {"Esc", [](TFrmTextDisplay &f) { QTest::keyClick(f.MmoText, Qt::Key_Escape); }, true, "line 1\nline 2 edited"},
        {"OK", [](TFrmTextDisplay &f) { QTest::mouseClick(f.BtnOK, Qt::LeftButton); }, true, "line 1\nline 2 edited"},
        {"Cancel", [](TFrmTextDisplay &f) { QTest::mouseClick(f.BtnClose, Qt::LeftButton); }, false, "line 1\nline 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        AnswerModal([&](QWidget *modal) {
            TFrmTextDisplay *f = TextWindow(modal);
            ASSERT_TRUE(f);
            seen << f->windowTitle() << f->BtnClose->text() << QString::number(f->BtnOK->isVisible())
                 << QString::number(f->BtnOK->isDefault()) << QString::number(f->MmoText->isReadOnly());
            f->MmoText->moveCursor(QTextCursor::End);
            QTest::keyClicks(f->MmoText, " edited");
            c.close(*f);
        });
        QString text = QStringLiteral("line 1\nline 2");
        // The text goes in and comes back through the same variable, so the Cancel row also proves
        // that a dropped edit leaves it untouched.
        EXPECT_EQ(TFrmTextDisplay::EditText(text, QStringLiteral("Notes")), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(seen, QStringList({"Notes", "Abbrechen", "1", "1", "0"}));
    }

    // The cursor is left at the start here: "c" and Return typed before "a\nb" give "c\na\nb",
    // which comes back as three entries.
    AnswerModal([](QWidget *modal) {
        QTest::keyClicks(TextWindow(modal)->MmoText, "c");
        QTest::keyClick(TextWindow(modal)->MmoText, Qt::Key_Return);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QStringList lines{"a", "b"};
    EXPECT_TRUE(TFrmTextDisplay::EditStrings(lines, QString()));
    EXPECT_EQ(lines, QStringList({"c", "a", "b"}));

    // A line break after the last line makes no empty entry.
    AnswerModal([](QWidget *modal) {
        TextWindow(modal)->MmoText->moveCursor(QTextCursor::End);
        QTest::keyClick(TextWindow(modal)->MmoText, Qt::Key_Return);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_TRUE(TFrmTextDisplay::EditStrings(lines, QString()));
    EXPECT_EQ(lines, QStringList({"c", "a", "b"}));
}

// Viewing: read-only, Close is the default button; a missing file shows an empty viewer.
TEST(TextDisplay, ShowsFilesAndTexts)
{
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/notes.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // UTF-8 with Windows line ends: the viewer has to show a plain \n between the lines and no
    // empty line after the last one.
    f.write("Grüße\r\nzweite Zeile\r\n");
    f.close();
    // written on Windows in its 8-bit code page
    const QString ansi = TestEnv::NewTempDir() + QStringLiteral("/ansi.txt");
    // The bytes FC and F6 are not valid UTF-8 in this place, so the file can only be read through
    // the 8-bit fallback. Each escape ends before the "l" because that is no hex digit.
    ASSERT_TRUE(TestEnv::PutFile(ansi, "M\xfcller;K\xf6ln\r\n"));

    const struct {
        const char *name;
        std::function<void()> show;
        QString text;
        QString title;
    } cases[] = {
        {"file", [&] { TFrmTextDisplay::ShowFile(file, QStringLiteral("File")); }, "Grüße\nzweite Zeile", "File"},
        {"8-bit file", [&] { TFrmTextDisplay::ShowFile(ansi, QStringLiteral("File")); }, "Müller;Köln", "File"},
        {"missing file", [&] { TFrmTextDisplay::ShowFile(file + "-missing", QString()); }, "", "Text-Anzeige"},
        {"strings", [] { TFrmTextDisplay::ShowStrings({"x", "y"}, QString()); }, "x\ny", "Text-Anzeige"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        AnswerModal([&](QWidget *modal) {
            TFrmTextDisplay *w = TextWindow(modal);
            ASSERT_TRUE(w);
            seen << w->MmoText->toPlainText() << w->windowTitle() << QString::number(w->MmoText->isReadOnly())
                 << QString::number(w->BtnOK->isVisible()) << QString::number(w->BtnClose->isDefault())
                 << w->BtnClose->text();
            // The click ends the modal loop; only then does c.show() return and the comparison
            // run.
            QTest::mouseClick(w->BtnClose, Qt::LeftButton);
        });
        c.show();
        EXPECT_EQ(seen, QStringList({c.text, c.title, "1", "0", "1", "&Schließen"}));
    }
}
