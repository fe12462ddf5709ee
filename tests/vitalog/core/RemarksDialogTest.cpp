// The remark dialog, the template list and the template dialog.

#include "support/DialogTest.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/FrmTemplate.h"
#include "vitalog/core/FrmTemplates.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace VitalogTest;

class RemarksDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Exec("delete from rem_templates");
    }
    // A template with an id from the generator; its id.
    int Template(const QString &Name, const QString &Content)
    {
        const int id = int(Dm->Connection().GenId("gen_te_id"));
        Exec(QStringLiteral("insert into rem_templates (te_id, te_name, te_content) values (%1, '%2', '%3')").arg(id).arg(Name, Content));
        return id;
    }
    // A period of the sample patient with that remark; its pe_id.
    int Period(const QString &Remarks)
    {
        const int paId = Value("select first 1 pa_id from patients").toInt();
        Exec(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, remarks) "
                            "values (9001, %1, '3', '2024-01-01 08:00', '2024-01-02 08:00', '%2')")
                 .arg(paId)
                 .arg(Remarks));
        return 9001;
    }
    QStringList Names(TFrmTemplates &F)
    {
        QStringList names;
        for (int r = 0; r < F.QryTemplates->RecordCount(); ++r)
            names << F.QryTemplates->Value(r, F.QryTemplates->FieldIndex("TE_NAME")).toString();
        return names;
    }
    // Answers the template dialog that opens next: name and OK.
    static void NameTemplate(const QString &Name)
    {
        AnswerModal([Name](QWidget *w) {
            auto *t = qobject_cast<TFrmTemplate *>(w);
            ASSERT_NE(t, nullptr);
            t->EdtTemplateName->setText(Name);
            t->BtnOK->click();
            if (t->isVisible())
                t->reject();
        });
    }
};

TEST_F(RemarksDialog, ListOrderCommandsAndKeys)
{
    // Empty: only New and Close; Enter and Delete in the grid do nothing.
    {
        TFrmTemplates f(nullptr);
        f.SetControls();
        EXPECT_EQ(f.QryTemplates->RecordCount(), 0);
        for (QAction *a : {f.ActEdit, f.ActDelete, f.ActSelect})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(f.BtnEdit->isEnabled());
        EXPECT_TRUE(f.ActNew->isEnabled());
        QTest::keyClick(f.GrdTemplates, Qt::Key_Return);
        QTest::keyClick(f.GrdTemplates, Qt::Key_Delete);
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_EQ(f.result(), 0);
    }
    Template("cherry", "Ch");
    const int banana = Template("Banana", "Ba");
    Template("apple", "Ap");
    TFrmTemplates f(nullptr);
    f.SetControls();
    EXPECT_EQ(Names(f), QStringList({"apple", "Banana", "cherry"})); // without regard to case
    EXPECT_EQ(f.GrdTemplates->model()->columnCount(), 1);
    EXPECT_EQ(f.GrdTemplates->model()->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(f.MmoContent->toPlainText(), "Ap");
    EXPECT_TRUE(f.BtnEdit->isEnabled());
    f.GrdTemplates->setCurrentIndex(f.GrdTemplates->model()->index(2, 0));
    EXPECT_EQ(f.MmoContent->toPlainText(), "Ch");

    // Insert: New; the new template becomes the current row.
    NameTemplate("Dattel");
    QTest::keyClick(f.GrdTemplates, Qt::Key_Insert);
    EXPECT_EQ(Names(f), QStringList({"apple", "Banana", "cherry", "Dattel"}));
    EXPECT_EQ(f.QryTemplates->FieldByName("TE_NAME").AsString(), "Dattel");
    EXPECT_EQ(f.GrdTemplates->currentIndex().row(), 3);
    EXPECT_EQ(f.MmoContent->toPlainText(), "");

    // Enter: Modify, with the content shown.
    f.GrdTemplates->setCurrentIndex(f.GrdTemplates->model()->index(1, 0));
    AnswerModal([](QWidget *w) {
        auto *t = qobject_cast<TFrmTemplate *>(w);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->windowTitle(), "Edit template");
        EXPECT_EQ(t->EdtTemplateName->text(), "Banana");
        EXPECT_EQ(t->MmoRemarks->toPlainText(), "Ba");
        t->MmoRemarks->setPlainText("Bananas, twice a day");
        t->BtnOK->click();
    });
    QTest::keyClick(f.GrdTemplates, Qt::Key_Return);
    EXPECT_EQ(f.MmoContent->toPlainText(), "Bananas, twice a day");
    EXPECT_EQ(Value(QStringLiteral("select te_content from rem_templates where te_id = %1").arg(banana)), "Bananas, twice a day");

    // Delete asks; No keeps the row, Yes deletes it.
    Answers() = {IDNO, IDYES};
    QTest::keyClick(f.GrdTemplates, Qt::Key_Delete);
    EXPECT_EQ(Boxes().last().Text, "Do you really want to delete template <Banana>?");
    EXPECT_EQ(Boxes().last().Flags, MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(f.QryTemplates->RecordCount(), 4);
    QTest::keyClick(f.GrdTemplates, Qt::Key_Delete);
    EXPECT_EQ(Names(f), QStringList({"apple", "cherry", "Dattel"}));
    // The row behind it is current, in the list and in the grid.
    EXPECT_EQ(f.QryTemplates->FieldByName("TE_NAME").AsString(), "cherry");
    EXPECT_EQ(f.GrdTemplates->currentIndex().row(), 1);
    EXPECT_EQ(f.MmoContent->toPlainText(), "Ch");
    EXPECT_EQ(Count("select count(*) from rem_templates"), 3);

    // Keys with Ctrl held do nothing.
    QTest::keyClick(f.GrdTemplates, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(f.QryTemplates->RecordCount(), 3);

    f.show();
    Screenshot(&f, "templates");
    // The only column takes the list's width without a width of its own; the title stays
    // readable once it has one.
    EXPECT_EQ(f.QryTemplates->ColumnWidth("TE_NAME"), 0);
    EXPECT_EQ(f.GrdTemplates->horizontalHeader()->length(), f.GrdTemplates->viewport()->width());
    f.QryTemplates->SetColumnWidth("TE_NAME", 150);
    QApplication::processEvents();
    EXPECT_GT(f.GrdTemplates->horizontalHeader()->height(), 0);

    // Use: the current template's id, OK.
    f.ActSelect->trigger();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.SelectID(), f.QryTemplates->FieldByName("TE_ID").AsInteger());
}

TEST_F(RemarksDialog, RemarkWithTemplates)
{
    Template("Standard", "Line 1\nLine 2");
    const int peId = Period("old remark");

    // "Remark templates", "Use": the whole text is replaced; OK returns it.
    QString remarks = "unchanged";
    AnswerModal([](QWidget *w) {
        auto *r = qobject_cast<TFrmMeasRemarks *>(w);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->MmoRemarks->toPlainText(), "old remark");
        AnswerModal([](QWidget *list) {
            auto *t = qobject_cast<TFrmTemplates *>(list);
            ASSERT_NE(t, nullptr);
            t->BtnSelect->click();
        });
        r->BtnTemplates->click();
        EXPECT_EQ(r->MmoRemarks->toPlainText(), "Line 1\nLine 2");
        // Cancel in the list leaves the remark as it is.
        r->MmoRemarks->setPlainText("typed");
        AnswerModal([](QWidget *list) { list->findChild<QPushButton *>("BtnClose")->click(); });
        r->BtnTemplates->click();
        EXPECT_EQ(r->MmoRemarks->toPlainText(), "typed");
        r->BtnOK->click();
    });
    ASSERT_EQ(TFrmMeasRemarks::Execute(nullptr, peId, remarks, rm2430), IDOK);
    EXPECT_EQ(remarks, "typed");
    EXPECT_EQ(Value(QStringLiteral("select remarks from periods where pe_id = %1").arg(peId)), "typed"); // stored on OK

    // Cancel returns and stores nothing.
    remarks = "unchanged";
    AnswerModal([](QWidget *w) { w->findChild<QPushButton *>("BtnCancel")->click(); });
    EXPECT_EQ(TFrmMeasRemarks::Execute(nullptr, peId, remarks, rm2430), IDCANCEL);
    EXPECT_EQ(remarks, "unchanged");
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(RemarksDialog, SaveEmptyRemarkAsTemplate)
{
    Exec("update measures set remarks = null");
    TFrmMeasRemarks r(nullptr, 0, rmABI);
    r.SetControls();
    EXPECT_EQ(r.MmoRemarks->toPlainText(), "");
    NameTemplate("Leer");
    r.BtnSaveTemplateClick();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Template <Leer> saved.");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONINFORMATION);
    EXPECT_EQ(Value("select te_content from rem_templates where te_name = 'Leer'"), "");
    EXPECT_GT(Value("select te_id from rem_templates where te_name = 'Leer'").toInt(), 0);
}

TEST_F(RemarksDialog, TemplateDialogChecksAndFailedWrite)
{
    TFrmTemplate t(nullptr, dmNew, 0, "content", false);
    t.SetControls();
    EXPECT_EQ(t.windowTitle(), "New template");
    t.BtnOKClick();
    EXPECT_NE(t.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Please enter name.");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
    // The name takes at most 100 characters.
    t.show();
    t.EdtTemplateName->setFocus();
    QTest::keyClicks(t.EdtTemplateName, QString(105, 'n'));
    EXPECT_EQ(t.EdtTemplateName->text().size(), 100);

    // A failing write is rolled back and reported; the dialog stays open.
    Exec("create unique index rem_templates_unq on rem_templates (te_name)");
    Template("Taken", "x");
    Boxes().clear();
    t.EdtTemplateName->setText("Taken");
    t.BtnOKClick();
    EXPECT_NE(t.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Lf(Boxes()[0].Text).contains("already assigned")) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(Count("select count(*) from rem_templates"), 1);
    EXPECT_EQ(t.EdtTemplateName->text(), "Taken");
    // Another name goes through.
    t.EdtTemplateName->setText("Free");
    t.BtnOKClick();
    EXPECT_EQ(t.result(), QDialog::Accepted);
    EXPECT_EQ(Value(QStringLiteral("select te_name from rem_templates where te_id = %1").arg(t.TeID())), "Free");
}
