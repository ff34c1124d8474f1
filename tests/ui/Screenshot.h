#pragma once
// Screenshots of the operator screens: a widget grabbed offscreen and compared with its reference picture in
// tests/fixtures/ui. Glyph edges are drawn slightly differently by other font builds, so small channel differences
// and a few scattered pixels pass; a changed word, a moved widget or a cut-off label changes a block of pixels
// and fails. WAX_UPDATE_GOLDEN=1 writes a grab that does not match as the new reference and fails naming it, so
// a rewritten reference is always a reviewed change; a reference that still matches is left alone.

#include <QString>

class QImage;
class QWidget;

// Empty when `grab` matches `reference`; otherwise what differs.
QString compareImages(const QImage& grab, const QImage& reference);

// Empty when `grab` matches the picture in the file `referencePath` (in rewrite mode also when it still matches);
// otherwise what differs, or which reference was rewritten.
QString compareWithReferenceFile(const QImage& grab, const QString& referencePath);

// compareWithReferenceFile for the widget's grab and tests/fixtures/ui/<name>.png. The grab is always kept beside
// the test program as "<name>.png" for a look.
QString compareWithReference(QWidget& widget, const QString& name);
