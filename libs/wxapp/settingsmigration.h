// Taking over the settings of an older product of the same line: when the running product's
// configuration holds nothing of its own yet, the newest older generation that has any
// settings is copied into it. Generations share the product name up to a final blank and
// digit; the search stops at the first product of another line.
#pragma once

#include <cstdint>
#include <wx/string.h>

class wxConfigBase;

// The migration for a registered product id; the caller keeps the toolkit's logging off.
void MigrateSettings(int32_t productId);

// Copies every entry (by its type) and every group of the source's current group into the
// destination's current group, entries of the excluded names left out at every level; both
// end at the group they started at.
void CopyConfig(wxConfigBase& source, wxConfigBase& destination);

// The names a migration never takes over, while a migration runs; empty otherwise.
bool IsExcludedMigrationKey(const wxString& name);
