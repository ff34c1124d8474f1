#pragma once
// A child widget shown and taken away by restacking alone: lowered beneath an opaque sibling that covers it, it
// stays shown, yet Qt would still paint it there at every repaint of the window beneath that sibling. Style sheets
// give a button a new palette at each of its paints, and each such paint leaves a new picture in Qt's pixmap cache,
// so a widget painted unseen fills that cache. While the widget lies beneath the cover its updates are turned off,
// so Qt skips it; raised above the cover it is painted as before.

#include <QObject>
#include <QPointer>

class QWidget;

class PaintedWhileAbove : public QObject {
public:
    // Watches `widget`'s and `cover`'s places in its parent's stacking; `cover` is the sibling that hides it when it
    // lies beneath. Owned by `owner` (the window that holds both): a widget that outlives that window is taken out of
    // it first, which turns its updates on again.
    PaintedWhileAbove(QWidget* widget, QWidget* cover, QObject* owner);

    // True while `widget` is stacked above `cover` (or `cover` is gone or not its sibling).
    static bool stacksAbove(const QWidget* widget, const QWidget* cover);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> widget_;
    QPointer<QWidget> cover_;
};
