#include "report-cards/core/ReportSets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tavikzeugnis {

QStringList ReportSet::files() const {
    QStringList list;
    if (!document.isEmpty())
        list << document;
    if (!pdf.isEmpty())
        list << pdf;
    return list;
}

QList<ReportSet> earlierReportSets(const QString& document) {
    const QFileInfo info(document);
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\((\\d+)\\)$"));
    const QRegularExpressionMatch m = numbered.match(info.completeBaseName());
    if (!m.hasMatch())
        return {};
    const QString stem = m.captured(1);
    const int number = m.captured(2).toInt();
    const QDir dir = info.dir();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QList<ReportSet> sets;
    for (int k = 1; k < number; ++k) {
        const QString base = k == 1 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(k);
        ReportSet set;
        if (const QString doc = dir.filePath(base + suffix); QFileInfo(doc).isFile())
            set.document = doc;
        if (const QString pdf = dir.filePath(base + QStringLiteral(".pdf")); QFileInfo(pdf).isFile())
            set.pdf = pdf;
        if (!set.files().isEmpty())
            sets << set;
    }
    return sets;
}

QStringList moveToTrash(const QStringList& files) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt takes the home trash below the data folder but does not create that folder: on a fresh
    // account without ~/.local/share the files would land in "files/" and "info/" of whatever
    // the current folder is. The trash folder is made first, private (0700) as freedesktop.org's
    // trash rules ask.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty() && QDir().mkpath(data)) {
        const QString trash = QDir(data).filePath(QStringLiteral("Trash"));
        if (!QFileInfo(trash).isDir() && QDir().mkpath(trash))
            QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
#endif
    QStringList left;
    for (const QString& file : files) {
        QFile f(file);
        if (!f.moveToTrash())
            left << file;
    }
    return left;
}

} // namespace tavikzeugnis
