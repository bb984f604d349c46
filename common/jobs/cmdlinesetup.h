// A resize job described as a command line: the option table of the application's parser, the
// set-up of one job document from a parsed command line with its result codes, and the job's
// own command line for batch files.
#pragma once

#include <cstdint>

#include <wx/string.h>

class FilterDoc;
class wxCmdLineParser;

// Answers of ConfigureDocFromCommandLine; other negative codes come from the size options.
enum
{
    kConfigureOk = 0,
    kConfigureNoInput = -65536,
    kConfigureAllSizes = -65520,
    kConfigureHelp = -65521,
    kConfigureBadCommandLine = -65522,
    kConfigureUnknownMethod = -65523
};

// Path formats of the input option.
enum
{
    kPathNative = 0,
    kPathClassicVolumes = 2
};

// The job option table (help, test, input, root folder, output, folder, overwrite, the five
// size options, crop, flip and rotate).
void AddJobCommandLineOptions(wxCmdLineParser& parser);
// The options the application adds after the table: output format, method and method settings,
// with usage texts listing the writable formats and the registered methods.
void AddApplicationCommandLineOptions(wxCmdLineParser& parser);

// The application's parser: the one installed by the running application object (or by the
// standalone job), else one held here. The option tables are installed by whoever starts the
// application.
wxCmdLineParser& GetApplicationCommandLineParser();
// Null goes back to the one held here.
void SetApplicationCommandLineParser(wxCmdLineParser* parser);

int32_t ConfigureDocFromString(const wxString& text, FilterDoc* doc, int pathFormat);
// wholeSizeTexts holds size texts to the form a user types: a number and a unit, nothing
// more (the standalone command line); stored job lines keep the lenient reading.
int32_t ConfigureDocFromCommandLine(FilterDoc* doc, int pathFormat, bool wholeSizeTexts = false);
wxString GetDocCommandLine(FilterDoc* doc);

// What the last set-up passed over without failing (a crop text that did not parse, a settings
// text that changed nothing) and the parser's message of the last refused command line; for
// front ends that tell the user.
struct CommandLineNotes
{
    wxString parserMessage;
    bool cropIgnored = false;
    bool settingsIgnored = false;
    bool rotateIgnored = false; // the rotation is not a number and means no turn
    // The method asked for cannot run here and its fallback runs instead: why, and both names.
    // Empty when the method asked for runs.
    wxString unavailableMessage;
    wxString unavailableMethod;
    wxString fallbackMethod;
};
const CommandLineNotes& GetLastCommandLineNotes();
