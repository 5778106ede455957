#pragma once

#include <QString>
#include <optional>

namespace updater {

// Checks a file name that the updater asks the server for and stores locally under its last
// component: the package path that the update information file names ("setup.sh" or
// "sub/setup.sh") and the configured name of the update information file ("Updateinfo").
// Refused are an empty name, an absolute path, a drive or other colon, a component "." or "..",
// a name that ends in a separator, and control characters, so that no server or configuration
// can make the updater write outside its download or temporary folder, or send an address it
// did not mean. Return the German reason, or nothing when the name is fine.
std::optional<QString> packagePathProblem(const QString& serverPath);

// A local folder with one trailing "/", so that a file name can be appended; empty stays empty
// (a file name alone is relative to the working folder).
QString withSeparator(const QString& folder);
std::optional<QString> updateInfoNameProblem(const QString& name);

} // namespace updater
