/*
 * Gives simulated state a name, so that it can be read and changed as 64-bit integers. The table
 * holds no values: addInt and addFlag wrap a reference to the owner's field in a getter and a
 * setter and store them through add, so each read sees the field as it is then. Those fields must
 * live as long as the table is used.
 */
#include "VariableTable.h"

namespace machinesim {

void VariableTable::add(std::string name, Getter get, Setter set, std::string help)
{
    // Adding a name again replaces its earlier entry.
    entries_[std::move(name)] = Entry{std::move(get), std::move(set), std::move(help)};
}

void VariableTable::addInt(std::string name, std::int64_t& target, std::int64_t min, std::int64_t max, std::string help)
{
    add(
        std::move(name), [&target] { return target; },
        [&target, min, max](std::int64_t v) -> std::string {
            // Both bounds are allowed; a refused value leaves the target unchanged.
            if (v < min || v > max)
                return "value out of range " + std::to_string(min) + ".." + std::to_string(max);
            target = v;
            return {};
        },
        std::move(help));
}

void VariableTable::addFlag(std::string name, bool& target, std::string help)
{
    add(
        std::move(name), [&target] { return std::int64_t(target ? 1 : 0); },
        [&target](std::int64_t v) -> std::string {
            if (v != 0 && v != 1)
                return "value must be 0 or 1";
            target = v == 1;
            return {};
        },
        std::move(help));
}

std::optional<std::int64_t> VariableTable::get(const std::string& name) const
{
    auto it = entries_.find(name);
    if (it == entries_.end())
        return std::nullopt;
    return it->second.get();
}

std::string VariableTable::set(const std::string& name, std::int64_t value) const
{
    auto it = entries_.find(name);
    if (it == entries_.end())
        return "unknown name " + name;
    // An entry added with an empty setter can only be read.
    if (!it->second.set)
        return name + " is read-only";
    return it->second.set(value);
}

std::vector<std::string> VariableTable::names() const
{
    // The map keeps its keys sorted, so the names come out in that order.
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_)
        out.push_back(name);
    return out;
}

std::string VariableTable::help(const std::string& name) const
{
    auto it = entries_.find(name);
    return it == entries_.end() ? std::string() : it->second.help;
}

} // namespace machinesim
