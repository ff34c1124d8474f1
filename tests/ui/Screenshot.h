#pragma once
// Screenshots of the operator screens: a widget grabbed offscreen and compared with its reference picture in
// tests/fixtures/ui. Fonts differ slightly between machines, so a small share of differing pixels is allowed.
// WAX_UPDATE_GOLDEN=1 writes the grab as the new reference.

#include <QString>

class QWidget;

// Empty when the grab matches (or was written as the reference); otherwise what differs. The grab is always kept
// beside the test program as "<name>.png" for a look.
QString compareWithReference(QWidget& widget, const QString& name);
