/*
 * Finds and remembers whether a signer is addressed as a woman or a man. classIdentity yields the
 * id under which SignerGenderStore keeps a choice in the registry, and initialGender combines a
 * loaded choice with the guess from the name. load and save share valueName, so a change to its
 * format makes earlier choices unreachable.
 */
#include "report-cards/core/SignerGender.h"

#include "platform/registry/Registry.h"

#include <QUrl>

namespace tavikzeugnis {

std::optional<Gender> genderFromAddress(const QString& name) {
    // simplified() strips the ends and turns runs of white space into one space, so "  Frau
    // Schmidt" gives "Frau". Comparing the whole word keeps "Frauke" out.
    const QString first = name.simplified().section(u' ', 0, 0);
    if (first.compare(QStringLiteral("Frau"), Qt::CaseInsensitive) == 0)
        return Gender::Weiblich;
    if (first.compare(QStringLiteral("Herr"), Qt::CaseInsensitive) == 0)
        return Gender::Maennlich;
    return std::nullopt;
}

QString classIdentity(const QString& kennung, const QString& databasePath, const QString& klassenname) {
    // A text of spaces alone counts as missing, here and in the next step.
    if (!kennung.trimmed().isEmpty())
        return kennung.trimmed();
    if (!databasePath.trimmed().isEmpty())
        return databasePath.trimmed();
    return klassenname.trimmed();
}

SignerGenderStore::SignerGenderStore(QString keyPath) : m_keyPath(std::move(keyPath)) {}

QString SignerGenderStore::valueName(const QString& classId, Signer signer) {
    const QString role =
        signer == Signer::Schulleitung ? QStringLiteral("Schulleitung") : QStringLiteral("Klassenlehrkraft");
    // The encoded id is plain ASCII, so fromLatin1 loses nothing: "3a/b" becomes "3a%2Fb".
    return QStringLiteral("Geschlecht %1 %2")
        .arg(role, QString::fromLatin1(QUrl::toPercentEncoding(classId)));
}

std::optional<Gender> SignerGenderStore::load(const QString& classId, Signer signer) const {
    const auto key = platform::RegistryKey::open(m_keyPath, false);
    if (!key)
        return std::nullopt;
    const QString value = key->readString(valueName(classId, signer)).trimmed();
    if (value == QLatin1String("W"))
        return Gender::Weiblich;
    if (value == QLatin1String("M"))
        return Gender::Maennlich;
    // Any other text, even a lower-case "w", counts as no choice.
    return std::nullopt;
}

void SignerGenderStore::save(const QString& classId, Signer signer, Gender gender) {
    auto key = platform::RegistryKey::open(m_keyPath, true);
    key->writeString(valueName(classId, signer),
                     gender == Gender::Weiblich ? QStringLiteral("W") : QStringLiteral("M"));
}

Gender initialGender(const std::optional<Gender>& stored, const QString& name) {
    // A stored choice wins even over a contrary form of address: a stored Maennlich stays for
    // "Frau Schmidt".
    if (stored)
        return *stored;
    return genderFromAddress(name).value_or(Gender::Maennlich);
}

} // namespace tavikzeugnis
