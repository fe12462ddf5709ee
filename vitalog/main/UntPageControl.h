#pragma once

// The main window's page control: a tab widget whose page changes by the user (a click on a
// tab, the keyboard) ask first and may be refused (PgcMainChanging), and after which the
// page-entry steps run (PgcMainChange). Changes made by code (setCurrentWidget) ask nothing
// and run no entry steps; a caller that wants them runs them itself.

#include <QTabWidget>

#include <functional>

class TPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TPageControl(QWidget *Parent = nullptr);

    // Asked before a user change to the page of index NewIndex; false refuses it.
    std::function<bool(int NewIndex)> OnChanging;
    // Runs after a user change.
    std::function<void()> OnChange;

    // A change as the user makes it: asks, changes, runs the entry steps. False when refused
    // (or the page is the current one already).
    bool UserChangeTo(int Index);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    // The next visible page from the current one in the direction (+1, -1), -1 when none.
    int NextVisible(int Step) const;
};
