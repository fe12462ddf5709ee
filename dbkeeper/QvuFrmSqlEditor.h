#pragma once

// The window of the SQL editor: the editor frame with an optional warning, opened without a
// modal loop; it frees itself when it is closed.

#include "qvu/dbadmin/QvuDb.h"

#include <QWidget>

class TFraSqlEditor;
class TSiLang;

class TFrmSqlEditor : public QWidget
{
    Q_OBJECT
public:
    // Opens a window on Connection (the database's name in its caption) and returns it; the
    // window frees itself when closed.
    static TFrmSqlEditor *ExecuteNonModal(TDbClass Db, TFBConnection *Connection, bool ShowWarning);

    explicit TFrmSqlEditor(QWidget *Owner = nullptr);
    ~TFrmSqlEditor() override;

    TFraSqlEditor *FraSqlEditor;
    QWidget *PnlWarning;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void UpdateTexts();

    QString FDatabaseName;
    bool FFrameShown = false;
    TSiLang *siLang;
};
