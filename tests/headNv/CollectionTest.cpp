// Collections and collection arrays: tree upkeep, print, import by name and index, allocation.
#include "TestSupport.h"
#include "headNv/items/NvCollectionArray.h"
#include "headNv/items/NvCollectionFactory.h"
#include "headNv/items/headNvTemplates.h"

namespace tolm::test {
namespace {

// These tests build small collection trees and check how they print, change parents, import from
// one another and resize their arrays. Record and OtherRecord carry the same single item, so only
// their type sets them apart, which the mismatch test relies on. RecordArray ties an array to the
// shared Record factory and gives typed access, and setLevels then numbers the elements so that a
// lost or reordered one shows up. Printed text is captured with stdoutOf and compared exactly. The
// tests that switch the global import and debug flags run on the NvFlagsTest fixture.
class Record : public NvCollection {
public:
    Record(NvCollection* parent, const char* name) : NvCollection(parent, name) {}
    NvItem<std::uint16_t> level{this, "level"};
};

class OtherRecord : public NvCollection {
public:
    OtherRecord(NvCollection* parent, const char* name) : NvCollection(parent, name) {}
    NvItem<std::uint16_t> level{this, "level"};
};

class RecordArray : public NvCollectionArray {
public:
    RecordArray(NvCollection* parent, const char* name = "Wave")
        : NvCollectionArray(parent, name, NvSharedFactory<Record>::instance())
    {
    }
    // Takes a zero-based position, while the index an element prints and reports starts at 1. The
    // pointer is dereferenced unchecked, so i must be below elementCount().
    Record& at(std::size_t i) const { return *elementAs<Record>(i); }
};

void setLevels(RecordArray& array, std::uint16_t base)
{
    // The levels run upward from base: base 100 on four elements gives 100, 101, 102 and 103.
    for (std::size_t i = 0; i < array.elementCount(); ++i)
        array.at(i).level.value = static_cast<std::uint16_t>(base + i);
}

TEST(NvCollectionPrint, HeadersIndentsAndNesting)
{
    NvCollection root(nullptr, "root");
    NvItem<std::uint8_t> a(&root, "a");
    a.value = 3;
    // A set index appears in the opening line, as in "Wave(3)", but not in the closing one; root
    // has none and prints its bare name.
    NvCollection child(&root, "Wave");
    child.setIndex(3);
    NvItem<std::int16_t> b(&child, "b");
    b.value = -2;
    EXPECT_EQ(stdoutOf([&] { root.print(0, 0); }),
              "root {\n  a=3\n  Wave(3) {\n    b=-2\n  }  (end Wave)\n}  (end root)\n");
    // An indent of 40 is asked for but 24 spaces are expected. The item inside also sits at 24,
    // not 26, so the limit holds for nested levels too.
    EXPECT_EQ(stdoutOf([&] { child.print(0, 40); }), std::string(24, ' ') + "Wave(3) {\n" + std::string(24, ' ') +
                                                         "b=-2\n" + std::string(24, ' ') + "}  (end Wave)\n");
}

TEST(NvCollectionPrint, ArrayFrame)
{
    NvCollection root(nullptr, "root");
    RecordArray waves(&root);
    waves.allocate(2, false);
    setLevels(waves, 7);
    // From a start indent of 1, each level adds two: the array frame at 1, its collection body at
    // 3, the elements at 5 and their items at 7.
    EXPECT_EQ(stdoutOf([&] { waves.print(0, 1); }), " Wave[2] = {\n"
                                                    "   Wave {\n"
                                                    "     Wave(1) {\n"
                                                    "       level=7\n"
                                                    "     }  (end Wave)\n"
                                                    "     Wave(2) {\n"
                                                    "       level=8\n"
                                                    "     }  (end Wave)\n"
                                                    "   }  (end Wave)\n"
                                                    " } (end Wave)\n");
}

TEST(NvCollectionTree, ReparentingAndDestruction)
{
    NvCollection a(nullptr, "a");
    NvCollection b(nullptr, "b");
    NvCollection child(&a, "child");
    child.setParent(&a); // already attached: not added twice
    EXPECT_EQ(a.children().size(), 1u);
    // Changing parents must also take the child out of the old parent's list, so that it is never
    // listed under both.
    child.setParent(&b);
    EXPECT_TRUE(a.children().empty());
    ASSERT_EQ(b.children().size(), 1u);
    {
        // The inner scope destroys this collection while b lives on, which must remove its entry
        // from b.
        NvCollection temporary(&b, "temporary");
        EXPECT_EQ(b.children().size(), 2u);
    }
    EXPECT_EQ(b.children().size(), 1u);

    // Held by pointer so that the parent can die before its child. The child's link has to be
    // cleared, or its own later destruction would work on a dead parent.
    auto parent = std::make_unique<NvCollection>(nullptr, "parent");
    NvCollection survivor(parent.get(), "survivor");
    parent.reset();
    EXPECT_EQ(survivor.parent(), nullptr);
}

TEST_F(NvFlagsTest, ImportByNameSkipsMissingItems)
{
    NvCollection target(nullptr, "target");
    NvItem<std::uint8_t> x(&target, "x");
    NvItem<std::uint8_t> y(&target, "y");
    NvCollection source(nullptr, "source");
    NvItem<std::uint8_t> sy(&source, "y");
    sy.value = 5;
    x.value = 1;

    // A missing item is no failure: import still answers true, prints nothing and leaves x at 1.
    EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(target.import(&source)); }), "");
    EXPECT_EQ(x.value, 1);
    EXPECT_EQ(y.value, 5);

    headNvVerboseImport = 1;
    EXPECT_EQ(stdoutOf([&] { target.import(&source); }), "Did not find item x in source\nDid not find x in source\n");

    y.value = 9;
    // Importing a collection into itself must succeed and leave its values alone, while a null
    // source is refused.
    EXPECT_TRUE(target.import(&target));
    EXPECT_EQ(y.value, 9);
    EXPECT_FALSE(target.import(nullptr));
}

TEST_F(NvFlagsTest, ChildrenMatchByNameAndIndex)
{
    NvCollection target(nullptr, "t");
    RecordArray targetWaves(&target);
    targetWaves.allocate(2, false);
    NvCollection source(nullptr, "s");
    RecordArray sourceWaves(&source);
    sourceWaves.allocate(4, false);
    setLevels(sourceWaves, 100);

    // The roots have different names, t and s, yet the import works, as matching applies to the
    // children. The target array grows from two elements to the source's four.
    EXPECT_TRUE(target.import(&source));
    ASSERT_EQ(targetWaves.elementCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(targetWaves.at(i).index(), i + 1);
        EXPECT_EQ(targetWaves.at(i).level.value, 100 + i);
    }

    // The source does have a child named Wave, but not one with index 5, so the name alone is not
    // a match.
    NvCollection lone(nullptr, "t");
    NvCollection loneChild(&lone, "Wave");
    loneChild.setIndex(5);
    headNvVerboseImport = 1;
    EXPECT_EQ(stdoutOf([&] { lone.import(&source); }),
              "Did not find collection (Wave 5) in s\nDid not find Wave,5 in s\n");
}

TEST_F(NvFlagsTest, AllocateKeepsLeadingValues)
{
    struct Case {
        std::uint32_t from, to;
        bool keep;
        std::uint32_t kept;
    };
    // kept is the number of leading values expected to survive: the smaller of the two sizes when
    // keep is set, otherwise 0. For 5 to 7 with keep, elements 0 to 4 read 50 to 54 and the two
    // new ones read 0.
    for (const Case c : {Case{5, 3, true, 3}, Case{5, 7, true, 5}, Case{5, 3, false, 0}}) {
        NvCollection root(nullptr, "root");
        RecordArray waves(&root);
        waves.allocate(c.from, false);
        setLevels(waves, 50);
        waves.allocate(c.to, c.keep);
        ASSERT_EQ(waves.elementCount(), c.to);
        ASSERT_EQ(waves.children().size(), c.to); // old elements detached, new ones in order
        for (std::size_t i = 0; i < c.to; ++i) {
            EXPECT_EQ(waves.children()[i], waves.element(i));
            EXPECT_EQ(waves.at(i).level.value, i < c.kept ? 50 + i : 0) << c.from << "->" << c.to << " #" << i;
        }
    }
}

TEST_F(NvFlagsTest, AllocateMessages)
{
    NvCollection root(nullptr, "root");
    RecordArray waves(&root);
    headNvDebugFlags = 0x100;
    // The order of these calls matters: this one asks for zero elements while the array is still
    // empty and prints nothing, whereas the later request for zero finds two elements and is
    // reported.
    EXPECT_EQ(stdoutOf([&] { waves.allocate(0, true); }), "");
    EXPECT_EQ(stdoutOf([&] { waves.allocate(2, false); }), "Wave: Asked to allocate collectionArray size 2\n");
    EXPECT_EQ(stdoutOf([&] { waves.allocate(0, false); }), "Wave: Asked to allocate empty collectionArray\n");
    headNvDebugFlags = 0;
    headNvVerboseImport = 1;
    EXPECT_EQ(stdoutOf([&] { waves.allocate(1, false); }), "new Wave: Wave[1]\n");
}

TEST_F(NvFlagsTest, ArrayImportRefusesOtherKinds)
{
    NvCollection root(nullptr, "root");
    RecordArray waves(&root);
    waves.allocate(2, false);
    // It bears the same name as the array, so the refusal can only come from its being a plain
    // collection.
    NvCollection plain(nullptr, "Wave");
    bool answer = true;
    EXPECT_EQ(stdoutOf([&] { answer = waves.import(&plain); }), "Wave: Cannot import mismatched type\n");
    EXPECT_FALSE(answer);
    EXPECT_EQ(stdoutOf([&] { answer = waves.import(nullptr); }), "Wave: Cannot import null ptr\n");
    EXPECT_FALSE(answer);

    // This one is an array of the right name whose elements come from another factory, which is
    // enough to refuse it.
    NvCollectionArray others(nullptr, "Wave", NvSharedFactory<OtherRecord>::instance());
    others.allocate(1, false);
    EXPECT_EQ(stdoutOf([&] { answer = waves.import(&others); }), "Wave: Cannot import mismatched type\n");
    EXPECT_FALSE(answer);

    // An empty array of the right kind is a valid source, and its size is taken over: the two
    // existing elements go.
    NvCollectionArray empty(nullptr, "Wave", NvSharedFactory<Record>::instance());
    EXPECT_TRUE(waves.import(&empty));
    EXPECT_EQ(waves.elementCount(), 0u);
}

} // namespace
} // namespace tolm::test
