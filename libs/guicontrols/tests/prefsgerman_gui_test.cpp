// Every page and dialog of the preferences in English and German: screenshots of each, every
// text translated and no label cut off.
#include <gtest/gtest.h>

#include <set>

#include <wx/notebook.h>

#include "common/filter.h"
#include "common/jobs/jobservices.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/guicontrols/prefsabout.h"
#include "libs/guicontrols/prefscpu.h"
#include "libs/guicontrols/prefsdialog.h"
#include "libs/guicontrols/prefssaveoptions.h"
#include "libs/guicontrols/tests/prefstestsupport.h"

namespace
{
using namespace prefstest;

// Builds each preferences page, each save-options dialog and the about box, and hands them to
// CheckGermanWindow as factories together with the texts that may stay the same in German. The
// fixture registers the resize methods first, because both the presets page and the list of exempt
// names draw on them. It also fixes the processor count with this function, so the result does not
// depend on the machine.
int EightProcessors()
{
    return 8;
}

// Names that are data, not texts of these windows: formats, byte orders, methods and presets.
std::set<wxString> Untranslated()
{
    std::set<wxString> names = {"JPEG", "PNG", "TIFF", "LZW", "ZIP", "IBM PC (Intel)", "Macintosh (PowerPC)",
                                "Ornaxo Vell 9", "Ornaxo Vell 9 9.1",
                                // The same words in German.
                                "Normal", "OK"};
    // Walks the registry at the time of the call, so the methods have to be registered already;
    // otherwise just the fixed names remain.
    for (int64_t i = 0; i < GetMethodCount(); ++i)
    {
        names.insert(GetMethod(i)->GetName());
        for (const oxMethodPreset* p : GetBuiltInPresets(GetMethod(i)))
            names.insert(p->GetDisplayName());
    }
    return names;
}

class PrefsGerman : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterResizeMethods();
        SetProcessorCountFunction(&EightProcessors);
    }
    void TearDown() override
    {
        SetProcessorCountFunction(nullptr);
        // The page tests change this process-wide index, so it goes back to the first page.
        prefs::SetLastSelectedPage(0);
        UnregisterMethods();
    }
};

// One screenshot pair per page: the dialog opened on it.
class PrefsGermanPage : public PrefsGerman, public ::testing::WithParamInterface<int>
{
};

TEST_P(PrefsGermanPage, PreferencesPage)
{
    const int page = GetParam();
    gui::CheckGermanWindow(
        [page]() -> wxWindow* {
            // Has to come before the dialog is constructed, which opens on the remembered page.
            prefs::SetLastSelectedPage(page);
            auto* d = new oxPrefsDialog(nullptr);
            gui::ShowAndWait(d);
            return d;
        },
        Untranslated());
}

// The indices of the five notebook pages, from the presets to the update check.
INSTANTIATE_TEST_SUITE_P(Pages, PrefsGermanPage, ::testing::Values(0, 1, 2, 3, 4));

class PrefsGermanSaveOptions : public PrefsGerman, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(PrefsGermanSaveOptions, SaveOptionsDialog)
{
    const char* key = GetParam();
    gui::CheckGermanWindow(
        [key]() -> wxWindow* {
            auto* d = new tcSavePrefsDialog(nullptr, key, false, nullptr);
            gui::ShowAndWait(d);
            return d;
        },
        Untranslated());
}

// The three keys that have save options, spelled in lower case as the lookup expects.
INSTANTIATE_TEST_SUITE_P(Formats, PrefsGermanSaveOptions, ::testing::Values("jpg", "png", "tif"));

TEST_F(PrefsGerman, AboutBox)
{
    gui::CheckGermanWindow(
        []() -> wxWindow* {
            wxArrayString names;
            names.push_back("Tessel: Telmarc");
            auto* d = new wxAboutDialog(nullptr, "Ornaxo Vell 9", "9.1", names, "Jul 26 2024");
            gui::ShowAndWait(d);
            return d;
        },
        Untranslated());
}
} // namespace
