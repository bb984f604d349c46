#include "libs/guicontrols/tests/sizeviewfixture.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "libs/guicontrols/base/tceditrange.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/guicontrols/oxdestsizepanel.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/oxoriginalview.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/headeronlycodec.h"
#include "vell/batchdoc.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/methodregistry.h"
#include "common/sizepresets.h"
#include "formats/codecmessages.h"
#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "src/cache/memcache.h"
#include "vell/codechooks.h"
#include "libs/units/units.h"
#include "vell/oxdocmanager.h"

namespace gui = testsupport::gui;

namespace
{
FormatCodec* CreateZeroDpiCodec()
{
    return new testsupport::HeaderOnlyCodec("Zero dpi", "zerodpi", {400, 300, PixelFormat(kPixelRgb24), 0, 0});
}
} // namespace

void RegisterZeroDpiCodec()
{
    static bool registered = false;
    if (!registered) RegisterCodec(&CreateZeroDpiCodec);
    registered = true;
}

namespace
{
SizeTestApp* theApp = nullptr;

// Starts the application before the first test and ends it after the last.
class AppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        theApp = new SizeTestApp;
        wxApp::SetInstance(theApp);
        static int argc = 1;
        static char name[] = "guicontrols_size_gui_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(theApp->CallOnInit());
        loop = new wxGUIEventLoop;
        active = new wxEventLoopActivator(loop);
    }
    void TearDown() override
    {
        gui::FlushEvents();
        theApp->SetBatch(nullptr);
        theApp->SetDocManager(nullptr);
        ResetImageCaches();
        UnregisterMethods();
        UnregisterAllCodecs();
        FreeSizePresets();
        CodecErrorHook = nullptr;
        CodecWriteRetryHook = nullptr;
        delete active;
        delete loop;
        theApp->OnExit();
        wxEntryCleanup();
    }

private:
    wxGUIEventLoop* loop = nullptr;
    wxEventLoopActivator* active = nullptr;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
} // namespace

SizeTestApp::SizeTestApp()
{
    SetExitOnFrameDelete(false);
}

bool SizeTestApp::OnAppInit()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    CodecWarningHook = &IgnoreCodecWarning;
    CodecErrorHook = &ImageCodecLogError;
    CodecWriteRetryHook = &AskRetryWrite;
    SetMaxPixelSize(1000000);
    BuildSizePresetList(nullptr, 0);
    RegisterStandardCodecs();
    oxAppBase::RegisterResizeMethods(this, nullptr);
    SetBatch(new BatchDoc);
    return true;
}

bool RunInApp(const std::function<void(SizeTestApp&)>& body)
{
    if (!theApp) return false;
    theApp->SetBatch(new BatchDoc);
    theApp->SetSizeUnit(Units::kPixels);
    theApp->SetDensityUnit(Units::kPixelsPerInch);
    theApp->SetMainWindow(nullptr);
    body(*theApp);
    gui::FlushEvents();
    theApp->SetBatch(new BatchDoc);
    return true;
}

FilterDoc* MakeFileJob(SizeTestApp& app, const std::string& path)
{
    FilterDoc* job = CreateJobDocument(&app, app.GetBatch());
    if (!job) return nullptr;
    if (!job->SetSource(wxString::FromUTF8(path), wxString()))
    {
        CloseJobDocument(job);
        return nullptr;
    }
    return job;
}

bool WriteSourceImage(const std::string& path, const SourceImageShape& shape)
{
    wxImage image(shape.width, shape.height);
    unsigned char* p = image.GetData();
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x, p += 3)
        {
            const unsigned char v = (unsigned char)((x * 7 + y * 3) & 0xFF);
            p[0] = shape.grey ? v : (unsigned char)(x * 255 / (shape.width > 1 ? shape.width - 1 : 1));
            p[1] = shape.grey ? v : (unsigned char)(y * 255 / (shape.height > 1 ? shape.height - 1 : 1));
            p[2] = v;
        }
    if (shape.dpi > 0)
    {
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, int(shape.dpi));
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, int(shape.dpi));
    }
    if (shape.grey) image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    return image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

void DetachView(wxDocument* document, wxView* view)
{
    if (document) document->GetViews().DeleteObject(view);
    view->SetDocument(nullptr);
}

SizeViewFrame::SizeViewFrame(SizeTestApp& a, bool withCrop) : app(a), batch(a.GetBatch())
{
    frame = new wxFrame(nullptr, wxID_ANY, wxS("Size"), wxPoint(20, 20), wxSize(520, 420));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizeView = new oxDestSizeView(frame, withCrop);
    originalView = new oxOriginalView(frame, false);
    sizer->Add(sizeView->GetPanel(), 0, wxEXPAND | wxALL, 4);
    sizer->Add(originalView->GetPanel(), 1, wxEXPAND | wxRIGHT, 2);
    frame->SetSizer(sizer);
    // As the main window does with the remembered units; these tests remember pixels.
    sizeView->SetSizeUnit(Units::kPixels);
    sizeView->SetResolutionUnit(Units::kPixelsPerInch);
    sizeView->SetDocument(batch);
    originalView->SetDocument(batch);
    gui::ShowAndWait(frame);
}

SizeViewFrame::~SizeViewFrame()
{
    DetachView(batch, sizeView);
    DetachView(batch, originalView);
    delete sizeView;
    delete originalView;
    frame->Destroy();
    gui::FlushEvents();
}

FilterDoc* SizeViewFrame::SelectSingle(const std::string& path)
{
    FilterDoc* job = MakeFileJob(app, path);
    if (!job) return nullptr;
    batch->SetCurrentDocument(job, true);
    Refresh();
    return job;
}

FilterDoc* SizeViewFrame::SelectSource(const wxString& name, const wxString& kind)
{
    FilterDoc* job = CreateJobDocument(&app, batch);
    if (!job) return nullptr;
    if (!job->SetSource(name, kind))
    {
        CloseJobDocument(job);
        return nullptr;
    }
    batch->SetCurrentDocument(job, true);
    Refresh();
    return job;
}

std::vector<FilterDoc*> SizeViewFrame::SelectSeveral(const std::vector<std::string>& paths)
{
    std::vector<FilterDoc*> jobs;
    auto* list = new DynList<FilterDoc>;
    for (const std::string& path : paths)
        if (FilterDoc* job = MakeFileJob(app, path))
        {
            batch->GetJobList().Add(job);
            list->Add(job);
            jobs.push_back(job);
        }
    batch->SetCurrentDocument(nullptr, true);
    batch->SetDocList(list);
    Refresh();
    return jobs;
}

void SizeViewFrame::Refresh()
{
    oxUpdateViewHint hint(6, 6, true);
    batch->UpdateAllViews(nullptr, &hint);
    gui::FlushEvents();
}

void SizeViewFrame::Type(wxWindow* field, const wxString& text)
{
    auto* edit = dynamic_cast<tcEditRange*>(field);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(gui::FocusWindow(edit->GetEdit()));
    edit->GetEdit()->SelectAll();
    gui::TypeText(text);
    gui::PumpUntil([&] { return edit->GetEdit()->GetValue() == text; });
    gui::FlushEvents();
}

void SizeViewFrame::Choose(wxChoice* choice, int item)
{
    choice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(item);
    choice->ProcessWindowEvent(event);
    gui::FlushEvents();
}

void SizeViewFrame::ChooseUnit(wxChoice* unitChoice, int unit)
{
    auto* units = dynamic_cast<tcUnitCtrl*>(unitChoice);
    ASSERT_TRUE(units);
    units->SelectUnit(unit);
    ASSERT_EQ(units->GetUnit(), unit);
    Choose(units, units->GetSelection());
}
