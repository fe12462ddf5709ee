#pragma once

// The statistics pages of the 24-hour, self-measurement and SpO2 applications: an HTML template
// whose placeholders are keys between "[#" and "#]", filled from the figures of a period,
// written as a file and shown in the page's browser.
//
// The file is written as UTF-8 with a byte order mark into a folder that only the user may
// enter (StatPageFolder), replacing an older one of that name; the browser loads it afresh and
// the file is deleted as soon as it is loaded. A page that cannot be written or loaded gives a
// short beep and nothing else; the browser keeps what it showed.

#include <QString>
#include <QTextBrowser>

// Replaces the first occurrence of "[#Key#]" in Page, letter case ignored; every occurrence
// when All is set. Nothing happens when the page has none.
void ReplaceStatKey(QString &Page, const QString &Key, const QString &Value, bool All = false);

// The head of a page up to its style sheet: content type UTF-8 and the title "Orvana Vitalog NX".
QString StatPageHead();
// The page of a period without data: the heading Title and, in a bordered box, the paragraph
// Text, with the footer "Orvana Vitalog NX".
QString StatNoDataPage(const QString &Title, const QString &Text);
// The text of that page when the period or its readings could not be read: the lists' "not
// read" text, escaped for the page.
QString StatNotReadText();

// The folder of the page files: "vitalog" in the user's runtime folder, made (mode 0700) when
// it is missing; with a trailing "/".
QString StatPageFolder();

// Writes Html to StatPageFolder() + FileName, lets Browser load it and deletes the file; false
// (after the beep) when writing or loading failed.
bool ShowStatPage(QTextBrowser *Browser, const QString &FileName, const QString &Html);

// The browser of the statistics pages. Qt's rich text knows a part of CSS only: it takes neither
// a system colour name nor the width of a table from a style sheet, and a rule it cannot read
// paints black. The browser therefore shows a page with the system colour "ButtonFace" as the
// palette's button colour and gives every table the full width as an attribute; the page file
// itself stays as written. The boxes of a page stand one below the other (no floating blocks).
class TStatBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TStatBrowser(QWidget *Parent = nullptr) : QTextBrowser(Parent) {}
    // The page as this browser shows it.
    QString AdaptPage(const QString &Html) const;

protected:
    QVariant loadResource(int Type, const QUrl &Name) override;
};
