/*
 * Drives the export dialog without a user: most tests show it without a modal loop and call its OK
 * handler directly, one runs it modally and operates it from a timer. The format and file name
 * chosen in the dialog are stored under the object name of the form, so each caller gets its own
 * last choice back. The fixture points the settings at a store for these tests and replaces the
 * message box procedure, so that a warning is recorded instead of waiting for a click.
 */
#include "qvu/export/QvuFraTableExport.h"
#include "qvu/export/QvuFrmTableExport.h"

#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"

#include "QStringPrint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

// Global because the replacement box is a plain function; cleared by SetUp so that each test
// counts its own warnings.
QStringList Warnings;

int ScriptedMsgBox2(const QString &Text, const QString &Text2, const QString &, unsigned Flags, QWidget *)
{
    // Joins both texts and the flags in hexadecimal into one line, so a single comparison covers
    // the whole box.
    Warnings << Text + QLatin1Char('|') + Text2 + QLatin1Char('|') + QString::number(Flags, 16);
    return IDOK;
}

// A per-user store of its own for each test; scripted message boxes.
class TableExportDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before a dialog is opened, because the dialog reads its last choice from these
        // settings.
        InitAppSettings(QStringLiteral("Software/Telvar/TableExportDialogTest"));
        FOldMsgBox2 = MsgBox2Proc;
        MsgBox2Proc = ScriptedMsgBox2;
        Warnings.clear();
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    }
    void TearDown() override
    {
        // The procedure is global; leaving the scripted one in place would swallow the warnings of
        // later tests.
        MsgBox2Proc = FOldMsgBox2;
        FreeAppSettings();
    }

    // The dialog of one caller, shown (without a modal loop) and initialised.
    static std::unique_ptr<TFrmTableExport> Open(const QString &formName)
    {
        auto dlg = std::make_unique<TFrmTableExport>();
        // The name has to be set before show, which loads the stored choice and needs the name to
        // find it.
        dlg->setObjectName(formName);
        dlg->show();
        return dlg;
    }
    static void Choose(TFrmTableExport &dlg, TTableExportClass cls)
    {
        // Looks up the row by class, so the tests do not depend on the order of the formats.
        // Selecting a row also updates the file name field, as a user's click would.
        dlg.FraTableExport->LstExportClasses->setCurrentRow(int(Rows().indexOf(cls)));
    }
    // The registered classes in list order, which is also the order of the rows in the dialog.
    static QList<TTableExportClass> Rows()
    {
        QList<TTableExportClass> rows;
        for (const TTableDataFormat &f : TableExportClasses().AsDataFormats())
            rows << f.Data;
        return rows;
    }
    static QString Stored(const QString &formName, const QString &item)
    {
        // The key is the section "Forms", a carriage return, and then form, frame and item joined
        // by dots, as in FrmOther.FraTableExport.Last Export File.
        return AppRegSettings()->RdString(QStringLiteral("Forms\r") + formName + QStringLiteral(".FraTableExport.") + item);
    }

private:
    TMsgBox2Proc FOldMsgBox2 = nullptr;
};

} // namespace

TEST_F(TableExportDialog, RemembersFormatAndFilePerCaller)
{
    {
        auto dlg = Open(QStringLiteral("FrmMain_SqlEditor"));
        TFraTableExport *fra = dlg->FraTableExport;
        // Nothing stored: the spreadsheet, an empty and disabled file name.
        EXPECT_EQ(fra->SelectedExportClassNode()->ExportClass(), ExportClassOf<TExcelTableExport>());
        EXPECT_EQ(fra->EdtFilename->text(), QString());
        // The spreadsheet is handed to an application and takes no file name, so the field and its
        // browse button are off.
        EXPECT_FALSE(fra->EdtFilename->isEnabled());
        EXPECT_FALSE(fra->BtnBrowseExportFile->isEnabled());
        EXPECT_EQ(fra->LstExportClasses->count(), 5);

        Choose(*dlg, ExportClassOf<TCsvTableExport>());
        EXPECT_TRUE(fra->EdtFilename->isEnabled());
        // The blanks around the name are there on purpose: both GetData and the stored value must
        // come back without them.
        fra->EdtFilename->setText(QStringLiteral("  /data/export/werte.csv "));
        dlg->BtnOKClick();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        TTableExportClass cls = nullptr;
        // Filled beforehand so that the comparison shows GetData really assigns the file name.
        QString file = QStringLiteral("old");
        fra->GetData(cls, file);
        EXPECT_EQ(cls, ExportClassOf<TCsvTableExport>());
        EXPECT_EQ(file, QStringLiteral("/data/export/werte.csv"));
    }
    // Read after the dialog is gone. The format is stored by its code, not by its row or its
    // translated name.
    EXPECT_EQ(Stored(QStringLiteral("FrmMain_SqlEditor"), QStringLiteral("Last Export Format")), QStringLiteral("CSV"));
    EXPECT_EQ(Stored(QStringLiteral("FrmMain_SqlEditor"), QStringLiteral("Last Export File")), QStringLiteral("/data/export/werte.csv"));

    { // another caller has a choice of its own
        auto other = Open(QStringLiteral("FrmOther"));
        EXPECT_EQ(other->FraTableExport->SelectedExportClassNode()->ExportClass(), ExportClassOf<TExcelTableExport>());
        EXPECT_EQ(other->FraTableExport->EdtFilename->text(), QString());
    }
    { // the same caller again: CSV and the file; HTML turns .csv into .htm
        auto again = Open(QStringLiteral("FrmMain_SqlEditor"));
        TFraTableExport *fra = again->FraTableExport;
        EXPECT_EQ(fra->SelectedExportClassNode()->ExportClass(), ExportClassOf<TCsvTableExport>());
        EXPECT_EQ(fra->EdtFilename->text(), QStringLiteral("/data/export/werte.csv"));
        // Changing the format exchanges the extension and keeps folder and base name.
        Choose(*again, ExportClassOf<THtmlTableExport>());
        EXPECT_EQ(fra->EdtFilename->text(), QStringLiteral("/data/export/werte.htm"));

        // The clipboard: no file returned, "CLP" stored, the last file name kept.
        Choose(*again, ExportClassOf<TClipboardTableExport>());
        EXPECT_FALSE(fra->EdtFilename->isEnabled());
        again->BtnOKClick();
        TTableExportClass cls = nullptr;
        QString file;
        fra->GetData(cls, file);
        EXPECT_EQ(cls, ExportClassOf<TClipboardTableExport>());
        EXPECT_EQ(file, QString());
    }
    // The accepted clipboard export overwrites the format but not the file. The stored name is
    // still the .csv of the first dialog, as the .htm name was never confirmed with a file format.
    EXPECT_EQ(Stored(QStringLiteral("FrmMain_SqlEditor"), QStringLiteral("Last Export Format")), QStringLiteral("CLP"));
    EXPECT_EQ(Stored(QStringLiteral("FrmMain_SqlEditor"), QStringLiteral("Last Export File")), QStringLiteral("/data/export/werte.csv"));
}

TEST_F(TableExportDialog, UnknownStoredCodeAndMissingFileName)
{
    // "PDF" is a code that no registered format has; the dialog falls back to the spreadsheet but
    // still takes over the stored file name.
    AppRegSettings()->WrString(QStringLiteral("Forms\rFrmX.FraTableExport.Last Export Format"), QStringLiteral("PDF"));
    AppRegSettings()->WrString(QStringLiteral("Forms\rFrmX.FraTableExport.Last Export File"), QStringLiteral("/tmp/a.txt"));
    auto dlg = Open(QStringLiteral("FrmX"));
    TFraTableExport *fra = dlg->FraTableExport;
    EXPECT_EQ(fra->SelectedExportClassNode()->ExportClass(), ExportClassOf<TExcelTableExport>());
    EXPECT_EQ(fra->EdtFilename->text(), QStringLiteral("/tmp/a.txt"));

    Choose(*dlg, ExportClassOf<TTsvTableExport>());
    fra->EdtFilename->setText(QStringLiteral("   "));
    dlg->BtnOKClick(); // blanks only count as empty: a warning, the dialog stays open
    EXPECT_TRUE(dlg->isVisible());
    // Rejected is also the result of a dialog that has not been closed yet, so the visibility is
    // checked along with it.
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(fra->EdtFilename->text(), QString());
    ASSERT_EQ(Warnings.size(), 1);
    // Title, text and flags as joined by ScriptedMsgBox2; the texts are German because SetUp
    // selects language 1.
    EXPECT_EQ(Warnings[0], QStringLiteral("Zieldatei fehlt|Bitte geben Sie den Namen der Zieldatei für den Export an.|30"));

    // The save dialog starts in the file's folder with the format's filter.
    fra->EdtFilename->setText(QStringLiteral("/tmp/werte.txt"));
    // Prepares the dialog without running it, so its properties can be read without a modal loop.
    fra->PrepareSaveDialog();
    EXPECT_EQ(fra->DlgSave->defaultSuffix(), QStringLiteral("txt"));
    // The first filter belongs to the selected format, the second admits all files.
    EXPECT_EQ(fra->DlgSave->nameFilters(), QStringList({QStringLiteral("TSV (tabulatorgetrennter Text) (*.txt)"), QStringLiteral("Alle Dateien (*)")}));
    EXPECT_EQ(fra->DlgSave->directory().absolutePath(), QStringLiteral("/tmp"));
    EXPECT_EQ(fra->DlgSave->windowTitle(), QStringLiteral("Ziel-Datei wählen"));
}

TEST_F(TableExportDialog, ExecuteRunsModallyAndFollowsTheLanguage)
{
    TTableExportClass cls = ExportClassOf<TExcelTableExport>();
    QString file = QStringLiteral("x");
    // Cancel: the class stays as passed, the file name is emptied.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<TFrmTableExport *>(QApplication::activeModalWidget()))
            d->BtnCancel->click();
    });
    // Both arguments hold a value before the call, so that what cancelling does to each of them
    // can be told apart.
    EXPECT_FALSE(TFrmTableExport::Execute(nullptr, QStringLiteral("FrmModal"), cls, file));
    EXPECT_EQ(cls, ExportClassOf<TExcelTableExport>());
    EXPECT_EQ(file, QString());

    // Switched before the dialog is created, so that the captions read below are the English ones.
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    QString caption;
    // The caption may be captured by reference because Execute returns only after this code has
    // run.
    QTimer::singleShot(0, [&caption] {
        auto *d = qobject_cast<TFrmTableExport *>(QApplication::activeModalWidget());
        if (!d)
            return;
        caption = d->windowTitle() + QLatin1Char('|') + d->FraTableExport->StaFilename->text();
        d->FraTableExport->EdtFilename->setText(QStringLiteral("/tmp/liste.csv"));
        // Row 3 is the tab separated format, after XLS, HTML and CSV; selecting it turns liste.csv
        // into liste.txt.
        d->FraTableExport->LstExportClasses->setCurrentRow(3);
        // a double click on a line presses OK
        emit d->FraTableExport->LstExportClasses->itemDoubleClicked(d->FraTableExport->LstExportClasses->item(3));
        // If the double click did not close the dialog, it is rejected here; otherwise the modal
        // loop would never end and the test would hang instead of failing.
        if (d->isVisible())
            d->reject();
    });
    EXPECT_TRUE(TFrmTableExport::Execute(nullptr, QStringLiteral("FrmModal"), cls, file));
    EXPECT_EQ(cls, ExportClassOf<TTsvTableExport>());
    EXPECT_EQ(file, QStringLiteral("/tmp/liste.txt"));
    EXPECT_EQ(caption, QStringLiteral("Choose Export Format|File name"));
    DmLangQvu()->LangDisp()->SetActiveLanguage(1);
}
