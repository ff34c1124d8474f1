#pragma once
// A page whose widgets are built when it is first shown. The start-up makes several pages only to connect their
// slots and start their timers; building their widgets (style sheets, icons decoded from their pictures) there
// would delay the first window for pages the operator may never open.

#include <QWidget>

class BuiltOnShow : public QWidget {
public:
    using QWidget::QWidget;

    void setVisible(bool visible) override
    {
        // Before the show itself: widgets made after it would stay hidden.
        if (visible)
            buildWidgets();
        QWidget::setVisible(visible);
    }

    // Builds the widgets the first time; later calls do nothing.
    virtual void buildWidgets() = 0;
};
