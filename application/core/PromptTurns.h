#pragma once
// The rule the message overlay follows for the requests of worker threads: whether a request goes up now, takes
// its asker's message down, is answered at once or waits its turn, and what a thread's new request does to the one
// it left waiting. The overlay holds the state; this decides, so the rule is read and tested in one place.

#include <QString>

#include <cstdint>

namespace PromptTurns {

struct Request {
    QString title; // an event code as eight hexadecimal digits, or empty
    QString prompt;
    int icon = 0;
    int buttons = 0;
    QString key;
};

// The overlay as a worker's request finds it.
struct Overlay {
    bool up = false;
    QString ownerKey;
    bool questionAwaited = false; // the message up is a worker's question its worker still waits for
    std::uint32_t event = 0;      // the event code of its title, 0 for none
    int buttons = 0;
    int icon = 0;
};

enum class Turn {
    Show,         // goes up now, in place of whatever is up
    TakeDown,     // a take-down (PromptButton::kOk) of the asker's message: the overlay is released
    AnswerAtOnce, // a take-down with nothing of the asker's up: answered, nothing changes
    Wait,         // waits its turn until the overlay is released
};

// A message that asks nothing: the asker learns at most that it was closed.
bool isNotice(int buttons);
// The event code a worker put in the title; 0 for none (code 0 is every untold cause, no event).
std::uint32_t eventCodeOf(const QString& title);

Turn turnOf(const Overlay& overlay, const Request& request);

// A thread asks again while its last request still waits its turn: true when that one still goes up in its turn.
// A notice keeps its turn, so no job message is lost behind another asker's; a question goes (nobody reads its
// answer now), as does a notice the new request takes down or says again (the same event's latest word).
bool keepsItsTurn(const Request& waiting, const Request& next);

} // namespace PromptTurns
