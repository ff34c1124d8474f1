#pragma once
// The IPv4 settings of the machine's wired adapter: its address, mask and gateway or DHCP, a warning when it has
// no link, and a save that hands canonical addresses (never the typed texts) to the network settings. Deleted
// when closed; the next use builds it again.

#include "ui/IMsgForm.h"

#include <QWidget>

namespace Ui {
class NetForm;
}

class NetForm : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    explicit NetForm(QWidget* parent = nullptr);
    ~NetForm() override;

signals:
    void showKeyBoard(int x, int y);

public slots:
    void on_checkBox_dhcp_clicked();
    void on_pushButton_Save_clicked();
    void on_pushButton_back_clicked();
    void initNetwork();
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::NetForm* ui;
};
