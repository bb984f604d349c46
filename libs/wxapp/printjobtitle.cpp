/*
 * One process-wide string that keeps its last value until something assigns it again.
 */
#include "libs/wxapp/printjobtitle.h"

wxString PrintJobTitle;
