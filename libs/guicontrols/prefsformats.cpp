#include "libs/guicontrols/prefsformats.h"

#include <memory>

#include <wx/choicebk.h>
#include <wx/fileconf.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "formats/basicimageinfo.h"
#include "formats/savesettings.h"
#include "formats/tiff/tifcodec.h"
#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingsstore.h"

namespace
{
const wchar_t* const kTiffCompressionNames[] = {L"None", L"LZW", L"ZIP", L"JPEG"};
const wchar_t* const kTiffCompressionStored[] = {L"none", L"lzw", L"zip", L"jpeg"};
const wchar_t* const kByteOrderNames[] = {L"IBM PC (Intel)", L"Macintosh (PowerPC)"};
constexpr int kJpegIndex = 3;

int lastSubPage = -1;
} // namespace

tcSlider::tcSlider(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel")
{
}

int tcSlider::GetValue() const
{
    return slider ? slider->GetValue() : 0;
}

tcSliderImpl::tcSliderImpl(wxWindow* parent, const wxString& caption, const wxString& minCaption,
                           const wxString& maxCaption, int value, int minimum, int maximum, bool showCaption)
    : tcSlider(parent)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(row);
    if (showCaption)
        row->Add(new wxStaticText(this, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
                 wxSizerFlags().CentreVertical().Border(wxRIGHT, 16));

    captionRow = new wxBoxSizer(wxHORIZONTAL);
    captionRow->Add(new wxStaticText(this, wxID_ANY, minCaption), wxSizerFlags().CentreVertical());
    captionRow->AddStretchSpacer();
    valueText = new wxStaticText(this, wxID_ANY, wxString::Format(L"%d", value), wxDefaultPosition, wxDefaultSize,
                                 wxALIGN_CENTRE_HORIZONTAL, "staticText");
    captionRow->Add(valueText, wxSizerFlags().CentreVertical());
    captionRow->AddStretchSpacer();
    captionRow->Add(new wxStaticText(this, wxID_ANY, maxCaption), wxSizerFlags().CentreVertical());

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(captionRow, wxSizerFlags().Expand().Border(wxBOTTOM, 8));
    slider = new wxSlider(this, wxID_ANY, value, minimum, maximum, wxDefaultPosition, wxSize(160, -1),
                          wxSL_HORIZONTAL | wxSL_AUTOTICKS, wxDefaultValidator, "slider");
    slider->SetTickFreq(maximum - minimum <= 10 ? 1 : 5);
    column->Add(slider);
    row->Add(column, wxSizerFlags().Centre());
    Bind(wxEVT_SLIDER, &tcSliderImpl::OnSlider, this);
}

void tcSliderImpl::OnSlider(wxCommandEvent& event)
{
    valueText->SetLabel(wxString::Format(L"%d", event.GetInt()));
    captionRow->Layout();
}

tcSliderImpl* CreateQualitySlider(wxWindow* parent, int value, bool showCaption)
{
    return new tcSliderImpl(parent, Translate(L"Quality:"), Translate(L"Worse"), Translate(L"Better"), value, 0, 100,
                            showCaption);
}

tcSliderImpl* CreateCompressionSlider(wxWindow* parent, int value)
{
    return new tcSliderImpl(parent, Translate(L"Compression (without data loss) :"), Translate(L"None"),
                            Translate(L"Best"), value, 0, 9, false);
}

tcJpegPrefsPanel::tcJpegPrefsPanel(wxWindow* parent) : tcPrefsPanel(parent)
{
    BuildLayout();
}

void tcJpegPrefsPanel::CreateControls()
{
    slider = CreateQualitySlider(this, JpegSaveQuality, false);
    settingsSizer->AddLabel(Translate(L"Quality:"));
    settingsSizer->AddControl(slider);
}

void tcJpegPrefsPanel::Apply()
{
    const int value = slider->GetValue();
    if (value == JpegSaveQuality) return;
    SharedConfigWriteInt(kJpegQualityKey, value);
    JpegSaveQuality = value;
}

tcPngPrefsPanel::tcPngPrefsPanel(wxWindow* parent) : tcPrefsPanel(parent)
{
    BuildLayout();
}

void tcPngPrefsPanel::CreateControls()
{
    slider = CreateCompressionSlider(this, PngSaveCompression);
    settingsSizer->AddLabel(Translate(L"Compression (without data loss) :"));
    settingsSizer->AddControl(slider);
}

void tcPngPrefsPanel::Apply()
{
    const int value = slider->GetValue();
    if (value == PngSaveCompression) return;
    SharedConfigWriteInt(kPngCompressionKey, value);
    PngSaveCompression = value;
}

tcTiffPrefsPanel::tcTiffPrefsPanel(wxWindow* parent, const tc::BasicImageInfo* image)
    : tcPrefsPanel(parent), info(image)
{
    BuildLayout();
}

void tcTiffPrefsPanel::CreateControls()
{
    tcSettingsBagSizer* s = settingsSizer;
    s->AddLabelTop(TranslateWithFallback(L"Compression:", L"Compression"));
    const wxString names[] = {Translate(kTiffCompressionNames[0]), kTiffCompressionNames[1], kTiffCompressionNames[2],
                              kTiffCompressionNames[3]};
    s->AddSizerTop(BuildRadioGroup(this, compression, names, 4), 0);

    // An image that JPEG inside TIFF cannot hold (alpha) falls back to ZIP.
    int fallback = kJpegIndex;
    if (info && !TifCanUseJpegCompression(info->pixelFormat))
    {
        compression[kJpegIndex]->Disable();
        fallback = 2;
    }

    slider = CreateQualitySlider(this, TiffSaveJpegQuality, true);
    s->AddControlTop(slider, wxDefaultSpan, 1);

    int selected = TiffSaveCompression == kJpegIndex ? fallback : TiffSaveCompression == -1 ? 0 : TiffSaveCompression;
    if (selected < 0 || selected > 3) selected = 0;
    compression[selected]->SetValue(true);
    slider->Enable(selected == kJpegIndex);

    s->AddSeparator();
    s->AddLabelTop(TranslateWithFallback(L"Byte order:", L"Byte Order"));
    const wxString orders[] = {kByteOrderNames[0], kByteOrderNames[1]};
    wxBoxSizer* orderGroup = BuildRadioGroup(this, byteOrder, orders, 2);
    byteOrder[TiffSaveByteOrder == 'b' ? 1 : 0]->SetValue(true);
    s->AddSizerTop(orderGroup, 0);

    Bind(wxEVT_RADIOBUTTON, &tcTiffPrefsPanel::OnCompressionChanged, this);
}

void tcTiffPrefsPanel::OnCompressionChanged(wxCommandEvent& event)
{
    for (int i = 0; i < 4; ++i)
        if (event.GetEventObject() == compression[i]) slider->Enable(i == kJpegIndex);
}

void tcTiffPrefsPanel::Apply()
{
    const int chosen = GetCheckedRadioIndex(compression, 4);
    SharedConfigWriteString(kTiffCompressionKey, kTiffCompressionStored[chosen]);
    TiffSaveCompression = chosen;
    if (chosen == kJpegIndex && slider->GetValue() != TiffSaveJpegQuality)
    {
        SharedConfigWriteInt(kTiffJpegQualityKey, slider->GetValue());
        TiffSaveJpegQuality = slider->GetValue();
    }
    const int order = GetCheckedRadioIndex(byteOrder, 2);
    if ((order == 1) != (TiffSaveByteOrder == 'b'))
    {
        if (order == 1)
        {
            SharedConfigWriteString(kTiffByteOrderKey, L"BE");
        }
        else
        {
            // The Intel order is the default: no entry at all rather than a text for it.
            if (wxFileConfig* config = OpenSharedConfig())
                config->DeleteEntry(kTiffByteOrderKey, true);
            CloseSharedConfig();
        }
    }
    TiffSaveByteOrder = order == 1 ? 'b' : 'l';
}

tcPrefsPanel* CreateJpegPrefsPanel(wxWindow* parent)
{
    return new tcJpegPrefsPanel(parent);
}

tcPrefsPanel* CreatePngPrefsPanel(wxWindow* parent)
{
    return new tcPngPrefsPanel(parent);
}

tcPrefsPanel* CreateTiffPrefsPanel(wxWindow* parent, const tc::BasicImageInfo* info)
{
    return new tcTiffPrefsPanel(parent, info);
}

oxFormatPrefsPanel::oxFormatPrefsPanel(wxWindow* parent) : tcPrefsPanel(parent)
{
    BuildLayout();
}

oxFormatPrefsPanel::~oxFormatPrefsPanel() = default;

int oxFormatPrefsPanel::GetLastSubPage()
{
    return lastSubPage;
}

void oxFormatPrefsPanel::SetLastSubPage(int page)
{
    lastSubPage = page;
}

void oxFormatPrefsPanel::CreateControls()
{
    delete settingsSizer;
    settingsSizer = nullptr;
    auto* outer = new wxBoxSizer(wxVERTICAL);
    book = new wxChoicebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxEmptyString);
    pages.push_back(CreateJpegPrefsPanel(book));
    pages.push_back(CreatePngPrefsPanel(book));
    pages.push_back(CreateTiffPrefsPanel(book, nullptr));
    const wchar_t* const titles[] = {L"JPEG", L"PNG", L"TIFF"};
    for (size_t i = 0; i < pages.size(); ++i)
        book->AddPage(pages[i], titles[i], false);
    if (lastSubPage == -1) lastSubPage = int(pages.size()) - 1;
    book->SetSelection(size_t(lastSubPage));
    outer->Add(book, wxSizerFlags(1).Expand().Border(wxTOP, 4));
    outerSizer = WrapWithPageMargins(outer);
}

void oxFormatPrefsPanel::Apply()
{
    for (tcPrefsPanel* page : pages)
        page->Apply();
    lastSubPage = book->GetSelection();
}
