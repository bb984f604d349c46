// The about box: one generated page with the product, version, release date, legal notice,
// links and credited names, and a Close button.
#pragma once

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>

class wxButton;

// The page window; clicked links open in the browser and the page stays.
class MyHtmlWindow : public wxHtmlWindow
{
public:
    explicit MyHtmlWindow(wxWindow* parent);
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
};

// The program's own about dialog (the toolkit has none of this name in this version).
class wxAboutDialog : public wxDialog
{
public:
    // buildDate: the build's date as the compiler writes it ("Jul 26 2024"); empty takes this
    // build's own.
    wxAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version, const wxArrayString& names,
                  const wxString& buildDate = wxString());

    MyHtmlWindow* GetPage() const { return page; }
    const wxString& GetPageSource() const { return source; }

private:
    MyHtmlWindow* page = nullptr;
    wxString source;
};

void ShowAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version,
                     const wxArrayString& names);

// The release date as the page shows it in a language ("de_DE", "ja_JP", any other).
wxString FormatReleaseDate(const wxDateTime& date, const wxString& languageCode);
// The credited names joined into lines of about 70 characters, broken after a comma.
wxString JoinCreditedNames(const wxArrayString& names);
// The processor family of this build ("Intel" on x86-64); empty when it names none.
wxString GetProcessorFamily();

// The shell's about hook: the credits text (one name a line) and the names both count.
void ShowAboutDialogFromShell(wxWindow* parent, const wxString& productName, const wxString& version, int32_t style,
                              const wxString& credits, const wxString& buildDate, const wxArrayString& texts);
