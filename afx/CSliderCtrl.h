// CSliderCtrl: a view of a trackbar control.
#pragma once

#include "CWnd.h"

class CSliderCtrl : public CWnd {
public:
    explicit CSliderCtrl(HWND trackbar) : CWnd(trackbar) {}

    // [UI thread] Sets both ends of the range. The ends are sent one at a time, since the
    // combined message packs them into 16 bits each; `redraw` repaints once both are set.
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    // [UI thread] The thumb's position (TBM_GETPOS).
    int GetPos() const;
    // [UI thread] Moves the thumb and repaints (TBM_SETPOS).
    void SetPos(int position);
};
