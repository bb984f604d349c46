// A small product application for the tests: each test enters the toolkit with one of these
// through wxEntry (wxGTK can be entered and left several times in one process), so the whole
// start-up and clean-up runs as in the product. What the product would do in its own
// initialisation the test supplies: checks right after the framework's start-up, and a body
// that runs once the main loop is going (the GUI helpers pump through that loop).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/modalhook.h>

#include "libs/wxapp/tcapp.h"
#include "libs/wxapp/tcimageapp.h"

class TestApp : public tcApp
{
public:
    TestApp();

    // Runs before the toolkit's initialisation stage, as a host's state would be there.
    bool CallOnInit() override;
    bool OnAppInit() override;
    wxString GetProductName() const override { return productName; }
    int32_t GetProductId() const override { return productId; }
    wxString GetVersionString() const override { return version; }
    wxString GetAlternateConfigName() const override { return alternateName; }

    wxString productName = wxS("Ornaxo Vell");
    int32_t productId = 25;
    wxString version = wxS("9.0.2");
    wxString alternateName;
    std::function<void()> beforeInit;
    // Runs as the product's initialisation; its result ends the start-up (false: no loop).
    std::function<bool(TestApp&)> atInit;
    // Runs inside the main loop; the loop ends after it.
    std::function<void(TestApp&)> inLoop;
};

// The same for the image application, which records the files it is asked to open. The body
// runs before the start-up tasks: it pumps until they have run when it needs them.
class TestImageApp : public tcImageApp
{
public:
    TestImageApp();

    bool OnAppInit() override;
    wxString GetProductName() const override { return wxS("Ornaxo Vell"); }
    int32_t GetProductId() const override { return 25; }
    wxString GetVersionString() const override { return wxS("9.0.2"); }
    bool OpenFile(const wxString& path, int32_t flags) override;
    bool SaveToTempFile() override { return false; }

    std::function<bool(TestImageApp&)> atInit;
    std::function<void(TestImageApp&)> inLoop;
    // Path and flags of every OpenFile, in call order.
    std::vector<std::pair<wxString, int32_t>> opened;
};

// Enters the toolkit with the application and the arguments (the program name is added in
// front); returns wxEntry's result.
int RunTestApp(wxApp* app, const std::vector<std::string>& arguments = {});

// Answers the toolkit's message boxes, which on GTK are native dialogs that the toolkit
// neither sizes nor draws: records what each showed, saves a screenshot of it when asked, and
// gives the GTK response (GTK_RESPONSE_YES, _NO, _OK, ...).
class MessageBoxAnswerer : public wxModalDialogHook
{
public:
    explicit MessageBoxAnswerer(int gtkResponse, bool screenshot = false);
    ~MessageBoxAnswerer() override;

    struct Seen
    {
        wxString caption;
        wxString message;
        long style = 0;
        wxString screenshot;
    };
    std::vector<Seen> seen;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    int response;
    bool takeScreenshot;
};

// Mean brightness (0-255) of a saved picture; -1 when it cannot be read.
double MeanBrightness(const wxString& pngFile);
