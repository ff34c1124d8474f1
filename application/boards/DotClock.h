#pragma once
// The head boards' dot clocks as the print engine and the machine's services set them up: the X encoder's
// resolution measured at start-up (the dot clock runs at a quarter of it) and the print resolution of the last
// print-bar set-up.

// Stops autofire, clears the autofire masks of every jet, sets up the dot clocks and the pages of boards 1-3.
// False when the dot clocks could not be set up.
bool setDotClock(int type, float freqHz);
// The X encoder's counts per inch.
void setEncoderResolution(float countsPerInch);
float encoderResolution();
// The print resolution of the last print-bar set-up (0 before the first).
void setPrintResolution(unsigned dpi);
unsigned printResolution();
