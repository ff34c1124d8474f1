// Collection arrays: numbered elements made by a factory, sized from decoded counts.
#include "NvCollectionArray.h"

#include "NvCollectionFactory.h"
#include "headNv/codec/NvTextOut.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>
#include <utility>

namespace tolm {

NvCollectionArray::NvCollectionArray(NvCollection* parent, const char* name, NvCollectionFactory& factory)
    : NvCollection(parent, name), factory_(&factory)
{
}

NvCollectionArray::NvCollectionArray(NvCollection* parent, const char* name,
                                     std::unique_ptr<NvCollectionFactory> factory)
    : NvCollection(parent, name), factory_(factory.get())
{
    // factory_ was taken from the pointer before this test, so it points to the same object
    // whichever branch runs. Releasing the pointer keeps its destructor from deleting a
    // process-wide factory.
    if (!factory_->sharedInstance())
        ownedFactory_ = std::move(factory);
    else
        (void)factory.release(); // a shared factory outlives every array
}

NvCollectionArray::~NvCollectionArray()
{
    // Elements go first, while the children list they detach from and a factory owned by this
    // array both still exist.
    deleteElements();
}

void NvCollectionArray::deleteElements()
{
    // Each element detaches itself from this array's children as it goes.
    elements_.clear();
}

void NvCollectionArray::allocate(std::uint32_t n, bool keep)
{
    const bool debug = headNvVerbose();
    if (n == 0) {
        if (debug && !elements_.empty())
            std::printf("%s: Asked to allocate empty collectionArray\n", nvName(name()));
        deleteElements();
        return;
    }
    if (debug)
        std::printf("%s: Asked to allocate collectionArray size %d\n", nvName(name()), static_cast<int>(n));

    // The old elements stay alive in a local vector so that the new ones can import from them.
    // With 3 elements, allocate(5, true) fills the first three from the old ones and leaves the
    // last two as the factory made them; with keep false, kept is 0 and nothing is imported.
    std::vector<std::unique_ptr<NvCollection>> old = std::move(elements_);
    elements_.clear();
    const std::size_t kept = keep ? std::min<std::size_t>(n, old.size()) : 0;
    const bool verboseImport = headNvVerboseImport.load(std::memory_order_relaxed) != 0;

    elements_.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        elements_.push_back(factory_->create(this, name()));
        NvCollection& element = *elements_.back();
        element.setIndex(static_cast<std::uint16_t>(i + 1));
        if (i < kept)
            element.import(old[i].get());
        if (verboseImport)
            std::printf("new %s: %s[%d]\n", nvName(name()), nvName(element.name()), element.index());
    }
    // Until this point the old elements are still children of the array next to the new ones;
    // destroying them leaves only the new set.
    old.clear();
}

void NvCollectionArray::grow(std::uint32_t n)
{
    // Growing moves at most the owning pointers, not the objects. Since setIndex runs after the
    // push, the new size is the index counted from 1: going from 2 to 4 elements adds indexes 3
    // and 4, and a smaller n changes nothing.
    while (elements_.size() < n) {
        elements_.push_back(factory_->create(this, name()));
        elements_.back()->setIndex(static_cast<std::uint16_t>(elements_.size()));
    }
}

bool NvCollectionArray::import(const NvCollection* other)
{
    // Importing from itself has to stop here, because the steps below delete the elements that
    // would be read.
    if (other == this)
        return true;
    const auto* source = dynamic_cast<const NvCollectionArray*>(other);
    if (!source) {
        std::printf("%s: Cannot import %s\n", nvName(name()), other ? "mismatched type" : "null ptr");
        return false;
    }
    if (source->elementCount() == 0) {
        if (headNvVerbose() && !elements_.empty())
            std::printf("%s: Asked to allocate empty collectionArray\n", nvName(name()));
        deleteElements();
        return true;
    }
    deleteElements();
    allocate(source->elementCount(), false);
    // The source is not empty here, so element 0 exists and stands for the rest, which came from
    // the same factory. On a mismatch the array keeps its freshly made elements and answers false.
    if (!factory_->isType(source->element(0))) {
        std::printf("%s: Cannot import %s\n", nvName(name()), "mismatched type");
        return false;
    }
    if (!importItems(source))
        return false;
    return importCollections(source);
}

void NvCollectionArray::print(int level, int indent) const
{
    nvPrintLine("%s%s[%d] = {\n", nvPrefix(indent), nvName(name()), static_cast<int>(elementCount()));
    printHeader(indent + 2);
    printMembers(level, indent + 4);
    nvPrintLine("%s}  (end %s)\n", nvPrefix(indent + 2), nvName(name()));
    nvPrintLine("%s} (end %s)\n", nvPrefix(indent), nvName(name()));
}

} // namespace tolm
