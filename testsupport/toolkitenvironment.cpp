/*
 * Pairs wxInitialize with wxUninitialize, which is skipped when the start failed or was already
 * undone.
 */
#include "testsupport/toolkitenvironment.h"

#include <wx/init.h>

namespace testsupport
{

void ToolkitEnvironment::SetUp()
{
    started = wxInitialize();
}

void ToolkitEnvironment::TearDown()
{
    if (started) wxUninitialize();
    started = false;
}

} // namespace testsupport
