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
// A UTF-8 byte-order mark before the document is skipped. Errors are thrown as FastXmlError.
//
// The cost is linear in the input however it is chunked: an unfinished tag, comment or text is
// not scanned again from its start when the next chunk arrives, long texts are handed over in
// pieces, and a single tag, comment or processing instruction longer than kMaxMarkupBytes or
// elements nested deeper than kMaxDepth are refused, so a hostile part cannot fill the memory.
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

    static constexpr size_t kMaxMarkupBytes = size_t(8) * 1024 * 1024;
    static constexpr size_t kMaxDepth = 10000;
    // Text longer than this is handed to the handler in pieces (each ends on a whole character
    // and entity), so handlers append what they get.
    static constexpr size_t kTextPieceBytes = 64 * 1024;

    explicit FastXmlScanner(Handler& handler) : m_handler(handler) {}

    void feed(const char* data, size_t size);
    // Everything fed: throws when the document is incomplete.
    void finish();

    // Appends the decoded text of `raw` (entities resolved) to `out`. Line ends are normalised
    // as XML demands: a literal CR LF or lone CR becomes LF; a character reference &#13; stays CR.
    static void appendDecoded(QString& out, std::string_view raw);
    static void appendDecoded(std::u16string& out, std::string_view raw);
    // Appends UTF-8 bytes to `out` (ASCII without a temporary string), line ends normalised.
    static void appendUtf8(QString& out, std::string_view utf8);
    static void appendUtf8(std::u16string& out, std::string_view utf8);
    // The value of an attribute, or an empty view.
    static std::string_view find(const Attributes& attributes, std::string_view localName);

private:
    size_t parse(); // returns bytes consumed
    // Parses the markup at `at`, `scanned` bytes of which an earlier call has looked at already.
    size_t parseTag(size_t at, size_t scanned);
    // The steps of parseTag(): a processing instruction, comment or CDATA section (a document
    // type declaration is refused); an end tag that must match the open element; a start tag
    // (its attributes read here unless the one-pass reader has read them), which opens an
    // element or, self-closing, also ends it. The tags come for every cell: their steps are
    // kept inline, as fast as one function.
    size_t parseNonElement(size_t at, size_t scanned);
    Q_ALWAYS_INLINE void endTag(size_t at, size_t end);
    Q_ALWAYS_INLINE void startTag(size_t at, size_t end, bool attributesRead, bool selfClosing);
    // Reads the attributes of the start tag from `p` to its '>' at `end` into m_attributes;
    // true when the tag closes itself.
    bool readAttributes(size_t p, size_t end);
    size_t safeTextEnd(size_t from, size_t end) const;
    size_t findTagEnd(size_t at, size_t scanned);
    bool readStartTagAtOnce(size_t at, size_t& end, bool& selfClosing);

    Handler& m_handler;
    std::string m_buffer;
    // How far the unfinished item at the start of m_buffer has been scanned, and the quote
    // that was open there (inside a tag).
    size_t m_scanned = 0;
    char m_quote = 0;
    bool m_started = false;
    // The names of the open elements, one after the other, and where each begins.
    std::string m_openNames;
    std::vector<size_t> m_openStarts;
    Attributes m_attributes;
    bool m_seenRoot = false;
    bool m_rootClosed = false;
};

class FastXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform::sheet
