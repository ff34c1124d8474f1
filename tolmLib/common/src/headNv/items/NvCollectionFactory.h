#pragma once
// Makes and type-tests the elements of a collection array. Each element class has one shared factory that
// lives for the whole process; a section adds its repeated record by naming NvSharedFactory<its element class>.

#include <memory>

namespace tolm {

class NvCollection;
class NvCollectionArray;

class NvCollectionFactory {
public:
    virtual ~NvCollectionFactory() = default;
    // A new element attached to parent under the given name.
    virtual std::unique_ptr<NvCollection> create(NvCollectionArray* parent, const char* name) = 0;
    virtual bool isType(const NvCollection* collection) const = 0;
    // The factory itself when it is a shared object no array owns; null when the array owns it.
    virtual NvCollectionFactory* sharedInstance() = 0;
};

// Element must be constructible from (NvCollection* parent, const char* name).
template <typename Element>
class NvSharedFactory final : public NvCollectionFactory {
public:
    static NvSharedFactory& instance()
    {
        static NvSharedFactory factory;
        return factory;
    }

    std::unique_ptr<NvCollection> create(NvCollectionArray* parent, const char* name) override;
    bool isType(const NvCollection* collection) const override
    {
        return dynamic_cast<const Element*>(collection) != nullptr;
    }
    NvCollectionFactory* sharedInstance() override { return this; }

private:
    NvSharedFactory() = default;
};

} // namespace tolm

#include "NvCollectionArray.h"

template <typename Element>
std::unique_ptr<tolm::NvCollection> tolm::NvSharedFactory<Element>::create(NvCollectionArray* parent, const char* name)
{
    return std::make_unique<Element>(parent, name);
}
