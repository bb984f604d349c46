/*
 * Holds the list of selected documents and compares their methods, reaching the list through the
 * virtual GetDocCount and GetDocList so that a derived class can supply its own.
 */
#include "common/jobs/oxfilterdocselection.h"

#include "common/filter.h"
#include "common/jobs/filterdoc.h"

oxFilterDocSelection::~oxFilterDocSelection()
{
    delete docs;
    docs = nullptr;
}

int64_t oxFilterDocSelection::GetDocCount()
{
    return docs ? int64_t(docs->Count()) : 0;
}

void oxFilterDocSelection::SetDocList(DynList<FilterDoc>* list)
{
    // Setting the list already held must not delete it; a different one frees the old list object.
    if (list != docs) delete docs;
    docs = list;
}

FilterDoc* oxFilterDocSelection::GetFirstDoc()
{
    return GetDocCount() == 0 ? nullptr : GetDocList()->Get(0);
}

// Needs a list and an index from 0 to GetDocCount() - 1.
FilterDoc* oxFilterDocSelection::GetDoc(int64_t index)
{
    return GetDocList()->Get(uint64_t(index));
}

FilterDoc* oxFilterDocSelection::GetSingleDoc()
{
    return GetDocCount() == 1 ? GetFirstDoc() : nullptr;
}

bool oxFilterDocSelection::HaveSameMethod()
{
    const int64_t count = GetDocCount();
    if (count == 0) return true;
    const Filter* first = GetDoc(0)->GetMethod();
    for (int64_t i = 1; i < count; ++i)
    {
        const Filter* m = GetDoc(i)->GetMethod();
        // Two documents without a method match; one with and one without do not.
        if (!first || !m)
        {
            if (first != m) return false;
            continue;
        }
        if (m->GetId() != first->GetId()) return false;
    }
    return true;
}

bool oxFilterDocSelection::HaveSameMethodSettings()
{
    if (!HaveSameMethod()) return false;
    const int64_t count = GetDocCount();
    if (count < 2) return true;
    const Filter* first = GetDoc(0)->GetMethod();
    for (int64_t i = 1; i < count; ++i)
    {
        const Filter* m = GetDoc(i)->GetMethod();
        // Comparing with the first document alone is enough, and pairs without a method count as
        // equal.
        if (first && m && !m->IsEqual(*first)) return false;
    }
    return true;
}
