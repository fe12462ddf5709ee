// The statistics page routine: filling the placeholders, writing, showing and deleting the page
// file in the private folder, a page that cannot be written, and the browser's reading of the
// page's style sheet.

#include "support/TestEnv.h"
#include "vitalog/views/UntStatPage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QUrl>

#include <sys/stat.h>

TEST(StatPage, Placeholders)
{
    const struct
    {
        const char *Page;
        const char *Key;
        bool All;
        const char *Result;
    } cases[] = {
        {"[#A#] [#a#]", "A", false, "x [#a#]"},       // the first, letter case ignored
        {"[#a#] [#A#] [#B#]", "A", true, "x x [#B#]"}, // every one
        {"[#B#]", "A", false, "[#B#]"},               // none: nothing happens
        {"[#A#][#A#]", "A", true, "xx"},
    };
    for (const auto &c : cases) {
        QString page = QString::fromUtf8(c.Page);
        ReplaceStatKey(page, QString::fromUtf8(c.Key), QStringLiteral("x"), c.All);
        EXPECT_EQ(page, QString::fromUtf8(c.Result)) << c.Page;
    }
    // A value that holds the key is not replaced again.
    QString page = QStringLiteral("[#A#] [#A#]");
    ReplaceStatKey(page, QStringLiteral("A"), QStringLiteral("[#A#]"), true);
    EXPECT_EQ(page, QStringLiteral("[#A#] [#A#]"));
}

namespace {

// A page browser that keeps the bytes of the file it loaded.
class TRecordingBrowser : public TStatBrowser
{
public:
    QByteArray Loaded;

protected:
    QVariant loadResource(int Type, const QUrl &Name) override
    {
        if (Type == QTextDocument::HtmlResource)
            Loaded = QTextBrowser::loadResource(Type, Name).toByteArray();
        return TStatBrowser::loadResource(Type, Name);
    }
};

} // namespace

TEST(StatPage, WrittenShownAndDeleted)
{
    const QString folder = StatPageFolder();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    TRecordingBrowser browser;
    const QString page = QStringLiteral("<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
                                        "</head><body><p>23 (\u2259 95.8%) Grö\u00dfe</p></body></html>");
    ASSERT_TRUE(ShowStatPage(&browser, QStringLiteral("page.html"), page));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("23 (\u2259 95.8%) Grö\u00dfe"));
    EXPECT_EQ(browser.Loaded, QByteArrayLiteral("\xEF\xBB\xBF") + page.toUtf8()); // UTF-8 with its byte order mark
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("page.html")));
    // The same file again is loaded afresh.
    ASSERT_TRUE(ShowStatPage(&browser, QStringLiteral("page.html"), QStringLiteral("<html><body><p>neu</p></body></html>")));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("neu"));

    // A page that cannot be written: false, and the browser keeps what it showed.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("blocked.html")));
    EXPECT_FALSE(ShowStatPage(&browser, QStringLiteral("blocked.html"), page));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("neu"));
    QDir(folder).rmdir(QStringLiteral("blocked.html"));
}

TEST(StatPage, TheBrowsersReadingOfThePage)
{
    TStatBrowser browser;
    const QString shown = browser.AdaptPage(QStringLiteral("tr.stripe { background-color: ButtonFace; }<table><tr><td>1</td></tr></table>"));
    EXPECT_EQ(shown, QStringLiteral("tr.stripe { background-color: %1; }<table width=\"99%\" cellspacing=\"0\" cellpadding=\"2\">"
                                    "<tr><td>1</td></tr></table>")
                         .arg(browser.palette().color(QPalette::Button).name()));
}
