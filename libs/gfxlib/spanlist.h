// Which column ranges of one row have been written. Spans are kept sorted, disjoint and
// merged when they touch, so the row is complete exactly when one span covers it. Elements
// come from a process-wide pool: the collecting window adds a span per written row segment,
// and allocating each one would cost more than the bookkeeping it serves.
#pragma once

#include <cstdint>

#include "zel/zelthread.h"

struct SpanListElement
{
    SpanListElement* next = nullptr;
    int32_t end = 0; // exclusive
    int32_t start = 0;
};

class SpanList
{
public:
    SpanListElement* head = nullptr;
    uint32_t length;
    ZelThreadLock lock{"spanlistlock"};

    explicit SpanList(uint32_t length);
    ~SpanList();
    SpanList(const SpanList&) = delete;
    SpanList& operator=(const SpanList&) = delete;

    // Adds [start, start + count). Each range is meant to be added once: a span overlapping
    // the last one is dropped, one overlapping an earlier span is inserted unmerged.
    void AddSpan(int32_t start, int32_t count);
    bool IsFull();
    void Clear();
    // The number of spans, for diagnostics and tests.
    int32_t SpanCount();

    static SpanListElement* NewElement(int32_t start, int32_t end);
    static void FreeElement(SpanListElement* element);
    // Deletes every pooled element; called at exit.
    static void FreeElementPool();
    // Elements waiting in the pool, for tests.
    static int64_t PooledElementCount();
};
