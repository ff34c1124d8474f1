// modelmaker: writes a model file (".mrv") and its layer images from a drawn model (see ModelDrawing.h).
//   modelmaker <drawing> -o <model.mrv> [--layers <folder>] [--small <picture>] [--view <picture>]
// The layer images go to <folder> (default: the model file's path without ".mrv", followed by ".layers"), which
// the model's ini text names for the slicer stand-in; the pictures are drawn from the layers unless given.
#include "ModelDrawing.h"
#include "ModelMaker.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: modelmaker <drawing> -o <model.mrv> [--layers <folder>] [--small <picture>] "
                         "[--view <picture>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString drawingPath, modelPath, layerFolder, smallPicture, viewPicture;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        QString* option = arg == "-o"         ? &modelPath
                          : arg == "--layers" ? &layerFolder
                          : arg == "--small"  ? &smallPicture
                          : arg == "--view"   ? &viewPicture
                                              : nullptr;
        if (option && i + 1 < args.size())
            *option = args[++i];
        else if (!option && drawingPath.isEmpty() && !arg.startsWith('-'))
            drawingPath = arg;
        else
            return usage();
    }
    if (drawingPath.isEmpty() || modelPath.isEmpty())
        return usage();
    if (layerFolder.isEmpty())
        layerFolder = (modelPath.endsWith(".mrv") ? modelPath.chopped(4) : modelPath) + ".layers";

    QFile file(drawingPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "modelmaker: %s: %s\n", qPrintable(drawingPath), qPrintable(file.errorString()));
        return 1;
    }
    ModelDrawing drawing;
    std::string parseError;
    if (!drawing.parse(file.readAll().toStdString(), parseError)) {
        std::fprintf(stderr, "modelmaker: %s: %s\n", qPrintable(drawingPath), parseError.c_str());
        return 1;
    }
    QString error;
    if (!ModelMaker(drawing).write(modelPath, layerFolder, smallPicture, viewPicture, error)) {
        std::fprintf(stderr, "modelmaker: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
