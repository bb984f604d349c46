// The facts about the source image beside the size controls: byte sizes, pixel format,
// dimensions in the user's size unit and resolution. The view reacts to nothing itself; the
// product's subclass collects the facts from the job document and calls UpdateInfo.
#pragma once

#include <cstdint>

#include <wx/docview.h>
#include <wx/panel.h>

namespace tc
{
class BasicImageInfo;
}

class tcOriginalView;
class wxStaticBox;
class wxStaticText;

class tcOriginalPanel : public wxPanel
{
public:
    tcOriginalPanel(wxWindow* parent, tcOriginalView* view, bool withBox);
    ~tcOriginalPanel() override;
    void ForgetView() { view = nullptr; }

    // info null: nothing to show. Units 11 ask for the units the application remembers.
    void UpdateInfo(const tc::BasicImageInfo* info, uint64_t fileSize, bool showByteSizes, int32_t sizeUnit,
                    int32_t resolutionUnit);

    wxStaticText* GetSizeText() const { return sizeText; }
    wxStaticText* GetFormatText() const { return formatText; }
    wxStaticText* GetDimensionsText() const { return dimensionsText; }
    wxStaticText* GetResolutionText() const { return resolutionText; }
    int32_t GetSizeUnit() const { return sizeUnit; }
    int32_t GetResolutionUnit() const { return resolutionUnit; }

private:
    void WriteTexts(const wxString& uncompressed, const wxString& file, const wxString& format,
                    const wxString& dimensions, const wxString& resolution);

    tcOriginalView* view;
    bool printSizesShown;
    wxStaticBox* box = nullptr;
    wxStaticText* sizeText = nullptr;
    wxStaticText* formatText = nullptr;
    wxStaticText* dimensionsText = nullptr;
    int32_t sizeUnit;
    wxStaticText* resolutionText = nullptr;
    int32_t resolutionUnit;
};

class tcOriginalView : public wxView
{
public:
    // The panel is a child of the parent window, which destroys it.
    tcOriginalView(wxWindow* parentWindow, bool withBox);
    // The panel stays with its parent window.
    ~tcOriginalView() override;
    // Called by the panel when it is destroyed first.
    void ForgetPanel() { panel = nullptr; }

    wxWindow* GetPanel() const { return panel; }
    tcOriginalPanel* GetOriginalPanel() const { return panel; }
    void UpdateInfo(const tc::BasicImageInfo* info, uint64_t fileSize, bool showByteSizes, int32_t sizeUnit,
                    int32_t resolutionUnit);

    void OnDraw(wxDC*) override {}

private:
    tcOriginalPanel* panel;
};
