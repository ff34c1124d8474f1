#pragma once
// The application's window is built by the screens' library, which lies above the core: that library registers its
// maker here when it is loaded, and the start-up shows what the maker returns (an empty placeholder window when no
// maker is registered, as in programs built from the core alone).

class QWidget;

using MainWindowMaker = QWidget* (*)();

void setMainWindowMaker(MainWindowMaker maker);
MainWindowMaker mainWindowMaker();
