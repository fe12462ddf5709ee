/*
 * Turns page text with placeholders into a document in a text browser, by way of a short-lived
 * file. Callers fill the keys with ReplaceStatKey and pass the finished HTML to ShowStatPage,
 * which writes it, has the browser load it and removes the file. When the browser is a
 * TStatBrowser, that load comes through loadResource, which decodes the bytes and lets AdaptPage
 * rewrite what Qt's rich text cannot show. The file has to exist until the load is over, so the
 * steps in ShowStatPage cannot be reordered.
 */
#include "vitalog/views/UntStatPage.h"

#include "qvu/ui/QvuQuantumGrid.h"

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
        // The search goes on behind the inserted text, so a value that contains its own
        // placeholder is not expanded again and the loop ends. A 4-character value put in at
        // position 10 continues at 14.
        from += Value.size();
        if (!All)
            break;
    }
}

QString StatPageHead()
{
    // The head element is left open: the caller adds its style sheet and the closing tag, as
    // StatNoDataPage does.
    return QStringLiteral("<head>\n"
                          "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                          "<title>Orvana Vitalog NX</title>\n");
}

QString StatNoDataPage(const QString &Title, const QString &Text)
{
    QString page = QStringLiteral("<html>\n") + StatPageHead()
                   + QStringLiteral(
                       "<style type=\"text/css\">\n"
                       "body { color: black; background-color: white; font-size: 70.01%; font-family: Tahoma; "
                       "margin: 0; padding: 1em; min-width: 41em; }\n"
                       "h1 { font-size: 1.5em; margin: 0 0 0.7em; padding: 0.3em; text-align: center; "
                       "background-color: #FDFCEA; border: 1px solid silver; }\n"
                       "div#Inhalt { margin: 0 3em 1em 3em; text-align: center; padding: 0 1em; "
                       "border: 1px solid silver; }\n"
                       "p#Fusszeile { clear: both; margin: 0; padding: 0.1em; text-align: center; "
                       "background-color: #FDFCEA; border: 1px solid silver; }\n"
                       "</style>\n"
                       "</head>\n"
                       "<body>\n"
                       "<h1>[#H1_TITLE#]</h1>\n"
                       "<div id=\"Inhalt\">\n<p>[#P_NODATA#]</p>\n</div>\n"
                       "<p id=\"Fusszeile\">Orvana Vitalog NX</p>\n"
                       "</body>\n"
                       "</html>\n");
    // Each key stands once in the template, so replacing the first occurrence is enough. Title and
    // Text go in as markup; plain text has to be escaped beforehand, as StatNotReadText does.
    ReplaceStatKey(page, QStringLiteral("H1_TITLE"), Title);
    ReplaceStatKey(page, QStringLiteral("P_NODATA"), Text);
    return page;
}

QString StatNotReadText()
{
    return TQxcGridTableView::NotReadText().toHtmlEscaped();
}

QString StatPageFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the pages go below the home folder.
    if (base.isEmpty())
        base = QDir::homePath();
    const QString dir = base + QStringLiteral("/vitalog");
    // The calls below need the name in the file system's encoding. mkdir leaves an existing folder
    // alone and its mode is subject to the umask, so chmod sets 0700 in either case. Their results
    // are not looked at; a folder that is missing shows up when ShowStatPage fails to open its
    // file.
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
        // The byte order mark lets the decoder in loadResource recognise UTF-8 before it looks at
        // any charset named in the page.
        const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + Html.toUtf8();
        const bool written = file.write(bytes) == bytes.size();
        // Closed before the load, so that buffered bytes are in the file when the browser reads
        // it.
        file.close();
        if (written) {
            // Loaded afresh even when the browser shows the same file already.
            const QUrl url = QUrl::fromLocalFile(path);
            if (Browser->source() == url)
                Browser->reload();
            else
                Browser->setSource(url, QTextDocument::HtmlResource);
            // The load has finished when setSource or reload returns, so the result can be tested
            // here and the file removed right after.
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
    // The word boundaries leave longer names that merely contain the word alone. The colour goes
    // in as #rrggbb, a form the rich text understands.
    page.replace(QRegularExpression(QStringLiteral("\\bButtonFace\\b"), QRegularExpression::CaseInsensitiveOption),
                 palette().color(QPalette::Button).name());
    // Only the bare tag matches; a table tag with attributes stays as written.
    page.replace(QRegularExpression(QStringLiteral("<table>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("<table width=\"99%\" cellspacing=\"0\" cellpadding=\"2\">"));
    return page;
}

QVariant TStatBrowser::loadResource(int Type, const QUrl &Name)
{
    const QVariant data = QTextBrowser::loadResource(Type, Name);
    // Other resource types, and a load that gave no bytes, pass through unchanged.
    if (Type != QTextDocument::HtmlResource || data.userType() != QMetaType::QByteArray)
        return data;
    const QByteArray bytes = data.toByteArray();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // Returning a string instead of bytes means the browser does not decode again. UTF-8 is
    // assumed when no usable decoder is found for the page.
    return AdaptPage(decoder.isValid() ? QString(decoder(bytes)) : QString::fromUtf8(bytes));
}
