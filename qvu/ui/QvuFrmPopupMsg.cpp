/*
 * Keeps at most one borderless popup on screen that shows a working text while the caller stays
 * busy. ShowPopupMsg creates the window on first use and later only swaps its text; SetText
 * measures the text and sizes the window, and paintEvent draws frame and text itself.
 * ClosePopupMsg deletes the window directly, since closeEvent refuses a normal close.
 */
#include "qvu/ui/QvuFrmPopupMsg.h"

#include "qvu/ui/QvuMisc.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {

// Becomes null by itself when the window is deleted, also when its owner takes it along, so the
// next call creates a new one.
QPointer<TFrmPopupMsg> PopupForm;

constexpr int TextWidth = 360;
constexpr int ClientWidth = 400;
constexpr int Margin = 20;
constexpr int MaxTextHeight = 440;

// Measuring and drawing must use the same flags and width, or the lines would wrap differently
// from the computed height.
constexpr int TextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

TFrmPopupMsg::TFrmPopupMsg(QWidget *AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmPopupMsg"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    if (QWidget *mainForm = AppMainForm())
        setFont(mainForm->font());
}

void TFrmPopupMsg::SetText(const QString &Text)
{
    FText = Text.trimmed();
    const QRect measured = fontMetrics().boundingRect(QRect(0, 0, TextWidth, 100000), TextFlags, FText);
    // A text 100 high gives a window of 140; one 600 high is capped at 440 + 40 = 480, its end cut
    // off.
    setFixedSize(ClientWidth, qMin(measured.height(), MaxTextHeight) + 2 * Margin);
    update();
}

void TFrmPopupMsg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const int w = width(), h = height();
    p.fillRect(0, 0, w, 2, shadow);          // top, 2 px
    p.fillRect(0, 0, 2, h, shadow);          // left, 2 px
    p.fillRect(0, h - 1, w, 1, shadow);      // bottom, and once more inside it
    p.fillRect(0, h - 2, w, 1, shadow);
    p.fillRect(w - 1, 0, 1, h, shadow);      // right, and once more inside it
    p.fillRect(w - 2, 0, 1, h, shadow);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect().adjusted(Margin, Margin, -Margin, -Margin), TextFlags, FText);
}

void TFrmPopupMsg::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void ShowPopupMsg(const QString &Text, QWidget *AOwner)
{
    const bool created = !PopupForm;
    if (created)
        PopupForm = new TFrmPopupMsg(AOwner);
    PopupForm->SetText(Text);
    if (created) {
        const QRect area = AOwner ? AOwner->frameGeometry()
                                  : (PopupForm->screen() ? PopupForm->screen()->geometry()
                                                         : QRect(0, 0, 800, 600));
        PopupForm->move(area.center() - PopupForm->rect().center());
    }
    PopupForm->show();
    PopupForm->raise();
    // Paints at once, because the caller may not return to the event loop for some time.
    PopupForm->repaint();
}

void ClosePopupMsg()
{
    delete PopupForm.data();
}

TFrmPopupMsg *PopupMsgForm()
{
    return PopupForm.data();
}
