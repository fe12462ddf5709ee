#pragma once

// A panel that accepts files dropped from the desktop's file manager.

#include <QFrame>
#include <QStringList>

#include <functional>

class TQxcDropFilePanel : public QFrame
{
    Q_OBJECT
public:
    using TFilesDroppedEvent = std::function<void(const QStringList &Filenames)>;
    using TBeforePaintEvent = std::function<void(TQxcDropFilePanel *Sender, bool &Done)>;
    using TNotifyEvent = std::function<void(TQxcDropFilePanel *Sender)>;

    explicit TQxcDropFilePanel(QWidget *parent = nullptr);

    // Drops are accepted while EnableDrop is set.
    bool EnableDrop() const { return FEnableDrop; }
    void SetEnableDrop(bool Value);

    // Receives the full paths of all files of one drop, in drop order.
    void SetOnFilesDropped(TFilesDroppedEvent Event) { FOnFilesDropped = std::move(Event); }
    // Runs before the panel paints; setting Done skips the panel's own painting.
    void SetOnBeforePaint(TBeforePaintEvent Event) { FOnBeforePaint = std::move(Event); }
    // Runs after the panel painted itself.
    void SetOnAfterPaint(TNotifyEvent Event) { FOnAfterPaint = std::move(Event); }

protected:
    virtual void DoFilesDropped(const QStringList &Filenames);
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool FEnableDrop = true;
    TFilesDroppedEvent FOnFilesDropped;
    TBeforePaintEvent FOnBeforePaint;
    TNotifyEvent FOnAfterPaint;
};
