/*
 * Sends left clicks on a tab and the Ctrl+Tab and Ctrl+Page keys through UserChangeTo, which asks
 * OnChanging, sets the page and then runs OnChange. The event filter sees a press before the tab
 * bar does, so the page can't switch before the question is answered.
 */
#include "vitalog/main/UntPageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

TPageControl::TPageControl(QWidget *Parent) : QTabWidget(Parent)
{
    tabBar()->installEventFilter(this);
    // The tab bar takes no keyboard changes of its own: they come through keyPressEvent.
    tabBar()->setFocusPolicy(Qt::NoFocus);
}

bool TPageControl::UserChangeTo(int Index)
{
    if (Index < 0 || Index >= count() || Index == currentIndex())
        return false;
    if (OnChanging && !OnChanging(Index))
        return false;
    setCurrentIndex(Index);
    if (OnChange)
        OnChange();
    return true;
}

int TPageControl::NextVisible(int Step) const
{
    // No wrap-around: with pages 0 to 3 and page 2 hidden, +1 from 1 gives 3, and +1 from 3 gives
    // -1, which UserChangeTo refuses by its range check.
    for (int i = currentIndex() + Step; i >= 0 && i < count(); i += Step)
        if (isTabVisible(i) && isTabEnabled(i))
            return i;
    return -1;
}

bool TPageControl::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == tabBar()) {
        // Qt reports the second press of a quick pair as a double click, so both types are needed.
        if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick) {
            const auto *m = static_cast<QMouseEvent *>(Event);
            const int index = tabBar()->tabAt(m->position().toPoint());
            if (m->button() == Qt::LeftButton && index >= 0) {
                UserChangeTo(index);
                return true; // the tab bar never changes the page by itself
            }
        } else if (Event->type() == QEvent::Wheel) {
            // Swallowed, since QTabBar would otherwise turn the wheel into a page change that
            // skips OnChanging.
            return true;
        }
    }
    return QTabWidget::eventFilter(Watched, Event);
}

void TPageControl::keyPressEvent(QKeyEvent *Event)
{
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    int step = 0;
    if (ctrl && (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_PageDown))
        step = 1;
    else if (ctrl && (Event->key() == Qt::Key_Backtab || Event->key() == Qt::Key_PageUp))
        step = -1;
    if (step == 0) {
        QTabWidget::keyPressEvent(Event);
        return;
    }
    UserChangeTo(NextVisible(step));
    Event->accept();
}
