#pragma once

// The list of remark templates: names on the left, the current template's content on the
// right; new, modify, delete, and "Use" to take a template into a remark.

#include <QDialog>

#include <memory>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class TFBDataset;
class TFBStatement;
class TGridLink;
class TQxcGridTableView;
class TSiLang;

class TFrmTemplates : public QDialog
{
    Q_OBJECT
public:
    // On "Use" (IDOK) SelectID is the chosen template's te_id; "Close" gives IDCANCEL.
    static int Execute(QWidget *Owner, int &SelectID);

    explicit TFrmTemplates(QWidget *Owner);
    ~TFrmTemplates() override;

    // Opens the list (placement restored).
    void SetControls();
    // The current row changed: its content and the commands that need a row.
    void DsTemplatesDataChange();
    void ActNewExecute();
    void ActEditExecute();
    void ActDeleteExecute();
    void ActSelectExecute();

    int SelectID() const { return FSelectID; }

    TQxcGridTableView *GrdTemplates;
    QSplitter *Splitter;
    QPlainTextEdit *MmoContent;
    QPushButton *BtnNew;
    QPushButton *BtnEdit;
    QPushButton *BtnDelete;
    QPushButton *BtnSelect;
    QPushButton *BtnClose;
    QAction *ActNew;
    QAction *ActEdit;
    QAction *ActDelete;
    QAction *ActSelect;
    QMenu *PopTemplates;
    TFBDataset *QryTemplates;

protected:
    void hideEvent(QHideEvent *Event) override;

private:
    void UpdateTexts();
    QString Txt(const char *Id) const;
    int CurrentID() const;

    TSiLang *siLang;
    TGridLink *FLink = nullptr;
    std::unique_ptr<TFBStatement> FCurContent;
    bool FDataChangeOff = false;
    int FSelectID = 0;
};
