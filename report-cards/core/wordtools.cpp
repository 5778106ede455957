#include "report-cards/core/wordtools.h"

#include "platform/core/Error.h"

namespace tavikzeugnis {

using platform::word::DispatchPtr;
using platform::word::omitted;
using platform::word::toDispatch;

Tword::Tword(QObject* aowner)
    : Tword(aowner, platform::word::createObject(QStringLiteral("Word.Application"))) {}

Tword::Tword(QObject* aowner, DispatchPtr application) : QObject(aowner) {
    m_Fword = platform::word::toVariant(application);
    setsortierung(QString());
}

Tword::~Tword() {
    m_Fword = QVariant();
}

bool Tword::iswordassigned() const {
    return toDispatch(m_Fword) != nullptr;
}

void Tword::disconnect() {
    m_Fword = QVariant();
}

DispatchPtr Tword::application() const {
    return toDispatch(m_Fword);
}

DispatchPtr Tword::object(const QVariant& value, const QString& member) {
    DispatchPtr result = toDispatch(value);
    if (!result)
        throw platform::Error(
            QStringLiteral("Die Textverarbeitung hat auf „%1“ kein Objekt geliefert.").arg(member),
            QStringLiteral("%1 returned no object").arg(member));
    return result;
}

void Tword::setvisible(bool value) {
    if (const DispatchPtr app = application())
        app->put(QStringLiteral("visible"), value);
}

bool Tword::getvisible() const {
    if (const DispatchPtr app = application())
        return app->call(QStringLiteral("visible")).toBool();
    return false;
}

QVariant Tword::open(const QVariant& afilename) {
    const DispatchPtr app = application();
    if (!app)
        return omitted();
    const DispatchPtr documents = object(app->call(QStringLiteral("documents")), QStringLiteral("documents"));
    return documents->call(QStringLiteral("open"), {afilename});
}

void Tword::close(const QVariant& adoc) {
    const DispatchPtr app = application();
    if (!app)
        return;
    const DispatchPtr documents = object(app->call(QStringLiteral("documents")), QStringLiteral("documents"));
    const DispatchPtr document =
        object(documents->call(QStringLiteral("item"), {adoc}), QStringLiteral("item"));
    // Save changes: 0 (do not save); format and routing left to the word processor.
    document->call(QStringLiteral("close"), {QVariant(0), omitted(), omitted()});
}

void Tword::setsortierung(const QString& order) {
    m_sqlstr = mergeQuery(order);
}

QString Tword::mergeQuery(const QString& order) {
    const QString orderBy = order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order;
    return QStringLiteral("SELECT * FROM `Tabelle1$`%1").arg(orderBy);
}

void Tword::verbindemitdatenquelle(const QVariant& aquelle) {
    const DispatchPtr app = application();
    if (!app)
        return;
    const DispatchPtr document =
        object(app->call(QStringLiteral("ActiveDocument")), QStringLiteral("ActiveDocument"));
    const DispatchPtr mailMerge =
        object(document->call(QStringLiteral("MailMerge")), QStringLiteral("MailMerge"));
    // Sixteen positional arguments: the data source at position 1 and the query at position
    // 14 (SQLStatement1); the query's first part (position 13) and every option stay omitted.
    QVariantList args;
    args << aquelle;
    for (int i = 2; i <= 13; ++i)
        args << omitted();
    args << QVariant(m_sqlstr) << omitted() << omitted();
    mailMerge->call(QStringLiteral("OpenDataSource"), args);
}

void Tword::zusammenfuehren(const QVariant& pause) {
    const DispatchPtr app = application();
    if (!app)
        return;
    const DispatchPtr document =
        object(app->call(QStringLiteral("activedocument")), QStringLiteral("activedocument"));
    const DispatchPtr mailMerge =
        object(document->call(QStringLiteral("mailmerge")), QStringLiteral("mailmerge"));
    mailMerge->call(QStringLiteral("execute"), {pause});
}

QString Tword::activeDocumentFullName() const {
    const DispatchPtr app = application();
    if (!app)
        return QString();
    const DispatchPtr document =
        object(app->call(QStringLiteral("ActiveDocument")), QStringLiteral("ActiveDocument"));
    return document->call(QStringLiteral("FullName")).toString();
}

} // namespace tavikzeugnis
