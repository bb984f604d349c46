#include "libs/wxapp/tests/testapp.h"

#include <gtk/gtk.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include "testsupport/gui/guitest.h"

TestApp::TestApp()
{
    SetAppName(wxS("ovtestapp"));
    SetVendorName(wxS("Telmarc"));
    // The body ends the loop itself; a closed test window must not end it early.
    SetExitOnFrameDelete(false);
}

bool TestApp::CallOnInit()
{
    if (beforeInit) beforeInit();
    return tcApp::CallOnInit();
}

bool TestApp::OnAppInit()
{
    wxInitAllImageHandlers();
    const bool ok = atInit ? atInit(*this) : true;
    if (ok)
        CallAfter(
            [this]
            {
                if (inLoop) inLoop(*this);
                ExitMainLoop();
            });
    return ok;
}

TestImageApp::TestImageApp()
{
    SetAppName(wxS("ovtestapp"));
    SetVendorName(wxS("Telmarc"));
    SetExitOnFrameDelete(false);
}

bool TestImageApp::OnAppInit()
{
    wxInitAllImageHandlers();
    const bool ok = atInit ? atInit(*this) : true;
    if (ok)
        CallAfter(
            [this]
            {
                if (inLoop) inLoop(*this);
                ExitMainLoop();
            });
    return ok;
}

bool TestImageApp::OpenFile(const wxString& path, int32_t flags)
{
    opened.emplace_back(path, flags);
    return true;
}

int RunTestApp(wxApp* app, const std::vector<std::string>& arguments)
{
    std::vector<std::string> storage = {"wxapp_tests"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());
    wxApp::SetInstance(app);
    return wxEntry(argc, argv.data());
}

MessageBoxAnswerer::MessageBoxAnswerer(int gtkResponse, bool screenshot)
    : response(gtkResponse), takeScreenshot(screenshot)
{
    Register();
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    Unregister();
}

int MessageBoxAnswerer::Enter(wxDialog* dialog)
{
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    seen.push_back({box ? box->GetCaption() : dialog->GetTitle(), box ? box->GetMessage() : wxString(),
                    box ? box->GetMessageDialogStyle() : 0, wxString()});
    const size_t index = seen.size() - 1;
    // The GTK dialog is made and run after this hook; answer it from inside its loop.
    dialog->CallAfter(
        [this, dialog, index]
        {
            GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
            if (!widget) return;
            testsupport::gui::PumpUntil([&] { return gtk_widget_get_mapped(widget) != FALSE; });
            if (takeScreenshot)
            {
                GdkRectangle frame{};
                gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
                seen[index].screenshot = testsupport::gui::SaveScreenshotOfRect(
                    wxRect(frame.x, frame.y, frame.width, frame.height));
            }
            gtk_dialog_response(GTK_DIALOG(widget), response);
        });
    return wxID_NONE;
}

double MeanBrightness(const wxString& pngFile)
{
    wxImage image;
    if (pngFile.empty() || !image.LoadFile(pngFile, wxBITMAP_TYPE_PNG)) return -1;
    const unsigned char* p = image.GetData();
    const size_t pixels = size_t(image.GetWidth()) * size_t(image.GetHeight());
    if (pixels == 0) return -1;
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i, p += 3)
        sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    return sum / double(pixels);
}
