/*
 * Runs the application's save-name question against the real GTK file dialog and checks what it
 * proposes, what it returns and what it leaves in the settings. Each case builds its settings
 * folder first, then starts an application whose loop stores the remembered folders, registers the
 * codecs and runs the case's body. The body puts a modal-dialog hook in place before asking for a
 * file name, since the question blocks until the dialog is closed. The hook queues a scripted
 * answer, which notes what the dialog shows before it changes anything and ends by sending the
 * response. Expectations are then compared with those notes, the returned name and key, and the
 * stored folder.
 */
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/stdpaths.h>

#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxapp/services/saveoptionsdialog.h"
#include "libs/wxapp/tcimageapp.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

// What the GTK file dialog showed when it came up, and what the check box did per file type.
struct DialogSeen
{
    int count = 0;
    wxString title;
    wxString folder;
    wxString name;
    // No type has this index, so a dialog that never came up cannot pass for one that proposed
    // type 0.
    int filterIndex = -2;
    bool hasPanel = false;
    bool checked = false;
    // Stays empty, like the enabled states, when the dialog has no save-options panel.
    wxString checkLabel;
    // Enabled state of the check box with each file type selected, in filter order.
    std::vector<bool> enabledByType;
    wxString screenshot;
};

// What the user does in the dialog.
struct DialogAction
{
    // The file type to select first (-1: leave it), then the name to type (null: leave it).
    int selectType = -1;
    const char* typeName = nullptr;
    // Takes effect only when the dialog carries the save-options panel.
    bool untick = false;
    bool accept = true;
    bool screenshot = false;
};

// Answers the GTK file dialog from inside its loop, as a user would.
class FileDialogAnswerer : public wxModalDialogHook
{
public:
    // The hook is active from construction on, so an answerer has to exist before the dialog is
    // opened. It keeps a reference to the notes, which therefore must be declared first and
    // outlive it.
    FileDialogAnswerer(DialogAction what, DialogSeen& into) : action(what), seen(into) { Register(); }
    ~FileDialogAnswerer() override { Unregister(); }

protected:
    // Called before the modal loop starts, so the answer cannot be given here. It is queued on the
    // dialog and runs once the loop handles events; wxID_NONE lets the dialog open normally
    // instead of replacing its result.
    int Enter(wxDialog* dialog) override
    {
        auto* fileDialog = dynamic_cast<wxFileDialog*>(dialog);
        // The GTK file dialog passes the hook twice on its way to the modal loop.
        if (!fileDialog || fileDialog == answered) return wxID_NONE;
        // Remembered only for comparing. Without it the second pass would raise the count to 2 and
        // queue a second answer for a dialog the first one has already closed.
        answered = fileDialog;
        ++seen.count;
        dialog->CallAfter([this, fileDialog] { Answer(fileDialog); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    // As the user picks a type in the chooser's list.
    static void SelectType(GtkFileChooser* chooser, int index)
    {
        // The list is a fresh copy but the filters in it belong to the chooser, so only the list
        // is freed below. An index past the end yields null and leaves the selection alone.
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        auto* filter = static_cast<GtkFileFilter*>(g_slist_nth_data(filters, guint(index)));
        if (filter) gtk_file_chooser_set_filter(chooser, filter);
        g_slist_free(filters);
        gui::FlushEvents();
    }

    // Order matters here: wait for the dialog, note its proposals, try each type, then act as the
    // user. Trying the types changes the selection, so the proposed name and type have to be read
    // before it.
    void Answer(wxFileDialog* dialog)
    {
        GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
        // The queued call may run before GTK has put the window on screen, and the screenshot
        // needs it there.
        gui::PumpUntil([&] { return gtk_widget_get_mapped(widget) != FALSE; });
        // The chooser fills in its folder asynchronously.
        gui::PumpUntil(
            [&]
            {
                // Each call returns a newly allocated string, or null while the folder is still
                // unknown, so even this polling has to free it.
                gchar* folder = gtk_file_chooser_get_current_folder(chooser);
                const bool known = folder != nullptr;
                g_free(folder);
                return known;
            });
        // The title remains the window's own string and is not freed, unlike the folder and name
        // below.
        seen.title = wxString::FromUTF8(gtk_window_get_title(GTK_WINDOW(widget)));
        gchar* folder = gtk_file_chooser_get_current_folder(chooser);
        seen.folder = wxString::FromUTF8(folder ? folder : "");
        g_free(folder);
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        seen.name = wxString::FromUTF8(name ? name : "");
        g_free(name);
        seen.filterIndex = dialog->GetFilterIndex();
        auto* panel = dynamic_cast<SavePanel*>(dialog->GetExtraControl());
        seen.hasPanel = panel != nullptr;
        if (panel)
        {
            wxCheckBox* check = panel->GetCheckBox();
            seen.checked = check->GetValue();
            seen.checkLabel = check->GetLabel();
            if (action.screenshot)
            {
                // Being mapped says nothing about the panel inside, so the check box is awaited
                // separately, and pending drawing is flushed before the picture is taken.
                gui::PumpUntil([&] { return check->IsShownOnScreen(); });
                gui::FlushEvents();
                GdkRectangle frame{};
                // These extents are in screen coordinates and include the window manager's frame,
                // which is what a screen capture needs.
                gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
                seen.screenshot =
                    gui::SaveScreenshotOfRect(wxRect(frame.x, frame.y, frame.width, frame.height));
            }
            // The check box follows the file type selected, at the next user-interface update.
            const int types = int(BuildSaveFileFilter(false).Freq('|') + 1) / 2;
            // A filter string holds a description and a pattern per type: five types give ten
            // parts and nine bars, and (9 + 1) / 2 = 5. The loop leaves the last type selected,
            // which decides the key when the action chooses no type itself.
            for (int i = 0; i < types; ++i)
            {
                SelectType(chooser, i);
                EXPECT_EQ(dialog->GetFilterIndex(), i);
                // The right state is not known here, so the wait is for a change. Going from PNG
                // to JPEG changes nothing and the wait runs to its limit; going from JPEG to BMP
                // ends it as soon as the box is disabled.
                const bool wanted = !check->IsEnabled();
                // Settles within a few idle turns; the limit only bounds a broken case.
                gui::PumpUntil([&] { return check->IsEnabled() == wanted; }, 300);
                seen.enabledByType.push_back(check->IsEnabled());
            }
            // The last type tried is now selected and has no save options, so the box is disabled.
            // Clearing it from code works all the same, and the case with a cleared box still
            // expects its value to be stored.
            if (action.untick) check->SetValue(false);
        }
        if (action.selectType >= 0)
        {
            SelectType(chooser, action.selectType);
        }
        if (action.typeName) gtk_file_chooser_set_current_name(chooser, action.typeName);
        gui::FlushEvents();
        // This ends the dialog's modal loop, so it has to be the last step.
        gtk_dialog_response(GTK_DIALOG(widget), action.accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    }

    DialogAction action;
    DialogSeen& seen;
    wxFileDialog* answered = nullptr;
};

// A settings and home folder of each case's own, with the two remembered folders.
class SaveAsSetting
{
public:
    // Has to run before the application starts, so that the settings go to this case's own folder.
    // The two names are kept as pointers; null means that folder is not stored.
    SaveAsSetting(const char* saveFolder, const char* openFolder) : save(saveFolder), open(openFolder)
    {
        fs::create_directories(Root() / "config");
        fs::create_directories(Root() / "save");
        fs::create_directories(Root() / "open");
        setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
        // Remembered folders are cached across applications in the process. Dropping them here and
        // in the destructor keeps one case's folders from answering for the next.
        ForgetFileDirs();
    }
    // Inside the application: the settings store asks it for its folders.
    void Store() const
    {
        if (save) ProductConfigWriteString(wxS("FileDirSave"), Path(save));
        if (open) ProductConfigWriteString(wxS("FileDir"), Path(open));
    }
    ~SaveAsSetting() { ForgetFileDirs(); }
    fs::path Root() const { return folder.Root(); }
    wxString Path(const char* sub) const { return wxString::FromUTF8((Root() / sub).string()); }

private:
    testsupport::TempFolder folder{"ovsaveas"};
    const char* save;
    const char* open;
};

// Records what the Save As dialog stores about the save-options dialog.
std::vector<bool> hiddenWrites;
// Answers "not hidden", which is why the box starts ticked in the cases that install this pair.
bool ShownGetter()
{
    return false;
}
void RecordHidden(bool hidden)
{
    // The handlers are plain functions and cannot capture a case's locals, hence the shared list,
    // which each case clears first.
    hiddenWrites.push_back(hidden);
}

void InImageApp(const SaveAsSetting& setting, const std::function<void(TestImageApp&)>& body)
{
    auto* app = new TestImageApp;
    // The body is copied, but the setting is held by reference and must outlive the run. A failed
    // ASSERT or an early return leaves only the body, so the codecs are still unregistered for the
    // next case.
    app->inLoop = [body, &setting](TestImageApp& a)
    {
        setting.Store();
        RegisterStandardCodecs();
        body(a);
        UnregisterAllCodecs();
    };
    RunTestApp(app);
}

TEST(SaveAs, ProposesFoldersNamesAndTypes)
{
    // The save filter's order here: TIFF, PNG, JPEG, BMP, TGA.
    enum Folder
    {
        // The values index the folders array in the test body, so both must keep the same order.
        kSave,
        kOpen,
        kDocuments,
    };
    struct Case
    {
        const char* what;
        const char* storedSave;
        const char* storedOpen;
        const char* givenFile;
        const char* givenKey;
        // An action such as {-1, "result"} leaves the remaining members at their defaults: the box
        // is untouched, the dialog accepted and no picture taken.
        DialogAction action;
        Folder folder;
        const char* proposedName;
        int proposedType;
        bool result;
        // Sub-folder and name of the answer (the given file when cancelled), and its key.
        const char* answerFolder;
        const char* answerName;
        const char* answerKey;
    };
    const Case cases[] = {
        {"an empty key proposes the first writable format; Cancel changes nothing",
         nullptr,
         nullptr,
         "/pictures/photo.png",
         "",
         {-1, nullptr, false, false},
         kDocuments,
         "photo.tif",
         0,
         false,
         nullptr,
         "photo.png",
         ""},
        {"no save folder: the open folder; a name without extension gets the type's",
         nullptr,
         "open",
         "/pictures/photo.png",
         "jpg",
         {-1, "result"},
         kOpen,
         "photo.jpg",
         2,
         true,
         "open",
         "result.jpg",
         "jpg"},
        {"the save folder comes first; the type chosen decides the key over the typed name",
         "save",
         "open",
         "/pictures/photo.tif",
         "tif",
         {3, "result.png"},
         kSave,
         "photo.tif",
         0,
         true,
         "save",
         "result.png",
         "bmp"},
        {"a type chosen in the dialog gives a bare name its extension",
         nullptr,
         nullptr,
         "/p/shot.bmp",
         "bmp",
         {1, "shot"},
         kDocuments,
         "shot.bmp",
         3,
         true,
         "documents",
         "shot.png",
         "png"},
        {"a key no format lists keeps the dialog's own type",
         "save",
         nullptr,
         "/p/a.xyz",
         "xyz",
         {-1, "b"},
         kSave,
         "a.xyz",
         0,
         true,
         "save",
         "b.tif",
         "tif"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SaveAsSetting setting(c.storedSave, c.storedOpen);
        InImageApp(setting,
                   [&](TestImageApp& app)
                   {
                       const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
                       const wxString folders[] = {setting.Path("save"), setting.Path("open"), documents};
                       DialogSeen seen;
                       FileDialogAnswerer answer(c.action, seen);
                       wxFileName file(wxString::FromUTF8(c.givenFile));
                       wxString key = wxString::FromUTF8(c.givenKey);
                       // Both arguments are input and output: they carry the given file and key
                       // in, and the answer out.
                       EXPECT_EQ(app.AskSaveFileName(file, key, false), c.result);
                       ASSERT_EQ(seen.count, 1);
                       EXPECT_EQ(seen.title, wxS("Save As"));
                       EXPECT_EQ(seen.folder, folders[c.folder]);
                       EXPECT_EQ(seen.name, wxString::FromUTF8(c.proposedName));
                       EXPECT_EQ(seen.filterIndex, c.proposedType);
                       EXPECT_FALSE(seen.hasPanel);
                       EXPECT_EQ(key, wxString::FromUTF8(c.answerKey));
                       EXPECT_EQ(file.GetFullName(), wxString::FromUTF8(c.answerName));
                       // Only the cancelled case has no answer folder; nothing was saved to, so
                       // there is no stored folder to check.
                       if (!c.answerFolder) return;
                       const wxString folder = std::string(c.answerFolder) == "documents"
                                                   ? documents
                                                   : setting.Path(c.answerFolder);
                       EXPECT_EQ(file.GetPath(), folder);
                       // The folder saved to is the save folder from now on, stored and remembered.
                       wxString stored;
                       EXPECT_TRUE(ProductConfigReadString(wxS("FileDirSave"), &stored));
                       EXPECT_EQ(stored, folder);
                       // With the cache emptied, a true answer can come only from the stored
                       // setting.
                       ForgetFileDirs();
                       wxString remembered;
                       EXPECT_TRUE(GetFileDir(remembered, 0));
                       EXPECT_EQ(remembered, folder);
                   });
    }
}

TEST(SaveAs, RememberedFoldersFallBackToTheDocumentsFolder)
{
    SaveAsSetting setting(nullptr, "open");
    InImageApp(setting,
               [&](TestImageApp&)
               {
                   const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
                   wxString folder;
                   // False means nothing was remembered, yet the folder is filled in all the same.
                   // The stored open folder is not used here, although the dialog proposes it when
                   // no save folder is stored.
                   EXPECT_FALSE(GetFileDir(folder, 0));
                   EXPECT_EQ(folder, documents);
                   // Once filled, the cache counts as remembered.
                   EXPECT_TRUE(GetFileDir(folder, 0));
                   EXPECT_EQ(folder, documents);
                   // Index 1 is the open folder and 0 the save folder; this one was stored, so
                   // even the first question is answered true.
                   EXPECT_TRUE(GetFileDir(folder, 1));
                   EXPECT_EQ(folder, setting.Path("open"));
                   // Only the folder part of the name is kept, and the file need not exist.
                   SetFileDir(wxFileName(setting.Path("save"), wxS("x.png")), 0);
                   EXPECT_TRUE(GetFileDir(folder, 0));
                   EXPECT_EQ(folder, setting.Path("save"));
               });
}

TEST(SaveAs, TheSaveOptionsCheckBoxFollowsTheFileType)
{
    struct Case
    {
        const char* what;
        bool realPair;
        bool untick;
        bool startsTicked;
        std::vector<bool> stored;
    };
    const Case cases[] = {
        {"with no save-options dialog the box starts clear and nothing is stored", false, false, false, {}},
        {"a ticked box stores the dialog as shown", true, false, true, {false}},
        {"a cleared box stores it as hidden", true, true, true, {true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SaveAsSetting setting("save", nullptr);
        hiddenWrites.clear();
        // Installed before the application runs and removed after it, so that the case without a
        // pair really finds none.
        if (c.realPair) SetSaveOptionsDialogHiddenHandlers(&ShownGetter, &RecordHidden);
        InImageApp(setting,
                   [&](TestImageApp& app)
                   {
                       DialogSeen seen;
                       DialogAction action{-1, "with options", c.untick, true, true};
                       FileDialogAnswerer answer(action, seen);
                       wxFileName file(wxS("/p/photo.jpg"));
                       wxString key = wxS("jpg");
                       EXPECT_TRUE(app.AskSaveFileName(file, key, true));
                       ASSERT_TRUE(seen.hasPanel);
                       EXPECT_EQ(seen.checked, c.startsTicked);
                       EXPECT_EQ(seen.checkLabel, wxS("Display save options next"));
                       // TIFF, PNG and JPEG have save options; BMP and TGA have none.
                       EXPECT_EQ(seen.enabledByType, (std::vector<bool>{true, true, true, false, false}));
                       EXPECT_FALSE(seen.screenshot.empty());
                       // The action chooses no type, so TGA, the last one tried on the check box,
                       // is still selected. It gives the bare name its extension, although the
                       // question started from "jpg".
                       EXPECT_EQ(key, wxS("tga"));
                       EXPECT_EQ(file.GetFullName(), wxS("with options.tga"));
                   });
        SetSaveOptionsDialogHiddenHandlers(nullptr, nullptr);
        EXPECT_EQ(hiddenWrites, c.stored);
    }
}

TEST(SaveAs, TheDialogSpeaksGerman)
{
    SaveAsSetting setting("save", nullptr);
    // Set before the application starts and kept until the test ends, so the dialog is built while
    // German is active.
    gui::LanguageScope german(gui::Language::German);
    InImageApp(setting,
               [&](TestImageApp& app)
               {
                   DialogSeen seen;
                   // Cancelling is enough here, as the texts are noted before the response is
                   // sent.
                   DialogAction action{-1, nullptr, false, false, true};
                   FileDialogAnswerer answer(action, seen);
                   wxFileName file(wxS("/p/photo.jpg"));
                   wxString key = wxS("jpg");
                   EXPECT_FALSE(app.AskSaveFileName(file, key, true));
                   EXPECT_EQ(seen.title, wxS("Speichern unter"));
                   EXPECT_EQ(seen.checkLabel, wxString::FromUTF8("Speicheroptionen als Nächstes anzeigen"));
                   EXPECT_FALSE(seen.screenshot.empty());
               });
}

} // namespace
