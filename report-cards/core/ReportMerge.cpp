#include "report-cards/core/ReportMerge.h"

#include "platform/core/Error.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/TemplateChoice.h"
#include "report-cards/core/wordtools.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace tavikzeugnis {

void checkTemplatePath(const QString& caption, const QString& pfad) {
    if (pfad.trimmed().isEmpty())
        throw platform::Error(
            QStringLiteral("Für die Vorlage „%1“ ist keine Datei eingetragen. Bitte tragen Sie die "
                           "Zeugnisvorlage in den Einstellungen ein.")
                .arg(caption),
            QStringLiteral("empty template path"));
    if (!QFileInfo(pfad).isFile())
        throw platform::Error(QStringLiteral("Die Zeugnisvorlage „%1“ (%2) wurde nicht gefunden.")
                                  .arg(QDir::toNativeSeparators(pfad), caption),
                              QStringLiteral("template missing"));
}

QString mergeReports(Tword& word, const QString& templatePath, const QString& workbookPath,
                     const QString& order) {
    word.setvisible(true);
    const QVariant document = word.open(templatePath);
    word.setsortierung(order);
    word.verbindemitdatenquelle(workbookPath);
    word.zusammenfuehren(false);
    // The word processor chooses the merged document's name (a second merge into the same
    // template gets a name of its own); it is the active document now.
    const QString merged = word.activeDocumentFullName();
    word.close(document);
    return merged;
}

QString mergeReports(const QString& templatePath, const QString& workbookPath, const QString& order) {
    Tword word;
    const auto release = qScopeGuard([&word] { word.disconnect(); });
    return mergeReports(word, templatePath, workbookPath, order);
}

QString mergeReports(const QString& templatePath, const QString& workbookPath,
                     const platform::sheet::Workbook& book, const QString& order) {
    return platform::word::mergeWorkbook(templatePath, workbookPath, book, Tword::mergeQuery(order));
}

QString templateForMerge(const QString& templatePath, bool withMarks) {
    if (withMarks)
        return templatePath;
    const QFileInfo info(templatePath);
    const QString twin =
        info.dir().filePath(QStringLiteral("%1 ohne Noten.%2").arg(info.completeBaseName(), info.suffix()));
    return QFileInfo(twin).isFile() ? twin : templatePath;
}

QString startMerge(Tword& word, const TemplateSlot* chosen, const QString& workbookPath, const QString& order,
                   bool withMarks) {
    if (!chosen) {
        word.setvisible(true);
        return QString();
    }
    checkTemplatePath(chosen->caption, chosen->pfad);
    return mergeReports(word, templateForMerge(chosen->pfad, withMarks), workbookPath, order);
}

} // namespace tavikzeugnis
