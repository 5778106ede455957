#pragma once

// Where the class-list files live. Every function builds a path string on each call from the
// current folders; nothing is cached and no folder is created (a missing folder stays
// missing, and a later write into it fails in the caller). Folder paths have no trailing
// separator except getapppath; joins use the native separator.

#include <QString>

namespace tavik {

// The user's documents folder (XDG documents folder on Linux) and "Tavikorellan".
QString getdocpath();
// The user's application-data folder (XDG data home on Linux), "ZADozu" and "Tavikorellan".
QString getappdatapath();
// getappdatapath() and "Config".
QString getconfigpath();
// getappdatapath() and "Zeugnisse".
QString getzeugnispath();
// The folder of the running program's executable, with a trailing separator.
QString getapppath();
// The folder of the definition files: definitionFolderFor the running program's folder.
QString getdefpath();
// The definition files of a program in `programFolder`: its "Definitions" folder when there is
// one (files kept beside the program), otherwise share/tavik/definitions beside its bin folder
// when that exists (an installed tree and the build tree), otherwise "Definitions" again.
QString definitionFolderFor(const QString& programFolder);

// Points getdefpath() at another folder (tests, portable installations); empty restores the
// folder found by definitionFolderFor.
void setdefpathoverride(const QString& folder);
// Points the documents / application-data folder below getdocpath() and getappdatapath() at
// another folder; empty restores the user's folder.
void setdocumentsfolderoverride(const QString& folder);
void setappdatafolderoverride(const QString& folder);

// The name a workbook is saved under, so that its content and its extension agree: blanks at both
// ends are dropped; a name ending in ".xlsx" (any case) stays as it is; another spreadsheet
// extension (.xls, .xlsm, .xlsb, .xlt, .xltx, .xltm, .ods, .ots, .fods, .csv, .tsv) is replaced
// ("Klasse.xls" -> "Klasse.xlsx"); any other name keeps what it has and gets ".xlsx" appended
// ("Liste 24.09.2024" -> "Liste 24.09.2024.xlsx"). Empty when the name holds no file name (empty,
// blanks only, or ending in a folder separator).
QString xlsxfilename(const QString& name);

// The workbook a file field names: xlsxfilename() of what it shows, a bare name placed in
// `folder` (the folder the file dialog opens in, not wherever the program runs). Empty as
// xlsxfilename() is.
QString xlsxtarget(const QString& fieldText, const QString& folder);

} // namespace tavik
