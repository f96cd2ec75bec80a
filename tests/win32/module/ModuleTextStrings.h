// Entries of the module tests' own string table (ModuleTextStrings.rc).
#pragma once

#define IDS_TEXT_SHORT 10   // "Settings"
#define IDS_TEXT_127 11     // 127 letters A..Z repeating
#define IDS_TEXT_128 12     // the same and one 'x'
#define IDS_TEXT_200 13     // 200 letters a..z repeating
#define IDS_TEXT_ANSI 14    // "Grüße €" in Windows-1252
#define IDS_TEXT_ABSENT 99  // no such entry
