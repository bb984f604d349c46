// Routes the toolkit's own translation requests (stock labels, its dialogs' texts) to the
// system's translation table. The toolkit only looks texts up in message catalogues, so a
// catalogue of the current language is built in memory from the table and handed to the
// toolkit's translations object through a loader of its own.
#pragma once

#include <string>
#include <wx/translation.h>

// The catalogue domain under which the table is offered to the toolkit.
extern const char* const kToolkitCatalogueDomain;

class TableTranslationsLoader : public wxTranslationsLoader
{
public:
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override;
    wxArrayString GetAvailableTranslations(const wxString& domain) const override;
};

// The current language's table as a message-catalogue file image: every source text with
// its translation, and every source text behind a leading "&" with what TranslateLabel
// gives for it.
std::string BuildCatalogueImage();

// Installs the loader on the toolkit's current translations object (making one when there
// is none) and loads the catalogue of the current language.
void InstallToolkitCatalogue();
