// Resource identifiers of VemraKalidor.dll, shared by the code and VemraKalidor.rc.
#pragma once

// String table (US English)
#define IDS_EFFECT_NAME 1       // the effect factory's name, handed out in UTF-16
#define IDS_EFFECT_ANSI_NAME 4  // the same name in ANSI; also the stem of the ProgID
#define IDS_PAGE_TITLE 7        // the editor page factory's name, UTF-16
#define IDS_HELP_FILE 8         // only named, never opened

// The editor page's dialog template
#define IDD_DISTORTION_PAGE 129

// Its sliders, in the order of the parameters they edit...
#define IDC_FREQUENCY 1000
#define IDC_QWIDTH 1001
#define IDC_LOWGAIN 1002
#define IDC_LOWDIST 1003
#define IDC_MIDGAIN 1004
#define IDC_MIDDIST 1005
#define IDC_HIGHGAIN 1006
#define IDC_HIGHDIST 1007
#define IDC_OUTGAIN 1008
// ...and the value label of each. Captions have the id -1: nothing addresses them.
#define IDC_FREQUENCY_LABEL 1009
#define IDC_QWIDTH_LABEL 1010
#define IDC_LOWGAIN_LABEL 1011
#define IDC_LOWDIST_LABEL 1012
#define IDC_MIDGAIN_LABEL 1013
#define IDC_MIDDIST_LABEL 1014
#define IDC_HIGHGAIN_LABEL 1015
#define IDC_HIGHDIST_LABEL 1016
#define IDC_OUTGAIN_LABEL 1017
