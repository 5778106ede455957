#include "addon-base/PupilValues.h"

#include "platform/core/Error.h"
#include "platform/core/Strings.h"

namespace tavik {

bool isGenderField(const QString& fieldName) {
    return fieldName.compare(kGenderField, Qt::CaseInsensitive) == 0;
}

std::optional<QString> canonicalGender(const QString& text) {
    const QString t = text.trimmed().toCaseFolded();
    if (t.isEmpty())
        return QString();
    // The spellings of school office programs, pupil lists and spreadsheets.
    static const struct {
        const char16_t* spelling;
        const char16_t* code;
    } spellings[] = {
        {u"w", u"W"},     {u"weiblich", u"W"}, {u"weibl.", u"W"},    {u"mädchen", u"W"},
        {u"m", u"M"},     {u"männlich", u"M"}, {u"maennlich", u"M"}, {u"männl.", u"M"},
        {u"junge", u"M"}, {u"d", u"D"},        {u"divers", u"D"},
    };
    for (const auto& s : spellings)
        if (t == QStringView(s.spelling))
            return QString::fromUtf16(s.code);
    return std::nullopt;
}

QString genderRefusal() {
    return QStringLiteral("ist keine Angabe des Geschlechts (erlaubt sind W, M und D, auch "
                          "weiblich, männlich und divers)");
}

QString storedGender(const QString& text) {
    if (std::optional<QString> code = canonicalGender(text))
        return *code;
    throw platform::Error(
        QStringLiteral("Feld „%1“: „%2“ %3.").arg(kGenderField, platform::shownValue(text), genderRefusal()),
        QStringLiteral("gender text %1").arg(text.left(200)));
}

QString storedPupilText(const QString& fieldName, const QString& text) {
    return isGenderField(fieldName) ? storedGender(text) : text;
}

} // namespace tavik
