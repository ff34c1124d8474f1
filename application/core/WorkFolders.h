#pragma once
// The work folders of a run, relative to the working folder.

// Removes the model work folders that earlier runs left behind (direct subfolders of the working folder and of
// "../.MerrowTemp" whose name holds "_mrv" or ".mrv") and the folder "log" of the working folder;
// "../.MerrowTemp/log" is not touched.
void removeLeftOverWorkFolders();

// Creates, when missing and ignoring failures: "model", "config", "../.MerrowTemp/", "../.MerrowTemp/HistoryIcon",
// "../.MerrowTemp/log".
void createWorkFolders();
