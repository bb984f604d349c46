// Growable pointer arrays. Capacity grows linearly in steps of 256 entries. A DynList frees
// its elements only through DeleteAt, DeleteLast and DeleteAll: destroying a list frees the
// array alone, so an owner calls DeleteAll in its own destructor.
#pragma once

#include <cstdint>
#include <type_traits>

class PtrList
{
public:
    static constexpr uint64_t kNotFound = ~uint64_t(0);

    uint64_t count = 0;
    void** items = nullptr;
    uint64_t capacity = 0;

    PtrList() = default;
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;
    virtual ~PtrList();
    virtual void FreeItem(void* item);

    uint64_t Count() const { return count; }
    void* Get(uint64_t i) const { return items[i]; }

    void Clear() { count = 0; }
    void Add(void* p);
    void Append(void* p) { Add(p); }
    void Reserve(uint64_t n);
    void Insert(uint64_t index, void* p);
    uint64_t Find(const void* p, uint64_t start = 0) const;
    void RemoveAt(uint64_t index);
    void RemoveLast(uint64_t n = 1);
    void Remove(const void* p);
    void DeleteAt(uint64_t index);
    void DeleteLast(uint64_t n = 1);
    void DeleteAll();
    void Move(uint64_t from, uint64_t to);
};

template <class T> class DynList : public PtrList
{
public:
    void FreeItem(void* item) override
    {
        if (!item)
            return;
        if constexpr (std::is_void_v<T>)
            ::operator delete(item);
        else
            delete static_cast<T*>(item);
    }

    T* operator[](uint64_t i) const { return static_cast<T*>(items[i]); }
    T* Get(uint64_t i) const { return static_cast<T*>(items[i]); }
    void Add(T* p) { PtrList::Add(p); }
    void Append(T* p) { PtrList::Add(p); }
    void Insert(uint64_t index, T* p) { PtrList::Insert(index, p); }
};

// A typed view over a PtrList whose elements are owned elsewhere.
template <class T> class RefList : public PtrList
{
public:
    T* operator[](uint64_t i) const { return static_cast<T*>(items[i]); }
    T* Get(uint64_t i) const { return static_cast<T*>(items[i]); }
};
