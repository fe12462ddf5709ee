#pragma once

#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

// The texts of a list's cells (its first 50 rows) that their column shows cut: the text in the
// cell's font, with the style's margins either side, is wider than its column. The free column
// stretched over the view's rest is left out: its texts may wrap.
inline QStringList CutCells(QTableView *View)
{
    QStringList cut;
    const QHeaderView *header = View->horizontalHeader();
    const QAbstractItemModel *model = View->model();
    int last = -1;
    for (int v = header->count() - 1; v >= 0 && last < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            last = header->logicalIndex(v);
    const int margin = View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
    for (int r = 0; r < qMin(model->rowCount(), 50); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            if (header->isSectionHidden(c) || (c == last && header->stretchLastSection()))
                continue;
            const QModelIndex cell = model->index(r, c);
            const QString text = cell.data().toString();
            const QVariant font = cell.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : View->font());
            if (!text.isEmpty() && header->sectionSize(c) < metrics.horizontalAdvance(text) + 2 * margin)
                cut << text;
        }
    return cut;
}

// Whether a widget lies wholly inside the window it is part of (nothing of it runs past an edge).
inline bool InsideOf(const QWidget *Child, const QWidget *Window)
{
    return Window->rect().contains(QRect(Child->mapTo(Window, QPoint(0, 0)), Child->size()));
}

// The failures the running test has had so far.
inline int TestFailuresSoFar()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    int failures = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i)
        failures += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

// Answers the next modal window from inside its event loop, so a test never waits on it:
// Answer receives the modal window (retried for a while until one shows; when none shows the
// test's own check fails on the null pointer). When a check inside Answer fails and leaves the
// window open (an ASSERT returns at once, before the window's button), the window is closed,
// so that the test goes on to fail instead of waiting on it.
inline void AnswerModal(std::function<void(QWidget *)> Answer, int Tries = 50)
{
    QTimer::singleShot(10, [Answer, Tries] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && Tries > 0) {
            AnswerModal(Answer, Tries - 1);
            return;
        }
        const int failures = TestFailuresSoFar();
        const QPointer<QWidget> window(modal);
        Answer(modal);
        if (!window || !window->isVisible() || TestFailuresSoFar() == failures)
            return;
        ADD_FAILURE() << "closed the window " << window->metaObject()->className() << " \""
                      << window->windowTitle().toStdString() << "\" that the failed answer left open";
        if (auto *dialog = qobject_cast<QDialog *>(window.data()))
            dialog->reject();
        if (window && window->isVisible())
            window->hide(); // a dialog that refuses to be rejected still ends its modal loop
    });
}

// Answers MsgBox and MsgBox2 from a script while it lives (then the previous routines return)
// and records every question. Answers are taken in order; when they run out, DefaultAnswer.
class TScriptedMsgBoxes
{
public:
    struct TCall
    {
        QString Text;
        QString Text2;
        QString Buttons;
        unsigned Flags = 0;
        QWidget *Owner = nullptr;
    };

    explicit TScriptedMsgBoxes(QList<int> Answers = {}, int DefaultAnswer = IDOK)
        : FSavedProc(MsgBoxProc), FSaved2Proc(MsgBox2Proc)
    {
        State() = {std::move(Answers), DefaultAnswer, {}};
        MsgBoxProc = [](const QString &Text, unsigned Flags, QWidget *Owner) {
            return Answer({Text, QString(), QString(), Flags, Owner});
        };
        MsgBox2Proc = [](const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags,
                         QWidget *Owner) { return Answer({Text, Text2, Buttons, Flags, Owner}); };
    }
    ~TScriptedMsgBoxes()
    {
        MsgBoxProc = FSavedProc;
        MsgBox2Proc = FSaved2Proc;
    }
    TScriptedMsgBoxes(const TScriptedMsgBoxes &) = delete;
    TScriptedMsgBoxes &operator=(const TScriptedMsgBoxes &) = delete;

    const QList<TCall> &Calls() const { return State().Calls; }
    // The detail texts (or the texts, for boxes without one) in order.
    QStringList Texts2() const
    {
        QStringList texts;
        for (const TCall &c : State().Calls)
            texts << (c.Text2.isEmpty() ? c.Text : c.Text2);
        return texts;
    }
    void SetAnswers(QList<int> Answers) { State().Answers = std::move(Answers); }

private:
    struct TState
    {
        QList<int> Answers;
        int DefaultAnswer = IDOK;
        QList<TCall> Calls;
    };
    static TState &State()
    {
        static TState state;
        return state;
    }
    static int Answer(const TCall &Call)
    {
        State().Calls << Call;
        return State().Answers.isEmpty() ? State().DefaultAnswer : State().Answers.takeFirst();
    }

    TMsgBoxProc FSavedProc;
    TMsgBox2Proc FSaved2Proc;
};

// Leaves the shared translation module as every test expects it: German, built-in texts.
class SharedLanguage : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
        DmLangQvu()->UpdateStrings();
    }
};

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
