#pragma once

#include <QString>
#include <optional>

namespace tavikzeugnis {

// The gender choices of the report dialog: one for the head of school, one for the class
// teacher. The values are the items of the dialog's radio groups.
enum class Gender { Maennlich = 0, Weiblich = 1 };
enum class Signer { Schulleitung, Klassenlehrkraft };

// The gender a name's form of address gives: "Frau …" weiblich, "Herr …" männlich (the first
// word, in any case); nothing for any other name ("Frauke Schmidt", "Dr. Brandt", "").
std::optional<Gender> genderFromAddress(const QString& name);

// The class a stored choice belongs to: its Kennung, or the database path when the class has
// none, or its class name when there is neither.
QString classIdentity(const QString& kennung, const QString& databasePath, const QString& klassenname);

// The last gender choices per class, kept in the registry key of the report dialog (beside its
// geometry), one value per signer and class.
class SignerGenderStore {
public:
    explicit SignerGenderStore(QString keyPath);

    std::optional<Gender> load(const QString& classId, Signer signer) const;
    void save(const QString& classId, Signer signer, Gender gender);

    // The value name for a class and signer: "Geschlecht Schulleitung <id>", the identity
    // percent-encoded so that no character of it acts as a separator of the settings store.
    static QString valueName(const QString& classId, Signer signer);

private:
    QString m_keyPath;
};

// The choice the dialog starts with: the stored one, else what the name's form of address
// gives, else männlich.
Gender initialGender(const std::optional<Gender>& stored, const QString& name);

} // namespace tavikzeugnis
