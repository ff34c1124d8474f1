#pragma once
// The print service's parts that the machine's services need before the print job itself: the print status
// (read by the air log and the feeding waits) and the dot-clock set-up of the head boards.

#include <QMutex>

class PrintService {
public:
    // "PrintStatus": 0 printing, 2 idle (the value at start), others as the job sets them.
    static int getPrintStatus();
    static void setPrintStatus(int status);

    // Stops autofire, clears the autofire masks of every jet, sets up the dot clocks and the pages of boards 1-3.
    // False when the dot clocks could not be set up.
    static bool setDotClock(int type, float freqHz);
    // The X encoder's counts per inch, measured at start-up (the dot clock runs at a quarter of it).
    static void setEncoderResolution(float countsPerInch);
    // The print resolution of the last print-bar set-up (0 before the first).
    static void setPrintResolution(unsigned dpi);
};
