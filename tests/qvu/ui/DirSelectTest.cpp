#include "qvu/ui/QvuFrmDirSelect.h"
#include "qvu/ui/QvuFrmQueryValue.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// A temporary tree: <root>/a/a1, <root>/b/c.
class DirSelect : public SharedLanguage
{
protected:
    void SetUp() override
    {
        Root = TestEnv::NewTempDir(QStringLiteral("tree"));
        for (const char *sub : {"a/a1", "b/c"})
            ASSERT_TRUE(QDir().mkpath(Root + QLatin1Char('/') + QLatin1String(sub)));
    }

    // Answers the next name question with Name (OK), or cancels it when Name is null;
    // Then runs inside the question before it closes (to answer the one after it).
    static void AnswerName(const QString &Name, std::function<void()> Then = nullptr)
    {
        AnswerModal([Name, Then](QWidget *modal) {
            auto *q = qobject_cast<TFrmQueryValue *>(modal);
            ASSERT_TRUE(q);
            if (Then)
                Then();
            if (Name.isNull()) {
                QTest::keyClick(q->EdtText, Qt::Key_Escape);
                return;
            }
            q->EdtText->setText(Name);
            QTest::mouseClick(q->BtnOK, Qt::LeftButton);
        });
    }

    QStringList Entries(const QString &dir) const
    {
        return QDir(Root + QLatin1Char('/') + dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString Root;
};

} // namespace

// OK returns the tree's folder with a trailing "/"; Cancel leaves Dir alone.
TEST_F(DirSelect, ExecuteReturnsTheChosenFolder)
{
    QStringList seen;
    AnswerModal([&](QWidget *modal) {
        auto *f = qobject_cast<TFrmDirSelect *>(modal);
        ASSERT_TRUE(f);
        seen << f->LblPath->text() << f->LblCaption->text() << QString::number(f->BtnNewFolder->isVisible());
        f->BtnUpClick();
        QTest::mouseClick(f->BtnOK, Qt::LeftButton);
    });
    QString dir = Root + QStringLiteral("/a/a1");
    ASSERT_TRUE(TFrmDirSelect::Execute(dir, false, QStringLiteral("Backup folder:")));
    EXPECT_EQ(dir, Root + QStringLiteral("/a/"));
    EXPECT_EQ(seen, QStringList({Root + QStringLiteral("/a/a1"), "Backup folder:", "0"}));

    AnswerModal([](QWidget *modal) {
        auto *f = qobject_cast<TFrmDirSelect *>(modal);
        ASSERT_TRUE(f);
        f->SetPath(QDir::rootPath());
        QTest::mouseClick(f->BtnCancel, Qt::LeftButton);
    });
    dir = Root + QStringLiteral("/b");
    EXPECT_FALSE(TFrmDirSelect::Execute(dir));
    EXPECT_EQ(dir, Root + QStringLiteral("/b"));

    // The edit form starts from the default folder and writes the choice back.
    AnswerModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); });
    QLineEdit edit;
    ASSERT_TRUE(TFrmDirSelect::ExecuteForEdit(&edit, Root + QStringLiteral("/b/c")));
    EXPECT_EQ(edit.text(), Root + QStringLiteral("/b/c/"));
}

// A folder that no longer exists is not selected; the first node is expanded and OK asks for
// a folder instead of closing.
TEST_F(DirSelect, MissingStartFolderSelectsNothing)
{
    TFrmDirSelect form;
    form.Setup(Root + QStringLiteral("/gone"), true, QString(), false);
    EXPECT_EQ(form.Path(), "");
    EXPECT_EQ(form.LblPath->text(), "");
    EXPECT_EQ(form.LblCaption->text(), "Bitte wählen Sie den Ordner aus:");
    const QModelIndex first = form.TrvDir->model()->index(0, 0, form.TrvDir->rootIndex());
    EXPECT_TRUE(form.TrvDir->isExpanded(first));

    TScriptedMsgBoxes boxes;
    form.ActOKExecute();
    EXPECT_EQ(form.result(), 0);
    form.ActNewFolderExecute();
    EXPECT_EQ(boxes.Texts2(),
              QStringList({"Der ausgewählte Eintrag ist kein Ordner. Bitte wählen Sie einen Ordner aus.",
                           "Der ausgewählte Eintrag ist kein Ordner. Bitte wählen Sie den Ordner aus, in dem der "
                           "neue Ordner angelegt werden soll."}));
}

// New folder: a name the system refuses (too long, or a path that would land elsewhere) is
// reported and asked again; an accepted name is created and selected; cancelling the
// question changes nothing.
TEST_F(DirSelect, NewFolder)
{
    TFrmDirSelect form;
    form.Setup(Root + QStringLiteral("/b"), true, QString(), false);
    TScriptedMsgBoxes boxes;
    QString prompt;
    AnswerName(QString(300, QLatin1Char('x')), [&] {
        prompt = qobject_cast<TFrmQueryValue *>(QApplication::activeModalWidget())->LblCaption->text();
        AnswerName(QStringLiteral("c/d"), [] { AnswerName(QStringLiteral("new")); });
    });
    form.ActNewFolderExecute();
    EXPECT_EQ(prompt, "Name des neuen Ordners:");
    const QString refused = QStringLiteral("Der neue Ordner kann nicht angelegt werden. Bitte prüfen Sie, ob der Name "
                                           "ein gültiger Ordnername ist.");
    EXPECT_EQ(boxes.Texts2(), QStringList({refused, refused}));
    EXPECT_EQ(Entries("b"), QStringList({"c", "new"}));
    EXPECT_EQ(Entries("b/c"), QStringList());
    EXPECT_EQ(form.Path(), Root + QStringLiteral("/b/new"));

    AnswerName(QString());
    form.ActNewFolderExecute();
    EXPECT_EQ(Entries("b/new"), QStringList());
    EXPECT_EQ(form.Path(), Root + QStringLiteral("/b/new"));
    EXPECT_EQ(boxes.Calls().size(), 2);
}
