// The application's preview navigator: the generic navigator tied to the job documents. It
// follows the selection document (one selected job gives a preview, anything else clears it),
// shows the job's source through oxNavSourceImage, renders each tile by running the job's
// resize method on exactly the visible destination area (PreviewResizer), keeps a method with
// its settings per tile so that split layouts compare two methods or settings, turns the tool
// window's crop, flip, rotate and reset into the job's undoable commands, and carries the
// exposure control of floating-point sources.
//
// Threads: everything runs on the GUI thread except RenderTile and the job it runs. The job's
// copy of the selected document (with the tile's method) and its runner are made on the GUI
// thread when the render thread is created; the render thread reads only that copy, and the
// GUI thread deletes it once a later render thread is made, after the earlier one was joined.
#pragma once

#include <cstdint>

#include <wx/event.h>

#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "libs/guicontrols/wximagenavigator.h"

class CommonValue;
class Filter;
class FilterDoc;
class PreviewResizer;
class oxFilterDocSelection;
class wxBoxSizer;

class oxImageNavigator : public wxImageNavigator
{
public:
    static constexpr int kMaxTiles = 16;

    oxImageNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navParent);
    ~oxImageNavigator() override;

    // The exposure row (separator and the exposure control) at the bottom of the panel.
    void AddExposureControl();
    void OnExposureChanged(wxCommandEvent& event);

    // wxImageNavigator
    void CreatePreviewWindows() override;
    void UpdateToolWindow() override;
    void CropToSelection(bool extend) override;
    void FlipHorizontal() override;
    void FlipVertical() override;
    void RotateLeft() override;
    void RotateRight() override;
    void ResetImage() override;
    void ClearImage() override;
    void ClearImage2() override;
    void ApplyTileSettings() override;
    void UpdateFromDocument(wxView* sender, wxObject* hint) override;
    void OnRenderThreadStart() override;
    void OnRenderThreadEnd() override;
    // ZelImageNavigator
    void RenderTile(tcNavSourceImage* source, ZelImage* target, IntPoint* origin) override;
    // The job waits for the render view itself, only before its first row.
    bool RenderTileWaitsForView() const override { return true; }
    void StopRender() override;

    // The method a tile renders with, or null when it renders with the document's own.
    Filter* GetTileSettings(int64_t tile) const;
    // Gives the tile a method of its own (owned from here on; the old one is deleted), or none.
    void SetTileSettings(int64_t tile, Filter* settings);
    CommonValue* GetExposureControl() const { return exposureControl; }
    bool IsExposureRowShown() const;
    PreviewResizer* GetPreviewRunner() const { return runner; }
    // The copy of the selected document that the last tile render used (null before one).
    static FilterDoc* GetPreviewJobDocument();
    // The selected document when exactly one is selected, else null.
    FilterDoc* GetSingleDocument() const;

private:
    oxFilterDocSelection* GetSelectionDocument() const;
    void ShowExposureRow(bool show);
    // A render made pending by a document change waits its delay from now.
    void DateChange();

    CommonValue* exposureControl = nullptr;
    wxBoxSizer* exposureRow = nullptr;
    Filter* tileSettings[kMaxTiles] = {};
    PreviewResizer* runner = nullptr;
    // Each tile has a runner of its own, one after the other: without a reference held here
    // the engine's filter registry would be built and freed again for every tile, on the GUI
    // thread.
    GfxFilterRegistry filterRegistry;
};

// Makes the navigator as the main window wants it: no refill of the first approximation on a
// change, and the tool tips of the navigation window and the zoom choice. The caller adds the
// tool window and the exposure control. (In a namespace: the shell's hook of the same name and
// parameters answers its own interface.)
namespace resizers
{
oxImageNavigator* CreatePreviewNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navParent);
}
