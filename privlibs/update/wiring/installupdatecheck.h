// Puts the update check behind the application's hooks for the start-up reminder and the
// main window's check command. The product calls it once at start-up, before its
// initialisation runs.
#pragma once

void InstallUpdateCheck();
