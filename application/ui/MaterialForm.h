#pragma once
// The wax bottles of the ink box as the background service knows them from their material cards: per bottle the
// card's type code, its state, a gauge of the wax left, and a button that shows the card and makes an installed
// bottle the one in use for its wax. Everything shown is worked out again from the card table at each refresh.

#include "ui/BuiltOnShow.h"

#include <QString>

namespace Ui {
class MaterialForm;
}

class MaterialForm : public BuiltOnShow {
    Q_OBJECT

public:
    explicit MaterialForm(QWidget* parent = nullptr);
    ~MaterialForm() override;

    void buildWidgets() override;
    // Nothing to do while the widgets are not built: the first show builds them and refreshes.
    void refresh();
    // Shows one slot (3 to 6; others are ignored). A negative rest hides the gauge and disables the button.
    void updateSlotLabels(int slot, QString typeText, QString stateText, int rest, int nominal);
    void activateSlot(int card, QString stateText);

    // "yyyy-MM-dd" five years after the date in the serial number's first eight characters; empty when they are
    // no date.
    static QString expiryDate(const QString& serial);

public slots:
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_6_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::MaterialForm* ui = nullptr;
};
