// Runs the product's own application object as the program (or a host entry) does: the
// toolkit's entry with the arguments given, the real start-up, the main window shown modally.
// A body runs inside the main window's modal loop once it is shown; when the body returns with
// the window still up, the window is cancelled as a user would. Also a fake host codec over an
// image in memory that records the rows written back.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "vell/oxp2app.h"

class MainFrame;

struct ProductRun
{
    int entryResult = -1;
    // The body ran (the main window was shown).
    bool bodyRan = false;
    // Opens asked for through the application object.
    int opens = 0;
    // At the start of the exit: what was still there.
    bool exited = false;
    bool batchAtExit = true, docManagerAtExit = true, mainWindowAtExit = true;
};

// The product's application, noting what the tests look at into the run (the toolkit deletes
// the object at its clean-up).
class RecordingApp : public Oxp2App
{
public:
    explicit RecordingApp(ProductRun& r) : run(r) {}
    bool OpenFile(const wxString& path, int32_t flags) override;
    int OnExit() override;

private:
    ProductRun& run;
};

// argv[0] is "ornaxo-vell"; the arguments follow. As a host entry does, asHost enters with no
// arguments at all. A null body just waits for the start-up's open and cancels.
ProductRun RunProduct(const std::vector<std::string>& arguments,
                      const std::function<void(TesselApp&, MainFrame&)>& body, bool asHost = false);

// The host's image in memory: every "plugin" source is a 20 x 10 gradient; rows written to
// "plugin" are counted per job.
struct FakeHostImage
{
    static constexpr int kWidth = 20;
    static constexpr int kHeight = 10;
    int rowsWritten = 0;
    int lastRowWidth = 0;
    int encodersMade = 0;
};
FakeHostImage& HostImage();
class FormatCodec;
FormatCodec* CreateFakeHostCodec();
