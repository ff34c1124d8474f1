#include "core/OperatorPrompt.h"

#include "core/EventHandler.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

class NoOperator : public OperatorPrompt {
public:
    void showPrompt(const QString&, const QString&, int, int, const QString&) override {}
    int waitResult() override { return 0; }
};

} // namespace

QString promptText(const QString& prompt)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(prompt.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return prompt;
    return document.object().value(QStringLiteral("text")).toString();
}

void OperatorPrompt::showCode(unsigned code, const QString& text, int icon, int buttons, const QString& key)
{
    // In the event log when it happens, not when the operator gets to see it: another asker's message may be up
    // for long, and an application that ends meanwhile would never record it.
    // A passing notice (an information without a button, such as a bottle's card being read) is no event: the
    // overlay shows it without its code until the next message, and the event log keeps what happened.
    const bool notice = icon == PromptIcon::kInformation && buttons == PromptButton::kNone;
    if (buttons != PromptButton::kOk && !notice)
        EventHandler::logEvent(code, promptText(text));
    showPrompt(EventHandler::codeText(code), text, icon, buttons, key);
}

OperatorPrompt& noOperator()
{
    static NoOperator nobody;
    return nobody;
}
