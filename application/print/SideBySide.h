#pragma once
// Two independent pieces of work done at the same time, for the layer read's two images.

#include <exception>
#include <system_error>
#include <thread>

// Runs `first` on a thread of its own and `second` on the caller's, and returns when both are done; what `first`
// throws is thrown here once both are done. When no thread can be started, both run on the caller's, `first` first.
// The two must not touch the same data.
template <class First, class Second>
void runSideBySide(First&& first, Second&& second)
{
    std::exception_ptr failed;
    {
        std::jthread helper;
        try {
            helper = std::jthread([&first, &failed] {
                try {
                    first();
                } catch (...) {
                    failed = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            first();
        }
        second();
    }
    if (failed)
        std::rethrow_exception(failed);
}
