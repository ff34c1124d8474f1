#pragma once
// The operator screens' pictures and fonts. The pictures are compiled into the ui library; a static library's
// resources register only when asked, so every screen asks before it builds its widgets.

// Registers the pictures (once per process).
void initUiResources();
// The style sheets name a CJK family and a Latin family that Linux does not have: both are mapped to installed
// families (once per process).
void installUiFonts();

class QLabel;
class QString;

// Puts a one-line text (a model's name) into a label of fixed width: one too long for it ends in "…" after the
// last whole character that fits.
void setElidedText(QLabel* label, const QString& text);
