#include "core/PromptTurns.h"

#include "core/OperatorPrompt.h"

namespace PromptTurns {

bool isNotice(int buttons)
{
    return buttons != PromptButton::kOk && (buttons & PromptButton::kYesNo) == 0;
}

std::uint32_t eventCodeOf(const QString& title)
{
    bool isCode = false;
    const std::uint32_t code = title.toUInt(&isCode, 16);
    return isCode ? code : 0;
}

Turn turnOf(const Overlay& overlay, const Request& request)
{
    // Another worker's question under the same key that its worker still waits for: replacing it would leave that
    // worker without an answer for good.
    const bool othersQuestion = overlay.up && overlay.questionAwaited;
    if (request.buttons == PromptButton::kOk && othersQuestion)
        return Turn::AnswerAtOnce; // nothing of this worker's is up: nothing to take down
    // The same fault told by another worker (the job cut by the lost bus the service reports): the operator sees
    // the latest word on it at once instead of after closing the first. Only between notices: a question is
    // neither replaced nor held back. Nor is a graver notice: a warning of the same event says less (the job
    // waiting for full heads, under the feeding's fault that a head's level never rose), so it waits its turn.
    const bool sameEventNotice = overlay.up && request.key != overlay.ownerKey && overlay.event != 0 &&
                                 eventCodeOf(request.title) == overlay.event && isNotice(request.buttons) &&
                                 isNotice(overlay.buttons) && request.icon >= overlay.icon;
    if (sameEventNotice)
        return Turn::Show;
    if (overlay.up && (request.key != overlay.ownerKey || othersQuestion))
        return Turn::Wait;
    return request.buttons == PromptButton::kOk ? Turn::TakeDown : Turn::Show;
}

bool keepsItsTurn(const Request& waiting, const Request& next)
{
    if (!isNotice(waiting.buttons))
        return false;
    if (next.buttons == PromptButton::kOk)
        return false;
    const std::uint32_t event = eventCodeOf(waiting.title);
    const bool sameWord = event != 0 ? eventCodeOf(next.title) == event && isNotice(next.buttons)
                                     : next.title == waiting.title && next.prompt == waiting.prompt;
    return !sameWord;
}

} // namespace PromptTurns
