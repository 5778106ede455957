#include "fuzz/ZipPackage.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <zip.h>

namespace tavikfuzz {

void writeZipPackage(const QString& path, const Entries& entries) {
    const QByteArray name = QFile::encodeName(path);
    int code = 0;
    zip_t* archive = zip_open(name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    bool ok = archive != nullptr;
    for (const auto& [entry, content] : entries) {
        if (!ok)
            break;
        // The buffers outlive zip_close, which is where libzip reads them.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            ok = false;
        } else {
            ok = zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
        }
    }
    if (archive && (!ok || zip_close(archive) != 0)) {
        std::fprintf(stderr, "zip %s: %s\n", name.constData(), zip_strerror(archive));
        zip_discard(archive);
        std::abort();
    }
    if (!archive) {
        std::fprintf(stderr, "zip_open %s: error %d\n", name.constData(), code);
        std::abort();
    }
}

} // namespace tavikfuzz
