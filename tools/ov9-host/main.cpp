// ov9-host: plays the image editor for the system's plug-ins. It loads the bundles of a plug-in
// folder, reads a document manifest, calls an automation entry (repeatedly when asked, each
// time on a fresh copy of the document) and writes the document, its history and a log of
// every call to an output folder.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "tools/ov9-host/testhost.h"

namespace
{
int Usage()
{
    std::fprintf(
        stderr, "usage: ov9-host --manifest FILE --out DIR [--plugins DIR] [--plugin NAME] [--params FILE]\n"
                "                [--play 1|2] [--repeat N] [--about] [--no-call] [--filter-timeout SECONDS]\n"
                "                [--no-write] [--times]\n"
                "  --params  the action descriptor as lines 'KEY TYPE value' (Oxdw UntF #Prc 150);\n"
                "            written back after the last call\n"
                "  --play    the play option: 1 with dialog, 2 silent\n"
                "  --no-call writes the document as read, without calling any entry\n"
                "  --filter-timeout  the deadline of one filter play (default 120)\n"
                "  --no-write  keeps the result in memory: nothing is written to the output folder\n"
                "  --times   prints the seconds spent reading the document and in each call, and\n"
                "            of these in the host's own plays on its document\n"
                "scenario switches for tests:\n"
                "  --answer CMD CODE COUNT  the next COUNT plays of proxy command CMD (Pwim) are\n"
                "            answered CODE without reaching the filter\n"
                "  --fault CMD kill|stall  the filter process dies or stalls at the next play of CMD\n"
                "  --slow-plays MS  every filter play waits MS milliseconds first\n"
                "  --live-log FILE  log lines of plays are appended to FILE as they happen\n"
                "  --out-each  each call's document, log and parameters also go to OUT/call-N\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // Like an image editor's own memory manager, the test host (and its filter process) keeps
    // the memory of big buffers for the next one. The C library's default maps and unmaps every
    // block above 32 MB, so each band of tens of megabytes that crossed to the filter plug-in
    // and back was paid again in page faults, more than its copies cost.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    // The filter process: ov9-host --filter-child FD BUNDLE TIMEOUT-MS PARENT-PID, started by the
    // host itself.
    if (argc == 6 && std::strcmp(argv[1], "--filter-child") == 0)
        return RunFilterChild(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), pid_t(std::atol(argv[5])));

    int filterTimeout = 120;
    std::string manifest, out, pluginFolder, pluginName, paramsPath;
    int play = kHostPlayDialog, repeat = 1;
    bool about = false, noCall = false, noWrite = false, times = false, outEach = false;
    // The scenario: proxy commands to answer or to fault, plays to slow down, the live log.
    struct
    {
        HostType answerCommand = 0, faultCommand = 0;
        HostErr answerCode = 0;
        int answerCount = 0, slowMs = 0;
        FilterFault fault = FilterFault::None;
        std::string liveLog;
    } scenario;
    auto commandCode = [](const std::string& text, HostType& code)
    {
        if (text.size() != 4) return false;
        char c[5] = {text[0], text[1], text[2], text[3], 0};
        code = HostCode(c);
        return true;
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&](std::string& v)
        {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string number;
        if (a == "--manifest" && value(manifest)) continue;
        if (a == "--out" && value(out)) continue;
        if (a == "--plugins" && value(pluginFolder)) continue;
        if (a == "--plugin" && value(pluginName)) continue;
        if (a == "--params" && value(paramsPath)) continue;
        if (a == "--play" && value(number))
        {
            play = std::atoi(number.c_str());
            continue;
        }
        if (a == "--repeat" && value(number))
        {
            repeat = std::atoi(number.c_str());
            continue;
        }
        if (a == "--filter-timeout" && value(number))
        {
            filterTimeout = std::atoi(number.c_str());
            continue;
        }
        std::string command, code, count;
        if (a == "--answer" && value(command) && value(code) && value(count) &&
            commandCode(command, scenario.answerCommand))
        {
            scenario.answerCode = HostErr(std::atol(code.c_str()));
            scenario.answerCount = std::atoi(count.c_str());
            continue;
        }
        if (a == "--fault" && value(command) && value(code) && commandCode(command, scenario.faultCommand) &&
            (code == "kill" || code == "stall"))
        {
            scenario.fault = code == "kill" ? FilterFault::Kill : FilterFault::Stall;
            continue;
        }
        if (a == "--slow-plays" && value(number))
        {
            scenario.slowMs = std::atoi(number.c_str());
            continue;
        }
        if (a == "--live-log" && value(scenario.liveLog)) continue;
        if (a == "--out-each")
        {
            outEach = true;
            continue;
        }
        if (a == "--about")
        {
            about = true;
            continue;
        }
        if (a == "--no-call")
        {
            noCall = true;
            continue;
        }
        if (a == "--no-write")
        {
            noWrite = true;
            continue;
        }
        if (a == "--times")
        {
            times = true;
            continue;
        }
        return Usage();
    }
    if (manifest.empty() || out.empty() || repeat < 1 || filterTimeout < 1 ||
        (play != kHostPlayDialog && play != kHostPlaySilent))
        return Usage();

    using Clock = std::chrono::steady_clock;
    auto secondsSince = [](Clock::time_point start)
    { return std::chrono::duration<double>(Clock::now() - start).count(); };
    TestHost host;
    host.filterTimeoutMs = filterTimeout * 1000;
    if (scenario.answerCommand) host.AnswerCommand(scenario.answerCommand, scenario.answerCount, scenario.answerCode);
    if (scenario.faultCommand) host.FaultCommand(scenario.faultCommand, scenario.fault);
    host.slowPlaysMs = scenario.slowMs;
    host.liveLogPath = scenario.liveLog;
    std::string error;
    const Clock::time_point readStart = Clock::now();
    if (!host.document.Load(manifest, error))
    {
        std::fprintf(stderr, "ov9-host: %s\n", error.c_str());
        return 2;
    }
    if (times) std::fprintf(stderr, "ov9-host: document read %.3f s\n", secondsSince(readStart));
    const HostDocument original = host.document;
    host.parameters.playInfo = play;
    if (!paramsPath.empty())
    {
        std::ifstream in(paramsPath);
        std::stringstream text;
        text << in.rdbuf();
        HostActionDescriptor parameters;
        if (!in || !ParseDescriptorText(text.str(), parameters, error))
        {
            std::fprintf(stderr, "ov9-host: %s: %s\n", paramsPath.c_str(), error.c_str());
            return 2;
        }
        host.SetParameters(&parameters);
    }

    bool allZero = true;
    if (!noCall)
    {
        if (pluginFolder.empty() || !host.LoadPlugins(pluginFolder, error))
        {
            std::fprintf(stderr, "ov9-host: %s\n",
                         pluginFolder.empty() ? "no plug-in folder" : error.c_str());
            return 2;
        }
        HostPlugin* plugin = host.FindPlugin("automation", pluginName);
        if (!plugin)
        {
            std::fprintf(stderr, "ov9-host: no automation plug-in %s\n", pluginName.c_str());
            return 2;
        }
        for (int call = 0; call < repeat; ++call)
        {
            host.document = original;
            const Clock::time_point callStart = Clock::now();
            const int32_t result =
                about ? host.CallAutomation(*plugin, HOST_CALLER_INTERFACE, HOST_SELECTOR_ABOUT)
                      : host.CallAutomation(*plugin, HOST_CALLER_HOST, HOST_SELECTOR_DO_IT);
            if (times)
                std::fprintf(stderr, "ov9-host: call %d %.3f s\nov9-host: own plays %d %.3f s\n", call + 1,
                             secondsSince(callStart), call + 1, host.ownPlaySeconds);
            host.ownPlaySeconds = 0;
            // An exit status keeps 8 bits only, so any non-zero result must read as a failure.
            allZero = allZero && result == 0;
            if (outEach)
            {
                const std::string folder = out + "/call-" + std::to_string(call + 1);
                if (!host.WriteOutput(folder, error))
                {
                    std::fprintf(stderr, "ov9-host: %s\n", error.c_str());
                    return 2;
                }
                std::ofstream params(folder + "/params.txt", std::ios::trunc);
                if (host.parameters.descriptor) params << DescriptorText(*host.parameters.descriptor);
            }
        }
        if (!paramsPath.empty())
        {
            std::ofstream back(paramsPath, std::ios::trunc);
            if (host.parameters.descriptor) back << DescriptorText(*host.parameters.descriptor);
        }
    }
    if (!noWrite && !host.WriteOutput(out, error))
    {
        std::fprintf(stderr, "ov9-host: %s\n", error.c_str());
        return 2;
    }
    return allZero ? 0 : 1;
}
