/*
 * Answers the file dialog with empty strings, as a cancel, and checks that SaveAs still returns
 * true, that the bare file name was proposed, and that the folder stays empty.
 */
#include <gtest/gtest.h>

#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/tests/velltestapp.h"

TEST(BatchDocument, CancelledSaveAsReturnsTrueAndWritesNothing)
{
    testsupport::TempFolder folder("vellbatch");
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            BatchDoc* batch = app.GetBatch();
            batch->SetFilename(folder.Path("before.oxb"), false);
            FileDialogAnswer cancel{wxString(), wxString()};
            EXPECT_TRUE(batch->SaveAs());
            EXPECT_EQ(cancel.count, 1);
            EXPECT_EQ(cancel.proposedName, "before.oxb");
            EXPECT_EQ(folder.Listing(), "");
        }));
}
