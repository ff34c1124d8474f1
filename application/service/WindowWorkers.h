#pragma once
// Fills the main window's worker hooks and the diagnostics page's hooks with the background service and the print
// engine. Runs by itself when the library is loaded; a test program that links the service library statically
// calls it to get the same wiring.

bool installBackgroundService();
