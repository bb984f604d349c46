// The presets menu of the size panel, the presets applied to real jobs, and the pane's title.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>

#include "common/jobs/filterdoc.h"
#include "common/sizepresets.h"
#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/guicontrols/oxdestsizepanel.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/oxsizepresetsui.h"
#include "libs/guicontrols/sizevaluemodifier.h"
#include "libs/guicontrols/tests/sizeviewfixture.h"
#include "libs/units/units.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"

namespace
{
namespace gui = testsupport::gui;
using S = oxSizeSettings;

struct PresetCase
{
    const char* preset;
    bool portrait;
    int modeAfter; // -1: the mode before
    int unit;
    double width, height;
    bool pixelEntries;
    bool adjustShown;
};

} // namespace

TEST(SizePresets, PresetsSetTheSizeAndTheCropMode)
{
    testsupport::TempFolder folder("sizepresets");
    const std::string landscape = (folder.Root() / "landscape.png").string();
    const std::string portrait = (folder.Root() / "portrait.png").string();
    ASSERT_TRUE(WriteSourceImage(landscape, {400, 300, 300}));
    ASSERT_TRUE(WriteSourceImage(portrait, {300, 400, 300}));
    const PresetCase cases[] = {
        {"US Letter", false, kSizeModeCrop, Units::kInch, 11, 8.5, false, true},
        {"US Letter", true, kSizeModeCrop, Units::kInch, 8.5, 11, false, true},
        {"Original Size", false, -1, Units::kPrintPercent, 100, 100, false, false},
        {"Full HD", true, kSizeModeCrop, Units::kPixels, 1920, 1080, true, true},
    };
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            for (const PresetCase& c : cases)
            {
                SCOPED_TRACE(c.preset);
                SizeViewFrame f(app);
                FilterDoc* doc = f.SelectSingle(c.portrait ? portrait : landscape);
                ASSERT_TRUE(doc);
                doc->SetSizeMode(0);
                doc->SetValue(S::kResolution, Units::kPixelsPerInch, 200);
                const Dimension* preset = FindSizePreset(wxString::FromUTF8(c.preset));
                ASSERT_TRUE(preset);
                f.sizeView->GetPanel()->ApplySizePreset(*preset);
                gui::FlushEvents();
                EXPECT_EQ(doc->GetSizeMode(), c.modeAfter < 0 ? 0 : c.modeAfter);
                const int w = c.pixelEntries ? S::kWidth : S::kPrintWidth;
                const int other = c.pixelEntries ? S::kPrintWidth : S::kWidth;
                EXPECT_EQ(doc->GetUnit(w), c.unit);
                EXPECT_EQ(doc->GetValue(w), c.width);
                EXPECT_EQ(doc->GetUnit(w + 1), c.unit);
                EXPECT_EQ(doc->GetValue(w + 1), c.height);
                EXPECT_FALSE(doc->IsSet(other));
                EXPECT_FALSE(doc->IsSet(other + 1));
                // The square percentage leaves the resolution to the source.
                EXPECT_EQ(doc->IsSet(S::kResolution), c.modeAfter >= 0);
                EXPECT_EQ(f.sizeView->GetPanel()->GetAdjustButton()->IsShown(), c.adjustShown);
                if (c.modeAfter == kSizeModeCrop)
                {
                    // The region that is resized takes the preset's proportions.
                    const IntPoint region = doc->GetImage().GetRegionSize();
                    EXPECT_NEAR(double(region.x) / region.y, c.width / c.height, 0.02);
                }
            }
        }));
}

TEST(SizePresets, TheMenuFollowsTheTable)
{
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp&)
        {
            oxSizePresetsUI presets(true, Units::kCategoryAllSizes);
            int headers = 0;
            for (uint64_t i = 0; i < GetSizePresetCount(); ++i)
                if (GetSizePreset(i)->IsGroupHeader())
                {
                    ++headers;
                    const int unit = GetSizePreset(i)->GetUnit();
                    EXPECT_TRUE(unit == Units::kPixels || unit == Units::kMillimetre) << i;
                }
            wxMenu* menu = presets.GetMenu();
            int submenus = 0, items = 0;
            std::function<void(wxMenu*)> walk = [&](wxMenu* m)
            {
                const wxMenuItemList& list = m->GetMenuItems();
                ASSERT_FALSE(list.empty());
                EXPECT_FALSE(list.GetFirst()->GetData()->IsSeparator());
                EXPECT_FALSE(list.GetLast()->GetData()->IsSeparator());
                bool lastSeparator = false;
                for (wxMenuItem* item : list)
                {
                    if (item->IsSeparator())
                    {
                        EXPECT_FALSE(lastSeparator);
                        lastSeparator = true;
                        continue;
                    }
                    lastSeparator = false;
                    if (item->IsSubMenu())
                    {
                        ++submenus;
                        walk(item->GetSubMenu());
                        continue;
                    }
                    ++items;
                    const int32_t row = presets.GetPresetIndex(item->GetId());
                    ASSERT_GE(row, 0);
                    EXPECT_EQ(item->GetItemLabelText(),
                              wxMenuItem::GetLabelText(GetSizePreset(row)->GetLabel()));
                    // Choosing the item picks its row.
                    wxCommandEvent event(wxEVT_MENU, item->GetId());
                    presets.OnMenu(event);
                    EXPECT_EQ(presets.GetChosen().GetName(), GetSizePreset(row)->GetName());
                    EXPECT_EQ(presets.GetChosen().GetWidth(), GetSizePreset(row)->GetWidth());
                    EXPECT_EQ(presets.GetChosen().GetUnit(), GetSizePreset(row)->GetUnit());
                }
            };
            walk(menu);
            EXPECT_EQ(submenus, headers);
            int sizes = 0;
            for (uint64_t i = 0; i < GetSizePresetCount(); ++i)
                if (GetSizePreset(i)->IsSize()) ++sizes;
            EXPECT_EQ(items, sizes);

            // Without percentages the square percentage is gone too.
            oxSizePresetsUI absolute(false, Units::kCategoryAllSizes);
            EXPECT_EQ(absolute.GetMenu()->GetMenuItemCount(), menu->GetMenuItemCount() - 1);
            // Pixel sizes only: no print group.
            oxSizePresetsUI pixels(true, Units::kCategoryPixels);
            int pixelHeaders = 0;
            for (uint64_t i = 0; i < GetSizePresetCount(); ++i)
                if (GetSizePreset(i)->IsGroupHeader() && GetSizePreset(i)->GetUnit() == Units::kPixels)
                    ++pixelHeaders;
            int pixelSubmenus = 0;
            for (wxMenuItem* item : pixels.GetMenu()->GetMenuItems())
                if (item->IsSubMenu()) ++pixelSubmenus;
            EXPECT_EQ(pixelSubmenus, pixelHeaders);
            EXPECT_EQ(presets.GetPresetIndex(-12345), -1);
        }));
}

TEST(SizePresets, ThePresetsButtonPopsTheMenuUpAndAppliesTheChoice)
{
    testsupport::TempFolder folder("sizepopup");
    const std::string landscape = (folder.Root() / "landscape.png").string();
    ASSERT_TRUE(WriteSourceImage(landscape, {400, 300, 300}));
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            FilterDoc* doc = f.SelectSingle(landscape);
            ASSERT_TRUE(doc);
            doc->SetSizeMode(0);
            // The first item of the menu is "Original Size".
            int opened = 0;
            f.sizeView->GetPanel()->Bind(wxEVT_MENU_OPEN,
                                         [&](wxMenuEvent& event)
                                         {
                                             event.Skip();
                                             if (opened++ == 0)
                                                 f.frame->CallAfter(
                                                     [&]
                                                     {
                                                         gui::PumpUntil([] { return false; }, 300);
                                                         gui::PressKey(WXK_DOWN);
                                                         gui::PressKey(WXK_RETURN);
                                                     });
                                         });
            wxButton* button = f.sizeView->GetPanel()->GetPresetsButton();
            wxCommandEvent press(wxEVT_BUTTON, button->GetId());
            press.SetEventObject(button);
            button->ProcessWindowEvent(press);
            EXPECT_EQ(opened, 1);
            gui::PumpUntil([&] { return doc->IsSet(S::kPrintWidth); }, 3000);
            EXPECT_EQ(doc->GetUnit(S::kPrintWidth), Units::kPrintPercent);
            EXPECT_EQ(doc->GetValue(S::kPrintWidth), 100);
            EXPECT_EQ(doc->GetSizeMode(), 0);
        }));
}

TEST(SizePanelHeader, TitleAndAdjustButtonFollowTheSelection)
{
    testsupport::TempFolder folder("sizeheader");
    const std::string grey = (folder.Root() / "grey.png").string();
    const std::string small = (folder.Root() / "small.png").string();
    ASSERT_TRUE(WriteSourceImage(grey, {4000, 3000, 300, true}));
    ASSERT_TRUE(WriteSourceImage(small, {40, 30, 72}));
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            {
                SizeViewFrame f(app);
                oxDestSizePanel* panel = f.sizeView->GetPanel();
                FilterDoc* doc = f.SelectSingle(grey);
                ASSERT_TRUE(doc);
                EXPECT_EQ(doc->GetPixelFormat().GetBitsPerPixel(), 8);
                EXPECT_EQ(panel->GetPane()->GetLabel(), wxS("New size (34.33 MB)"));
                EXPECT_TRUE(panel->IsEnabled());
                EXPECT_FALSE(panel->GetAdjustButton()->IsShown());
                SizeViewFrame::Choose(panel->GetAspectChoice(), 2);
                EXPECT_EQ(doc->GetSizeMode(), kSizeModeCrop);
                EXPECT_TRUE(panel->GetAdjustButton()->IsShown());

                // Several documents: no byte size, no Adjust button, also in the Crop mode.
                std::vector<FilterDoc*> docs = f.SelectSeveral({grey, small});
                for (FilterDoc* d : docs)
                    d->SetSizeMode(kSizeModeCrop);
                f.Refresh();
                EXPECT_EQ(panel->GetPane()->GetLabel(), wxS("New size"));
                EXPECT_FALSE(panel->GetAdjustButton()->IsShown());
                EXPECT_EQ(panel->GetAspectChoice()->GetSelection(), 2);

                // Nothing selected: disabled, empty fields.
                f.batch->SetDocList(new DynList<FilterDoc>);
                f.Refresh();
                EXPECT_FALSE(panel->IsEnabled());
                EXPECT_EQ(panel->GetPane()->GetLabel(), wxS("New size"));
                for (SizeValueModifier* m : f.sizeView->GetValueModifiers())
                    EXPECT_EQ(m->GetText(), wxS(""));
            }
            {
                // Automation mode: no Crop to choose.
                SizeViewFrame f(app, false);
                wxChoice* aspect = f.sizeView->GetPanel()->GetAspectChoice();
                EXPECT_EQ(aspect->GetCount(), 2u);
                EXPECT_EQ(aspect->FindString(wxS("Crop")), wxNOT_FOUND);
                FilterDoc* doc = f.SelectSingle(small);
                ASSERT_TRUE(doc);
                doc->SetSizeMode(kSizeModeCrop);
                f.Refresh();
                EXPECT_EQ(aspect->GetSelection(), wxNOT_FOUND);
            }
        }));
}
