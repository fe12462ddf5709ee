#pragma once

// A label styled as a hyperlink.

#include <QLabel>

class TQxcHyperlinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TQxcHyperlinkLabel(QWidget *parent = nullptr);

    // The address; a new one also becomes the tool tip when that was empty or the old address.
    const QString &URL() const { return FUrl; }
    void SetURL(const QString &Value);

signals:
    // The label opens nothing itself: the form that uses it handles the click.
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString FUrl;
};
