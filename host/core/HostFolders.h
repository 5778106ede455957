#pragma once

namespace host {

// Creates the documents folder and the application-data folders (Config, Zeugnisse) of the
// class-list program when they are missing, so the default export paths work on a fresh machine.
// Throws platform::Error with the folder and the reason when one cannot be created.
void ensureHostFolders();

} // namespace host
