#pragma once

#include "qvu/ui/QvuDmLang.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

// Answers the next modal window from inside its event loop, so a test never waits on it:
// Answer receives the modal window (retried for a while until one shows; when none shows the
// test's own check fails on the null pointer).
inline void AnswerModal(std::function<void(QWidget *)> Answer, int Tries = 50)
{
    QTimer::singleShot(10, [Answer, Tries] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && Tries > 0)
            AnswerModal(Answer, Tries - 1);
        else
            Answer(modal);
    });
}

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
