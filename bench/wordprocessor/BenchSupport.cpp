#include "BenchSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <list>
#include <stdexcept>
#include <zip.h>

namespace wordbench {

void packTemplate(const QString& docx) {
    QFile::remove(docx);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(docx).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        throw std::runtime_error("cannot create template");
    const QDir base(QStringLiteral(TAVIK_WORD_BENCH_TEMPLATE));
    std::list<QByteArray> kept;
    QDirIterator it(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read template source");
        kept.push_back(f.readAll());
        zip_source_t* src =
            zip_source_buffer(z, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        zip_file_add(z, base.relativeFilePath(f.fileName()).toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    }
    if (zip_close(z) != 0)
        throw std::runtime_error("cannot write template");
}

platform::word::MergeTable classData(int pupils) {
    static const char* const surnames[] = {"Meier",  "Öztürk", "Schulz", "Nguyễn",
                                           "Wagner", "Krämer", "Becker", "Yılmaz"};
    static const char* const girls[] = {"Jana", "Lea", "Ömür", "Sophie", "Marie"};
    static const char* const boys[] = {"Can", "Jonas", "Lukas", "Élias", "Ben"};
    platform::word::MergeTable t;
    t.headings = QStringLiteral(
                     "Name;Vorname;Geschlecht;Schule;Klassenstufe;Schuljahr;Neue_Klasse;Konferenzbeschluss;"
                     "Wiederbeginn;Uhrzeit;Datum;Schulort;Schulleiter;Klassenlehrer;Geschlecht_Klassenlehrer;"
                     "Versetzt;Deutsch;Mathematik;Sachunterricht")
                     .split(QLatin1Char(';'));
    static const char* const grades[] = {"sehr gut", "gut", "befriedigend", "ausreichend"};
    for (int i = 0; i < pupils; ++i) {
        const bool girl = i % 2 == 0;
        t.rows << QVariantList{QString::fromUtf8(surnames[i % 8]),
                               QString::fromUtf8(girl ? girls[i % 5] : boys[i % 5]),
                               girl ? QStringLiteral("W") : QStringLiteral("M"),
                               QStringLiteral("Grundschule Am Bach"),
                               QStringLiteral("3a"),
                               QStringLiteral("2025 / 2026"),
                               QStringLiteral("4"),
                               QStringLiteral("01.07.2026"),
                               QStringLiteral("03.09.2026"),
                               QStringLiteral("9:00 - 12:45"),
                               QStringLiteral("10.07.2026"),
                               QStringLiteral("Hamm"),
                               QStringLiteral("Frau Schulz"),
                               QStringLiteral("Anna Roth"),
                               QStringLiteral("W"),
                               i % 7 ? QStringLiteral("X") : QString(),
                               QString::fromUtf8(grades[i % 4]),
                               QString::fromUtf8(grades[(i + 1) % 4]),
                               QString::fromUtf8(grades[(i + 2) % 4])};
    }
    return t;
}

void unpack(const QString& docx, const QString& folder) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(docx).constData(), ZIP_RDONLY, &code);
    if (!z)
        throw std::runtime_error("cannot open merged document");
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        const QString path = QDir(folder).filePath(name);
        if (name.endsWith(QLatin1Char('/'))) { // a folder entry (ODF packages have them)
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot unpack");
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.write(buf, n);
        zip_fclose(f);
    }
    zip_discard(z);
}

} // namespace wordbench
