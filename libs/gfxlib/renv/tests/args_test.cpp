// Model names by index, the argument list and the model archive's place beside the program.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/realesrganargs.h"
#include "libs/settings/bundlepath.h"

#include <wx/filename.h>

#include <cstdio>
#include <string>

namespace
{

// Covers both ends: negative indexes fall to the first model and 7 to the last, so no index reads
// outside the name table.
TEST(ModelNames, IndexIsClampedToTheThreeModels)
{
    const struct
    {
        int index;
        const char* name;
    } cases[] = {{-1, "realesrgan-x4plus"}, {0, "realesrgan-x4plus"}, {1, "ultrasharp"},
                 {2, "ultramix_balanced"},  {7, "ultramix_balanced"}, {-100, "realesrgan-x4plus"}};
    for (const auto& c : cases)
        EXPECT_STREQ(RealEsrganModelName(c.index), c.name) << c.index;
}

TEST(Arguments, TenStringsWithTileOverlapAndScale)
{
    wxString archive;
    // Fatal on failure, since the later checks compare against this path. The null call after it
    // shows that the path is optional.
    ASSERT_TRUE(FindModelsArchive(&archive)) << "the build links models.dat into Resources/data";
    EXPECT_TRUE(FindModelsArchive(nullptr));
    EXPECT_TRUE(archive.EndsWith("/Resources/data/models.dat")) << archive;

    // B = 320 and O = 80 at scale 4 arrive as 80 and 20 source pixels.
    const Strings a = BuildRealEsrganArguments(4, 7, 320 / 4, 80 / 4);
    // Stops here on a wrong count, before the loop indexes ten entries.
    ASSERT_EQ(a.Count(), 10u);
    // The folder depends on where the build lies, so its slot is null, skipped by the loop and
    // checked separately below.
    const char* want[] = {"-m", nullptr, "-n", "ultramix_balanced", "-t", "100", "-s", "4", "-O", "20"};
    for (int i = 0; i < 10; i++)
    {
        if (want[i])
        {
            EXPECT_STREQ(a[i].c_str(), want[i]) << i;
        }
    }
    const std::string folder = a[1].c_str();
    EXPECT_EQ(folder + "/models.dat", std::string(archive.utf8_str()));
    // The runner loads a model only from a folder whose name ends in "data".
    EXPECT_EQ(folder.substr(folder.size() - 5), "/data");

    // Zero sizes are still written out as "0", so the list keeps its ten entries.
    const Strings b = BuildRealEsrganArguments(2, -1, 0, 0);
    ASSERT_EQ(b.Count(), 10u);
    EXPECT_STREQ(b[3].c_str(), "realesrgan-x4plus");
    EXPECT_STREQ(b[5].c_str(), "0");
    EXPECT_STREQ(b[7].c_str(), "2");
}

TEST(Arguments, NoArchiveGivesAnEmptyList)
{
    // The C library's file as the running module: its resources folder has no models.
    RegisterModuleImage(reinterpret_cast<const void*>(&std::fclose));
    const wxFileName res = GetProductResourcesDir(39);
    const bool found = FindModelsArchive(nullptr);
    const Strings a = BuildRealEsrganArguments(4, 0, 100, 0);
    // The registration outlasts the test, so it is undone before the results are checked. The last
    // line confirms that the archive is found again.
    RegisterModuleImage(nullptr);
    EXPECT_FALSE(found) << res.GetPath();
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_TRUE(FindModelsArchive(nullptr));
}

} // namespace
