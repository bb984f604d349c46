// A fresh configuration folder for every test: HOME and XDG_CONFIG_HOME point into a new
// temporary folder before the store is used, and the application answers are reset.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "libs/settings/appinfo.h"
#include "testsupport/tempfolder.h"

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = root / "home";
        std::filesystem::create_directories(home);
        // A configuration folder whose parents do not exist yet.
        config = root / "xdg" / "deeper" / "config";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        SetAppInfo(&app);
    }
    void TearDown() override { SetAppInfo(nullptr); }

    std::filesystem::path VendorFolder() const { return config / "Telmarc"; }
    std::filesystem::path FileOf(const std::string& configName) const
    {
        return VendorFolder() / (configName + " Preferences");
    }
    static std::string ReadText(const std::filesystem::path& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    DefaultAppInfo app;
    testsupport::TempFolder folder{"ovsettings"};
    std::filesystem::path root = folder.Root();
    std::filesystem::path home, config;
};
