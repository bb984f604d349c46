// Settings text, presets and the method registry, on the classic methods.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include "common/filter.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "common/resamplers/classickernels.h"
#include "libs/settings/settingsstore.h"
#include "testsupport/tempfolder.h"

namespace
{
// A method whose availability and code the test chooses, for the default-method order.
class FakeMethod : public FilterLanczos
{
public:
    FakeMethod(uint32_t code, bool available) : code(code), available(available) {}
    uint32_t GetId() const override { return code; }
    bool IsAvailable() const override { return available; }
    // The copy takes over the code and the availability, so a working object made from a
    // registered fake still reports that fake's id.
    Filter* NewInstance() const override { return new FakeMethod(code, available); }
    // The key is built from the code in hex, so fakes with different codes get different keys.
    wxString GetKey() const override { return wxString::Format(L"fake%08x", code); }
    uint32_t code;
    bool available;
};

// A method with a group, a check and a second switch, for the setting kinds the classic
// methods do not have.
const FilterSettingInfo kMixedRows[] = {
    {1, "Look", FilterSettingInfo::kGroup, -1, 1, L"", L""},
    {1, "Amount", FilterSettingInfo::kSlider, 0, 100, L"am", L"amount"},
    {1, "Anti-alias", FilterSettingInfo::kCheck, 0, 1, L"aa", L"antialias"},
    {1, "Detail", FilterSettingInfo::kSwitch, -1, 1, L"nodet", L"disable-detail"},
    {1, "Strength", FilterSettingInfo::kSlider, 0, 1, L"st", L"strength"},
};

class MixedMethod : public FilterLanczos
{
public:
    // Replaces the inherited setup without calling it, so the method holds just the five rows
    // above and none of the Lanczos ones.
    void InitSettings() override
    {
        for (const FilterSettingInfo& r : kMixedRows)
            AddSettingInfo(&r);
        // The preset is built from the method itself, so it is created only after the rows have
        // been added.
        auto* p = new oxMethodPreset(this, L"Plain");
        AddBuiltInPreset(p);
    }
    uint32_t GetId() const override { return MethodCode('m', 'i', 'x', 'd'); }
    Filter* NewInstance() const override { return new MixedMethod; }
    wxString GetKey() const override { return L"mixed"; }
};

// Each test starts with an empty registry and a private configuration folder.
class RegistryTest : public ::testing::Test
{
protected:
    // The final 1 makes setenv replace a value that is already set. This has to happen before a
    // test calls OpenProductConfig, so that the settings are looked up below the temporary folder.
    void SetUp() override { setenv("XDG_CONFIG_HOME", folder.Root().c_str(), 1); }
    // The registry outlives the fixture object, so it is emptied here. Some tests have already
    // called UnregisterMethods themselves, so a second call on an empty registry must work.
    void TearDown() override { UnregisterMethods(); }
    // Callers never delete the returned object. They leave it to the registry and fetch a new
    // pointer after UnregisterMethods.
    Filter* RegisterLanczos(bool withConfig)
    {
        Filter* f = new FilterLanczos;
        // The configuration is open only while the method registers. Deleting it writes out
        // pending changes, and with a null pointer the delete does nothing.
        wxFileConfig* config = withConfig ? OpenProductConfig() : nullptr;
        RegisterMethod(f, config);
        delete config;
        return f;
    }
    // Joins the names with "|" so that one string comparison checks both content and order. The
    // buffer from utf8_str lives until the end of the full expression, long enough for the
    // std::string made from it.
    static std::string Names(const std::vector<oxMethodPreset*>& list)
    {
        std::string s;
        for (const oxMethodPreset* p : list)
            s += (s.empty() ? "" : "|") + std::string(p->name.utf8_str().data());
        return s;
    }
    testsupport::TempFolder folder{"ovreg"};
};

// Index 0 is the unsharp switch, 1 the intensity and 2 the radius, and the text follows that
// order. Numbers keep at most four decimals without trailing zeros: 0.123456 becomes 0.1235 and
// 0.00004 becomes 0. A switch adds text only when it is off, and its members are written even
// then.
TEST_F(RegistryTest, SettingsTextIsWrittenInShortAndLongForm)
{
    Filter* f = RegisterLanczos(false);
    struct Case
    {
        int32_t switchState;
        float switchValue, intensity, radius;
        const char* shortForm;
        const char* longForm;
    } const cases[] = {
        {1, 1, 1, 2.5f, "-in 1 -ra 2.5", "--intensity=1 --radius=2.5"},
        {0, 0, 1, 2.5f, "-nousm -in 1 -ra 2.5", "--disable-unsharpmasking --intensity=1 --radius=2.5"},
        {1, 1, 0.123456f, 10, "-in 0.1235 -ra 10", "--intensity=0.1235 --radius=10"},
        // A switch in state 2 (mixed) with value 1 counts as on only when its state is not 0.
        {2, 1, 0, 0.00004f, "-in 0 -ra 0", "--intensity=0 --radius=0"},
    };
    for (const Case& c : cases)
    {
        f->GetSetting(0)->state = c.switchState;
        f->GetSetting(0)->value = c.switchValue;
        f->SetValue(1, c.intensity);
        f->SetValue(2, c.radius);
        EXPECT_EQ(f->ToCommandLine(false), wxString::FromUTF8(c.shortForm));
        EXPECT_EQ(f->ToCommandLine(true), wxString::FromUTF8(c.longForm));
    }
    // The last case left the switch in state 2 and both numbers at or near 0, so the starting
    // values are put back before the whole command line is built.
    f->GetSetting(0)->state = 1;
    f->GetSetting(0)->value = 1;
    f->SetValue(1, 1);
    f->SetValue(2, 2.5f);
    EXPECT_EQ(BuildMethodCommandLine(f), L"-m lanczos -s \"-in 1 -ra 2.5\"");
}

// The ranges show in the results: an intensity of 9 becomes 5 and -3 becomes 0, while a radius of
// 12 becomes 10. The -3 is taken as a value, not as another option. A value that is no number is
// accepted but leaves the setting alone, whereas an unknown option or a missing value refuses the
// text.
TEST_F(RegistryTest, SettingsTextIsReadWithClampingAndRefusal)
{
    Filter* f = RegisterLanczos(false);
    struct Case
    {
        const char* text;
        bool accepted;
        int32_t states[3];
        float values[3];
    } const cases[] = {
        // Start values are 1, 1, 2.5 with every state active.
        {"", true, {1, 1, 1}, {1, 1, 2.5f}},
        {"-in 9", true, {1, 1, 1}, {1, 5, 2.5f}},
        {"-in -3 -ra 4.25", true, {1, 1, 1}, {1, 0, 4.25f}},
        {"--intensity=0.5 --radius=12", true, {1, 1, 1}, {1, 0.5f, 10}},
        {"-in x", true, {1, 1, 1}, {1, 1, 2.5f}},
        {"-nousm", true, {0, 0, 0}, {0, 1, 2.5f}},
        {"--disable-unsharpmasking -ra 3", true, {0, 0, 0}, {0, 1, 3}},
        {"-zz 1", false, {2, 2, 2}, {1, 1, 2.5f}},
        {"-in", false, {2, 2, 2}, {1, 1, 2.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Values are reset for each case because settings the text does not name keep what they
        // held, which would otherwise carry over from the case before.
        f->GetSetting(0)->value = 1;
        f->SetValue(1, 1);
        f->SetValue(2, 2.5f);
        // States of 2 show whether a refused text touched them.
        for (int i = 0; i < 3; ++i)
            f->GetSetting(i)->state = c.accepted ? 1 : 2;
        EXPECT_EQ(f->FromCommandLine(wxString::FromUTF8(c.text)), c.accepted);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(f->GetState(i), c.states[i]) << i;
            EXPECT_FLOAT_EQ(f->GetValue(i), c.values[i]) << i;
        }
    }
    ASSERT_TRUE(f->FromCommandLine(L"-nousm"));
    // The switch is looked up by the key that turns it off, yet the answer tells whether the
    // feature is on. Case does not matter. An empty text switches it on again, and an unknown key
    // reads as 0.
    EXPECT_FALSE(f->IsOnByKey(L"NOUSM"));
    ASSERT_TRUE(f->FromCommandLine(L""));
    EXPECT_TRUE(f->IsOnByKey(L"nousm"));
    EXPECT_FLOAT_EQ(f->GetValueByKey(L"Ra"), 2.5f);
    EXPECT_EQ(f->GetValueByKey(L"nothing"), 0.0f);
}

TEST_F(RegistryTest, GroupsChecksAndSwitchMembers)
{
    auto* m = new MixedMethod;
    RegisterMethod(m, nullptr);
    ASSERT_EQ(m->GetCount(), 5u);
    // A group or switch owns the rows after it up to the next group or switch. "Look" therefore
    // counts Amount and Anti-alias, and "Detail" counts Strength; plain rows count 0.
    const int64_t members[] = {2, 0, 0, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m->CountGroupMembers(i), members[i]) << i;

    // Options may come in a different order than the rows, but the written text follows the rows
    // and leaves the group out. The check ends as 0 or 1: 0.4 gives 0, 3 gives 1 and -2 gives 0.
    // Turning Detail off also makes Strength inactive.
    struct Case
    {
        const char* text;
        int32_t states[5];
        float values[5];
        const char* written;
    } const cases[] = {
        {"-aa 0.4 -am 250", {1, 1, 1, 1, 1}, {1, 100, 0, 1, 0}, "-am 100 -aa 0 -st 0"},
        {"-aa 3 -st 0.25", {1, 1, 1, 1, 1}, {1, 0, 1, 1, 0.25f}, "-am 0 -aa 1 -st 0.25"},
        {"--antialias=-2 --disable-detail", {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, "-am 0 -aa 0 -nodet -st 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Group and switch start at 0 as well, so the 1 expected for them afterwards must come
        // from reading the text.
        for (int i = 0; i < 5; ++i)
            m->SetValue(i, 0);
        ASSERT_TRUE(m->FromCommandLine(wxString::FromUTF8(c.text)));
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(m->GetState(i), c.states[i]) << i;
            EXPECT_FLOAT_EQ(m->GetValue(i), c.values[i]) << i;
        }
        EXPECT_EQ(m->ToCommandLine(false), wxString::FromUTF8(c.written));
    }
    // Relies on the state the last case left behind, with Detail switched off.
    EXPECT_EQ(m->ToCommandLine(true), L"--amount=0 --antialias=0 --disable-detail --strength=0");
}

TEST_F(RegistryTest, HashEqualityAndCopies)
{
    Filter* f = RegisterLanczos(false);
    // The clone belongs to the caller, who deletes it at the end. It carries the settings and the
    // registry index of the original.
    Filter* copy = f->CloneWithSettings();
    ASSERT_EQ(copy->GetCount(), 3u);
    EXPECT_TRUE(copy->IsEqual(*f));
    EXPECT_EQ(copy->GetHash(), f->GetHash());
    EXPECT_EQ(copy->GetMethodIndex(), f->GetMethodIndex());

    copy->SetValue(2, 3.0f);
    EXPECT_FALSE(copy->IsEqual(*f));
    EXPECT_NE(copy->GetHash(), f->GetHash());
    // Inactive values neither compare nor hash.
    for (int i = 0; i < 3; ++i)
        copy->GetSetting(i)->state = 0, f->GetSetting(i)->state = 0;
    // The radii still differ here, 3 against 2.5, but with every state at 0 they no longer count.
    EXPECT_TRUE(copy->IsEqual(*f));
    EXPECT_EQ(copy->GetHash(), 0u);
    // Switches compare by state alone.
    copy->GetSetting(0)->state = f->GetSetting(0)->state = 1;
    copy->GetSetting(0)->value = 0;
    f->GetSetting(0)->value = 1;
    EXPECT_TRUE(copy->GetSetting(0)->IsEqual(*f->GetSetting(0)));

    // CopySettingsTo appends behind what the target holds.
    f->CopySettingsTo(copy);
    // Three settings plus three appended give six. Index 2 keeps the target's own radius of 3, and
    // index 5 is the radius copied from the source.
    EXPECT_EQ(copy->GetCount(), 6u);
    EXPECT_EQ(copy->GetValue(2), 3.0f);
    EXPECT_EQ(copy->GetValue(5), 2.5f);
    delete copy;
}

TEST_F(RegistryTest, ClassicPresetsAndCustomPresetOrder)
{
    Filter* f = RegisterLanczos(false);
    EXPECT_EQ(Names(GetAllPresets(f)), "With Unsharp masking|Without Unsharp masking|Custom-made");
    EXPECT_EQ(Names(GetBuiltInPresets(f)), "With Unsharp masking|Without Unsharp masking");
    EXPECT_EQ(Names(GetEnabledPresets(f)), "With Unsharp masking|Without Unsharp masking|Custom-made");
    // The "Custom-made" entry stays last in the list, so back() finds it. Its flags are 7, while
    // presets added by the user get 3.
    oxMethodPreset* customMade = GetAllPresets(f).back();
    EXPECT_EQ(customMade->flags, 7);
    EXPECT_TRUE(customMade->IsEqual(*GetAllPresets(f).front()));
    // A fresh method object starts from the first preset.
    EXPECT_EQ(f->ToCommandLine(false), L"-in 1 -ra 2.5");

    // New presets go in front of "Custom-made", in the order they were added.
    AddCustomPreset(f, new oxMethodPreset(f, L"Mine"));
    AddCustomPreset(f, new oxMethodPreset(f, L"Second"));
    EXPECT_EQ(Names(GetAllPresets(f)),
              "With Unsharp masking|Without Unsharp masking|Mine|Second|Custom-made");
    EXPECT_EQ(GetAllPresets(f)[2]->flags, 3);
    // Built-in presets cannot be deleted.
    EXPECT_FALSE(DeleteCustomPreset(f, 0));
    EXPECT_FALSE(DeleteCustomPreset(f, 99));
    EXPECT_EQ(GetAllPresets(f).size(), 5u);

    // The default preset is found by name ignoring case and falls back to the first enabled.
    SetDefaultPresetName(f, L"without UNSHARP masking");
    EXPECT_EQ(GetDefaultPreset(f)->name, L"Without Unsharp masking");
    // The working object is set up from the default preset, which is why its text starts with
    // -nousm. The caller deletes it.
    Filter* working = CreateMethod(0);
    EXPECT_EQ(working->ToCommandLine(false), L"-nousm -in 1 -ra 2.5");
    delete working;
    // The returned list points at the method's own presets, so clearing the bit here affects later
    // lookups.
    GetAllPresets(f)[1]->flags &= ~oxMethodPreset::kEnabled;
    EXPECT_EQ(GetDefaultPreset(f)->name, L"With Unsharp masking");
    // Falling back to another preset does not rewrite the chosen name, which also keeps the
    // spelling it was given.
    EXPECT_EQ(GetDefaultPresetName(f), L"without UNSHARP masking");
}

TEST_F(RegistryTest, RegistrationOrderAndDefaultMethod)
{
    Filter* lanczos = RegisterLanczos(false);
    // Registering the same object twice adds no second entry: the count stays 1 and the index 0.
    RegisterMethod(lanczos, nullptr);
    EXPECT_EQ(GetMethodCount(), 1);
    EXPECT_EQ(lanczos->GetMethodIndex(), 0);
    EXPECT_EQ(GetDefaultMethodIndex(), 0);

    RegisterMethod(new FakeMethod(MethodCode('e', 'x', 't', 'r'), false), nullptr);
    RegisterMethod(new FakeMethod(MethodCode('t', 's', 'x', 'l'), true), nullptr);
    RegisterMethod(new FakeMethod(MethodCode('t', 's', 'm', 'x'), true), nullptr);
    EXPECT_EQ(GetMethodCount(), 4);
    EXPECT_EQ(GetMethod(3)->GetMethodIndex(), 3);
    // Tessel Max AI unavailable: Tessel Max comes before Tessel XL in the order.
    EXPECT_EQ(GetDefaultMethodIndex(), 3);
    // An index of -1 asks for the default method, here the one at index 3.
    Filter* def = CreateMethod(-1);
    EXPECT_EQ(def->GetId(), MethodCode('t', 's', 'm', 'x'));
    delete def;
    // The preview cache exists while methods are registered and is gone after UnregisterMethods,
    // so pointers to it must not be kept beyond that call.
    EXPECT_NE(GetPreviewCache(), nullptr);
    UnregisterMethods();
    EXPECT_EQ(GetMethodCount(), 0);
    EXPECT_EQ(GetPreviewCache(), nullptr);
}

TEST_F(RegistryTest, SimplestMethodIsNearestNeighbourWhereverRegistered)
{
    // Without the nearest neighbour method the result is null, even when another method is
    // registered, so callers have to check it.
    EXPECT_EQ(CreateSimplestMethod(), nullptr);
    RegisterMethod(new FilterBilinear, nullptr);
    EXPECT_EQ(CreateSimplestMethod(), nullptr);
    RegisterMethod(new FilterNearest, nullptr);
    RegisterMethod(new FilterLanczos, nullptr);
    Filter* simplest = CreateSimplestMethod();
    ASSERT_NE(simplest, nullptr);
    EXPECT_EQ(simplest->GetId(), FilterNearest::kIdentity.id);
    EXPECT_EQ(simplest->GetKey(), L"nn");
    // A working object, not the registered one.
    EXPECT_NE(simplest, GetMethod(1));
    delete simplest;
    UnregisterMethods();
}

TEST_F(RegistryTest, StoredPresetsSurviveAFreshRegistration)
{
    Filter* f = RegisterLanczos(true);
    auto* mine = new oxMethodPreset(f, L"Soft look");
    // Both numbers lie within the ranges, so they come back unchanged after saving and loading.
    ASSERT_TRUE(mine->FromCommandLine(L"-in 2.75 -ra 4"));
    AddCustomPreset(f, mine);
    // Adding a preset and choosing a default change the objects in memory; the two save calls put
    // them into the configuration, and must come before the methods are unregistered.
    ASSERT_TRUE(SaveCustomPreset(f, mine));
    SetDefaultPresetName(f, L"Soft look");
    SaveDefaultPresetNames();

    // Names that would reach other configuration groups are refused.
    for (const wchar_t* bad : {L"a/b", L"..", L"x\\y", L"../Resize Methods", L""})
    {
        // This preset lives on the stack and is never added to the method, so the list checked
        // further down is not affected.
        oxMethodPreset p(f, bad);
        EXPECT_FALSE(SaveCustomPreset(f, &p)) << wxString(bad);
    }

    UnregisterMethods();
    f = RegisterLanczos(true);
    EXPECT_EQ(Names(GetAllPresets(f)), "With Unsharp masking|Without Unsharp masking|Soft look|Custom-made");
    // With false as the last argument the name is matched without regard to case.
    oxMethodPreset* loaded = FindPreset(f, L"SOFT LOOK", false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->flags, 3);
    EXPECT_EQ(loaded->ToCommandLine(false), L"-in 2.75 -ra 4");
    // The stored default preset sets up the registered object.
    EXPECT_EQ(f->ToCommandLine(false), L"-in 2.75 -ra 4");

    // Deleting removes it from the configuration too.
    ASSERT_TRUE(DeleteCustomPreset(f, 2));
    EXPECT_EQ(Names(GetAllPresets(f)), "With Unsharp masking|Without Unsharp masking|Custom-made");
    UnregisterMethods();
    f = RegisterLanczos(true);
    // The preset is gone after reloading too: two built-in ones and "Custom-made" remain.
    EXPECT_EQ(GetAllPresets(f).size(), 3u);
    // The default name stays although it names no preset any more.
    EXPECT_EQ(GetDefaultPresetName(f), L"Soft look");
    EXPECT_EQ(GetDefaultPreset(f)->name, L"With Unsharp masking");
}

TEST_F(RegistryTest, DisabledPresetsClearTheEnabledBit)
{
    // Registered without a configuration, so the disabled list takes effect only through the
    // direct call to ReadDisabledPresets.
    Filter* f = RegisterLanczos(false);
    wxFileConfig* config = OpenProductConfig();
    ASSERT_NE(config, nullptr);
    // Empty parts between separators and a name that matches no preset are skipped, and case is
    // ignored. Only the first built-in preset is disabled.
    config->Write(L"/Resize Methods/lanczos/DisabledPresets", L"||with unsharp masking|nothing|");
    ReadDisabledPresets(f, config);
    delete config;
    EXPECT_EQ(Names(GetEnabledPresets(f)), "Without Unsharp masking|Custom-made");
}
} // namespace
