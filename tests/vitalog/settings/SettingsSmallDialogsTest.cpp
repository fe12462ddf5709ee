// The small dialogs only the settings dialog opens: the ABI measuring-range switch, the
// printout-name prompt and the PDF folder picker.

#include "qvu/ui/QvuCmpStandard.h"
#include "support/DialogTest.h"
#include "vitalog/settings/FrmABIRangeExtend.h"
#include "vitalog/settings/FrmPDFDest.h"
#include "vitalog/settings/FrmPrintCfg.h"

#include <QCheckBox>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace VitalogTest;

using AbiDialogs = DialogTest;
using SmallDialogs = DialogTest;

// Drives three modal dialogs through their static Execute calls and checks both the button code
// returned and what the caller gets back: a stored user setting, a name or a folder path.
// AnswerModal comes before each Execute, because a modal call does not return until its dialog
// closes; the handler fills in the widgets and clicks the closing button. Reading the setting
// before and after the cancelled call shows that only OK stores the ticked box.
TEST_F(AbiDialogs, RangeSwitch)
{
    TSettings &user = *AppRegSettings();
    EXPECT_FALSE(user.RdBoolean("ABI\rRangeExtend\r0"));
    // Cancel leaves it, whatever the box says.
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmABIRangeExtend *>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->ChbRangeExtend->isChecked());
        f->ChbRangeExtend->setChecked(true);
        f->BtnCancel->click();
    });
    EXPECT_EQ(TFrmABIRangeExtend::Execute(nullptr), IDCANCEL);
    EXPECT_FALSE(user.RdBoolean("ABI\rRangeExtend\r0"));
    AnswerModal([](QWidget *w) {
        auto *f = static_cast<TFrmABIRangeExtend *>(w);
        f->ChbRangeExtend->setChecked(true);
        f->BtnOK->click();
    });
    EXPECT_EQ(TFrmABIRangeExtend::Execute(nullptr), IDOK);
    EXPECT_TRUE(user.RdBoolean("ABI\rRangeExtend\r0"));
}

TEST_F(SmallDialogs, PrintoutName)
{
    // A single blank-only name passes while an empty one does not, so the check is on emptiness,
    // not on content; a "|" anywhere blocks closing.
    const struct
    {
        const char *Typed;
        bool Closes;
    } cases[] = {{"", false}, {"   ", true}, {"Kurz|lang", false}, {" Report A ", true}};
    for (const auto &c : cases) {
        // A new dialog for each case, as a result of Accepted would otherwise carry over to the
        // next one. It is never shown: result() starts as Rejected and changes only if the click
        // on OK accepts.
        TFrmPrintCfg f(nullptr);
        f.EdtName->setText(c.Typed);
        f.BtnOK->click();
        EXPECT_EQ(f.result() == QDialog::Accepted, c.Closes) << c.Typed;
        if (c.Closes)
            EXPECT_EQ(f.CfgName(), c.Typed); // untrimmed
    }
    EXPECT_TRUE(Boxes().isEmpty());
    // A start value no case types, so that the final comparison proves Execute wrote to the
    // caller's string.
    QString name = "unchanged";
    AnswerModal([](QWidget *w) {
        w->findChild<QLineEdit *>("EdtName")->setText("Standard");
        w->findChild<QPushButton *>("BtnOK")->click();
    });
    ASSERT_EQ(TFrmPrintCfg::Execute(nullptr, name), IDOK);
    EXPECT_EQ(name, "Standard");
}

TEST_F(SmallDialogs, PdfFolder)
{
    const QString dir = TestEnv::NewTempDir("pdf");
    // Nothing selected: OK returns an empty path, also after the tree took a current row
    // without a selection when it got the focus.
    QString dest = "unchanged";
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmPDFDest *>(w);
        ASSERT_NE(f, nullptr);
        // QFileSystemModel reads folders in the background, so rows appear only while events are
        // processed. Without a row the focus event below would find nothing to make current.
        ASSERT_TRUE(TestEnv::ProcessEventsUntil([f] { return f->FsModel->rowCount(f->TvwShell->rootIndex()) > 0; }));
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        // Sent straight to the tree, so the test does not depend on the window system activating
        // the dialog.
        QCoreApplication::sendEvent(f->TvwShell, &focus);
        EXPECT_TRUE(f->TvwShell->currentIndex().isValid());
        EXPECT_TRUE(f->TvwShell->selectionModel()->selectedRows().isEmpty());
        f->BtnOK->click();
    });
    ASSERT_EQ(TFrmPDFDest::Execute(nullptr, dest), IDOK);
    EXPECT_EQ(dest, "");
    // A selected folder: its absolute path.
    AnswerModal([dir](QWidget *w) {
        auto *f = qobject_cast<TFrmPDFDest *>(w);
        // The path goes in with a trailing slash and is expected back without it.
        ASSERT_TRUE(f->SelectPath(dir + "/"));
        f->BtnOK->click();
    });
    ASSERT_EQ(TFrmPDFDest::Execute(nullptr, dest), IDOK);
    EXPECT_EQ(dest, dir);
}
