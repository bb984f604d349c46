// The test host that plays the image editor: it offers the suites, answers Gets and plays on
// its document, runs suspended history, keeps a log of every call, counts suite acquisitions
// and live objects, and loads and calls plug-in bundles. One host is current at a time; the
// suites' C procedures reach it through Current().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/sdk/hostsdk.h"
#include "tools/ov9-host/filterprocess.h"
#include "tools/ov9-host/hostdocument.h"
#include "tools/ov9-host/hostvalues.h"

struct HostZStringObject
{
    std::u16string text;
};

// A bundle found in a plug-in folder with its Contents/Resources/plugin.ini.
struct HostPlugin
{
    std::string path; // the bundle folder
    std::string role; // "automation", "export" or "filter"
    std::string displayName;
    std::string eventID; // filters: the event they answer
    void* library = nullptr;
    HostAutomationEntry automation = nullptr;
    HostPluginEntry pluginMain = nullptr;
};

class TestHost
{
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    static TestHost* Current();

    const HostBasicSuiteProcs* Basic() const;
    HostHandleProcs* HandleProcs() { return &handleProcs; }

    // Suites acquired and released so far, by name.
    std::map<std::string, int> acquired, released;
    // Objects (descriptors, references, lists, ZStrings, handles) alive now.
    size_t LiveObjects() const;

    // Makes the n-th counted suite call from now on fail with the code (0: none fails). Frees and
    // releases never fail, so a failure cannot make the host itself leak.
    void FailCall(int n, HostErr code = kHostErrParam)
    {
        failAt = n > 0 ? calls + n : 0;
        failCode = code;
    }
    int64_t calls = 0;

    HostDocument document;
    std::vector<std::string> log;

    // The action parameters of automation calls; the host owns the descriptor.
    HostActionParameters parameters{kHostPlayDialog, 0, nullptr};
    void SetParameters(const HostActionDescriptor* descriptor);

    // Loads the bundles of a folder that carry a plugin.ini; false with a message when one fails.
    bool LoadPlugins(const std::string& folder, std::string& error);
    std::vector<std::unique_ptr<HostPlugin>> plugins;
    HostPlugin* FindPlugin(const std::string& role, const std::string& displayName);
    // Calls an automation entry with the host's message; the result is logged.
    int32_t CallAutomation(HostPlugin& plugin, const char* caller, const char* selector);

    // Runs an export module: prepare, start, continue while the requested rectangle is set (at
    // most maxContinues times), finish; the first non-zero result ends the loop. The record is
    // built from the document (maxData, name, abort count); advanceState hands over the merged
    // image, colour planes then its coverage. With big the host offers 32-bit coordinates.
    int16_t CallExport(HostPluginEntry entry, bool big = false, int maxContinues = 1000);
    // The about call of an export module.
    void CallExportAbout(HostPluginEntry entry);
    // The record and block of the running export call (for its entry's callbacks).
    HostExportRecord exportRecord{};
    std::vector<uint8_t> exportBuffer;
    int exportContinues = 0, abortChecks = 0, advanceCalls = 0;
    HostAboutRecord aboutRecord{};
    HostErr AdvanceExport();

    // Writes the document, the history and the log into a folder.
    bool WriteOutput(const std::string& folder, std::string& error) const;

    // Filter plug-ins run in a child started from this program (ov9-host); plays of their event
    // go there. The deadline of one play in milliseconds.
    std::string filterProgram;
    int filterTimeoutMs = 120000;
    // Test switches: the next plays from the first-th on (count of them) are answered with the
    // code without reaching the filter (0: an empty answer); the fault every child play makes;
    // a change made to each filter answer before the caller sees it.
    void AnswerPlays(int first, int count, HostErr code)
    {
        answerFrom = filterPlays + first;
        answerTo = answerFrom + count;
        answerCode = code;
    }
    FilterFault childFault = FilterFault::None;
    std::function<void(HostActionDescriptor&)> tamperAnswer;
    // Scenario switches by proxy command (the 'Cmd ' of the play): the next count plays of the
    // command are answered with the code without reaching the filter; the next play of the
    // command carries the fault to the child. Each switch is used up by the plays it names, so a
    // later call in the same process runs clean.
    void AnswerCommand(HostType command, int count, HostErr code)
    {
        answerCommand = command;
        answerCommandCount = count;
        answerCommandCode = code;
    }
    void FaultCommand(HostType command, FilterFault fault)
    {
        faultCommand = command;
        commandFault = fault;
    }
    // Every filter play first waits this long, so a test can act while a run goes on.
    int slowPlaysMs = 0;
    // Log lines of plays are also appended to this file as they happen, for a test that watches
    // a run from outside.
    std::string liveLogPath;
    int filterPlays = 0;     // plays of filter events so far
    double ownPlaySeconds = 0; // time spent in the host's own plays (canvas, selection, ...)
    // Threads that get a grown canvas's pages from the system while the plays go on.
    std::vector<std::thread> pagers;
    int64_t colourCalls = 0; // colour-services calls of the last filter play
    FilterProcess* Filter() { return filter.get(); }
    // The child's own host offers the channel ports it forwards to the parent.
    const HostChannelPortsProcs* channelPorts = nullptr;

    // What the suites do; public for the C procedures.
    bool Count(); // counts a call; false when this one is to fail
    HostErr failCode = kHostErrParam;
    HostErr Get(HostActionDescriptor** result, HostActionReference* reference);
    HostErr Play(HostActionDescriptor** result, HostType event, HostActionDescriptor* descriptor,
                 int32_t options);
    HostErr StringIDToTypeID(const char* id, HostType* type);
    HostErr SuspendHistory(HostActionReference* document, HostSuspendedProc proc, void* data,
                           HostZString name);
    std::string TypeIDName(HostType type) const;

    template <class T> T* Track(T* object)
    {
        live.insert(object);
        return object;
    }
    bool Untrack(const void* object) { return live.erase(object) > 0; }
    bool IsLive(const void* object) const { return live.count(object) > 0; }

    HostHandle NewHandle(int32_t size);
    // A handle whose bytes the caller writes at once: not cleared first (a band's descriptor is
    // tens of megabytes).
    HostHandle NewHandleToFill(int32_t size);
    void DisposeHandle(HostHandle h);
    int32_t HandleSize(HostHandle h) const;
    HostErr ResizeHandle(HostHandle h, int32_t size);

private:
    HostErr Element(const HostActionReference& reference, size_t part, HostActionDescriptor& out);
    HostErr PlayRule(HostType event, const HostActionDescriptor* descriptor);
    std::vector<int> LayerIndexes(const HostValue* target);

    HostErr FilterPlay(HostPlugin& plugin, HostActionDescriptor** result, HostType event,
                       HostActionDescriptor* descriptor, int32_t options);
    std::unique_ptr<FilterProcess> filter;
    int answerFrom = 0, answerTo = 0;
    HostErr answerCode = 0;
    HostType answerCommand = 0, faultCommand = 0;
    int answerCommandCount = 0;
    HostErr answerCommandCode = 0;
    FilterFault commandFault = FilterFault::None;
    size_t liveLogged = 0;
    void FlushLiveLog();
    int64_t failAt = 0;
    std::set<const void*> live;
    std::map<HostHandle, int32_t> handles;
    std::map<std::string, HostType> typeIDs;
    HostHandleProcs handleProcs{};
    bool inHistory = false;
};
