#include "platform/wordprocessor/PdfDestinations.h"

#include "platform/core/Error.h"

#include <QSet>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace platform::word {

namespace {

// Nesting of arrays and dictionaries, and chains of references, beyond this are refused.
constexpr int kMaxDepth = 64;

[[noreturn]] void unreadable(const QString& detail) {
    throw Error(QStringLiteral("Das von LibreOffice erzeugte PDF kann nicht gelesen werden."),
                QStringLiteral("pdf destinations: %1").arg(detail));
}

struct Entry;

struct Value {
    enum class Kind { Null, Number, Name, String, Array, Dictionary, Reference, Other };
    Kind kind = Kind::Null;
    double number = 0;
    int object = 0;  // Reference
    QByteArray text; // Name (without the slash, #xx decoded), String (its bytes)
    std::vector<Value> items;
    std::vector<Entry> entries; // Dictionary, in the file's order

    const Value* get(const char* key) const;
};

// A dictionary's key and value (a struct of its own: a pair would need Value complete).
struct Entry {
    QByteArray name;
    Value value;
};

const Value* Value::get(const char* key) const {
    for (const auto& [name, value] : entries)
        if (name == key)
            return &value;
    return nullptr;
}

bool isWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads PDF objects from `data` starting at a position; every read stays inside the data.
class Reader {
public:
    Reader(const QByteArray& data, qsizetype pos) : m_data(data), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }

    void skipWhite() {
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (isWhite(c)) {
                ++m_pos;
            } else if (c == '%') {
                while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    // A run of regular characters (a keyword or a number).
    QByteArray word() {
        skipWhite();
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && !isWhite(m_data[m_pos]) && !isDelimiter(m_data[m_pos]))
            ++m_pos;
        return m_data.mid(start, m_pos - start);
    }

    bool integer(qint64& out) {
        const qsizetype before = m_pos;
        bool ok = false;
        out = word().toLongLong(&ok);
        if (!ok)
            m_pos = before;
        return ok;
    }

    bool keyword(const char* expected) {
        const qsizetype before = m_pos;
        if (word() == expected)
            return true;
        m_pos = before;
        return false;
    }

    Value value(int depth = 0) {
        if (depth > kMaxDepth)
            unreadable(QStringLiteral("nested too deeply at %1").arg(m_pos));
        skipWhite();
        if (m_pos >= m_data.size())
            unreadable(QStringLiteral("unexpected end"));
        Value v;
        const char c = m_data[m_pos];
        if (c == '/') {
            ++m_pos;
            v.kind = Value::Kind::Name;
            v.text = name();
        } else if (c == '(') {
            v.kind = Value::Kind::String;
            v.text = literalString();
        } else if (c == '<' && m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '<') {
            m_pos += 2;
            v.kind = Value::Kind::Dictionary;
            for (;;) {
                skipWhite();
                if (m_pos + 1 < m_data.size() && m_data[m_pos] == '>' && m_data[m_pos + 1] == '>') {
                    m_pos += 2;
                    break;
                }
                if (m_pos >= m_data.size() || m_data[m_pos] != '/')
                    unreadable(QStringLiteral("dictionary key expected at %1").arg(m_pos));
                ++m_pos;
                QByteArray key = name();
                v.entries.push_back(Entry{std::move(key), value(depth + 1)});
            }
        } else if (c == '<') {
            v.kind = Value::Kind::String;
            v.text = hexString();
        } else if (c == '[') {
            ++m_pos;
            v.kind = Value::Kind::Array;
            for (;;) {
                skipWhite();
                if (m_pos < m_data.size() && m_data[m_pos] == ']') {
                    ++m_pos;
                    break;
                }
                v.items.push_back(value(depth + 1));
            }
        } else {
            const qsizetype start = m_pos;
            const QByteArray w = word();
            if (w.isEmpty())
                unreadable(QStringLiteral("unexpected '%1' at %2").arg(QLatin1Char(c)).arg(start));
            bool ok = false;
            const double number = w.toDouble(&ok);
            if (!ok) {
                v.kind = w == "null" ? Value::Kind::Null : Value::Kind::Other;
                v.text = w;
                return v;
            }
            v.kind = Value::Kind::Number;
            v.number = number;
            // "12 0 R" is a reference.
            const qsizetype afterNumber = m_pos;
            qint64 generation = 0;
            bool whole = false;
            const qint64 object = w.toLongLong(&whole);
            if (whole && object > 0 && object <= std::numeric_limits<int>::max() && integer(generation) &&
                keyword("R")) {
                v.kind = Value::Kind::Reference;
                v.object = int(object);
            } else {
                m_pos = afterNumber;
            }
        }
        return v;
    }

private:
    QByteArray name() {
        QByteArray out;
        while (m_pos < m_data.size() && !isWhite(m_data[m_pos]) && !isDelimiter(m_data[m_pos])) {
            const char c = m_data[m_pos++];
            if (c == '#' && m_pos + 1 < m_data.size() && hexDigit(m_data[m_pos]) >= 0 &&
                hexDigit(m_data[m_pos + 1]) >= 0) {
                out.append(char(hexDigit(m_data[m_pos]) * 16 + hexDigit(m_data[m_pos + 1])));
                m_pos += 2;
            } else {
                out.append(c);
            }
        }
        return out;
    }

    QByteArray literalString() {
        QByteArray out;
        int open = 0;
        ++m_pos; // (
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos++];
            if (c == '\\' && m_pos < m_data.size()) {
                const char e = m_data[m_pos++];
                switch (e) {
                case 'n':
                    out.append('\n');
                    break;
                case 'r':
                    out.append('\r');
                    break;
                case 't':
                    out.append('\t');
                    break;
                case 'b':
                    out.append('\b');
                    break;
                case 'f':
                    out.append('\f');
                    break;
                case '\r':
                    if (m_pos < m_data.size() && m_data[m_pos] == '\n')
                        ++m_pos;
                    break;
                case '\n':
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        int code = e - '0';
                        for (int i = 0;
                             i < 2 && m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '7';
                             ++i)
                            code = code * 8 + (m_data[m_pos++] - '0');
                        out.append(char(code & 0xff));
                    } else {
                        out.append(e);
                    }
                }
            } else if (c == '(') {
                ++open;
                out.append(c);
            } else if (c == ')') {
                if (open == 0)
                    return out;
                --open;
                out.append(c);
            } else {
                out.append(c);
            }
        }
        unreadable(QStringLiteral("unterminated string"));
    }

    QByteArray hexString() {
        ++m_pos; // <
        QByteArray digits;
        while (m_pos < m_data.size() && m_data[m_pos] != '>') {
            if (hexDigit(m_data[m_pos]) >= 0)
                digits.append(m_data[m_pos]);
            ++m_pos;
        }
        if (m_pos >= m_data.size())
            unreadable(QStringLiteral("unterminated hex string"));
        ++m_pos;
        if (digits.size() % 2)
            digits.append('0');
        return QByteArray::fromHex(digits);
    }

    const QByteArray& m_data;
    qsizetype m_pos;
};

class Document {
public:
    explicit Document(const QByteArray& data) : m_data(data) { readCrossReferences(); }

    const Value& trailer() const { return m_trailer; }

    // `v` itself, or the object it refers to (a chain of references followed to its end).
    const Value& resolve(const Value& v) {
        const Value* current = &v;
        for (int hops = 0; current->kind == Value::Kind::Reference; ++hops) {
            if (hops > kMaxDepth)
                unreadable(QStringLiteral("reference chain at object %1").arg(current->object));
            current = &object(current->object);
        }
        return *current;
    }

    const Value& object(int number) {
        const auto cached = m_objects.find(number);
        if (cached != m_objects.end())
            return *cached.value();
        static const Value kNull;
        const auto offset = m_offsets.constFind(number);
        if (offset == m_offsets.constEnd())
            return kNull; // a missing object is null
        Reader reader(m_data, *offset);
        qint64 found = 0;
        qint64 generation = 0;
        if (!reader.integer(found) || found != number || !reader.integer(generation) ||
            !reader.keyword("obj"))
            unreadable(QStringLiteral("object %1 not at offset %2").arg(number).arg(*offset));
        auto value = std::make_shared<Value>(reader.value());
        m_objects.insert(number, value);
        return *value;
    }

private:
    void readCrossReferences() {
        const qsizetype start = m_data.lastIndexOf("startxref");
        if (start < 0)
            unreadable(QStringLiteral("no startxref"));
        Reader tail(m_data, start + 9);
        qint64 offset = 0;
        if (!tail.integer(offset))
            unreadable(QStringLiteral("no cross-reference offset"));
        QSet<qint64> seen;
        bool first = true;
        while (offset >= 0) {
            if (offset >= m_data.size() || seen.contains(offset))
                unreadable(QStringLiteral("cross-reference offset %1").arg(offset));
            seen.insert(offset);
            Reader reader(m_data, qsizetype(offset));
            if (!reader.keyword("xref"))
                unreadable(
                    QStringLiteral("no cross-reference table at %1 (a cross-reference stream?)").arg(offset));
            for (;;) {
                qint64 firstObject = 0;
                qint64 count = 0;
                if (!reader.integer(firstObject))
                    break;
                if (!reader.integer(count) || firstObject < 0 || count < 0 || count > m_data.size() / 18 ||
                    firstObject + count > std::numeric_limits<int>::max())
                    unreadable(QStringLiteral("cross-reference subsection at %1").arg(reader.pos()));
                for (qint64 i = 0; i < count; ++i) {
                    qint64 at = 0;
                    qint64 generation = 0;
                    if (!reader.integer(at) || !reader.integer(generation))
                        unreadable(QStringLiteral("cross-reference entry at %1").arg(reader.pos()));
                    const QByteArray type = reader.word();
                    const int number = int(firstObject + i);
                    // The newest table comes first: its entries win.
                    if (type == "n" && at >= 0 && at < m_data.size() && !m_offsets.contains(number) &&
                        !m_free.contains(number))
                        m_offsets.insert(number, qsizetype(at));
                    else if (type == "f")
                        m_free.insert(number);
                    else if (type != "n")
                        unreadable(QStringLiteral("cross-reference entry type at %1").arg(reader.pos()));
                }
            }
            if (!reader.keyword("trailer"))
                unreadable(QStringLiteral("no trailer after the table at %1").arg(offset));
            Value trailer = reader.value();
            if (trailer.kind != Value::Kind::Dictionary)
                unreadable(QStringLiteral("trailer is no dictionary"));
            const Value* prev = trailer.get("Prev");
            offset = prev && prev->kind == Value::Kind::Number ? qint64(prev->number) : -1;
            if (first)
                m_trailer = std::move(trailer);
            first = false;
        }
    }

    const QByteArray& m_data;
    QHash<int, qsizetype> m_offsets;
    QSet<int> m_free;
    QHash<int, std::shared_ptr<Value>> m_objects;
    Value m_trailer;
};

bool isName(const Value* v, const char* name) {
    return v && v->kind == Value::Kind::Name && v->text == name;
}

// The page objects in the page tree's order, each with its page number.
QHash<int, int> pageNumbers(Document& doc, const Value& root, int& count) {
    QHash<int, int> numbers;
    const Value* pagesRef = root.get("Pages");
    if (!pagesRef || pagesRef->kind != Value::Kind::Reference)
        unreadable(QStringLiteral("catalog without /Pages"));
    // Depth first, children in order, without recursion; each node visited once.
    std::vector<const Value*> stack{pagesRef};
    QSet<int> visited;
    count = 0;
    while (!stack.empty()) {
        const Value* ref = stack.back();
        stack.pop_back();
        if (ref->kind != Value::Kind::Reference || visited.contains(ref->object))
            unreadable(QStringLiteral("page tree node"));
        visited.insert(ref->object);
        const Value& node = doc.resolve(*ref);
        if (node.kind != Value::Kind::Dictionary)
            unreadable(QStringLiteral("page tree node %1 is no dictionary").arg(ref->object));
        const Value* kids = node.get("Kids");
        if (isName(node.get("Type"), "Pages") || (kids && !isName(node.get("Type"), "Page"))) {
            if (!kids)
                unreadable(QStringLiteral("pages node %1 without /Kids").arg(ref->object));
            const Value& list = doc.resolve(*kids);
            if (list.kind != Value::Kind::Array)
                unreadable(QStringLiteral("/Kids of %1").arg(ref->object));
            for (auto kid = list.items.rbegin(); kid != list.items.rend(); ++kid)
                stack.push_back(&*kid);
        } else {
            numbers.insert(ref->object, ++count);
        }
    }
    return numbers;
}

// The page a destination (an array, or a dictionary holding one under /D) points at; 0 if none.
int destinationPage(Document& doc, const Value& destination, const QHash<int, int>& pages) {
    const Value* d = &doc.resolve(destination);
    if (d->kind == Value::Kind::Dictionary) {
        const Value* inner = d->get("D");
        if (!inner)
            return 0;
        d = &doc.resolve(*inner);
    }
    if (d->kind != Value::Kind::Array || d->items.empty() || d->items[0].kind != Value::Kind::Reference)
        return 0;
    return pages.value(d->items[0].object, 0);
}

} // namespace

PdfDestinations readPdfDestinations(const QByteArray& pdf) {
    Document doc(pdf);
    const Value* rootRef = doc.trailer().get("Root");
    if (!rootRef)
        unreadable(QStringLiteral("trailer without /Root"));
    const Value& root = doc.resolve(*rootRef);
    if (root.kind != Value::Kind::Dictionary)
        unreadable(QStringLiteral("catalog is no dictionary"));
    PdfDestinations result;
    const QHash<int, int> pages = pageNumbers(doc, root, result.pageCount);

    // Named destinations of PDF 1.1: a dictionary from names to destinations.
    if (const Value* dests = root.get("Dests")) {
        const Value& dictionary = doc.resolve(*dests);
        if (dictionary.kind == Value::Kind::Dictionary)
            for (const auto& [name, destination] : dictionary.entries)
                if (const int page = destinationPage(doc, destination, pages))
                    result.pages.insert(name, page);
    }
    // And of PDF 1.2: a name tree under /Names /Dests, walked without recursion.
    if (const Value* names = root.get("Names")) {
        const Value& nameDictionary = doc.resolve(*names);
        const Value* tree =
            nameDictionary.kind == Value::Kind::Dictionary ? nameDictionary.get("Dests") : nullptr;
        std::vector<const Value*> stack;
        if (tree)
            stack.push_back(tree);
        QSet<int> visited;
        while (!stack.empty()) {
            const Value* ref = stack.back();
            stack.pop_back();
            if (ref->kind == Value::Kind::Reference) {
                if (visited.contains(ref->object))
                    unreadable(QStringLiteral("name tree loops at %1").arg(ref->object));
                visited.insert(ref->object);
            }
            const Value& node = doc.resolve(*ref);
            if (node.kind != Value::Kind::Dictionary)
                continue;
            if (const Value* pairs = node.get("Names")) {
                const Value& list = doc.resolve(*pairs);
                for (size_t i = 0; i + 1 < list.items.size(); i += 2)
                    if (const int page = destinationPage(doc, list.items[i + 1], pages))
                        result.pages.insert(doc.resolve(list.items[i]).text, page);
            }
            if (const Value* kids = node.get("Kids")) {
                const Value& list = doc.resolve(*kids);
                for (const Value& kid : list.items)
                    stack.push_back(&kid);
            }
        }
    }
    return result;
}

} // namespace platform::word
