// The method view over the application's batch document: which page it shows for the selected
// documents, mixed values, switching methods (also unavailable ones), the GPU question, the
// book's width, and the value controls writing into the documents.
#include <wx/checkbox.h>
#include <wx/choice.h>

#include "libs/guicontrols/tests/methodpanelharness.h"

using namespace methodpaneltest;

namespace
{

// Adds nothing to PanelTest, so each test begins with the shipped methods registered anew and a
// new batch. A test that needs known rows and values calls RegisterOnly first, before it makes a
// document, because AddDocument picks the method by its place in the registry.
class MethodViewTest : public PanelTest
{
};
class SettingControlsTest : public PanelTest
{
};

// Two ids that differ, so a test can tell from GetId which of its methods a document ended up
// with.
constexpr uint32_t kTest = MethodCode('t', 's', 't', '1');
constexpr uint32_t kOther = MethodCode('t', 's', 't', '2');

// A method without settings: its page is only as wide as its preset row.
class NarrowMethod : public TestMethod
{
public:
    // Has to override NewInstance as well as InitSettings: the inherited NewInstance makes a plain
    // TestMethod, which would bring all the rows of kRows back.
    NarrowMethod() : TestMethod(MethodCode('n', 'a', 'r', 'w'), L"Narrow") {}
    // Does not call the base version, so no setting row is added; the one preset carries no
    // values.
    void InitSettings() override { AddBuiltInPreset(new oxMethodPreset(this, L"Generic")); }
    Filter* NewInstance() const override { return new NarrowMethod; }
};

// Lives as long as the process, so the test that counts sets it to 0 before it starts.
int s_questions = 0;
// Stands in for the real GPU question: it counts the call and answers false without showing a
// dialog.
bool CountQuestion(wxWindow*)
{
    ++s_questions;
    return false;
}

} // namespace

TEST_F(MethodViewTest, TwoDocumentsDifferingInOneSliderShowItMixedAndATypedNumberReachesBoth)
{
    VellTestApp& app = App();
    {
            RegisterOnly({new TestMethod(kTest, L"Test Method"), new TestMethod(kOther, L"Other Method")});
            Harness h(app);
            FilterDoc* a = h.AddDocument(0);
            FilterDoc* b = h.AddDocument(0);
            // Written straight into the method before Build, so the view's first update already
            // finds 50 in the first document and 70 in the second.
            b->GetMethod()->SetValue(kIntensityRow, 70);
            h.Build();

            ASSERT_EQ(h.view->GetCurrentPage(), 0);
            auto* intensity = h.Control<CommonValue>(kIntensityRow);
            ASSERT_NE(intensity, nullptr);
            EXPECT_EQ(intensity->GetState(), oxMethodSettingValue::kMixed);
            // A mixed row shows an empty number field, not one of the two values. The field stays
            // enabled because typing a number is how the user makes the documents agree, while the
            // slider is off.
            EXPECT_EQ(intensity->GetEdit()->GetEdit()->GetValue(), wxString());
            EXPECT_TRUE(intensity->GetEdit()->IsEnabled());
            EXPECT_FALSE(intensity->GetSlider()->IsEnabled());
            // The other rows show the first document's values.
            auto* radius = h.Control<CommonValue>(kRadiusRow);
            EXPECT_EQ(radius->GetState(), oxMethodSettingValue::kActive);
            // Radius is 2 in both documents, from the Generic preset. The expected place goes
            // through ValueToPosition, so the check does not depend on how finely the slider is
            // divided.
            EXPECT_EQ(radius->GetSlider()->GetValue(), radius->ValueToPosition(2));
            oxPresetCombo* combo = h.Page()->GetCombo();
            // The first document still has exactly Generic's values; the second one's 70 is enough
            // to make the combo show the custom entry.
            EXPECT_EQ(combo->GetStringSelection(), "Custom-made");

            gui::FocusWindow(intensity->GetEdit()->GetEdit());
            intensity->GetEdit()->GetEdit()->SelectAll();
            gui::TypeText(wxS("42"));
            // The typed text reaches the documents through events, so the test pumps them until
            // the full 42 is there. It waits on the second document and then checks that the first
            // got the same number.
            ASSERT_TRUE(gui::PumpUntil([&] { return b->GetMethod()->GetValue(kIntensityRow) == 42.0f; }));
            EXPECT_EQ(a->GetMethod()->GetValue(kIntensityRow), 42.0f);
            EXPECT_TRUE(intensity->GetSlider()->IsEnabled());
            EXPECT_TRUE(h.batch->IsModified());
    }
}

TEST_F(MethodViewTest, DocumentsOfDifferentMethodsShowNoPageAndTheDefaultMethodIsSelected)
{
    VellTestApp& app = App();
    {
            // The shipped methods: the default one is found by its code, not by its place.
            Harness h(app);
            // Looked up by key, so the test holds whatever order the shipped methods are
            // registered in.
            h.AddDocument(FindMethod(wxS("lanczos")));
            h.AddDocument(FindMethod(wxS("bicubic")));
            h.Build();
            EXPECT_EQ(h.view->GetCurrentPage(), -1);
            EXPECT_EQ(h.view->GetSelectedMethodIndex(), -1);
            EXPECT_EQ(h.view->GetPanel()->GetBook()->GetChoiceCtrl()->GetSelection(), wxNOT_FOUND);

            // The caller owns the returned object, hence the unique_ptr. With no common method the
            // view hands out the default one, and IsEqual checks that its settings are the default
            // ones too, not just its id.
            std::unique_ptr<Filter> selected(h.view->GetSelectedMethod());
            std::unique_ptr<Filter> expected(CreateMethod(kDefaultMethod));
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(selected->GetId(), expected->GetId());
            EXPECT_TRUE(selected->IsEqual(*expected));

            // Nothing selected: the panel and the profiles button are off.
            h.selection->Clear();
            // Clearing the list does not tell the view anything, so the update has to be sent by
            // hand.
            h.Refresh();
            EXPECT_FALSE(h.view->GetPanel()->IsEnabled());
            EXPECT_FALSE(h.view->GetPanel()->GetProfilesButton()->IsEnabled());
    }
}

TEST_F(MethodViewTest, ASingleRegisteredMethodHidesTheChoiceButShowsItsPage)
{
    VellTestApp& app = App();
    {
            RegisterOnly({new TestMethod(kTest, L"Test Method")});
            Harness h(app);
            h.AddDocument(0);
            h.Build();
            EXPECT_FALSE(h.view->GetPanel()->GetBook()->GetChoiceCtrl()->IsShown());
            ASSERT_EQ(h.view->GetCurrentPage(), 0);
            EXPECT_TRUE(h.Page()->IsShown());
            // The page window being shown is not enough: its settings sizer can be hidden on its
            // own, which would leave a page without rows.
            EXPECT_TRUE(h.Page()->GetSizer()->IsShown(h.Page()->GetSettingsSizer()));
    }
}

TEST_F(MethodViewTest, AnUnavailableMethodShowsItsMessageAndEndsOnAnAvailableOne)
{
    const uint32_t kGone = MethodCode('g', 'o', 'n', 'e');
    const uint32_t kLoopA = MethodCode('l', 'o', 'p', 'a');
    const uint32_t kLoopB = MethodCode('l', 'o', 'p', 'b');
    const uint32_t kLost = MethodCode('l', 'o', 's', 't');
    struct Case
    {
        const char* what;
        uint32_t chosen;
        std::vector<wxString> messages;
    };
    // Traced for the cycle: Loop A cannot run and names Loop B, which cannot run and names Loop A
    // again. Each reports once, then the search stops and the first runnable method, Other Method,
    // is taken. Lost names an id that is not registered, so it gives one message and ends on Other
    // Method too.
    const Case cases[] = {
        {"fallback", kGone, {"Gone cannot run here"}},
        {"cycle", kLoopA, {"Loop A cannot run here", "Loop B cannot run here"}},
        {"unknown fallback", kLost, {"Lost cannot run here"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp and TearDown are called around each case, so every case has a
        // fresh registry and batch. The inner block matters: the harness must be gone before
        // TearDown takes the batch away, since its destructor still uses it.
        SetUp();
        {
                VellTestApp& app = App();
                // Other Method comes first on purpose of the checks below: the first runnable
                // method then differs from Gone's fallback, Test Method, and the two outcomes can
                // be told apart.
                RegisterOnly({new TestMethod(kOther, L"Other Method"), new TestMethod(kTest, L"Test Method"),
                              new TestMethod(kGone, L"Gone", false, kTest),
                              new TestMethod(kLoopA, L"Loop A", false, kLoopB),
                              new TestMethod(kLoopB, L"Loop B", false, kLoopA),
                              new TestMethod(kLost, L"Lost", false, MethodCode('z', 'z', 'z', 'z'))});
                Harness h(app);
                FilterDoc* a = h.AddDocument(0);
                FilterDoc* b = h.AddDocument(0);
                h.Build();
                // Sized before the loop because the dialogs keep pointers to the elements; growing
                // the vectors later would leave those pointers dangling.
                std::vector<wxString> messages(c.messages.size()), captions(c.messages.size());
                {
                    Dialogs dialogs;
                    for (size_t i = 0; i < c.messages.size(); ++i)
                        dialogs.Message(wxID_OK, &messages[i], &captions[i]);
                    // The expectations must be in place by now: Choose processes the event at
                    // once, and the message boxes come up inside that call.
                    Choose(h.view->GetPanel()->GetBook()->GetChoiceCtrl(), FindMethodIndexById(c.chosen));
                    dialogs.Check();
                }
                // Compares text, number and order. For the cycle and the unknown fallback this
                // also shows that the switch was tried, as those documents end on the method they
                // began with.
                EXPECT_EQ(messages, c.messages);
                for (const wxString& caption : captions)
                    EXPECT_EQ(caption, "Message");
                // The fallback of a known one; else the first method that can run.
                const uint32_t expected = c.chosen == kGone ? kTest : kOther;
                EXPECT_EQ(a->GetMethod()->GetId(), expected);
                EXPECT_EQ(b->GetMethod()->GetId(), expected);
                EXPECT_EQ(h.view->GetSelectedMethodIndex(), FindMethodIndexById(expected));
                EXPECT_EQ(h.view->GetCurrentPage(), FindMethodIndexById(expected));
        }
        TearDown();
    }
}

TEST_F(MethodViewTest, TheTesselMaxPageAsksTheGpuQuestionWheneverItsMethodIsTaken)
{
    VellTestApp& app = App();
    {
            RegisterOnly({new TestMethod(kTest, L"Test Method"),
                          new TestMethod(MethodCode('t', 's', 'm', 'x'), L"Tessel Max")});
            // The question is a global hook. It is set back to null at the end so that later tests
            // do not call this counter.
            SetGpuOptimizationQuestion(&CountQuestion);
            s_questions = 0;
            Harness h(app);
            FilterDoc* a = h.AddDocument(0);
            h.Build();
            EXPECT_EQ(s_questions, 0);
            wxChoice* choice = h.view->GetPanel()->GetBook()->GetChoiceCtrl();
            Choose(choice, 1);
            EXPECT_EQ(s_questions, 1);
            // The answer was false, yet the document still gets the method: the answer does not
            // veto the choice.
            EXPECT_EQ(a->GetMethod()->GetId(), MethodCode('t', 's', 'm', 'x'));
            // Called for its side effect, as fetching the selected method asks again; the
            // temporary unique_ptr deletes the returned object at once.
            std::unique_ptr<Filter>(h.view->GetSelectedMethod());
            EXPECT_EQ(s_questions, 2);
            Choose(choice, 0);
            EXPECT_EQ(s_questions, 2);
            EXPECT_EQ(a->GetMethod()->GetId(), kTest);
            SetGpuOptimizationQuestion(nullptr);
    }
}

TEST_F(MethodViewTest, TheBookKeepsTheWidePagesWidthAndOnlyMethodHintsRedrawIt)
{
    VellTestApp& app = App();
    {
            RegisterOnly({new TestMethod(kTest, L"Test Method"), new NarrowMethod});
            Harness h(app);
            FilterDoc* a = h.AddDocument(0);
            h.Build();
            oxChoicebook* book = h.view->GetPanel()->GetBook();
            const int wide = book->GetBestSize().x;
            // wxWidgets caches a window's best size. Dropping the cache here and again after the
            // switch makes the book work its width out anew, so the comparison below is not with a
            // stored number.
            book->InvalidateBestSize();
            const int narrowPage = h.view->GetMethodPanel(1)->GetBestSize().x;
            // If the second page were not narrower, an unchanged width would prove nothing.
            ASSERT_LT(narrowPage, h.view->GetMethodPanel(0)->GetBestSize().x);
            Choose(book->GetChoiceCtrl(), 1);
            ASSERT_EQ(a->GetMethod()->GetId(), MethodCode('n', 'a', 'r', 'w'));
            book->InvalidateBestSize();
            EXPECT_EQ(book->GetBestSize().x, wide);

            // A hint without the method bit leaves the panel as it is; one with it redraws.
            Choose(book->GetChoiceCtrl(), 0);
            auto* intensity = h.Control<CommonValue>(kIntensityRow);
            // Changes the document behind the control's back, so the control goes on showing 50
            // until an update makes it read 90.
            a->GetMethod()->SetValue(kIntensityRow, 90);
            oxUpdateViewHint sizeOnly(4, 6, true), method(8, 6, true);
            h.view->OnUpdate(nullptr, &sizeOnly);
            EXPECT_EQ(intensity->GetValue(), 50.0f);
            h.view->OnUpdate(nullptr, &method);
            EXPECT_EQ(intensity->GetValue(), 90.0f);
    }
}

TEST_F(SettingControlsTest, RowsBecomeTheirControls)
{
    VellTestApp& app = App();
    {
            RegisterOnly({new TestMethod(kTest, L"Test Method"), new TestMethod(kOther, L"Other Method")});
            Harness h(app);
            FilterDoc* a = h.AddDocument(0);
            h.Build();

            auto* model = h.Control<CommonValue>(kChoiceRow);
            ASSERT_NE(model, nullptr);
            ASSERT_TRUE(model->IsChoiceMode());
            EXPECT_EQ(model->GetLabel()->GetLabel(), "AI model:");
            const wxArrayString entries = model->GetChoice()->GetStrings();
            // The row's range 0 to 2 gives three values, one for each entry, and the entry's index
            // is the value: choosing entry 1 stores 1.0.
            ASSERT_EQ(entries.size(), 3u);
            EXPECT_EQ(entries[1], "Photos with very clear details");
            EXPECT_FALSE(model->GetSlider()->IsShown());
            EXPECT_FALSE(model->GetEdit()->IsShown());
            // Empties the recorder, so that updates caused by building the panel are not counted
            // with the one expected from the choice.
            h.TakeHints();
            Choose(model->GetChoice(), 1);
            EXPECT_EQ(a->GetMethod()->GetValue(kChoiceRow), 1.0f);
            EXPECT_EQ(h.TakeHints(), std::vector<int32_t>{8});

            auto* intensity = h.Control<CommonValue>(kIntensityRow);
            EXPECT_EQ(intensity->GetSlider()->GetMax(), 100);
            EXPECT_EQ(intensity->GetSlider()->GetTickFreq(), 5);
            EXPECT_EQ(intensity->GetMinLabel()->GetLabel(), "0");
            EXPECT_EQ(intensity->GetMaxLabel()->GetLabel(), "100");
            EXPECT_TRUE(h.Control<CheckedDelimiterContainer>(kSwitchRow) != nullptr);
            EXPECT_TRUE(h.Control<TriStateCheckBoxContainer>(kCheckRow) != nullptr);
            EXPECT_TRUE(h.Control<LineDelimiterContainer>(3) != nullptr);
    }
}

TEST_F(SettingControlsTest, SliderRangesMapValuesToPositions)
{
    {
            // The expected positions follow (value - min) / (max - min) * sliderMax. For -10 to 10
            // in steps of 0.125 there are 20 / 0.125 = 160 places, and 4 lies at 14 / 20 * 160 =
            // 112. The ranges with fewer steps than 100 still get 100 places, so 2.5 of 10 lies at
            // 25.
            struct Case
            {
                float min, max;
                double step;
                int sliderMax, tick;
                double value;
                int position;
            };
            // The last two ranges end at or below zero, or are empty: ticks every fifth place and
            // no division by the range.
            const Case cases[] = {
                {0, 100, 1, 100, 5, 42, 42},   {-10, 10, 0.125, 160, 16, 4, 112},
                {0, 10, 1, 100, 10, 2.5, 25},  {-5, 0, 1, 100, 5, -2.5, 50},
                {3, 3, 1, 100, 33, 3, 0},
            };
            auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("ranges"));
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.max);
                CommonValue row(frame, wxS("Value"), c.min, c.max, c.step);
                EXPECT_EQ(row.GetSlider()->GetMax(), c.sliderMax);
                EXPECT_EQ(row.GetSlider()->GetTickFreq(), c.tick);
                EXPECT_EQ(row.ValueToPosition(c.value), c.position);
                // An empty range has one value for all positions, so there is no way back to
                // check.
                if (c.max > c.min)
                {
                    EXPECT_DOUBLE_EQ(row.PositionToValue(c.position), c.value);
                }
                // The sizer was never set on a window or added to another sizer here, so nothing
                // else would delete it.
                delete row.rowSizer;
            }
            frame->Destroy();
            gui::FlushEvents();
    }
}

TEST_F(SettingControlsTest, ASwitchTurnedOffKeepsItsGroupsValuesAndOnAgainGivesThemToEveryDocument)
{
    VellTestApp& app = App();
    {
            RegisterOnly({new TestMethod(kTest, L"Test Method"), new TestMethod(kOther, L"Other Method")});
            Harness h(app);
            FilterDoc* a = h.AddDocument(0);
            FilterDoc* b = h.AddDocument(0);
            h.Build();
            auto* sw = h.Control<CheckedDelimiterContainer>(kSwitchRow);
            auto* intensity = h.Control<CommonValue>(kIntensityRow);
            auto* check = h.Control<TriStateCheckBoxContainer>(kCheckRow);
            h.TakeHints();

            Toggle(sw->checkBox, false);
            // One toggle sends a single hint, although it changes several rows in two documents.
            EXPECT_EQ(h.TakeHints(), std::vector<int32_t>{0x20008});
            EXPECT_FALSE(intensity->GetEdit()->IsEnabled());
            EXPECT_FALSE(intensity->GetSlider()->IsEnabled());
            EXPECT_FALSE(check->checkBox->IsEnabled());
            // The group's rows behind the heading stay as they were.
            EXPECT_TRUE(h.Control<CommonValue>(kRadiusRow)->GetSlider()->IsEnabled());
            for (FilterDoc* d : {a, b})
            {
                // Off is kept in the state, not in the value: the states of the switch and its
                // rows go to 0, while Intensity stays 50 and the check stays 1.
                EXPECT_EQ(d->GetMethod()->GetState(kSwitchRow), 0);
                EXPECT_EQ(d->GetMethod()->GetState(kIntensityRow), 0);
                EXPECT_EQ(d->GetMethod()->GetValue(kIntensityRow), 50.0f);
                EXPECT_EQ(d->GetMethod()->GetValue(kCheckRow), 1.0f);
            }

            // Makes the documents differ while the group is off. Switching on writes what the
            // controls hold, 50, into both, so this 70 is lost.
            b->GetMethod()->SetValue(kIntensityRow, 70);
            Toggle(sw->checkBox, true);
            EXPECT_TRUE(intensity->GetSlider()->IsEnabled());
            EXPECT_TRUE(check->checkBox->IsEnabled());
            for (FilterDoc* d : {a, b})
            {
                EXPECT_EQ(d->GetMethod()->GetState(kSwitchRow), 1);
                EXPECT_EQ(d->GetMethod()->GetState(kIntensityRow), 1);
                EXPECT_EQ(d->GetMethod()->GetValue(kIntensityRow), 50.0f);
            }

            h.TakeHints();
            Toggle(check->checkBox, false);
            EXPECT_EQ(a->GetMethod()->GetValue(kCheckRow), 0.0f);
            EXPECT_EQ(b->GetMethod()->GetValue(kCheckRow), 0.0f);
            EXPECT_EQ(h.TakeHints(), std::vector<int32_t>{0x20008});
    }
}

TEST_F(SettingControlsTest, ASliderAtAPresetsValuesSelectsItAndOtherValuesGoToCustomMade)
{
    VellTestApp& app = App();
    {
            RegisterOnly({new TestMethod(kTest, L"Test Method"), new TestMethod(kOther, L"Other Method")});
            Harness h(app);
            FilterDoc* a = h.AddDocument(0);
            a->GetMethod()->SetValue(kIntensityRow, 40);
            h.Build();
            oxPresetCombo* combo = h.Page()->GetCombo();
            EXPECT_EQ(combo->GetStringSelection(), "Custom-made");
            auto* intensity = h.Control<CommonValue>(kIntensityRow);
            auto slide = [&](int position)
            {
                // SetValue moves the thumb without sending an event, so the scroll event is sent
                // by hand. Position and value are the same number here, as 0 to 100 has 100
                // places. The result of the wait is not checked; the expectations after each call
                // do that.
                intensity->GetSlider()->SetValue(position);
                wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, intensity->GetSlider()->GetId(), position);
                event.SetEventObject(intensity->GetSlider());
                intensity->GetSlider()->GetEventHandler()->ProcessEvent(event);
                gui::PumpUntil([&] { return a->GetMethod()->GetValue(kIntensityRow) == float(position); });
            };
            h.TakeHints();
            slide(50);
            EXPECT_EQ(a->GetMethod()->GetValue(kIntensityRow), 50.0f);
            // With Intensity at 50 every row equals Generic again, so the combo leaves the custom
            // entry by itself.
            EXPECT_EQ(combo->GetStringSelection(), "Generic *");
            EXPECT_EQ(h.TakeHints(), std::vector<int32_t>{8});

            slide(63);
            EXPECT_EQ(combo->GetStringSelection(), "Custom-made");
            const std::vector<oxMethodPreset*> all = GetAllPresets(a->GetMethod());
            // The custom-made preset is the last in the list and takes over the values that match
            // no preset, here 63.
            EXPECT_EQ(all.back()->GetValue(kIntensityRow), 63.0f);
            EXPECT_EQ(intensity->GetEdit()->GetValue(), 63.0);
    }
}

TEST_F(MethodViewTest, TheBatchOutlivesItsDetachedOrDeletedView)
{
    VellTestApp& app = App();
    BatchDoc* batch = app.GetBatch();
    // Works without the harness, whose destructor would detach its own view and recorder and blur
    // the view counts.
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("Method panel"));
    auto* view = new oxMethodView(frame);
    view->AttachDocument(batch);
    EXPECT_EQ(batch->GetViews().GetCount(), 1u);
    view->AttachDocument(nullptr);
    EXPECT_EQ(view->GetDocument(), nullptr);
    EXPECT_EQ(batch->GetViews().GetCount(), 0u);
    view->AttachDocument(batch);
    // Deleted while attached, so the destructor itself has to take the view off the document's
    // list. The view goes before the frame that holds its panel, the order the harness keeps too.
    delete view;
    // The batch is still the application's: the document counted no view and did not go.
    EXPECT_EQ(app.GetBatch(), batch);
    EXPECT_EQ(batch->GetViews().GetCount(), 0u);
    // An equal pointer does not show that the object still exists; reading the title uses the
    // document itself.
    EXPECT_EQ(batch->GetTitle(), "Untitled");
    frame->Destroy();
    gui::FlushEvents();
}
