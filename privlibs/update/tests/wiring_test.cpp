#include "privlibs/update/tcaskupdatedialog.h"
#include "privlibs/update/tests/updatetestenv.h"
#include "privlibs/update/wiring/installupdatecheck.h"
#include "vell/services/updateservices.h"

namespace
{
using namespace updatetest;

class UpdateWiring : public UpdateTest
{
protected:
    void TearDown() override
    {
        SetUpdateServices(nullptr);
        UpdateTest::TearDown();
    }
};

TEST_F(UpdateWiring, TheApplicationsHooksReachTheUpdateCheck)
{
    InstallUpdateCheck();
    // The main window's command: no service is configured, so the check could not connect.
    {
        LogCatcher log;
        DoCheckForUpdatesDialog(wxS("Ornaxo Vell 9"), wxS("9.0.2"), wxString(), wxString());
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text, wxS("Unable to connect to the server."));
    }
    // The start-up task: the first start asks, and Yes means check now.
    SharedConfigWriteString(kUpdateCheckEndpointKey, wxS("http://127.0.0.1:1/check.php?"));
    SetUpgradeData(nowMs / 1000 + 10 * kDay);
    Answerer answer(GTK_RESPONSE_YES, wxID_YES);
    EXPECT_TRUE(ShowUpdateReminder());
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].type, typeid(tcAskUpdateDialog).name());
}

} // namespace
