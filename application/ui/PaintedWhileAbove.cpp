#include "ui/PaintedWhileAbove.h"

#include <QEvent>
#include <QWidget>

PaintedWhileAbove::PaintedWhileAbove(QWidget* widget, QWidget* cover, QObject* owner)
    : QObject(owner), widget_(widget), cover_(cover)
{
    widget_->installEventFilter(this);
    // The cover restacked moves the widget against it as well, without telling the widget.
    if (cover)
        cover->installEventFilter(this);
    follow();
}

bool PaintedWhileAbove::stacksAbove(const QWidget* widget, const QWidget* cover)
{
    const QWidget* parent = widget->parentWidget();
    if (!cover || !parent || cover->parentWidget() != parent)
        return true;
    // A parent's children are kept in stacking order, the lowest first.
    const QObjectList& siblings = parent->children();
    return siblings.indexOf(const_cast<QWidget*>(widget)) > siblings.indexOf(const_cast<QWidget*>(cover));
}

bool PaintedWhileAbove::eventFilter(QObject* watched, QEvent* event)
{
    const bool restacked = event->type() == QEvent::ZOrderChange || event->type() == QEvent::ParentChange;
    if (restacked && (watched == widget_ || watched == cover_))
        follow();
    return false;
}

void PaintedWhileAbove::follow()
{
    if (!widget_)
        return;
    const bool above = stacksAbove(widget_, cover_);
    if (widget_->updatesEnabled() != above)
        widget_->setUpdatesEnabled(above);
}
