#pragma once
// A client's request can keep a thread busy far longer than a shutdown may wait (a statement of its own SQL that
// never ends). The work that can be cut short from another thread registers how while it runs; the server's stop
// cuts it short through here. Each connection's requests run on a thread of their own, so several may run at once.

#include <functional>
#include <list>
#include <mutex>

class ClientWorkInterrupt {
public:
    // While it lives, interrupt() calls `cutShort` (from whichever thread asks). The action must be safe to call
    // from another thread while the work runs.
    class Scope {
    public:
        Scope(ClientWorkInterrupt& owner, std::function<void()> cutShort);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ClientWorkInterrupt& owner_;
        std::list<std::function<void()>>::iterator entry_;
    };

    // Cuts every work under way short, if there is any; any thread.
    void interrupt();

private:
    std::mutex mutex_;
    std::list<std::function<void()>> cutShort_;
};
