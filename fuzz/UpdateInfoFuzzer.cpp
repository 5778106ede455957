// The input as the update information file from the server (an INI file of "[installed version]"
// sections and "new version=package" entries), then the version choice for installed versions
// the file names, an unknown one and none.
#include "fuzz/FuzzInput.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "updater/core/IniFile.h"
#include "updater/core/Version.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const updater::IniFile info = updater::IniFile::parse(bytes);
        QStringList installed = info.sectionNames().mid(0, 4);
        installed << QStringLiteral("1.0.0.0") << QString();
        qsizetype characters = platform::splitTextLines(platform::codepage::decodeText(bytes)).size();
        for (const QString& version : installed) {
            for (const auto& [key, value] : info.entries(version))
                characters += updater::isnewerversion(version, key) + value.size();
            const updater::VersionChoice choice =
                updater::checkversions(info, version, QStringLiteral("/tmp/dl/"));
            characters += choice.abstatus + choice.sversion.size() + choice.serverpatchfile.size() +
                          choice.localpatchfile.size() +
                          updater::lastPathComponent(choice.serverpatchfile).size();
        }
        tavikfuzz::keep(characters);
    } catch (const platform::Error&) {
        // A file the updater refuses with a message.
    }
    return 0;
}
