#pragma once
// Paths in the work folders, relative to the working folder. Each is the fixed prefix and the name given, joined
// as they stand: the name must be a plain file or folder name (callers check names that come from outside).

#include <QString>

QString modelFilePath(const QString& name);
QString modelIniPath(const QString& name);
QString tempDirPath(const QString& name);
QString historyIconPath(const QString& name);
QString logFilePath(const QString& name);

// True for a name that can safely be joined to a work folder: not empty, not "." or "..", no folder separator.
bool isPlainFileName(const QString& name);
// A model name from outside (USB disk, remote client, queue row): a plain file name without ":" or control
// characters, at most 255 bytes in UTF-8, and not one of the temporary folder's own entries ("log",
// "HistoryIcon"), since "../.MerrowTemp/" + name is removed with the model.
bool isModelName(const QString& name);

// The longest name a new model may have, in UTF-8 bytes: its files get suffixes (".ini", ".md5", and while they
// are written a leading dot and ".part" or ".ini.tmp-<process>-<serial>"), and every one must fit in the file
// system's 255 bytes.
constexpr int kNewModelNameMaxBytes = 255 - 28;
// A model name that may come in (USB import, remote upload): a model name short enough for its suffixes.
bool isNewModelName(const QString& name);
// A name of a model's side file, ending in ".ini" or ".md5" (any case): the printer writes those beside a model,
// and a file that came in under such a name would replace one, or be taken for one.
bool isModelSideFileName(const QString& name);
// A model file of the folder "model" by its name: what an upload may store under it, and what the start puts back on
// the queue when its row is gone (one set for both, or a stored model could be left without a row). A hidden name
// is the printer's own (an upload's partial copy), a side file's name is a model's ini or digest.
bool isModelFileName(const QString& name);
