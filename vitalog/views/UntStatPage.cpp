#include "vitalog/views/UntStatPage.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <sys/stat.h>

void ReplaceStatKey(QString &Page, const QString &Key, const QString &Value, bool All)
{
    const QString placeholder = QStringLiteral("[#") + Key + QStringLiteral("#]");
    qsizetype from = 0;
    while ((from = Page.indexOf(placeholder, from, Qt::CaseInsensitive)) >= 0) {
        Page.replace(from, placeholder.size(), Value);
        from += Value.size();
        if (!All)
            break;
    }
}

QString StatPageFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    const QString dir = base + QStringLiteral("/vitalog");
    const QByteArray native = QFile::encodeName(dir);
    ::mkdir(native.constData(), 0700);
    ::chmod(native.constData(), 0700);
    return dir + QLatin1Char('/');
}

bool ShowStatPage(QTextBrowser *Browser, const QString &FileName, const QString &Html)
{
    const QString path = StatPageFolder() + FileName;
    bool shown = false;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + Html.toUtf8();
        const bool written = file.write(bytes) == bytes.size();
        file.close();
        if (written) {
            // Loaded afresh even when the browser shows the same file already.
            const QUrl url = QUrl::fromLocalFile(path);
            if (Browser->source() == url)
                Browser->reload();
            else
                Browser->setSource(url, QTextDocument::HtmlResource);
            shown = Browser->source() == url && !Browser->document()->isEmpty();
        }
    }
    // The page is in the browser: its file goes.
    QFile::remove(path);
    if (!shown)
        QApplication::beep();
    return shown;
}

QString TStatBrowser::AdaptPage(const QString &Html) const
{
    QString page = Html;
    page.replace(QRegularExpression(QStringLiteral("\\bButtonFace\\b"), QRegularExpression::CaseInsensitiveOption),
                 palette().color(QPalette::Button).name());
    page.replace(QRegularExpression(QStringLiteral("<table>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("<table width=\"99%\" cellspacing=\"0\" cellpadding=\"2\">"));
    return page;
}

QVariant TStatBrowser::loadResource(int Type, const QUrl &Name)
{
    const QVariant data = QTextBrowser::loadResource(Type, Name);
    if (Type != QTextDocument::HtmlResource || data.userType() != QMetaType::QByteArray)
        return data;
    const QByteArray bytes = data.toByteArray();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    return AdaptPage(decoder.isValid() ? QString(decoder(bytes)) : QString::fromUtf8(bytes));
}
