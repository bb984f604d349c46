/*
 * Checks growth, search, removal and moves of the pointer list, then which calls of the typed list
 * free its elements. Tracked objects write their name to a log when destroyed, so a test sees both
 * whether and in what order deletion happened. Entries turns a list into a vector so that its
 * whole content compares at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/ptrlist.h"

namespace
{

// The log is borrowed and must outlive the object, since the destructor writes to it.
struct Tracked
{
    explicit Tracked(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    virtual ~Tracked() { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};

std::vector<void*> Entries(const PtrList& l)
{
    return std::vector<void*>(l.items, l.items + l.count);
}

TEST(PtrList, GrowsInStepsOf256AndKeepsOrder)
{
    PtrList l;
    EXPECT_EQ(l.items, nullptr);
    std::vector<int> cells(300);
    for (int i = 0; i < 257; ++i)
    {
        l.Add(&cells[i]);
        // Capacity grows by whole blocks: the 257th Add takes it from 256 to 512.
        EXPECT_EQ(l.capacity, i < 256 ? 256u : 512u);
    }
    for (int i = 0; i < 257; ++i)
        EXPECT_EQ(l.items[i], &cells[i]);

    PtrList r;
    // 1000 rounds up to four blocks of 256; the smaller request afterwards must not shrink the
    // list.
    r.Reserve(1000);
    EXPECT_EQ(r.capacity, 1024u);
    r.Reserve(100);
    EXPECT_EQ(r.capacity, 1024u);
}

TEST(PtrList, FindRemoveAndMove)
{
    int a, b, c, d;
    PtrList l;
    for (void* p : {(void*)&a, (void*)&b, (void*)&a, (void*)&c})
        l.Add(p);
    EXPECT_EQ(l.Find(&a), 0u);
    EXPECT_EQ(l.Find(&a, 1), 2u);
    EXPECT_EQ(l.Find(&d), PtrList::kNotFound);
    EXPECT_EQ(l.Find(&a, 4), PtrList::kNotFound);
    // Both copies of the pointer go, not just the first.
    l.Remove(&a);
    EXPECT_EQ(Entries(l), (std::vector<void*>{&b, &c}));

    struct MoveCase
    {
        uint64_t from, to;
        std::vector<void*> expect;
    };
    // A target past the end, such as 99, puts the entry last.
    for (const auto& m : {MoveCase{0, 99, {&b, &c, &a}}, MoveCase{2, 0, {&c, &a, &b}}, MoveCase{1, 1, {&a, &b, &c}}})
    {
        PtrList abc;
        abc.Add(&a);
        abc.Add(&b);
        abc.Add(&c);
        abc.Move(m.from, m.to);
        EXPECT_EQ(Entries(abc), m.expect) << m.from << "->" << m.to;
    }

    PtrList three;
    three.Add(&a);
    three.Add(&b);
    three.Add(&c);
    three.Insert(1, &d);
    EXPECT_EQ(Entries(three), (std::vector<void*>{&a, &d, &b, &c}));
    // Asking for more than the four entries held just empties the list.
    three.RemoveLast(10);
    EXPECT_EQ(three.count, 0u);
}

TEST(DynList, DeletesOnlyThroughDeleteOperations)
{
    std::vector<std::string> log;
    auto* p = new Tracked(&log, "p");
    auto* q = new Tracked(&log, "q");
    {
        DynList<Tracked> l;
        l.Add(p);
        l.Add(q);
        l.Add(p);
        l.Add(nullptr);
        l.DeleteAll();
        EXPECT_EQ(l.count, 0u);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"p", "q"})); // p once, q once, null ignored

    log.clear();
    auto* x = new Tracked(&log, "x");
    auto* y = new Tracked(&log, "y");
    auto* z = new Tracked(&log, "z");
    {
        DynList<Tracked> l;
        l.Add(x);
        l.Add(y);
        l.Add(z);
        l.RemoveAt(0);
        l.Clear();
        EXPECT_TRUE(log.empty()); // neither RemoveAt nor Clear frees
        // Nothing has been freed yet, so the same three objects can be added again.
        l.Add(x);
        l.Add(y);
        l.Add(z);
        // Deletion runs from the end backwards, hence z first.
        l.DeleteLast(10);
        EXPECT_EQ(log, (std::vector<std::string>{"z", "y", "x"}));
    }

    log.clear();
    auto* alive = new Tracked(&log, "alive");
    {
        DynList<Tracked> l;
        l.Add(alive);
    }
    EXPECT_TRUE(log.empty()); // destroying the list leaves the element alive
    delete alive;
}

} // namespace
