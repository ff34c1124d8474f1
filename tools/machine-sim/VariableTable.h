#pragma once
// Named machine state for the control channel's `set` and `get`: each simulated block registers its own names,
// so the control channel knows nothing of the blocks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace machinesim {

class VariableTable {
public:
    using Getter = std::function<std::int64_t()>;
    // Returns an error text, empty when the value was taken.
    using Setter = std::function<std::string(std::int64_t)>;

    void add(std::string name, Getter get, Setter set, std::string help);
    // A variable whose every value in [min, max] is accepted as it stands.
    void addInt(std::string name, std::int64_t& target, std::int64_t min, std::int64_t max, std::string help);
    void addFlag(std::string name, bool& target, std::string help);

    std::optional<std::int64_t> get(const std::string& name) const;
    // Empty on success, else why not.
    std::string set(const std::string& name, std::int64_t value) const;
    std::vector<std::string> names() const;
    std::string help(const std::string& name) const;

private:
    struct Entry {
        Getter get;
        Setter set;
        std::string help;
    };
    std::map<std::string, Entry> entries_;
};

} // namespace machinesim
