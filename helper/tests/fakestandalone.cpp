// Stands in for the standalone program in the helper's tests: it writes down how it was started
// (its PID, whether it leads its own session, its arguments) into the folder named by
// OV_FAKE_RECORDS, and while a file "hold" is there it keeps running, so a test can start
// another instance beside it.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const char* folder = std::getenv("OV_FAKE_RECORDS");
    if (!folder) return 2;
    const std::string name = "launch-" + std::to_string(getpid());
    const fs::path part = fs::path(folder) / (name + ".part");
    {
        std::ofstream out(part);
        out << getpid() << "\n" << (getsid(0) == getpid() ? "own session" : "shared session") << "\n";
        for (int i = 0; i < argc; ++i)
            out << argv[i] << "\n";
    }
    // Renamed when complete, so a reader never sees half a record.
    fs::rename(part, fs::path(folder) / (name + ".txt"));
    // A bound, so a test that fails before it removes the file leaves nothing running for long.
    for (int i = 0; i < 6000 && fs::exists(fs::path(folder) / "hold"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}
