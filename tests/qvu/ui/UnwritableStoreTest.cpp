// Windows that store their placement when they close: a per-user store that cannot be written
// is reported, and the window's result still reaches the caller.

#include "qvu/ui/QvuFrmDirSelect.h"
#include "qvu/ui/QvuFrmRunConsoleApp.h"
#include "qvu/ui/QvuFrmTextDisplay.h"
#include "qvu/ui/QvuMiscForms.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

namespace {

// The per-user store lies below a plain file: every write to it fails.
class UnwritableStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A plain file stands where the store's path needs a directory. Creating anything below it
        // fails for root too, which removing write permission would not ensure.
        FDir = TestEnv::NewTempDir();
        QFile plain(FDir + QStringLiteral("/plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The old value has to be read before the next line replaces it, as TearDown puts it back
        // for the tests that follow.
        FOldRoot = qgetenv("QVU_USER_SETTINGS_DIR");
        qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(FDir + QStringLiteral("/plain/user")));
        InitAppSettings(QStringLiteral("Software/Telvar/UnwritableTest"), false, FDir + QStringLiteral("/app.ini"));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the settings go while the variable still names the test's
        // folder, and only then does the old root return.
        FreeAppSettings();
        qputenv("QVU_USER_SETTINGS_DIR", FOldRoot);
    }
    QString FDir;
    QByteArray FOldRoot;
};

} // namespace

TEST_F(UnwritableStore, WindowsStillGiveTheirResult)
{
    const struct
    {
        const char *Name;
        // Folds the returned flag and the changed argument into one string, so that windows with
        // different signatures share one comparison: true and "edited text" become "1 edited
        // text".
        std::function<QString()> Run; // the window's result as text
        QString Expected;
    } cases[] = {
        {"text editor",
         [] {
             AnswerModal([](QWidget *modal) {
                 auto *f = qobject_cast<TFrmTextDisplay *>(modal);
                 ASSERT_TRUE(f);
                 QTest::keyClicks(f->MmoText, "edited ");
                 QTest::keyClick(modal, Qt::Key_Escape);
             });
             QString text = QStringLiteral("text");
             const bool ok = TFrmTextDisplay::EditText(text, QString());
             return QString::number(ok) + QLatin1Char(' ') + text;
         },
         QStringLiteral("1 edited text")},
        {"folder chooser",
         [this] {
             AnswerModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); });
             // A copy, because Execute writes the chosen folder back; the expected value shows
             // that it comes back with a slash at the end.
             QString dir = FDir;
             const bool ok = TFrmDirSelect::Execute(dir);
             return QString::number(ok) + QLatin1Char(' ') + dir;
         },
         QStringLiteral("1 ") + FDir + QLatin1Char('/')},
        {"console program",
         [] { return QString::number(TFrmRunConsoleApp::Execute(QStringLiteral("sh"), {"-c", "exit 3"}, QString(), true)); },
         QStringLiteral("3")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Created for each case before its window opens, so the warning is answered by the script
        // instead of waiting for a click, and the count of one below belongs to this window alone.
        TScriptedMsgBoxes boxes;
        QString result;
        // The failed write has to end in a message box; an exception leaving the call would lose
        // the window's result.
        EXPECT_NO_THROW(result = c.Run());
        EXPECT_EQ(result, c.Expected);
        ASSERT_EQ(boxes.Calls().size(), 1);
        EXPECT_EQ(boxes.Calls()[0].Flags, unsigned(MB_ICONWARNING));
        EXPECT_TRUE(boxes.Calls()[0].Text.contains(QStringLiteral("HKEY_CURRENT_USER"))) << c.Name;
    }
}
