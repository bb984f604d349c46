// What the size-panel tests share: source images written by the test, a frame that holds the
// size panel and the original-image pane over the application's batch, and the ways a user
// drives them (typing into a field, choosing from a list).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "vell/oxp2app.h"

class BatchDoc;
class FilterDoc;
class oxDestSizeView;
class oxOriginalView;
class wxChoice;
class wxDocument;
class wxView;

// The product's application object, started once for the whole binary (the toolkit's native
// renderer does not survive leaving and entering wxGTK again), set up as the start-up would:
// codecs, resize methods, size presets and a batch.
class SizeTestApp : public Oxp2App
{
public:
    SizeTestApp();
    bool OnAppInit() override;
};

// Runs the body with the application and a fresh batch; the batch is replaced afterwards.
bool RunInApp(const std::function<void(SizeTestApp&)>& body);
// A job of the application's batch for the file (not listed yet); null when it cannot be
// opened.
FilterDoc* MakeFileJob(SizeTestApp& app, const std::string& path);

struct SourceImageShape
{
    int width;
    int height;
    double dpi = 72; // 0: no resolution in the file
    bool grey = false;
};

// A PNG of the spec, a gradient.
bool WriteSourceImage(const std::string& path, const SourceImageShape& shape);

// The views hold on to the batch until the frame goes; the batch keeps the jobs.
class SizeViewFrame
{
public:
    SizeViewFrame(SizeTestApp& app, bool withCrop = true);
    ~SizeViewFrame();

    // Makes a job of the file and makes it the single selected one (the batch owns it).
    FilterDoc* SelectSingle(const std::string& path);
    // The same for a source read by the codec of that key.
    FilterDoc* SelectSource(const wxString& name, const wxString& kind);
    // Jobs of the files, all selected (the batch lists and owns them).
    std::vector<FilterDoc*> SelectSeveral(const std::vector<std::string>& paths);
    // The views show the documents as after any change of them.
    void Refresh();

    // Types the text into a field, as the user does after clicking into it; waits until the
    // last character has reached the documents.
    void Type(wxWindow* field, const wxString& text);
    // Chooses the item as the user does (the list sends its event).
    static void Choose(wxChoice* choice, int item);
    void ChooseUnit(wxChoice* unitChoice, int unit);

    SizeTestApp& app;
    BatchDoc* batch;
    wxFrame* frame;
    oxDestSizeView* sizeView;
    oxOriginalView* originalView;
};

// A codec "zerodpi" whose one picture, 400 x 300 24-bit RGB, names a resolution of 0 (as a
// host document may).
void RegisterZeroDpiCodec();

// Takes a view off its document without the toolkit's closing of a document left viewless.
void DetachView(wxDocument* document, wxView* view);
