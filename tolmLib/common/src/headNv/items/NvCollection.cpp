// Generic tree, print and import-by-name of the head memory model.
#include "NvCollection.h"

#include "headNv/codec/NvConvert.h"
#include "headNv/codec/NvTextOut.h"
#include "headNv/codec/headNvCommon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tolm {

// Links named collections into a tree and runs printing and import over it. Items and children are
// held as plain pointers and are not deleted here, so they must stay alive while the tree is used.
// Import walks the receiving tree and looks up each partner in the source by name, and for
// children by index too; whatever has no partner keeps its values. A null name matches nothing,
// not even another null.
bool nvSameName(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

NvCollection::NvCollection(NvCollection* parent, const char* name, std::size_t itemReserve) : name_(name)
{
    items_.reserve(itemReserve);
    setParent(parent);
}

NvCollection::~NvCollection()
{
    // Children may outlive this object. Clearing their link keeps their own destructors from
    // calling removeChild on a collection that is gone.
    for (NvCollection* child : children_)
        if (child->parent_ == this)
            child->parent_ = nullptr;
    if (parent_)
        parent_->removeChild(this);
    parent_ = nullptr;
}

void NvCollection::removeChild(NvCollection* child)
{
    const auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end())
        children_.erase(it);
}

void NvCollection::setParent(NvCollection* newParent)
{
    // The old parent must drop this child first, or it would keep a pointer to it after the move.
    // Passing null only detaches.
    if (parent_ && parent_ != newParent)
        parent_->removeChild(this);
    parent_ = newParent;
    // Setting the same parent again adds no second entry, so the child is printed and imported
    // once.
    if (parent_ && std::find(parent_->children_.begin(), parent_->children_.end(), this) == parent_->children_.end())
        parent_->children_.push_back(this);
}

void NvCollection::addItem(NvConvert* item)
{
    if (std::find(items_.begin(), items_.end(), item) == items_.end())
        items_.push_back(item);
}

NvConvert* NvCollection::findItem(const char* name) const
{
    // With duplicate names the item registered first wins.
    for (NvConvert* item : items_)
        if (nvSameName(item->getName(), name))
            return item;
    return nullptr;
}

NvCollection* NvCollection::findChild(const char* name, std::uint16_t index) const
{
    for (NvCollection* child : children_)
        if (child->index_ == index && nvSameName(child->name_, name))
            return child;
    return nullptr;
}

bool NvCollection::import(const NvCollection* other)
{
    // False here means only that the source was null; missing partners do not stop the import.
    if (!importItems(other))
        return false;
    return importCollections(other);
}

bool NvCollection::importItems(const NvCollection* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    const bool verbose = headNvVerboseImport.load(std::memory_order_relaxed) != 0;
    for (NvConvert* item : items_) {
        if (const NvConvert* source = other->findItem(item->getName())) {
            // The item's answer is not used, so one that declines the import does not hold up the
            // rest.
            item->import(source);
        } else if (verbose) {
            std::printf("Did not find item %s in %s\n", nvName(item->getName()), nvName(other->name_));
            std::printf("Did not find %s in %s\n", nvName(item->getName()), nvName(other->name_));
        }
    }
    return true;
}

bool NvCollection::importCollections(const NvCollection* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    const bool verbose = headNvVerboseImport.load(std::memory_order_relaxed) != 0;
    // Importing may replace elements of a child array, but never this collection's own child list.
    for (NvCollection* child : children_) {
        if (const NvCollection* source = other->findChild(child->name_, child->index_)) {
            child->import(source);
        } else if (verbose) {
            std::printf("Did not find collection (%s %d) in %s\n", nvName(child->name_), child->index_,
                        nvName(other->name_));
            std::printf("Did not find %s,%d in %s\n", nvName(child->name_), child->index_, nvName(other->name_));
        }
    }
    return true;
}

void NvCollection::printHeader(int indent) const
{
    // Index 0 is printed without a number: index 3 gives "name(3) {", index 0 just "name {".
    if (index_ != 0)
        nvPrintLine("%s%s(%d) {\n", nvPrefix(indent), nvName(name_), index_);
    else
        nvPrintLine("%s%s {\n", nvPrefix(indent), nvName(name_));
}

void NvCollection::printMembers(int level, int indent) const
{
    for (const NvConvert* item : items_)
        item->print(level, indent);
    for (const NvCollection* child : children_)
        child->print(level, indent);
}

void NvCollection::print(int level, int indent) const
{
    printHeader(indent);
    // Members sit two blanks deeper than the braces, items before children, and each child repeats
    // this scheme from its own indent.
    printMembers(level, indent + 2);
    nvPrintLine("%s}  (end %s)\n", nvPrefix(indent), nvName(name_));
}

} // namespace tolm
