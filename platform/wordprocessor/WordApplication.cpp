#include "platform/wordprocessor/WordApplication.h"

#include "platform/core/Error.h"
#include "platform/core/Pacer.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/wordprocessor/FreeFileName.h"
#include "platform/wordprocessor/MergeDataSource.h"
#include "platform/wordprocessor/odt/OdtMerge.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QUrl>
#include <atomic>
#include <vector>

namespace platform::word {

namespace {

std::atomic<bool> g_openMerged{true};
// The name the latest merge of a workbook into a template was saved under, by their paths.
QMutex g_mergedMutex;
QHash<QPair<QString, QString>, QString> g_mergedNames;
QHash<QPair<QString, QString>, QStringList> g_mergedNotes;

QPair<QString, QString> mergeKey(const QString& workbookPath, const QString& templatePath) {
    return {QFileInfo(workbookPath).absoluteFilePath(), QFileInfo(templatePath).absoluteFilePath()};
}

QString firstMergedName(const QString& workbookPath, const QString& templatePath) {
    return QStringLiteral("%1 - %2").arg(QFileInfo(workbookPath).completeBaseName(),
                                         QFileInfo(templatePath).completeBaseName());
}
// The merged document has the template's format.
QString mergedSuffix(const QString& templatePath) {
    return odt::isOdtTemplate(templatePath) ? QStringLiteral(".odt") : QStringLiteral(".docx");
}
QMutex g_openerMutex;
DocumentOpener g_opener;

void openWithDesktop(const QString& path) {
    DocumentOpener opener;
    {
        QMutexLocker lock(&g_openerMutex);
        opener = g_opener;
    }
    if (opener) {
        opener(path);
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } else {
        // Without a GUI application (a command-line caller) the desktop's opener is started
        // directly, with the path as its only argument.
        QProcess::startDetached(QStringLiteral("xdg-open"), {path});
    }
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void badArgument(const QString& object, const QString& member, const QString& what) {
    throw Error(QStringLiteral("Ungültiger Aufruf von „%1.%2“: %3").arg(object, member, what),
                QStringLiteral("bad argument %1.%2").arg(object, member));
}

// What "MailMerge.Execute" does once the data is read: the merge into a new document under the
// next free name beside the workbook, remembered as the latest merge of the two.
QString mergeIntoFreeName(const QString& templatePath, const QString& workbookPath, const QString& query,
                          const MergeTable& table) {
    // A document merged before may have been edited and saved: it is never replaced, the new
    // one gets the next free name. The name is taken by creating the file exclusively, and the
    // merge writes over that empty file.
    const QString output =
        createFreeFile(QFileInfo(workbookPath).absolutePath(), firstMergedName(workbookPath, templatePath),
                       mergedSuffix(templatePath));
    QStringList notes;
    // The caller's window stays alive during a long merge.
    platform::Pacer pace{std::chrono::milliseconds(50)};
    try {
        const auto keepAlive = [&](int, int) {
            if (pace.due() && QCoreApplication::instance())
                QCoreApplication::processEvents();
        };
        if (odt::isOdtTemplate(templatePath))
            notes = odt::mergeOdtDocument(templatePath, table, parseMergeQuery(query).sheet, output,
                                          MergeLimits{}, keepAlive)
                        .notes;
        else
            notes = mergeDocument(templatePath, table, output, MergeLimits{}, keepAlive).notes;
    } catch (...) {
        // The reserved name is given back; a file someone wrote there meanwhile is kept.
        if (QFileInfo(output).size() == 0)
            QFile::remove(output);
        throw;
    }
    {
        QMutexLocker lock(&g_mergedMutex);
        g_mergedNames.insert(mergeKey(workbookPath, templatePath), output);
        g_mergedNotes.insert(mergeKey(workbookPath, templatePath), notes);
    }
    return output;
}

class ApplicationObject;
class DocumentObject;

class MailMergeObject : public Dispatch {
public:
    MailMergeObject(std::weak_ptr<ApplicationObject> app, DocumentObject* document);
    QString className() const override { return QStringLiteral("MailMerge"); }

private:
    void openDataSource(const QVariantList& args);
    QVariant execute(const QVariantList& args);

    std::weak_ptr<ApplicationObject> m_app;
    DocumentObject* m_document;
    QString m_dataSource;
    QString m_query;
    int m_destination = 0;
};

class DocumentObject : public Dispatch {
public:
    DocumentObject(std::weak_ptr<ApplicationObject> app, const QString& path);
    QString className() const override { return QStringLiteral("Document"); }
    const QString& path() const { return m_path; }

private:
    std::weak_ptr<ApplicationObject> m_app;
    QString m_path;
    std::shared_ptr<MailMergeObject> m_mailMerge;
};

class DocumentsObject : public Dispatch {
public:
    explicit DocumentsObject(std::weak_ptr<ApplicationObject> app);
    QString className() const override { return QStringLiteral("Documents"); }

private:
    std::weak_ptr<ApplicationObject> m_app;
};

class ApplicationObject : public Dispatch {
public:
    ApplicationObject();
    QString className() const override { return QStringLiteral("Application"); }

    void init() { m_documentsObject = std::make_shared<DocumentsObject>(self()); }
    std::weak_ptr<ApplicationObject> self() {
        return std::static_pointer_cast<ApplicationObject>(shared_from_this());
    }

    std::vector<std::shared_ptr<DocumentObject>> documents;
    std::shared_ptr<DocumentObject> active;
    bool visible = false;

    std::shared_ptr<DocumentObject> openDocument(const QString& path) {
        if (path.trimmed().isEmpty())
            throw Error(QStringLiteral("Es ist kein Dokument angegeben, das geöffnet werden soll."),
                        QStringLiteral("Documents.Open without a file name"));
        if (odt::isOdtTemplate(path)) {
            odt::checkOdtTemplate(path);
            return addDocument(QFileInfo(path).absoluteFilePath());
        }
        // Opening checks that the file is a package; the merge reads it again.
        const zip::ZipPackage check(path, zip::wordDocument());
        if (!check.contains(QStringLiteral("[Content_Types].xml")))
            throw Error(QStringLiteral("Die Datei „%1“ ist kein Word-Dokument (DOCX).").arg(shown(path)),
                        QStringLiteral("no [Content_Types].xml"));
        return addDocument(QFileInfo(path).absoluteFilePath());
    }

    std::shared_ptr<DocumentObject> addDocument(const QString& path) {
        auto doc = std::make_shared<DocumentObject>(self(), path);
        documents.push_back(doc);
        active = doc;
        return doc;
    }

    void closeDocument(DocumentObject* doc) {
        std::erase_if(documents, [&](const auto& d) { return d.get() == doc; });
        if (active.get() == doc)
            active = documents.empty() ? nullptr : documents.back();
    }

    std::shared_ptr<DocumentObject> item(const QVariant& index) {
        if (const DispatchPtr object = toDispatch(index)) {
            for (const auto& d : documents)
                if (d == object)
                    return d;
            throw Error(QStringLiteral("Das angegebene Dokument ist nicht geöffnet."),
                        QStringLiteral("Documents.Item(object)"));
        }
        bool isNumber = false;
        const int number = index.toInt(&isNumber);
        if (isNumber && index.metaType().id() != QMetaType::QString) {
            if (number < 1 || number > int(documents.size()))
                throw Error(QStringLiteral("Es gibt kein geöffnetes Dokument mit der Nummer %1.").arg(number),
                            QStringLiteral("Documents.Item(%1) of %2").arg(number).arg(documents.size()));
            return documents[size_t(number - 1)];
        }
        const QString name = index.toString();
        for (const auto& d : documents)
            if (QFileInfo(d->path()).fileName().compare(name, Qt::CaseInsensitive) == 0 ||
                QFileInfo(d->path()).absoluteFilePath() == QFileInfo(name).absoluteFilePath())
                return d;
        throw Error(QStringLiteral("Das Dokument „%1“ ist nicht geöffnet.").arg(name),
                    QStringLiteral("Documents.Item(%1)").arg(name));
    }

    DispatchPtr documentsObject() const { return m_documentsObject; }

private:
    std::shared_ptr<DocumentsObject> m_documentsObject;
};

std::shared_ptr<ApplicationObject> lock(const std::weak_ptr<ApplicationObject>& app) {
    auto strong = app.lock();
    if (!strong)
        throw Error(QStringLiteral("Die Textverarbeitung wurde bereits beendet."),
                    QStringLiteral("application released"));
    return strong;
}

ApplicationObject::ApplicationObject() {
    addProperty(
        QStringLiteral("Visible"), [this](const QVariantList&) { return QVariant(visible); },
        [this](const QVariant& value) { visible = value.toBool(); });
    addMethod(QStringLiteral("Documents"),
              [this](const QVariantList&) { return toVariant(m_documentsObject); });
    addMethod(QStringLiteral("ActiveDocument"), [this](const QVariantList&) {
        if (!active)
            throw Error(QStringLiteral("Es ist kein Dokument geöffnet."),
                        QStringLiteral("ActiveDocument without documents"));
        return toVariant(active);
    });
    addMethod(QStringLiteral("Name"),
              [](const QVariantList&) { return QVariant(QStringLiteral("Tavik Textverarbeitung")); });
    addMethod(QStringLiteral("Quit"), [this](const QVariantList&) {
        documents.clear();
        active.reset();
        return QVariant();
    });
}

DocumentsObject::DocumentsObject(std::weak_ptr<ApplicationObject> app) : m_app(std::move(app)) {
    addMethod(QStringLiteral("Count"),
              [this](const QVariantList&) { return QVariant(int(lock(m_app)->documents.size())); });
    addMethod(QStringLiteral("Open"), [this](const QVariantList& args) {
        const QVariant name = argument(args, 0);
        if (!name.isValid())
            badArgument(className(), QStringLiteral("Open"), QStringLiteral("der Dateiname fehlt."));
        return toVariant(lock(m_app)->openDocument(name.toString()));
    });
    addMethod(QStringLiteral("Item"), [this](const QVariantList& args) {
        const QVariant index = argument(args, 0);
        if (!index.isValid())
            badArgument(className(), QStringLiteral("Item"),
                        QStringLiteral("die Nummer oder der Name des Dokuments fehlt."));
        return toVariant(lock(m_app)->item(index));
    });
}

DocumentObject::DocumentObject(std::weak_ptr<ApplicationObject> app, const QString& path)
    : m_app(std::move(app)), m_path(path) {
    addMethod(QStringLiteral("MailMerge"), [this](const QVariantList&) {
        if (!m_mailMerge)
            m_mailMerge = std::make_shared<MailMergeObject>(m_app, this);
        return toVariant(m_mailMerge);
    });
    addMethod(QStringLiteral("FullName"), [this](const QVariantList&) { return QVariant(m_path); });
    addMethod(QStringLiteral("Name"),
              [this](const QVariantList&) { return QVariant(QFileInfo(m_path).fileName()); });
    addMethod(QStringLiteral("Path"),
              [this](const QVariantList&) { return QVariant(QFileInfo(m_path).absolutePath()); });
    addMethod(QStringLiteral("Activate"), [this](const QVariantList&) {
        auto owner = lock(m_app);
        for (const auto& d : owner->documents)
            if (d.get() == this)
                owner->active = d;
        return QVariant();
    });
    // SaveChanges, OriginalFormat and RouteDocument are accepted; documents here are never
    // changed in memory, so closing never writes the file.
    addMethod(QStringLiteral("Close"), [this](const QVariantList&) {
        lock(m_app)->closeDocument(this);
        return QVariant();
    });
}

MailMergeObject::MailMergeObject(std::weak_ptr<ApplicationObject> app, DocumentObject* document)
    : m_app(std::move(app)), m_document(document) {
    addMethod(QStringLiteral("OpenDataSource"), [this](const QVariantList& args) {
        openDataSource(args);
        return QVariant();
    });
    addProperty(
        QStringLiteral("Destination"), [this](const QVariantList&) { return QVariant(m_destination); },
        [this](const QVariant& value) {
            bool ok = false;
            const int destination = value.toInt(&ok);
            if (!ok || destination != 0)
                throw Error(
                    QStringLiteral("Als Ziel des Seriendrucks wird nur ein neues Dokument unterstützt (0)."),
                    QStringLiteral("MailMerge.Destination %1").arg(value.toString()));
            m_destination = destination;
        });
    addMethod(QStringLiteral("Execute"), [this](const QVariantList& args) { return execute(args); });
    addMethod(QStringLiteral("DataSourceName"),
              [this](const QVariantList&) { return QVariant(m_dataSource); });
    addMethod(QStringLiteral("SQLStatement"), [this](const QVariantList&) { return QVariant(m_query); });
}

void MailMergeObject::openDataSource(const QVariantList& args) {
    // Positions as the word processor defines them: 1 Name, 13 SQLStatement, 14 SQLStatement1
    // (the continuation of the query); the others are options without meaning here.
    const QVariant name = argument(args, 0);
    if (!name.isValid() || name.toString().trimmed().isEmpty())
        badArgument(className(), QStringLiteral("OpenDataSource"),
                    QStringLiteral("der Name der Datenquelle fehlt."));
    if (args.size() > 16)
        badArgument(className(), QStringLiteral("OpenDataSource"), QStringLiteral("mehr als 16 Argumente."));
    const QString query = argument(args, 12).toString() + argument(args, 13).toString();
    // The query is checked now, so that an unusable one fails where it is given.
    parseMergeQuery(query);
    if (!QFileInfo(name.toString()).isFile())
        throw Error(QStringLiteral("Die Datenquelle „%1“ wurde nicht gefunden.").arg(shown(name.toString())),
                    QStringLiteral("OpenDataSource %1").arg(name.toString()));
    m_dataSource = QFileInfo(name.toString()).absoluteFilePath();
    m_query = query;
}

QVariant MailMergeObject::execute(const QVariantList& args) {
    (void)args; // Pause: there is nothing to pause for without a user interface.
    auto app = lock(m_app);
    if (m_dataSource.isEmpty())
        throw Error(QStringLiteral("Für den Seriendruck ist keine Datenquelle geöffnet."),
                    QStringLiteral("MailMerge.Execute before OpenDataSource"));
    const QString output =
        mergeIntoFreeName(m_document->path(), m_dataSource, m_query, readMergeData(m_dataSource, m_query));
    app->addDocument(output);
    if (app->visible && openMergedDocuments())
        openWithDesktop(output);
    return QVariant();
}

} // namespace

void setOpenMergedDocuments(bool on) {
    g_openMerged = on;
}

bool openMergedDocuments() {
    return g_openMerged;
}

void setDocumentOpener(DocumentOpener opener) {
    QMutexLocker lock(&g_openerMutex);
    g_opener = std::move(opener);
}

QStringList mergeNotes(const QString& workbookPath, const QString& templatePath) {
    QMutexLocker lock(&g_mergedMutex);
    return g_mergedNotes.value(mergeKey(workbookPath, templatePath));
}

QString mergedDocumentPath(const QString& workbookPath, const QString& templatePath) {
    {
        QMutexLocker lock(&g_mergedMutex);
        const auto found = g_mergedNames.constFind(mergeKey(workbookPath, templatePath));
        if (found != g_mergedNames.constEnd())
            return *found;
    }
    return QFileInfo(workbookPath)
        .absoluteDir()
        .filePath(firstMergedName(workbookPath, templatePath) + mergedSuffix(templatePath));
}

QString mergeWorkbook(const QString& templatePath, const QString& workbookPath,
                      const sheet::Workbook& workbook, const QString& query) {
    if (templatePath.trimmed().isEmpty())
        throw Error(QStringLiteral("Es ist kein Dokument angegeben, das geöffnet werden soll."),
                    QStringLiteral("merge without a template"));
    // "Documents.Open" checks an OpenDocument template before its merge; a Word template is
    // checked by the merge itself.
    if (odt::isOdtTemplate(templatePath))
        odt::checkOdtTemplate(templatePath);
    const QString data = QFileInfo(workbookPath).absoluteFilePath();
    return mergeIntoFreeName(QFileInfo(templatePath).absoluteFilePath(), data, query,
                             readMergeData(workbook, query, shown(data)));
}

DispatchPtr createWordApplication() {
    auto app = std::make_shared<ApplicationObject>();
    app->init();
    return app;
}

} // namespace platform::word
