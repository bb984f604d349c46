/*
 * Tests what happens at start-up: whether the reminder question appears, and when and how the
 * upgrade notice is shown. The tests move the clock through nowMs and write the stored times and
 * settings directly, so weeks pass without waiting. StartUp plays one start with a fixed answer
 * and counts the windows it produced. The notice is also tested by itself, for the time it is due
 * and for the marker its text begins with.
 */
#include "privlibs/update/tcaskupdatedialog.h"
#include "privlibs/update/tests/updatetestenv.h"

namespace
{
using namespace updatetest;

// Each test begins with a service configured and the notice ten days ahead; a test that wants the
// notice sets its time again.
class Reminder : public UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // The question needs a service to ask; nothing is sent while asking.
        SharedConfigWriteString(kUpdateCheckEndpointKey, wxS("http://127.0.0.1:1/check.php?"));
        // A notice that is not due, so that only the question can show.
        SetUpgradeData(nowMs / 1000 + 10 * kDay);
    }
    // One start-up: the reminder as the application runs it, with the question answered.
    struct Start
    {
        bool checkNow;
        int questions;
        int boxes;
    };
    Start StartUp(int answer)
    {
        // The frequency is cached for the life of the process, so forgetting it makes this call
        // behave like a new start.
        updatecheck::ForgetUpdateReminderFreq();
        // The answer is given in two forms, as a GTK response and as a wx id. An answer other than
        // wxID_YES, wxID_OK included, becomes the GTK "No".
        Answerer answerer(answer == wxID_YES ? GTK_RESPONSE_YES : GTK_RESPONSE_NO, answer);
        const bool checkNow = updatecheck::ShowUpdateReminder();
        Start s{checkNow, 0, 0};
        // Sorts the windows seen by type: the update question counts as a question, anything else
        // as a box.
        for (const Answerer::Seen& seen : answerer.seen)
            (seen.type == typeid(tcAskUpdateDialog).name() ? s.questions : s.boxes)++;
        return s;
    }
};

// Three starts on one clock: the first asks, the second comes 23 hours later and the third 25
// hours after the first, just past the day that a No is respected.
TEST_F(Reminder, FirstStartAsksAndADeclineHoldsForADay)
{
    Start first = StartUp(wxID_NO);
    EXPECT_EQ(first.questions, 1);
    EXPECT_FALSE(first.checkNow);
    EXPECT_EQ(GetLastAskedUpdateCheckTime(), nowMs / 1000);

    nowMs += (23 * 3600) * 1000;
    Start again = StartUp(wxID_YES);
    EXPECT_EQ(again.questions, 0) << "declined less than a day ago";
    EXPECT_FALSE(again.checkNow);

    nowMs += (2 * 3600) * 1000;
    Start later = StartUp(wxID_YES);
    EXPECT_EQ(later.questions, 1) << "a day has passed and nothing was ever checked";
    EXPECT_TRUE(later.checkNow);
}

// Walks through the limits of the interval with a stored time of the last check, among them values
// outside 0 to 99 and a missing setting, which counts as 30 days.
TEST_F(Reminder, TheIntervalSinceTheLastCheck)
{
    struct Case
    {
        const char* what;
        // Empty: the setting is missing.
        const char* freq;
        int64_t lastCheckDaysAgo;
        bool withService;
        bool asks;
    };
    // "150" is cut to 99, so 98 days after a check is too early and 100 days is late enough. A
    // lastCheckDaysAgo of -3 puts the check three days into the future.
    const Case cases[] = {
        {"29 days after a check, every 30 days", "", 29, true, false},
        {"31 days after a check, every 30 days", "", 31, true, true},
        {"every 30 days, set explicitly", "30", 31, true, true},
        {"every 45 days, 31 days after", "45", 31, true, false},
        {"over 99 is kept at 99", "150", 98, true, false},
        {"over 99 is kept at 99, 100 days after", "150", 100, true, true},
        {"the reminder off", "0", 400, true, false},
        {"below 0 is off", "-5", 400, true, false},
        {"no service to ask", "", 400, false, false},
        {"a check time in the future does not hold the question back", "", -3, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (*c.freq)
            ProductConfigWriteString(kUpdateReminderFreqKey, wxString::FromUTF8(c.freq));
        else
            ConfigDeleteEntry(kUpdateReminderFreqKey);
        SharedConfigWriteString(kUpdateCheckEndpointKey, c.withService ? wxS("http://127.0.0.1:1/check.php?") : wxS(""));
        // Clears the time of the last question, or the No given in an earlier case would keep this
        // one from asking.
        ProductConfigWriteString(wxS("LastAskedCheckForUpdate"), wxS("0"));
        ProductConfigWriteString(wxS("LastCheckForUpdate"),
                                 wxString::Format(wxS("%lld"), (long long)(nowMs / 1000 - c.lastCheckDaysAgo * kDay)));
        Start s = StartUp(wxID_NO);
        EXPECT_EQ(s.questions, c.asks ? 1 : 0);
        // The time of asking is written when the question appears and otherwise keeps the 0 set
        // above.
        EXPECT_EQ(GetLastAskedUpdateCheckTime(), c.asks ? nowMs / 1000 : 0);
    }
}

// A value written behind the cache's back, here 40, isn't seen until the cache is dropped.
// SetUpdateReminderFreq changes both cache and settings, and cuts 120 to 99 for each.
TEST_F(Reminder, TheFrequencyIsReadOncePerProcess)
{
    ProductConfigWriteInt(kUpdateReminderFreqKey, 12);
    updatecheck::ForgetUpdateReminderFreq();
    EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), 12);
    ProductConfigWriteInt(kUpdateReminderFreqKey, 40);
    EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), 12);
    updatecheck::SetUpdateReminderFreq(120);
    EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), 99);
    int32_t stored = 0;
    ASSERT_TRUE(ProductConfigReadInt(kUpdateReminderFreqKey, &stored));
    EXPECT_EQ(stored, 99);
}

// The question and the notice don't share a start: the notice shows when the question is switched
// off and stays away when the question was asked.
TEST_F(Reminder, WithTheReminderOffTheUpgradeNoticeStillShows)
{
    ProductConfigWriteInt(kUpdateReminderFreqKey, 0);
    SetUpgradeData(-1);
    SetUpgradeInfo(wxS("^Version 10 is here"));
    Start s = StartUp(wxID_OK);
    EXPECT_EQ(s.questions, 0);
    EXPECT_EQ(s.boxes, 1);
    EXPECT_FALSE(s.checkNow);

    // Asked at start-up: the notice waits for a start without the question.
    ProductConfigWriteInt(kUpdateReminderFreqKey, 30);
    // Made due again, because showing the notice in the first start has moved its time ahead.
    SetUpgradeData(-1);
    Start asked = StartUp(wxID_NO);
    EXPECT_EQ(asked.questions, 1);
    EXPECT_EQ(asked.boxes, 0);
}

// Covers the stored time by its special values and both ends of its range. Only the 0 of a fresh
// installation is replaced; the other values are left as they are by the query.
TEST_F(Reminder, WhenTheUpgradeNoticeIsDue)
{
    const int64_t now = nowMs / 1000;
    struct Case
    {
        const char* what;
        int64_t stored;
        bool due;
        int64_t storedAfter;
    };
    // 950400 seconds are 11 days of 86400. A time 151 days ahead is treated as due, while 149 days
    // ahead still waits.
    const Case cases[] = {
        {"fresh installation: 11 days from now, not due", 0, false, now + 950400},
        {"-1 is due at once", -1, true, -1},
        {"a time passed", now - 1, true, now - 1},
        {"a time still ahead", now + 10 * kDay, false, now + 10 * kDay},
        {"just within 150 days", now + 149 * kDay, false, now + 149 * kDay},
        {"a time over 150 days ahead is due", now + 151 * kDay, true, now + 151 * kDay},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.stored == 0)
            ProductConfigWriteString(wxS("UpgradeData"), wxS("0"));
        else
            SetUpgradeData(c.stored);
        EXPECT_EQ(updatecheck::IsUpgradeInfoDue(), c.due);
        EXPECT_EQ(GetUpgradeData(), c.storedAfter);
    }
}

// The first character of the text picks the kind of box: '^' gives information with OK, '?' a
// question with Yes and No. Text without a marker becomes a question with an invitation added.
TEST_F(Reminder, TheUpgradeNoticeByItsMarker)
{
    SharedConfigWriteString(kWebPageEndpointKey, wxS("https://pages.invalid/visit.php"));
    const wxString invitation =
        wxS("\n\nWould you like to visit our website for more information or a trial version?");
    struct Case
    {
        const char* what;
        const char* info;
        int gtkAnswer;
        bool shown;
        const char* message;
        long buttons;
        long icon;
        bool opensUpgradePage;
    };
    // In the rows that show nothing the answer is Yes, so a box shown by mistake would also try to
    // open the page.
    const Case cases[] = {
        {"information only", "^Version 10 is out", GTK_RESPONSE_OK, true, "Version 10 is out", wxOK,
         wxICON_INFORMATION, false},
        {"a question, answered Yes", "?Try version 10?", GTK_RESPONSE_YES, true, "Try version 10?", wxYES_NO,
         wxICON_QUESTION, true},
        {"a question, answered No", "?Try version 10?", GTK_RESPONSE_NO, true, "Try version 10?", wxYES_NO,
         wxICON_QUESTION, false},
        {"plain text invites to the website", "Version 10", GTK_RESPONSE_YES, true, "Version 10", wxYES_NO,
         wxICON_QUESTION, true},
        {"'_' is never shown", "_", GTK_RESPONSE_YES, false, "", 0, 0, false},
        {"'?_' is never shown", "?_", GTK_RESPONSE_YES, false, "", 0, 0, false},
        {"a marker alone is never shown", "^", GTK_RESPONSE_YES, false, "", 0, 0, false},
        {"no notice", "", GTK_RESPONSE_YES, false, "", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUpgradeInfo(wxString::FromUTF8(c.info));
        SetUpgradeData(-1);
        // Emptied for each case, since the pages opened by the case before would be counted as
        // well.
        opened.clear();
        Answerer answerer(c.gtkAnswer, wxID_OK);
        EXPECT_EQ(updatecheck::ShowUpgradeInfo(), c.shown);
        if (!c.shown)
        {
            EXPECT_TRUE(answerer.seen.empty());
            // A notice that isn't shown must not use up its turn, so the stored time stays at -1.
            EXPECT_EQ(GetUpgradeData(), -1);
            continue;
        }
        ASSERT_EQ(answerer.seen.size(), 1u);
        const Answerer::Seen& box = answerer.seen[0];
        // Worked out from the text itself: "Version 10" is plain and must carry the invitation,
        // "^Version 10 is out" must not.
        const bool plain = c.info[0] != '^' && c.info[0] != '?';
        EXPECT_EQ(box.message, wxString::FromUTF8(c.message) + (plain ? invitation : wxString()));
        EXPECT_EQ(box.caption, wxS("Ornaxo Vell 9 Upgrade Information"));
        EXPECT_EQ(box.style & (wxOK | wxYES_NO), c.buttons);
        EXPECT_TRUE(box.style & c.icon);
        EXPECT_EQ(opened.size(), c.opensUpgradePage ? 1u : 0u);
        if (c.opensUpgradePage)
        {
            EXPECT_TRUE(opened[0].StartsWith(wxS("https://pages.invalid/visit.php?page=upgrade")));
        }
        // 9417600000 ms are 109 days of 86400000 ms. The time moves on after a No as well as after
        // a Yes.
        EXPECT_EQ(GetUpgradeData(), (nowMs + 9417600000) / 1000) << "109 days until the next time";
    }
}

} // namespace
