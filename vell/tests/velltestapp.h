// The product's application object for the tests: each test enters the toolkit with one,
// with the codecs (a fake host codec in the host's place), the resize methods and the job
// options of the command line set up as the start-up would, and runs its body inside the
// main loop. Also the helpers the tests share: source images, a log recorder and the answer
// to the GTK file dialog.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <wx/log.h>
#include <wx/modalhook.h>
#include "formats/codecregistry.h"
#include "vell/oxp2app.h"

class FilterDoc;
class wxFileDialog;

class VellTestApp : public Oxp2App
{
public:
    VellTestApp();
    bool OnAppInit() override;
    std::function<void(VellTestApp&)> inLoop;
};

// Enters the toolkit with a new application running the body; false when the start-up failed.
bool RunInApp(const std::function<void(VellTestApp&)>& body);
// The codec registered in the host's place by the applications entered from now on; null
// puts back the plain grey host picture, which reads but cannot be written.
void SetTestHostCodec(CodecFactory factory);

// A PNG (or by extension any toolkit format) of the size, a colour gradient.
bool WriteTestImage(const std::string& path, int width, int height);

// A job of the application's batch for the file; null when it cannot be opened.
FilterDoc* MakeFileJob(VellTestApp& app, const std::string& path);

// The toolkit log's records while it lives (text, level, function).
class LogRecorder : public wxLog
{
public:
    LogRecorder();
    ~LogRecorder() override;
    struct Record
    {
        wxString text;
        wxLogLevel level;
        wxString function;
    };
    std::vector<Record> records;
    bool Contains(const wxString& part) const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* previous;
};

// Answers every GTK file dialog: folder and name to choose (an empty name cancels). Records the
// name the dialog proposed.
class FileDialogAnswer : public wxModalDialogHook
{
public:
    FileDialogAnswer(const wxString& folder, const wxString& name);
    ~FileDialogAnswer() override;
    int count = 0;
    wxString proposedName;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    void Answer(wxFileDialog* dialog);
    wxString folder;
    wxString name;
    wxFileDialog* answered = nullptr;
};
