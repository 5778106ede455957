#pragma once

#include <QString>

namespace host {

// Writes the demo class (class "3a", 25 pupils, marks, subjects, class data) to `path`. An
// existing file at `path` is replaced only when the new database is complete.
void createDemoClass(const QString& path);

// Where the host keeps its demo class when started without --db: "Demoklasse.sqlite" in the
// application-data folder (tavik::getappdatapath), beside the program's other data.
QString defaultDemoDatabasePath();

} // namespace host
