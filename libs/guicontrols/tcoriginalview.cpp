/*
 * Builds the panel with the source image's facts and the view that feeds it. The view passes
 * UpdateInfo on to the panel, which settles the units, formats the numbers and hands finished
 * strings to WriteTexts for the labels. The two hold plain pointers to each other and either may
 * be destroyed first, so each destructor clears the other's pointer. The units last accepted stay
 * in the panel and serve again when a later request brings no usable one.
 */
#include "libs/guicontrols/tcoriginalview.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "formats/basicimageinfo.h"
#include "libs/apputil/imagebytesize.h"
#include "libs/guicontrols/sizeviewshell.h"
#include "libs/i18n/translate.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"

namespace
{
// The long name of the format ("24 bit RGB"). A standard type that also has a colour-engine
// word describes itself by the word ("BGR/8"); its name in the type table is the one users know.
wxString LongFormatName(const PixelFormat& format)
{
    // Building the format anew from its type alone drops the colour-engine word. Custom and
    // invalid formats have no such table name to fall back on and describe themselves.
    const PixelFormat named =
        format.IsCustom() || !format.IsValid() ? format : PixelFormat(1, 0, format.type);
    return wxString::FromUTF8(named.GetDescription(true).c_str());
}
} // namespace

// The initial sizeUnit depends on printSizesShown, and members are initialised in the order of
// their declaration, so printSizesShown has to stay ahead of sizeUnit in the class.
tcOriginalPanel::tcOriginalPanel(wxWindow* parent, tcOriginalView* owner, bool withBox)
    : view(owner), printSizesShown(Units::GetSizeCategory() != Units::kCategoryPixels),
      sizeUnit(printSizesShown ? Units::Inch() : Units::Pixels()), resolutionUnit(Units::PixelsPerInch())
{
    // The base was default-constructed, so the window exists only from here on; the children below
    // need it as their parent.
    wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                    wxS("panel"));
    if (withBox)
    {
        box = new wxStaticBox(this, wxID_ANY, Translate(L"Original size"), wxDefaultPosition, wxDefaultSize,
                              0, wxS("groupBox"));
        box->SetToolTip(Translate(L"Shows information about the original image"));
    }
    sizeText = new wxStaticText(this, wxID_ANY, Translate(L"Size:"), wxDefaultPosition, wxDefaultSize, 0,
                                wxS("staticText"));
    sizeText->SetToolTip(Translate(L"Uncompressed image size / file size"));
    formatText =
        new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
    dimensionsText =
        new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
    resolutionText =
        new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));

    // Without a box a plain sizer takes the same place, so the rows below are added the same way
    // in both cases.
    wxBoxSizer* column = box ? new wxStaticBoxSizer(box, wxVERTICAL) : new wxBoxSizer(wxVERTICAL);
    column->AddStretchSpacer(1);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(sizeText, 1);
    column->Add(row, 0, wxEXPAND);
    column->AddStretchSpacer(1);
    column->Add(formatText, 0, wxEXPAND);
    column->AddStretchSpacer(1);
    column->Add(dimensionsText, 0, wxEXPAND);
    column->AddStretchSpacer(1);
    column->Add(resolutionText, 0, wxEXPAND);
    // When sizes are limited to pixels the resolution row is hidden, not left out: the label
    // exists and WriteTexts may go on setting it.
    if (printSizesShown)
        column->AddStretchSpacer(1);
    else
        column->Hide(resolutionText);
    auto* main = new wxBoxSizer(wxHORIZONTAL);
    main->Add(column, 1, wxEXPAND | wxRIGHT, 2);
    SetSizer(main);
}

tcOriginalPanel::~tcOriginalPanel()
{
    // Runs when the parent window destroys the panel before the view is gone; afterwards the
    // view's UpdateInfo does nothing.
    if (view) view->ForgetPanel();
}

void tcOriginalPanel::UpdateInfo(const tc::BasicImageInfo* info, uint64_t fileSize, bool showByteSizes,
                                 int32_t wantedSizeUnit, int32_t wantedResolutionUnit)
{
    if (!info)
    {
        if (IsEnabled()) Disable();
        // The dashes are not empty strings, so WriteTexts keeps the size line, which reads "Size:
        // - / -". The dimensions keep the unit last accepted.
        WriteTexts(wxS("-"), wxS("-"), wxString(),
                   wxString::Format(wxS("%s x %s %s"), wxS("-"), wxS("-"), Units::GetName(sizeUnit, false)),
                   wxS("-"));
        return;
    }
    if (!IsEnabled()) Enable();
    const int32_t width = info->GetWidth();
    const int32_t height = info->GetHeight();
    wxString uncompressed, file, format;
    // With byte sizes off the three strings stay empty: the format line goes blank as well, and
    // the empty uncompressed size makes WriteTexts hide the size line.
    if (showByteSizes)
    {
        uncompressed =
            FormatByteSize(ImageByteSize(uint32_t(width), uint32_t(height), info->GetPixelFormat()));
        // The count travels in 64 bits: sources of 4 GiB and more exist.
        if (fileSize != 0) file = FormatByteSize(int64_t(fileSize));
        format = LongFormatName(info->GetPixelFormat());
    }

    // The wanted unit is tried first, then the remembered one if the wanted one is none, invalid
    // or relative.
    int32_t unit = wantedSizeUnit;
    if (unit == Units::kNone || !Units::IsValid(unit) || !Units::IsAbsolute(unit))
        unit = SizeViewShell::GetSizeUnit();
    // The remembered unit is checked too, and a panel limited to pixels takes pixel units only. If
    // inches are remembered there, sizeUnit simply stays as it was.
    if (Units::IsValid(unit) && Units::IsAbsolute(unit) &&
        (printSizesShown || Units::GetCategory(unit) == Units::kCategoryPixels))
        sizeUnit = unit;

    const double dpi = info->GetXDpi();
    wxString w, h;
    if (Units::GetCategory(sizeUnit) == Units::kCategoryPixels)
    {
        w = wxString::Format(wxS("%d"), width);
        h = wxString::Format(wxS("%d"), height);
    }
    else
    {
        w = FormatNumber(0, 0, 2, Units::PixelsToLength(sizeUnit, width, dpi));
        h = FormatNumber(0, 0, 2, Units::PixelsToLength(sizeUnit, height, dpi));
    }
    const wxString dimensions = wxString::Format(wxS("%s x %s %s"), w, h, Units::GetName(sizeUnit, false));

    int32_t resUnit = wantedResolutionUnit;
    if (resUnit == Units::kNone || !Units::IsValid(resUnit) || !Units::IsAbsolute(resUnit))
        resUnit = SizeViewShell::GetDensityUnit();
    // The same two steps as for the size unit; a remembered unit that is no absolute resolution
    // leaves the previous one in force.
    if (Units::IsResolution(resUnit) && Units::IsAbsolute(resUnit)) resolutionUnit = resUnit;
    const wxString resolution =
        FormatNumber(0, 0, 3, Units::ConvertResolution(Units::kPixelsPerInch, resolutionUnit, dpi)) +
        wxS(" ") + Units::GetName(resolutionUnit, false);
    WriteTexts(uncompressed, file, format, dimensions, resolution);
}

void tcOriginalPanel::WriteTexts(const wxString& uncompressed, const wxString& file, const wxString& format,
                                 const wxString& dimensions, const wxString& resolution)
{
    // The file size is optional: with an empty one the line ends after the uncompressed size,
    // without the slash.
    wxString line = wxString::Format(wxS("%s %s"), Translate(L"Size:"), uncompressed);
    if (!file.empty()) line += wxS(" / ") + file;
    if (!uncompressed.empty())
        sizeText->SetLabel(line);
    else
        // Once byte sizes are off the line stays away for the life of the panel.
        sizeText->Hide();
    formatText->SetLabel(format);
    dimensionsText->SetLabel(dimensions);
    resolutionText->SetLabel(resolution);
    // The new labels may need other widths, so the sizers have to place the rows again.
    Layout();
}

// The panel receives this view while it is still under construction; that works because the
// panel's constructor only stores the pointer.
tcOriginalView::tcOriginalView(wxWindow* parentWindow, bool withBox)
    : panel(new tcOriginalPanel(parentWindow, this, withBox))
{
}

// Without this the surviving panel would call ForgetPanel on a destroyed view from its own
// destructor.
tcOriginalView::~tcOriginalView()
{
    if (panel) panel->ForgetView();
}

void tcOriginalView::UpdateInfo(const tc::BasicImageInfo* info, uint64_t fileSize, bool showByteSizes,
                                int32_t sizeUnit, int32_t resolutionUnit)
{
    if (panel) panel->UpdateInfo(info, fileSize, showByteSizes, sizeUnit, resolutionUnit);
}
