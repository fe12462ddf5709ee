#pragma once

// A new, empty Firebird database with a chosen page size and default character set; its sweep
// interval, forced writes and page buffers set through the services; optionally a script run
// on it.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQxcIntEdit;
class TSiLang;

class TFrmCreateDb : public QDialog
{
    Q_OBJECT
public:
    // True with the new database's name, user and password when it was created (and the
    // script, when asked for, succeeded); false when cancelled.
    static bool Execute(QString &Database, QString &Username, QString &Password);

    explicit TFrmCreateDb(QWidget *Owner = nullptr);
    // The remembered values, as the dialog opens.
    void SetControls();
    void UpdateCacheSize();

    QLineEdit *EdtDatabase;
    QLineEdit *EdtUsername;
    QLineEdit *EdtPassword;
    QComboBox *CmbPageSize;
    QComboBox *CmbCharset;
    TQxcIntEdit *EdtSweep;
    TQxcIntEdit *EdtPageBuffers;
    QLabel *LblCacheSize;
    QCheckBox *ChkScriptStart;
    QLineEdit *EdtScript;
    QPushButton *BtnScriptBrowse;
    QPushButton *BtnCreateDb;
    QPushButton *BtnCancel;

    void BtnCreateDbClick();
    void BtnScriptBrowseClick();

private:
    // Runs the script on the new database; true when it succeeded.
    bool RunScript(const QString &Database, const QString &User, const QString &Password, const QString &Charset,
                   const QString &Script);
    QString Text(const char *Id) const;

    TSiLang *siLang;
};
