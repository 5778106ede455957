#include "updater/core/IniFile.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Strings.h"

namespace updater {

IniFile IniFile::parse(const QByteArray& bytes, const CancelCheck& cancelled) {
    return fromLines(platform::splitTextLines(platform::codepage::decodeText(bytes)), cancelled);
}

IniFile IniFile::fromLines(const QStringList& lines, const CancelCheck& cancelled) {
    constexpr qsizetype kCancelCheckLines = 4096;
    IniFile ini;
    Section* current = nullptr;
    bool skipping = false; // inside a repeated section
    qsizetype lineNumber = 0;
    for (const QString& raw : lines) {
        if (++lineNumber % kCancelCheckLines == 0 && cancelled && cancelled())
            throw Cancelled();
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                continue;
            const QString name = line.mid(1, close - 1).trimmed();
            const QString folded = name.toCaseFolded();
            if (ini.m_index.contains(folded)) {
                skipping = true;
                continue;
            }
            skipping = false;
            ini.m_index.insert(folded, ini.m_sections.size());
            ini.m_sections.push_back({name, {}});
            current = &ini.m_sections.back();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || !current || skipping)
            continue;
        current->entries.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return ini;
}

const IniFile::Section* IniFile::find(const QString& name) const {
    const auto it = m_index.constFind(name.toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_sections[*it];
}

QStringList IniFile::sectionNames() const {
    QStringList names;
    for (const Section& s : m_sections)
        names.append(s.name);
    return names;
}

bool IniFile::hasSection(const QString& name) const {
    return find(name) != nullptr;
}

std::vector<IniFile::Entry> IniFile::entries(const QString& section) const {
    const Section* s = find(section);
    return s ? s->entries : std::vector<Entry>{};
}

} // namespace updater
