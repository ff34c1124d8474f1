// Sets the environment a test program was declared with (wax_add_gtest ... ENV) before anything runs,
// so the program behaves the same under CTest and when started by hand. Values already set win.
#include <cstdlib>
#include <string>

namespace {
struct ApplyTestEnvironment {
    ApplyTestEnvironment()
    {
        const std::string all = WAX_TEST_ENVIRONMENT;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\037', start);
            if (end == std::string::npos)
                end = all.size();
            const std::string item = all.substr(start, end - start);
            const std::size_t equals = item.find('=');
            if (equals != std::string::npos && equals > 0)
                setenv(item.substr(0, equals).c_str(), item.substr(equals + 1).c_str(), 0);
            start = end + 1;
        }
    }
};
const ApplyTestEnvironment applyTestEnvironment;
} // namespace
