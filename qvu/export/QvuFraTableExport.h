#pragma once

#include "qvu/export/QvuTableExport.h"

#include <QFrame>

class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TSiLang;

// Chooses one of the registered export formats and, for a format that writes a file, the
// target file. The last choice is kept per caller in the per-user store, below its form
// section under the frame's control path + ".Last Export Format" / ".Last Export File".
class TFraTableExport : public QFrame
{
    Q_OBJECT
public:
    explicit TFraTableExport(QWidget *Parent = nullptr);
    ~TFraTableExport() override;

    // Fills the list, selects the stored format (else the first) and shows the stored file.
    virtual void Initialize();
    // False (after a warning, with the file name focused) when a file format has no file name.
    virtual bool CheckControls();
    // The file row follows the selected format; a file name takes its default extension.
    virtual void EnableControls();

    // The settings entry of Item: form section, CR, control path, ".", Item.
    QString UserProfileEntry(const QString &Item) const;
    TTableExportClassNode *SelectedExportClassNode() const;
    // The chosen class and file (empty for a format without a file); stores the choice.
    void GetData(TTableExportClass &ExportClass, QString &Filename);

    // Sets up DlgSave for the selected format and the current file name.
    void PrepareSaveDialog();

    QWidget *PnlExportType;
    QLabel *Label1;
    QListWidget *LstExportClasses;
    QWidget *PnlFilename;
    QLabel *StaFilename;
    QLineEdit *EdtFilename;
    QPushButton *BtnBrowseExportFile;
    QFileDialog *DlgSave;

public slots:
    void LstExportClassesClick();
    void BtnBrowseExportFileClick();

private:
    TSiLang *siLang;
    QList<TTableExportClassNode *> FNodes;
};
