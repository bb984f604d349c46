// The toolkit document that holds the currently selected job documents; the batch document
// derives from it.
#pragma once

#include <cstdint>

#include <wx/docview.h>

#include "zel/ptrlist.h"

class FilterDoc;

class oxFilterDocSelection : public wxDocument
{
public:
    oxFilterDocSelection() = default;
    // Deletes the list object, not the documents.
    ~oxFilterDocSelection() override;

    virtual int64_t GetDocCount();
    virtual DynList<FilterDoc>* GetDocList() { return docs; }

    // Takes the list object (not the documents' ownership rules of the caller).
    void SetDocList(DynList<FilterDoc>* list);
    FilterDoc* GetFirstDoc();
    FilterDoc* GetDoc(int64_t index);
    FilterDoc* GetSingleDoc();
    bool HaveSameMethod();
    bool HaveSameMethodSettings();

private:
    DynList<FilterDoc>* docs = nullptr;
};
