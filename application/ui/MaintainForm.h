#pragma once
// The operator's maintenance plan: twelve routine tasks, each with a cycle in days and the date it was last done
// (config/MaintainPlan.json). The page lists the share of each cycle that is left, takes the operator's word that
// a task is done, and checks the plan every minute: the maintenance event is active while a task is due, and an
// error message goes up while a task is overdue by a further whole cycle. "Today" is the shared clock's date.

#include "ui/BuiltOnShow.h"
#include "ui/IMsgForm.h"

#include <QList>
#include <QStandardItemModel>
#include <QStringList>

#include <cstdint>

namespace Ui {
class MaintainForm;
}

class MaintainForm : public BuiltOnShow, public IMsgForm {
    Q_OBJECT

public:
    static constexpr std::uint32_t kMaintenanceEvent = 0xFFFF07;
    static const char* const kPlanFile; // "config/MaintainPlan.json"

    explicit MaintainForm(QWidget* parent = nullptr);
    ~MaintainForm() override;

    void startCheckTimer();
    void buildWidgets() override;
    // The periodic check: the cycle texts, the error message of a task overdue by a further cycle, the event.
    void checkPlan();
    // Share of the cycle left, in per cent: 100 - days since * 100 / cycle, truncated.
    static std::int64_t cycleLeft(std::int64_t daysSince, int cycle);
    QStandardItemModel& model() { return planModel; }

public slots:
    void showToolTip(QModelIndex index);
    void on_pushButton_back_clicked();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QString cycleText(std::int64_t left) const;
    void reportUndatedTasks(const QJsonObject& plan) const;
    // Reads the plan; a damaged one is kept aside and named (loadJsonFile) and the plan rebuilt from the dates its
    // bytes still hold, so that no task's cycle restarts unseen. False only when there is nothing to read.
    // `rebuilt`, when given, is set when the plan was rebuilt.
    static bool loadPlan(QJsonObject& plan, bool* rebuilt = nullptr);
    // The plan of every task date found in a damaged plan kept aside; written in the plan's place.
    static QJsonObject rebuiltPlan(const QString& keptPlan);
    // Days from the date under the task's key to today; 0 for a missing key or a value that is no date.
    static std::int64_t daysSince(const QJsonObject& plan, int task);

    Ui::MaintainForm* ui = nullptr;
    QStringList taskNames;
    QList<int> taskCycles;
    QStandardItemModel planModel;
    int checkTimerId = 0;
};
