#pragma once
// An operator in front of the message overlay: records every message shown (title, text, icon, buttons) and
// answers it by rule once the page waits for it. A rule matches the start of a text and may hold its answer back
// until a condition is met (the machine has done something first). Messages without buttons are not answered.

#include "ui/MsgForm.h"

#include "core/Singleton.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>

struct ShownMessage {
    QString title;
    QString text;
    int icon = 0;
    int buttons = 0;
};

class ScriptedOperator : public QObject {
public:
    enum Answer { Yes, No, Close };

    ScriptedOperator()
    {
        connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown, this,
                [this](QString title, QString text, int icon, int btn, QString) {
                    shown.append({title, text, icon, btn});
                    if (btn == 0)
                        return;
                    schedule(text);
                });
    }

    // Answers messages starting with `prefix` with `answer`, once `when` holds (polled on the GUI thread); a rule
    // given `times` answers that many messages, and the next rule that matches answers those after.
    void rule(const QString& prefix, Answer answer, std::function<bool()> when = {}, int times = -1)
    {
        rules_.append({prefix, answer, std::move(when), times});
    }

    QStringList texts() const
    {
        QStringList all;
        for (const ShownMessage& message : shown)
            all << message.text;
        return all;
    }

    QVector<ShownMessage> shown;

private:
    struct Rule {
        QString prefix;
        Answer answer;
        std::function<bool()> when;
        int times = -1;
    };

    void schedule(const QString& text)
    {
        Rule chosen{QString(), (Singleton<MsgForm>::instance()->shownButtons() & PromptButton::kYes) ? Yes : Close, {}};
        for (Rule& rule : rules_)
            if (text.startsWith(rule.prefix) && rule.times != 0) {
                if (rule.times > 0)
                    --rule.times;
                chosen = rule;
                break;
            }
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, chosen, text] {
            MsgForm* form = Singleton<MsgForm>::instance();
            // The message was replaced or taken down meanwhile: nothing to answer.
            if (!form->isUp() || form->shownText() != text) {
                timer->deleteLater();
                return;
            }
            if (chosen.when && !chosen.when())
                return;
            timer->deleteLater();
            timer->stop();
            if (chosen.answer == Yes)
                form->on_pushButton_Yes_clicked();
            else if (chosen.answer == No)
                form->on_pushButton_No_clicked();
            else
                form->on_pushButton_close_clicked();
        });
        timer->start(1);
    }

    QVector<Rule> rules_;
};
