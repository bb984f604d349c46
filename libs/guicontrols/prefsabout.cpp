/*
 * Shows the about box, whose text is a single HTML page put together in the dialog's constructor.
 * The page is collected in the member `source`, through the short reference `s`, and handed to the
 * HTML window once complete. The small functions before the constructor each supply one fragment,
 * such as a colour, link, date or list of names. The two functions at the end differ only in how
 * they gather the names and whether they pass a build date.
 */
#include "libs/guicontrols/prefsabout.h"

#include <cmath>

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "libs/guicontrols/base/openurl.h"
#include "libs/i18n/translate.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/weblinks.h"

namespace
{
// Two hex digits for each channel, as HTML expects: 255, 128, 0 gives #ff8000.
wxString HexColour(const wxColour& c)
{
    return wxString::Format(L"#%02x%02x%02x", c.Red(), c.Green(), c.Blue());
}

// An anchor for a non-empty address; the bare text otherwise, since a link to nowhere only
// confuses.
wxString Link(const wxString& address, const wxString& text)
{
    if (address.empty()) return text;
    return wxString::Format(L"<a href=\"%s\">%s</a>", address, text);
}

wxString SuiteVersionText()
{
    wxString v = ReadSuiteVersion(wxString());
    // Drops one trailing ".0" only: "5.0" becomes "5", "5.0.0" becomes "5.0", and "5.10" stays.
    if (v.EndsWith(L".0")) v = v.BeforeLast('.');
    return v;
}
} // namespace

MyHtmlWindow::MyHtmlWindow(wxWindow* parent)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO | wxBORDER_SUNKEN,
                   "htmlWindow")
{
}

// The base class is deliberately not called: it would load the target into this window and replace
// the page.
void MyHtmlWindow::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    OpenUrl(link.GetHref());
}

// Decided when the program is compiled, so it names the architecture of the build, not of the
// machine. An empty result makes the caller leave out the bracketed part.
wxString GetProcessorFamily()
{
#if defined(__x86_64__) || defined(__i386__)
    return L"Intel";
#elif defined(__aarch64__)
    return L"ARM";
#else
    return wxString();
#endif
}

// The month name follows the current locale, while `code` only picks the order and punctuation.
// The day has two digits, so the fifth prints as 05.
wxString FormatReleaseDate(const wxDateTime& date, const wxString& code)
{
    if (code == L"ja_JP") return date.Format(L"%Y") + L"\u5e74" + date.Format(L"%B") + date.Format(L"%d") + L"\u65e5";
    if (code == L"de_DE") return date.Format(L"%d") + L". " + date.Format(L"%B") + date.Format(L" %Y");
    return date.Format(L"%d") + L" " + date.Format(L"%B") + date.Format(L" %Y");
}

// Joins the names with commas and starts a new line where the next name would bring the line to 71
// characters or more. A line of 40 characters with its comma takes a name of 30 (70) but not one
// of 31 (71). A name is never split, and the four characters of "<br>" count towards the line they
// open.
wxString JoinCreditedNames(const wxArrayString& names)
{
    wxString out;
    wxString line;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i > 0)
        {
            line += L",";
            if (line.length() + names[i].length() >= 71)
            {
                out += line;
                line = L"<br>";
            }
            else
            {
                line += L" ";
            }
        }
        line += names[i];
    }
    out += line;
    return out;
}

wxAboutDialog::wxAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version,
                             const wxArrayString& names, const wxString& buildDate)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog")
{
    wxString title = wxString::Format(Translate(L"About %s"), productName);
    if (!version.empty()) title += wxString::Format(L" %s", version);
    SetTitle(title);
    // Must be matched by wxEndBusyCursor at the end of the constructor, so a return added in
    // between would leave the busy cursor on.
    wxBeginBusyCursor();
    page = new MyHtmlWindow(this);

    wxString& s = source;
    s << L"<html>" << GetHtmlCharsetHead();
    // The system's window colours are written into the page so that it looks like the rest of the
    // dialog.
    s << L"<body bgcolor=\"" << HexColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)) << L"\"><font color=\""
      << HexColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)) << L"\">";
    const wxString family = GetProcessorFamily();
    s << L"<font size=+1>"
      << wxString::Format(L"<center><b>%s</b>%s</center>", wxString::Format(L"%s %s", productName, version),
                          family.empty() ? wxString() : wxString::Format(L"&nbsp;(%s)", family))
      << L"</font>";
    if (IsProductInstalled(kSuiteProductId))
        s << wxString::Format(L"<center>%s</center>",
                              wxString::Format(Translate(L"part of %s"),
                                               wxString::Format(L"%s %s", GetProductName(kSuiteProductId),
                                                                SuiteVersionText())));

    wxDateTime date;
    // Without a build date, the day this source file was compiled stands in for it.
    const wxString dateText = buildDate.empty() ? wxString(__DATE__) : buildDate;
    const bool dated = date.ParseDate(dateText) && date.IsValid();
    const wxString code = GetLanguageCode(GetCurrentLanguage());
    s << L"<br><br><table><tr><td>" << Translate(L"Release date:") << L"</td><td>"
      << (dated ? FormatReleaseDate(date, code) : dateText) << L"</td></tr></table>";
    const int year = dated ? date.GetYear() : wxDateTime::Now().GetYear();
    s << L"<br><br>" << wxString::Format(Translate(L"Copyright \u00a9 %d Ornaxo. All rights reserved."), year);

    s << L"<br><br><br>";
    const wxString home = GetHomePageUrl(kRunningProductId);
    const wxString support = GetSupportPageUrl(kRunningProductId);
    // Language 0 gets captioned links. Other languages get them only if "Get Support" has a
    // translation, recognised by its differing from the English text; otherwise the table shows
    // the addresses themselves as link text.
    if (GetCurrentLanguage() == 0 || wxString(Translate(L"Get Support")) != L"Get Support")
    {
        s << L"<center>" << Link(home, Translate(L"Visit Website")) << L"<br><br>"
          << Link(support, Translate(L"Get Support")) << L"</center>";
    }
    else
    {
        s << L"<table><tr><td>" << Translate(L"Internet-site") << L" :</td><td>" << Link(home, home)
          << L"</td></tr><tr><td>" << Translate(L"Support") << L" :</td><td>" << Link(support, support)
          << L"</td></tr></table>";
    }
    if (!names.empty()) s << L"<hr>" << Translate(L"Special thanks to:") << L"<br><br>" << JoinCreditedNames(names);
    s << L"</font></body></html>";
    // "&lang" would read as a character entity; the server takes the encoded letter alike.
    s.Replace(L"&lang=", L"&%6Cang=");
    page->SetPage(s);

    auto* close = new wxButton(this, wxID_CANCEL, Translate(L"Close"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
    close->SetDefault();
    // Escape and the affirmative id both lead to the Close button, which is also the default, so
    // Enter closes the dialog too.
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_CANCEL);
    const wxSize x = GetTextExtent(L"X");
    // Measured in the dialog's font, 60 letters wide and 20 high: an "X" of 8 by 16 gives 480 by
    // 320. It has to be set before SetSizerAndFit, which derives the dialog's size from it.
    page->SetMinSize(wxSize(int(std::lround(60.0 * x.x)), int(std::lround(20.0 * x.y))));
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(page, 3, wxEXPAND | wxTOP, 5);
    inner->Add(close, 0, wxALIGN_CENTER | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(outer);
    Centre(wxBOTH);
    wxEndBusyCursor();
}

void ShowAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version,
                     const wxArrayString& names)
{
    wxAboutDialog dialog(parent, productName, version, names);
    dialog.ShowModal();
}

// Credits come as one name per line and are followed by the entries of `texts`. The unnamed number
// is not used.
void ShowAboutDialogFromShell(wxWindow* parent, const wxString& productName, const wxString& version, int32_t,
                              const wxString& credits, const wxString& buildDate, const wxArrayString& texts)
{
    wxArrayString names;
    // wxTOKEN_STRTOK skips empty lines, so blank lines in the credits do not become empty names.
    wxStringTokenizer lines(credits, L"\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens())
        names.push_back(lines.GetNextToken());
    for (const wxString& t : texts)
        names.push_back(t);
    wxAboutDialog dialog(parent, productName, version, names, buildDate);
    dialog.ShowModal();
}
