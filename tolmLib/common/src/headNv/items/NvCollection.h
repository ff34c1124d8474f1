#pragma once
// A named node of the head memory model: its items in registration order and its child collections. Gives every
// part of the model the same indented text dump and the same import by name from another tree of the same shape.
// A collection owns neither its items nor its children: they are members of the concrete classes.

#include <cstdint>
#include <span>
#include <vector>

namespace tolm {

class NvConvert;

class NvCollection {
public:
    NvCollection(NvCollection* parent, const char* name, std::size_t itemReserve = 0);
    NvCollection(const NvCollection&) = delete;
    NvCollection& operator=(const NvCollection&) = delete;
    virtual ~NvCollection();

    virtual bool import(const NvCollection* other);
    virtual void print(int level, int indent) const;
    virtual bool testKind() const { return false; }

    bool importItems(const NvCollection* other);
    bool importCollections(const NvCollection* other);

    // Moves this collection under newParent (appended to its children unless already there).
    void setParent(NvCollection* newParent);
    // Called by an item's constructor; an item already listed is not added again.
    void addItem(NvConvert* item);

    const char* name() const { return name_; }
    NvCollection* parent() const { return parent_; }
    std::uint16_t index() const { return index_; }
    void setIndex(std::uint16_t index) { index_ = index; }
    std::span<NvConvert* const> items() const { return items_; }
    std::span<NvCollection* const> children() const { return children_; }

    // First item or child with the given name (and index, for children); null when there is none.
    NvConvert* findItem(const char* name) const;
    NvCollection* findChild(const char* name, std::uint16_t index) const;

protected:
    // The "name(index) {" or "name {" header line.
    void printHeader(int indent) const;
    // Items, then children, each at the given indent.
    void printMembers(int level, int indent) const;

private:
    void removeChild(NvCollection* child);

    std::vector<NvConvert*> items_;
    std::vector<NvCollection*> children_;
    const char* name_;
    NvCollection* parent_ = nullptr;
    std::uint16_t index_ = 0;
};

// Exact name comparison; a null name matches nothing.
bool nvSameName(const char* a, const char* b);

} // namespace tolm
