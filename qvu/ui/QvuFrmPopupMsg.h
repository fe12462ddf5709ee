#pragma once

// The one small borderless popup window that shows a working text ("Please wait...") while
// the caller keeps working. Programs use the popup stack of QvuMisc.h (PushPopupMsg ...).

#include <QWidget>

class TFrmPopupMsg : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmPopupMsg(QWidget *AOwner);

    const QString &Text() const { return FText; }
    // Takes the trimmed text and sizes the window to it (client 400 wide, at most 480 high).
    void SetText(const QString &Text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override; // the user cannot close the popup

private:
    QString FText;
};

// Shows Text in the popup window, creating it (owned by AOwner, centred over it or on the
// screen) when none exists; an existing window keeps its place.
void ShowPopupMsg(const QString &Text, QWidget *AOwner = nullptr);
// Frees the popup window, if any.
void ClosePopupMsg();
// The popup window while one exists.
TFrmPopupMsg *PopupMsgForm();
