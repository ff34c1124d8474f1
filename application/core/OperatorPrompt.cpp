#include "core/OperatorPrompt.h"

#include "core/EventHandler.h"

namespace {

class NoOperator : public OperatorPrompt {
public:
    void showPrompt(const QString&, const QString&, int, int, const QString&) override {}
    int waitResult() override { return 0; }
};

} // namespace

void OperatorPrompt::showCode(unsigned code, const QString& text, int icon, int buttons, const QString& key)
{
    showPrompt(EventHandler::codeText(code), text, icon, buttons, key);
}

OperatorPrompt& noOperator()
{
    static NoOperator nobody;
    return nobody;
}
