#pragma once
// The machine's active events as a table (code, description), following every change while it is visible; a tap
// on a row shows that event in the message overlay. Deleted when closed; the next use builds it again.

#include <QModelIndex>
#include <QStandardItemModel>
#include <QWidget>

namespace Ui {
class WarningForm;
}

class WarningForm : public QWidget {
    Q_OBJECT

public:
    explicit WarningForm(QWidget* parent = nullptr);
    ~WarningForm() override;

public slots:
    void on_pushButton_back_clicked();
    void updateTableView();
    void showEvent(QShowEvent* event) override;
    void showToolTip(QModelIndex index);

private:
    Ui::WarningForm* ui;
    QStandardItemModel model_;
};
