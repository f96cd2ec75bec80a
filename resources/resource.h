// Resource identifiers of VemraKalidor.dll, shared by the code and VemraKalidor.rc.
#pragma once

// String table (US English)
#define IDS_EFFECT_NAME       1  // the effect factory's name, handed out in UTF-16
#define IDS_EFFECT_ANSI_NAME  4  // the same name in ANSI; also the stem of the ProgID
#define IDS_PAGE_TITLE        7  // the editor page factory's name, UTF-16
#define IDS_HELP_FILE         8  // only named, never opened

// The editor page's dialog template
#define IDD_DISTORTION_PAGE 129
