// The JPEG, PNG and TIFF option pages (one at a time behind a choice on the "Image Formats"
// page, or alone in the save-options dialog) and the captioned slider they use.
#pragma once

#include <cstdint>

#include <wx/panel.h>

#include "libs/guicontrols/base/tcprefspanel.h"
#include <vector>

class wxBoxSizer;
class wxChoicebook;
class wxCommandEvent;
class wxSlider;
class wxStaticText;

namespace tc
{
class BasicImageInfo;
}

class tcSlider : public wxPanel
{
public:
    explicit tcSlider(wxWindow* parent);
    virtual int GetValue() const;
    wxSlider* GetSlider() const { return slider; }

protected:
    wxSlider* slider = nullptr;
};

class tcSliderImpl : public tcSlider
{
public:
    tcSliderImpl(wxWindow* parent, const wxString& caption, const wxString& minCaption, const wxString& maxCaption,
                 int value, int minimum, int maximum, bool showCaption);

    wxStaticText* GetValueText() const { return valueText; }

private:
    void OnSlider(wxCommandEvent& event);

    wxStaticText* valueText = nullptr;
    wxBoxSizer* captionRow = nullptr;
};

tcSliderImpl* CreateQualitySlider(wxWindow* parent, int value, bool showCaption);
tcSliderImpl* CreateCompressionSlider(wxWindow* parent, int value);

class tcJpegPrefsPanel : public tcPrefsPanel
{
public:
    explicit tcJpegPrefsPanel(wxWindow* parent);
    void Apply() override;
    void CreateControls() override;
    tcSlider* GetSlider() const { return slider; }

private:
    tcSlider* slider = nullptr;
};

class tcPngPrefsPanel : public tcPrefsPanel
{
public:
    explicit tcPngPrefsPanel(wxWindow* parent);
    void Apply() override;
    void CreateControls() override;
    tcSlider* GetSlider() const { return slider; }

private:
    tcSlider* slider = nullptr;
};

class tcTiffPrefsPanel : public tcPrefsPanel
{
public:
    // The image about to be saved, or null on the preferences page; not owned.
    tcTiffPrefsPanel(wxWindow* parent, const tc::BasicImageInfo* info);
    void Apply() override;
    void CreateControls() override;

    wxRadioButton* GetCompressionButton(int i) const { return compression[i]; }
    wxRadioButton* GetByteOrderButton(int i) const { return byteOrder[i]; }
    tcSlider* GetSlider() const { return slider; }

private:
    void OnCompressionChanged(wxCommandEvent& event);

    const tc::BasicImageInfo* info = nullptr;
    wxRadioButton* compression[4] = {};
    tcSlider* slider = nullptr;
    wxRadioButton* byteOrder[2] = {};
};

tcPrefsPanel* CreateJpegPrefsPanel(wxWindow* parent);
tcPrefsPanel* CreatePngPrefsPanel(wxWindow* parent);
tcPrefsPanel* CreateTiffPrefsPanel(wxWindow* parent, const tc::BasicImageInfo* info);

class oxFormatPrefsPanel : public tcPrefsPanel
{
public:
    explicit oxFormatPrefsPanel(wxWindow* parent);
    ~oxFormatPrefsPanel() override;
    void Apply() override;
    void CreateControls() override;

    wxChoicebook* GetChoicebook() const { return book; }
    tcPrefsPanel* GetPage(int i) const { return pages[uint64_t(i)]; }

    // The sub-page the next page opens on; -1 until the first opening.
    static int GetLastSubPage();
    static void SetLastSubPage(int page);

private:
    // Listed, not owned: they are windows of the choicebook.
    std::vector<tcPrefsPanel*> pages;
    wxChoicebook* book = nullptr;
};
