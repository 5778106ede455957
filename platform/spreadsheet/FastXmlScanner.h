#pragma once

#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet {

// A small, strict pull scanner for the large machine-written XML parts (sheet data, shared
// strings). It reads UTF-8 bytes chunk by chunk and reports elements and text about ten times
// faster than QXmlStreamReader, which matters for sheets of millions of cells. It checks what
// these parts need: matching start and end tags, quoted attributes, the predefined and numeric
// entities. Document type declarations are refused (no entity expansion, no external input).
// Errors are thrown as FastXmlError.
class FastXmlScanner {
public:
    struct Attribute {
        std::string_view name; // local name, prefix removed
        std::string_view raw;  // undecoded value
    };
    using Attributes = std::vector<Attribute>;

    class Handler {
    public:
        virtual void startElement(std::string_view localName, const Attributes& attributes) = 0;
        virtual void endElement(std::string_view localName) = 0;
        // Raw text between tags (decode with appendDecoded); CDATA arrives already decoded
        // through cdata().
        virtual void text(std::string_view raw) = 0;
        virtual void cdata(std::string_view plain) = 0;

    protected:
        ~Handler() = default;
    };

    explicit FastXmlScanner(Handler& handler) : m_handler(handler) {}

    void feed(const char* data, size_t size);
    // Everything fed: throws when the document is incomplete.
    void finish();

    // Appends the decoded text of `raw` (entities resolved) to `out`.
    static void appendDecoded(QString& out, std::string_view raw);
    // Appends UTF-8 bytes to `out` (ASCII without a temporary string).
    static void appendUtf8(QString& out, std::string_view utf8);
    // The value of an attribute, or an empty view.
    static std::string_view find(const Attributes& attributes, std::string_view localName);

private:
    size_t parse(); // returns bytes consumed
    size_t parseTag(size_t at);

    Handler& m_handler;
    std::string m_buffer;
    std::vector<std::string> m_open;
    Attributes m_attributes;
    bool m_seenRoot = false;
    bool m_rootClosed = false;
};

class FastXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform::sheet
