// The size panel over real job documents, driven as the user drives it: keys typed into the
// fields, units and aspect modes chosen from the lists, presets applied.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/sizepresets.h"
#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/guicontrols/base/tceditdimension.h"
#include "libs/guicontrols/base/tcunitctrl.h"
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

// Pixel size and resolution of the sources the cases use.
struct Sources
{
    // Runs the size panel inside a test application and compares three things: the entries stored
    // in the job documents, the text in the fields and the units in the lists. A test writes its
    // source images, opens a SizeViewFrame, selects one or more sources and then types, chooses or
    // edits. Values set straight on a document bypass the panel, so most tests call Refresh before
    // they go on typing or read a field. Expected numbers follow from the source sizes given here
    // as width, height and pixels per inch.
    explicit Sources(const char* name) : folder(name)
    {
        landscape = (folder.Root() / "landscape.png").string();
        portrait = (folder.Root() / "portrait.png").string();
        other = (folder.Root() / "other.png").string();
        EXPECT_TRUE(WriteSourceImage(landscape, {400, 300, 300}));
        EXPECT_TRUE(WriteSourceImage(portrait, {300, 400, 300}));
        EXPECT_TRUE(WriteSourceImage(other, {200, 100, 300}));
    }
    // Declared before the paths, so it is constructed before the constructor body builds them from
    // its root.
    testsupport::TempFolder folder;
    std::string landscape, portrait, other;
};

wxWindow* WidthField(SizeViewFrame& f)
{
    return f.sizeView->GetPanel()->GetWidthModifier()->GetControl();
}
wxWindow* HeightField(SizeViewFrame& f)
{
    return f.sizeView->GetPanel()->GetHeightModifier()->GetControl();
}
wxWindow* ResolutionField(SizeViewFrame& f)
{
    return f.sizeView->GetPanel()->GetResolutionModifier()->GetControl();
}
// Gives the text as the user sees it, not the stored value, so it also shows computed sizes that
// have no entry. The field must be a tcEditRange; for another kind of window the cast gives null.
wxString TextOf(wxWindow* field)
{
    return dynamic_cast<tcEditRange*>(field)->GetEdit()->GetValue();
}
// Item 0 is constrain proportions, item 1 stretch. These are not the document's size modes:
// stretch is mode 0, while constrain is mode 2 when the width leads and 3 when the height leads.
void ChooseAspect(SizeViewFrame& f, int item)
{
    SizeViewFrame::Choose(f.sizeView->GetPanel()->GetAspectChoice(), item);
}
// Changes the document only; the panel has to be told separately, by a refresh or a view hint.
void Unset(FilterDoc* d, int index)
{
    d->SetValue(index, Units::kNone, -1);
    d->SetUnit(index, Units::kNone);
}

} // namespace

TEST(SizeArithmetic, TypedWidthsAndHeightsReplaceTheEntriesTheyCompeteWith)
{
    Sources files("sizetyping");
    // A failed ASSERT inside the lambda leaves only the lambda, so the result of RunInApp is
    // asserted out here as well.
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            f.sizeView->SetSizeUnit(Units::kPixels);
            FilterDoc* doc = f.SelectSingle(files.landscape);
            ASSERT_TRUE(doc);
            EXPECT_EQ(TextOf(WidthField(f)), wxS("400"));

            // The width the source already gives is no entry of its own.
            f.Type(WidthField(f), wxS("500"));
            EXPECT_TRUE(doc->IsSet(S::kWidth));
            f.Type(WidthField(f), wxS("400"));
            EXPECT_FALSE(doc->IsSet(S::kWidth));

            // Constrain proportions: a width leads, then a height leads.
            ChooseAspect(f, 0);
            // Gives the document a height that competes with the width typed next, so that its
            // removal can be seen.
            doc->SetValue(S::kHeight, Units::kPixels, 250);
            doc->SetSizeMode(2);
            f.Refresh();
            // Entries of the other group that the fields do not show.
            doc->SetValue(S::kPrintWidth, Units::kInch, 2);
            doc->SetValue(S::kPrintHeight, Units::kInch, 1);
            // The width leads, so the height and both print entries go. The height shown is
            // computed from the source's proportions: 800 x 300 / 400 = 600.
            f.Type(WidthField(f), wxS("800"));
            EXPECT_EQ(doc->GetSizeMode(), 2);
            EXPECT_EQ(doc->GetValue(S::kWidth), 800);
            EXPECT_EQ(doc->GetUnit(S::kWidth), Units::kPixels);
            EXPECT_FALSE(doc->IsSet(S::kHeight));
            EXPECT_FALSE(doc->IsSet(S::kPrintWidth));
            EXPECT_FALSE(doc->IsSet(S::kPrintHeight));
            EXPECT_EQ(TextOf(HeightField(f)), wxS("600"));
            // A typed height takes over the lead: the mode changes from 2 to 3, the width entry
            // goes, and the width shown is 450 x 400 / 300 = 600.
            f.Type(HeightField(f), wxS("450"));
            EXPECT_EQ(doc->GetSizeMode(), 3);
            EXPECT_EQ(doc->GetValue(S::kHeight), 450);
            EXPECT_FALSE(doc->IsSet(S::kWidth));
            EXPECT_EQ(TextOf(WidthField(f)), wxS("600"));

            // Stretch: a width replaces only the print width.
            ChooseAspect(f, 1);
            EXPECT_EQ(doc->GetSizeMode(), 0);
            doc->SetValue(S::kPrintWidth, Units::kInch, 3);
            doc->SetValue(S::kPrintHeight, Units::kInch, 2);
            // With print entries beside the pixel ones the fields turn to the print group at
            // the first key, so the edit comes as the width field sends it.
            f.sizeView->OnSizeValueEdited(S::kWidth, Units::kPixels, 700);
            EXPECT_EQ(doc->GetValue(S::kWidth), 700);
            // In stretch the axes are independent: the new width drives out the print width, while
            // the heights of 450 pixels and 2 inches both stay.
            EXPECT_FALSE(doc->IsSet(S::kPrintWidth));
            EXPECT_EQ(doc->GetValue(S::kHeight), 450);
            EXPECT_EQ(doc->GetValue(S::kPrintHeight), 2);
            EXPECT_EQ(doc->GetSizeMode(), 0);
        }));
}

TEST(SizeArithmetic, ResolutionEditsScaleThePixelEntriesAndKeepThePrintSize)
{
    Sources files("sizeresolution");
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            f.sizeView->SetSizeUnit(Units::kPixels);
            FilterDoc* doc = f.SelectSingle(files.landscape);
            ASSERT_TRUE(doc);
            doc->SetSizeMode(0);
            doc->SetValue(S::kWidth, Units::kPixels, 1000);
            // 50 % of the source's 300 rows is 150 pixels, or 0.5 inch at 300 per inch.
            doc->SetValue(S::kHeight, Units::kPixelPercent, 50);
            doc->SetValue(S::kResolution, Units::kPixelsPerInch, 300);
            f.Refresh();
            oxSizeValue pw, ph;
            // Filled in before the call, because the unit says how the print size is to be
            // expressed.
            pw.unit = ph.unit = Units::kInch;
            doc->GetDestPrintSize(&pw, &ph);
            EXPECT_EQ(TextOf(ResolutionField(f)), wxS("300"));

            // Twice the resolution needs twice the pixels for the same print: 1000 becomes 2000
            // and 50 % becomes 100 %, each in its own unit. 2000 / 600 inches equals 1000 / 300.
            f.Type(ResolutionField(f), wxS("600"));
            EXPECT_EQ(doc->GetValue(S::kResolution), 600);
            EXPECT_DOUBLE_EQ(doc->GetValue(S::kWidth), 2000);
            EXPECT_EQ(doc->GetUnit(S::kWidth), Units::kPixels);
            EXPECT_DOUBLE_EQ(doc->GetValue(S::kHeight), 100);
            EXPECT_EQ(doc->GetUnit(S::kHeight), Units::kPixelPercent);
            oxSizeValue pw2, ph2;
            pw2.unit = ph2.unit = Units::kInch;
            doc->GetDestPrintSize(&pw2, &ph2);
            EXPECT_NEAR(pw2.value, pw.value, 1e-9);
            EXPECT_NEAR(ph2.value, ph.value, 1e-9);
            EXPECT_EQ(TextOf(WidthField(f)), wxS("2000"));
        }));
}

// A source without a resolution counts as 96 pixels per inch, and a 0 % resolution divides
// nothing: the pixel entries stay as they are instead of becoming infinite.
TEST(SizeArithmetic, ResolutionEditsNeverDivideByZero)
{
    testsupport::TempFolder folder("sizezerodpi");
    const std::string dummy = (folder.Root() / "host.zerodpi").string();
    std::FILE* file = std::fopen(dummy.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("host", file);
    std::fclose(file);
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            // Has to come before SelectSource, which asks for the codec by the name zerodpi. The
            // file itself holds one word and no image.
            RegisterZeroDpiCodec();
            SizeViewFrame f(app);
            FilterDoc* doc = f.SelectSource(wxString::FromUTF8(dummy), wxS("zerodpi"));
            ASSERT_TRUE(doc);
            // With any other resolution the fallback to 96 would not be put to the test.
            ASSERT_EQ(doc->GetImage().GetBasicInfo(false).GetXDpi(), 0);
            doc->SetSizeMode(0);
            doc->SetValue(S::kWidth, Units::kPixels, 960);
            f.Refresh();
            oxSizeSettings edit;
            edit.Clear();
            edit.SetValue(S::kResolution, Units::kPixelsPerInch, 192);
            f.sizeView->ApplySizeEdit(edit, S::kResolution, true);
            // 192 / 96 = 2, so 960 becomes 1920.
            EXPECT_DOUBLE_EQ(doc->GetValue(S::kWidth), 1920);
            EXPECT_EQ(doc->GetValue(S::kResolution), 192);

            // From 0 % to 50 % the factor would be 50 / 0. The width keeps its 1920, but the new
            // resolution is still stored.
            doc->SetValue(S::kResolution, Units::kResolutionPercent, 0);
            edit.Clear();
            edit.SetValue(S::kResolution, Units::kResolutionPercent, 50);
            f.sizeView->ApplySizeEdit(edit, S::kResolution, true);
            EXPECT_DOUBLE_EQ(doc->GetValue(S::kWidth), 1920);
            EXPECT_EQ(doc->GetValue(S::kResolution), 50);
            EXPECT_EQ(TextOf(WidthField(f)), wxS("1920"));
        }));
}

TEST(SizeArithmetic, UnitChangesReexpressTheSetGroup)
{
    Sources files("sizeunits");
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            f.sizeView->SetSizeUnit(Units::kPixels);
            FilterDoc* doc = f.SelectSingle(files.landscape);
            ASSERT_TRUE(doc);
            ChooseAspect(f, 0);
            f.Type(WidthField(f), wxS("600"));
            ASSERT_EQ(doc->GetValue(S::kWidth), 600);

            // 600 pixels at the source's 300 per inch are 2 inches; the computed height is 450 /
            // 300 = 1.5. Only the leading width moves to the print group, as the height was shown
            // but never stored.
            f.ChooseUnit(f.sizeView->GetPanel()->GetSizeUnitChoice(), Units::kInch);
            EXPECT_FALSE(doc->IsSet(S::kWidth));
            EXPECT_FALSE(doc->IsSet(S::kHeight));
            EXPECT_FALSE(doc->IsSet(S::kPrintHeight));
            ASSERT_TRUE(doc->IsSet(S::kPrintWidth));
            EXPECT_EQ(doc->GetUnit(S::kPrintWidth), Units::kInch);
            EXPECT_DOUBLE_EQ(doc->GetValue(S::kPrintWidth), 2);
            // The chosen unit is kept by the application too, not just in the document's entry.
            EXPECT_EQ(app.GetSizeUnit(), Units::kInch);
            EXPECT_EQ(TextOf(WidthField(f)), wxS("2"));
            EXPECT_EQ(TextOf(HeightField(f)), wxS("1.5"));

            // The resolution unit re-expresses the resolution and clears nothing.
            doc->SetValue(S::kResolution, Units::kPixelsPerInch, 254);
            f.ChooseUnit(f.sizeView->GetPanel()->GetResolutionUnitChoice(), Units::kPixelsPerCentimetre);
            EXPECT_EQ(doc->GetUnit(S::kResolution), Units::kPixelsPerCentimetre);
            // 254 per inch divided by 2.54 is 100 per centimetre; the tolerance allows for
            // rounding in the division.
            EXPECT_NEAR(doc->GetValue(S::kResolution), 100, 1e-9);
            EXPECT_TRUE(doc->IsSet(S::kPrintWidth));
            EXPECT_EQ(app.GetDensityUnit(), Units::kPixelsPerCentimetre);
        }));
}

TEST(SizeArithmetic, FromConstrainToStretchTheShownHeightIsStored)
{
    Sources files("sizestretch");
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            f.sizeView->SetSizeUnit(Units::kPixels);
            FilterDoc* doc = f.SelectSingle(files.landscape);
            ASSERT_TRUE(doc);
            ChooseAspect(f, 0);
            f.Type(WidthField(f), wxS("800"));
            ASSERT_EQ(TextOf(HeightField(f)), wxS("600"));
            ASSERT_FALSE(doc->IsSet(S::kHeight));
            // Under constrain the 600 was only derived from the width. Stretch has no such link,
            // so the switch must write the height down for the size to stay as shown.
            ChooseAspect(f, 1);
            EXPECT_EQ(doc->GetSizeMode(), 0);
            EXPECT_EQ(doc->GetValue(S::kHeight), 600);
            EXPECT_EQ(doc->GetUnit(S::kHeight), Units::kPixels);
            EXPECT_EQ(doc->GetValue(S::kWidth), 800);
        }));
}

TEST(SizeArithmetic, SeveralDocumentsShowWhatTheyShare)
{
    Sources files("sizeseveral");
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            f.sizeView->SetSizeUnit(Units::kPixels);
            std::vector<FilterDoc*> docs = f.SelectSeveral({files.landscape, files.other});
            ASSERT_EQ(docs.size(), 2u);
            for (FilterDoc* d : docs)
            {
                d->SetSizeMode(0);
                d->SetValue(S::kHeight, Units::kPixels, 100);
            }
            // The widths differ and leave their field empty, while the common height of 100 still
            // shows.
            docs[0]->SetValue(S::kWidth, Units::kPixels, 800);
            docs[1]->SetValue(S::kWidth, Units::kPixels, 900);
            f.Refresh();
            EXPECT_EQ(TextOf(WidthField(f)), wxS(""));
            EXPECT_EQ(TextOf(HeightField(f)), wxS("100"));
            EXPECT_EQ(f.sizeView->GetPanel()->GetSizeUnitChoice()->GetUnit(), Units::kPixels);

            // Different units: empty, in the default unit (the one the list shows).
            docs[1]->SetValue(S::kWidth, Units::kPixelPercent, 50);
            f.Refresh();
            EXPECT_EQ(TextOf(WidthField(f)), wxS(""));
            // Empty although both documents still hold 100 pixels: one differing unit among the
            // widths blanks the height field as well.
            EXPECT_EQ(TextOf(HeightField(f)), wxS(""));
            EXPECT_EQ(f.sizeView->GetPanel()->GetSizeUnitChoice()->GetUnit(), Units::kPixels);
            EXPECT_EQ(dynamic_cast<tcEditDimension*>(WidthField(f))->GetUnit(), Units::kPixels);

            // Both are edited alike.
            f.Type(WidthField(f), wxS("640"));
            for (FilterDoc* d : docs)
            {
                EXPECT_EQ(d->GetValue(S::kWidth), 640);
                EXPECT_EQ(d->GetUnit(S::kWidth), Units::kPixels);
            }
        }));
}

TEST(SizeArithmetic, AHintOfAnotherKindRefreshesEveryControl)
{
    Sources files("sizehint");
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            f.sizeView->SetSizeUnit(Units::kPixels);
            FilterDoc* doc = f.SelectSingle(files.landscape);
            ASSERT_TRUE(doc);
            doc->SetSizeMode(0);
            // A pixel width beside the print entries would compete with them for the field, so it
            // is cleared first.
            Unset(doc, S::kWidth);
            doc->SetValue(S::kPrintWidth, Units::kCentimetre, 5.08);
            doc->SetValue(S::kPrintHeight, Units::kCentimetre, 2.54);
            doc->SetValue(S::kResolution, Units::kPixelsPerCentimetre, 40);
            // The values above went straight into the document, and no Refresh or typing follows,
            // so the hint has to bring the controls up to date.
            oxUpdateViewHint hint(8, 6, true);
            // No sender is named, so no view is passed over.
            f.batch->UpdateAllViews(nullptr, &hint);
            gui::FlushEvents();
            EXPECT_EQ(f.sizeView->GetPanel()->GetSizeUnitChoice()->GetUnit(), Units::kCentimetre);
            EXPECT_EQ(f.sizeView->GetPanel()->GetResolutionUnitChoice()->GetUnit(),
                      Units::kPixelsPerCentimetre);
            EXPECT_EQ(TextOf(WidthField(f)), wxS("5.08"));
            EXPECT_EQ(TextOf(HeightField(f)), wxS("2.54"));
            EXPECT_EQ(TextOf(ResolutionField(f)), wxS("40"));
            // Size mode 0 appears as item 1, stretch.
            EXPECT_EQ(f.sizeView->GetPanel()->GetAspectChoice()->GetSelection(), 1);
        }));
}
