// The input as the updater's configuration file (dizevezod.upd: "Name=Wert" lines in UTF-8 or
// Windows-1252), read the way the updater starts: the file, then every setting it uses.
#include "fuzz/FuzzInput.h"
#include "platform/core/Error.h"
#include "updater/core/UpdConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = tavikfuzz::writeInput(data, size, "dizevezod.upd");
    try {
        const updater::UpdConfig config = updater::readUpdConfig(path);
        const qsizetype characters =
            config.anwendung.size() + config.registry.size() + config.version.size() + config.url.size() +
            config.serverpfad.size() + config.updateinfo.size() + config.updatecaption.size() +
            config.signaturschluessel.size() + config.verbindungstimeout + config.lesetimeout;
        tavikfuzz::keep(characters);
    } catch (const platform::Error&) {
        // A file that cannot be read.
    }
    return 0;
}
