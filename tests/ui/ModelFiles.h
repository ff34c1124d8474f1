#pragma once
// Model files for the page tests: a real header, a small and a view picture (a coloured disc) and the ini text.

#include <QByteArray>
#include <QColor>
#include <QString>

// A square PNG of `size` pixels: a disc of `colour` on black.
QByteArray discPng(int size, QColor colour);
// A square PNG of `size` pixels wholly in `colour`.
QByteArray squarePng(int size, QColor colour);
// Writes the model file at `path` (its folder must exist) with both pictures and the ini text; the small picture is
// a grey disc unless one is given.
void writePictureModel(const QString& path, const QByteArray& ini, const QByteArray& smallPicture = {});
// The bytes of such a model file.
QByteArray pictureModelBytes(const QByteArray& ini, const QByteArray& smallPicture = {});
// A model file whose print parameters fit the machine, told apart from others by `tag` (an ini key of its own).
QByteArray fittingModelBytes(const QByteArray& tag);
// The ini text of a model this machine prints (every print parameter a real model gives), with `changes` applied:
// lines "key=value" replace or add a key, a line "key" alone leaves the key out.
QByteArray fittingIni(const QByteArray& changes = {});

// Print parameters this machine cannot print, whatever its Z start position: the change to fittingIni and the
// parameter the refusal must name.
struct UnprintableParams {
    const char* change;
    const char* named;
};
extern const UnprintableParams kUnprintableParams[18];
