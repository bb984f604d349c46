// Before any test: the tiny model archive in this binary's resources folder
// (<exe>/../Resources/data/models.dat), where the generator's runner arguments find it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "libs/gfxlib/kovi/tests/kovitest.h"
#include "libs/gfxlib/renv/tests/tinymodels.h"

namespace
{
class ModelsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path exe = fs::read_symlink("/proc/self/exe");
        const fs::path data = exe.parent_path().parent_path() / "Resources" / "data";
        fs::create_directories(data);
        const tiny::Model conv4 = tiny::RandomConvThenNearest(4, 7);
        const tiny::Model conv2 = tiny::RandomConvThenNearest(2, 11);
        const tiny::Model nearest4 = tiny::IdentityThenNearest(4);
        const auto archive = tiny::Archive({
            {"realesrgan-x4plus.param", tiny::Bytes(conv4.text)},
            {"realesrgan-x4plus.bin", conv4.weights},
            {"ultrasharp.param", tiny::Bytes(conv2.text)},
            {"ultrasharp.bin", conv2.weights},
            {"ultramix_balanced.param", tiny::Bytes(nearest4.text)},
            {"ultramix_balanced.bin", nearest4.weights},
        });
        // Test cases run as parallel processes: each puts a whole archive in place at once.
        const fs::path file = data / "models.dat";
        const fs::path part = data / ("models.dat." + std::to_string(getpid()));
        tiny::WriteFile(part.string(), archive);
        fs::rename(part, file);
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ModelsEnvironment);
} // namespace
