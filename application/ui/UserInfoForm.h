#pragma once
// The machine's usage totals from config/UseInfo.json: run time in all and since switched on, print time, wax used
// and layers printed. Read each time the page is shown.

#include <QWidget>

namespace Ui {
class UserInfoForm;
}

class UserInfoForm : public QWidget {
    Q_OBJECT

public:
    explicit UserInfoForm(QWidget* parent = nullptr);
    ~UserInfoForm() override;

public slots:
    void on_pushButton_back_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::UserInfoForm* ui;
};
