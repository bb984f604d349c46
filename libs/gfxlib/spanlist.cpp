/*
 * Keeps the written column ranges of a row as a linked list and recycles its elements through one
 * pool shared by all lists. AddSpan walks the list once and extends, joins or inserts; IsFull then
 * needs to look at the head only. Each list has its own lock and the pool has another, taken after
 * the list's and never the other way round.
 */
#include "libs/gfxlib/spanlist.h"

namespace
{
struct ElementPool
{
    ZelThreadLock lock{"SpanListElement::m_freeListLock"};
    SpanListElement* first = nullptr;
    int64_t count = 0;
};

// Made at load time, before any worker can ask for an element, and kept for the process.
ElementPool& Pool()
{
    // Held by pointer and not destroyed, so a list torn down during static destruction can still
    // return its elements.
    static ElementPool* pool = new ElementPool();
    return *pool;
}
[[maybe_unused]] ElementPool& poolAtLoad = Pool();
} // namespace

SpanListElement* SpanList::NewElement(int32_t start, int32_t end)
{
    SpanListElement* e = nullptr;
    {
        ElementPool& p = Pool();
        ZelLockGuard guard(p.lock);
        if (p.first)
        {
            e = p.first;
            p.first = e->next;
            p.count--;
        }
    }
    // Allocated after the pool lock is released, so a slow allocation does not hold up other
    // threads.
    if (!e) e = new SpanListElement();
    e->next = nullptr;
    e->start = start;
    e->end = end;
    return e;
}

// The element must already be out of its list, because its next pointer is overwritten here. Null
// is accepted.
void SpanList::FreeElement(SpanListElement* e)
{
    if (!e) return;
    ElementPool& p = Pool();
    ZelLockGuard guard(p.lock);
    e->next = p.first;
    p.first = e;
    p.count++;
}

void SpanList::FreeElementPool()
{
    ElementPool& p = Pool();
    ZelLockGuard guard(p.lock);
    while (SpanListElement* e = p.first)
    {
        p.first = e->next;
        delete e;
    }
    p.count = 0;
}

int64_t SpanList::PooledElementCount()
{
    ElementPool& p = Pool();
    ZelLockGuard guard(p.lock);
    return p.count;
}

SpanList::SpanList(uint32_t n) : length(n) {}

SpanList::~SpanList()
{
    Clear();
}

void SpanList::Clear()
{
    ZelLockGuard guard(lock);
    while (SpanListElement* e = head)
    {
        // The head moves on first, since freeing the element changes its next.
        head = e->next;
        FreeElement(e);
    }
}

void SpanList::AddSpan(int32_t a, int32_t count)
{
    // An empty span would sit in the list as [a, a) and keep it from ever being full.
    if (count <= 0) return;
    const int32_t e = a + count;
    ZelLockGuard guard(lock);
    if (!head)
    {
        head = NewElement(a, e);
        return;
    }
    SpanListElement* prev = nullptr;
    for (SpanListElement* span = head; span; prev = span, span = span->next)
    {
        const int32_t s = span->start, t = span->end;
        if (e < s)
        {
            SpanListElement* n = NewElement(a, e);
            n->next = span;
            if (prev)
                prev->next = n;
            else
                head = n;
            return;
        }
        // No join with the previous span is needed: had that one ended at a, the walk would have
        // stopped there.
        if (e == s)
        {
            span->start = a;
            return;
        }
        if (a == t)
        {
            span->end = e;
            // The new range may close a gap: with [0, 4) and [8, 12), adding 4..8 makes the first
            // [0, 8) and then [0, 12), and the second element returns to the pool.
            if (SpanListElement* next = span->next; next && next->start == e)
            {
                span->end = next->end;
                span->next = next->next;
                FreeElement(next);
            }
            return;
        }
        if (t < a && !span->next)
        {
            span->next = NewElement(a, e);
            return;
        }
    }
}

bool SpanList::IsFull()
{
    ZelLockGuard guard(lock);
    // Compared in 64 bits, as length is unsigned. An empty list is not full, even for length 0.
    return head && !head->next && head->start == 0 && head->end == static_cast<int64_t>(length);
}

int32_t SpanList::SpanCount()
{
    ZelLockGuard guard(lock);
    int32_t n = 0;
    for (SpanListElement* e = head; e; e = e->next)
        n++;
    return n;
}
