#include "qvu/core/QvuFiles.h"
#include "qvu/ui/QvuCmpShell.h"
#include "qvu/ui/QvuFrmAbout.h"
#include "qvu/ui/QvuShellOpen.h"

#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

namespace {

// Keeps the application version and the shell opener as they were, and records what the
// about box opens.
class About : public SharedLanguage
{
protected:
    void SetUp() override
    {
        FVersion = QCoreApplication::applicationVersion();
        FOpener = SetShellOpener([this](const QString &Target) {
            Opened << Target;
            return true;
        });
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationVersion(FVersion);
        SetShellOpener(FOpener);
        SetAppMainForm(nullptr);
        SharedLanguage::TearDown();
    }
    QStringList Opened;

private:
    QString FVersion;
    TShellOpener FOpener;
};

class TMainForm : public QWidget
{
public:
    int Closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++Closes;
        QWidget::closeEvent(event);
    }
};

} // namespace

// The version shown gets the build number of the program file unless it already ends with it.
TEST_F(About, VersionRule)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("5.2.0.17"));
    const struct {
        QString given;
        QString shown;
    } cases[] = {
        {"5.2.0.17", "5.2.0.17"},
        {"5.2", "5.2 Build 17"},
        {"5.2.0.7", "5.2.0.7 Build 17"},
        {"", "5.2.0.17"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        TFrmAbout box;
        box.Setup(QStringLiteral("Dbkeeper"), c.given, QString(), QPixmap(), QString(), QString());
        EXPECT_EQ(box.LblVersion->text(), c.shown);
        EXPECT_EQ(box.LblVersion2->text(), c.shown);
        EXPECT_EQ(box.LblExeVersion->text(), "5.2.0.17");
        EXPECT_TRUE(box.VersionInfoText().startsWith("Dbkeeper\r\nVersion    : " + c.shown + "\r\nExe-Version: 5.2.0.17\r\n"));
    }
}

// The CRC-32 of the program file is computed on the first request only; a later box shows it
// at once.
TEST_F(About, Crc32ComputedOnce)
{
    const QString exe = QCoreApplication::applicationFilePath();
    const QString expected = QStringLiteral("%1").arg(GetFileCrc32(exe), 8, 16, QLatin1Char('0')).toUpper();
    {
        TFrmAbout first;
        first.Setup(QStringLiteral("App"), QString(), QString(), QPixmap(), QString(), QString());
        EXPECT_EQ(first.LblExeCrc32->text(), "Ermitteln");
        EXPECT_TRUE(first.LblExeCrc32->font().underline());
        EXPECT_EQ(TFrmAbout::ExeCrc32(), "");
        QTest::mouseClick(first.LblExeCrc32, Qt::LeftButton);
        EXPECT_EQ(first.LblExeCrc32->text(), expected);
        EXPECT_FALSE(first.LblExeCrc32->font().underline());
    }
    EXPECT_EQ(TFrmAbout::ExeCrc32(), expected);
    TFrmAbout second;
    second.Setup(QStringLiteral("App"), QString(), QStringLiteral("more"), QPixmap(), QString(), QString());
    EXPECT_EQ(second.LblExeCrc32->text(), expected);
    EXPECT_TRUE(second.VersionInfoText().contains("\r\nExe-CRC32  : " + expected + "\r\n"));
    EXPECT_EQ(second.LblExeName->text(), QFileInfo(exe).fileName());
    EXPECT_TRUE(second.PgcAbout->isTabVisible(3));
    EXPECT_TRUE(second.InfoText().contains("\r\nmore\r\nMonitor "));
}

// A click on the program folder opens it, closes the box and asks the main window to close
// (its close handling runs); the temp folder only opens. Without further information there
// is no "More Information" page.
TEST_F(About, FolderClicks)
{
    TMainForm main;
    main.show();
    SetAppMainForm(&main);
    int result = -1;
    AnswerModal([&](QWidget *modal) {
        auto *box = qobject_cast<TFrmAbout *>(modal);
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->PgcAbout->isTabVisible(3));
        QTest::mouseClick(box->LblTempFolder, Qt::LeftButton);
        EXPECT_TRUE(box->isVisible());
        QTest::mouseClick(box->LblExePath, Qt::LeftButton);
        result = box->result();
    });
    TFrmAbout::Execute(QStringLiteral("App"), QStringLiteral("1.0"));
    QCoreApplication::processEvents();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Opened, QStringList({GetTempFolder(), AppFolder()}));
    EXPECT_EQ(main.Closes, 1);
    EXPECT_FALSE(main.isVisible());
}
