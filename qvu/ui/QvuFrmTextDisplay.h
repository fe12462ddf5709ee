#pragma once

// A text viewer and editor that every program opens with one call: a file, a text or a string
// list shown in a memo, or a text edited there. Esc closes the window with OK, so in the
// editing forms Esc keeps the edited text; "Cancel" (the close button) drops it.

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class TSiLang;

class TFrmTextDisplay : public QDialog
{
    Q_OBJECT
public:
    // Each creates the window without owner, fills it with the busy cursor on, shows it
    // modally and frees it. An empty ACaption keeps the window's own caption.
    // A missing file shows an empty viewer.
    static void ShowFile(const QString &Filename, const QString &ACaption);
    static void ShowText(const QString &AText, const QString &ACaption);
    static void ShowStrings(const QStringList &AText, const QString &ACaption);
    // True, and AText the memo's text, when the window was closed with OK (or Esc).
    static bool EditText(QString &AText, const QString &ACaption);
    static bool EditStrings(QStringList &AText, const QString &ACaption);

    explicit TFrmTextDisplay(QWidget *Owner = nullptr);

    bool AllowEdit() const { return FAllowEdit; }
    // Editing: the memo writable, OK shown and default, the close button captioned "Cancel".
    void SetAllowEdit(bool Value);
    void SetCaption(const QString &ACaption);
    // The memo's whole text to the clipboard (when it has any), with the information sound.
    void BtnCopyClick();

    QPlainTextEdit *MmoText;
    QPushButton *BtnCopy;
    QPushButton *BtnOK;
    QPushButton *BtnClose;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void UpdateTexts();
    // Handles the window's own keys (Ctrl+A, Esc); True when the key was taken.
    bool HandleKey(QKeyEvent *event);

    TSiLang *siLang;
    bool FAllowEdit = false;
    QString FCaption;
};
