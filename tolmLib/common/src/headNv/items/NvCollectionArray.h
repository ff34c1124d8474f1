#pragma once
// A collection whose children are numbered elements (index 1..n) of one record class, all carrying the array's
// name, made on demand by the array's factory. Sized from counts decoded out of the image.

#include "NvCollection.h"

#include <memory>
#include <vector>

namespace tolm {

class NvCollectionFactory;

class NvCollectionArray : public NvCollection {
public:
    // factory is a shared one (see NvSharedFactory) that outlives the array.
    NvCollectionArray(NvCollection* parent, const char* name, NvCollectionFactory& factory);
    // Takes ownership of a factory whose sharedInstance() is null.
    NvCollectionArray(NvCollection* parent, const char* name, std::unique_ptr<NvCollectionFactory> factory);
    ~NvCollectionArray() override;

    bool import(const NvCollection* other) override;
    void print(int level, int indent) const override;

    // Replaces every element by n new ones; with keep, the first min(n, old count) import the old values.
    void allocate(std::uint32_t n, bool keep);
    // Adds new elements up to n; the elements there stay as they are (pointers to them stay valid).
    void grow(std::uint32_t n);

    std::uint32_t elementCount() const { return static_cast<std::uint32_t>(elements_.size()); }
    // Element i (from 0), or null when there is none. Pointers die at the next allocate.
    NvCollection* element(std::size_t i) const { return i < elements_.size() ? elements_[i].get() : nullptr; }
    template <typename Element>
    Element* elementAs(std::size_t i) const
    {
        return dynamic_cast<Element*>(element(i));
    }
    NvCollectionFactory& factory() const { return *factory_; }

private:
    void deleteElements();

    std::vector<std::unique_ptr<NvCollection>> elements_;
    NvCollectionFactory* factory_;
    std::unique_ptr<NvCollectionFactory> ownedFactory_;
};

} // namespace tolm
