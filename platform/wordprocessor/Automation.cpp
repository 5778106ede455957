#include "platform/wordprocessor/Automation.h"

#include "platform/core/Error.h"
#include "platform/wordprocessor/WordApplication.h"

namespace platform::word {

namespace {
// The type of the omitted-argument marker: a value of its own kind, so no real argument
// (an empty text, 0, false, an invalid variant) is ever mistaken for it.
struct OmittedArgument {
    bool operator==(const OmittedArgument&) const { return true; }
};
} // namespace

} // namespace platform::word

Q_DECLARE_METATYPE(platform::word::OmittedArgument)

namespace platform::word {

QVariant omitted() {
    return QVariant::fromValue(OmittedArgument{});
}

bool isOmitted(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<OmittedArgument>();
}

Dispatch::~Dispatch() = default;

QVariant Dispatch::call(const QString& name, const QVariantList& args) {
    const Member& m = member(name);
    if (!m.get)
        throw Error(
            QStringLiteral("Die Eigenschaft „%1“ von „%2“ kann nur gesetzt werden.").arg(name, className()),
            QStringLiteral("write-only member %1.%2").arg(className(), name));
    return m.get(args);
}

void Dispatch::put(const QString& name, const QVariant& value) {
    const Member& m = member(name);
    if (!m.set)
        throw Error(
            QStringLiteral("Die Eigenschaft „%1“ von „%2“ kann nicht gesetzt werden.").arg(name, className()),
            QStringLiteral("read-only member %1.%2").arg(className(), name));
    m.set(value);
}

void Dispatch::addMethod(const QString& name, Method method) {
    m_members.insert(name.toCaseFolded(), Member{name, std::move(method), {}});
}

void Dispatch::addProperty(const QString& name, Method getter, Setter setter) {
    m_members.insert(name.toCaseFolded(), Member{name, std::move(getter), std::move(setter)});
}

const Dispatch::Member& Dispatch::member(const QString& name) const {
    const auto found = m_members.constFind(name.toCaseFolded());
    if (found == m_members.constEnd())
        throw Error(QStringLiteral("Das Objekt „%1“ kennt das Element „%2“ nicht.").arg(className(), name),
                    QStringLiteral("unknown member %1.%2").arg(className(), name));
    return found.value();
}

QVariant toVariant(const DispatchPtr& object) {
    return QVariant::fromValue(object);
}

DispatchPtr toDispatch(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<DispatchPtr>())
        return nullptr;
    return value.value<DispatchPtr>();
}

QVariant argument(const QVariantList& args, int index, const QVariant& fallback) {
    if (index < 0 || index >= args.size() || isOmitted(args.at(index)))
        return fallback;
    return args.at(index);
}

DispatchPtr createObject(const QString& progId) {
    if (progId.compare(QLatin1String("Word.Application"), Qt::CaseInsensitive) == 0)
        return createWordApplication();
    throw Error(QStringLiteral("Das Automatisierungsobjekt „%1“ ist nicht verfügbar.").arg(progId),
                QStringLiteral("unknown ProgID %1").arg(progId));
}

} // namespace platform::word
