#pragma once
// Reading model files (".mrv"): the ini text goes into a file beside the model, the small picture into a pixmap for
// the lists and the history; the view picture is handed to the model detail page.

#include <QByteArray>
#include <QImage>
#include <QString>

class QPixmap;
class QSize;

// 0 when the header and the ini text were read and the ini text was written to `path` + ".ini", -1 otherwise (the
// reason is logged). `pixmap` may be null; when given it is filled white and then, if the small picture is there,
// gets it scaled into the pixmap's size with pure black made transparent.
int GetModelBmpAndIni(QString path, QPixmap* pixmap);
// The errno of the ini write that made this thread's last GetModelBmpAndIni fail, 0 when it wrote or had nothing
// to write (an ini beside the model that already holds the text is left as it is).
int modelIniWriteError();

// The small picture alone, as GetModelBmpAndIni gives it, without writing anything: for model files on a disk
// that is not the printer's (the operator's USB disk). False when the file holds no readable picture.
bool loadModelThumbnail(const QString& path, QPixmap& pixmap);

// The view picture's bytes, or empty when the file, its header or the section is not sound.
QByteArray readModelViewPicture(const QString& path);
// The same for the small picture (threads without pixmaps load it into an image).
QByteArray readModelSmallPicture(const QString& path);
enum class ModelPictureKind { Small, View };

// A model's picture as the pages show it: decoded within the picture limits, pure black made transparent, scaled
// to fit `size` with its aspect kept. A null image when the file holds no picture that can be shown. Plain image
// work with no pixmap, so it may run on any thread.
QImage modelPictureToShow(const QString& path, ModelPictureKind kind, const QSize& size);

// The ini text (print parameters), or empty when the file, its header or the section is not sound.
QByteArray readModelIniText(const QString& path);
