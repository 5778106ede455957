#include "platform/wordprocessor/WordXml.h"

#include "platform/core/Error.h"

#include <QDir>
#include <cstring>

namespace platform::word::docx {

namespace {

constexpr const char* kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

} // namespace

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

Names::Names(const std::string& wp, const std::string& rp) : w(wp), r(rp) {
    const auto n = [&](const char* local) { return w.empty() ? std::string(local) : w + ":" + local; };
    p = n("p");
    pPr = n("pPr");
    rPr = n("rPr");
    run = n("r");
    t = n("t");
    delText = n("delText");
    instrText = n("instrText");
    delInstrText = n("delInstrText");
    fldChar = n("fldChar");
    fldSimple = n("fldSimple");
    tab = n("tab");
    br = n("br");
    cr = n("cr");
    body = n("body");
    sectPr = n("sectPr");
    type = n("type");
    headerReference = n("headerReference");
    footerReference = n("footerReference");
    footnotePr = n("footnotePr");
    endnotePr = n("endnotePr");
    txbxContent = n("txbxContent");
    bookmarkStart = n("bookmarkStart");
    bookmarkEnd = n("bookmarkEnd");
    footnoteReference = n("footnoteReference");
    endnoteReference = n("endnoteReference");
    footnote = n("footnote");
    endnote = n("endnote");
    tc = n("tc");
    tr = n("tr");
    tbl = n("tbl");
    pPrChange = n("pPrChange");
    mailMerge = n("mailMerge");
    doNotSuppressBlankLines = n("doNotSuppressBlankLines");
    proofErr = n("proofErr");
    drawing = n("drawing");
    pict = n("pict");
    object = n("object");
    instr = n("instr");
    fldCharType = n("fldCharType");
    val = n("val");
    id = n("id");
    name = n("name");
    rid = r + ":id";
}

Names namesOf(const pugi::xml_node& root) {
    std::string w = "w", r = "r";
    for (const pugi::xml_attribute& a : root.attributes()) {
        const char* name = a.name();
        if (std::strncmp(name, "xmlns", 5) != 0)
            continue;
        const std::string prefix = name[5] == ':' ? std::string(name + 6) : std::string();
        if (std::strcmp(a.value(), kWordNamespace) == 0)
            w = prefix;
        else if (std::strcmp(a.value(), kRelNamespace) == 0)
            r = prefix;
    }
    return Names(w, r);
}

void parsePart(pugi::xml_document& doc, const QByteArray& bytes, const QString& part, const QString& file) {
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                          pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        throw Error(QStringLiteral("Das Dokument „%1“ ist beschädigt (Teil „%2“ ist kein gültiges XML).")
                        .arg(shown(file), part),
                    QStringLiteral("%1: %2 at offset %3")
                        .arg(part, QString::fromUtf8(result.description()))
                        .arg(result.offset));
}

std::string printDocument(const pugi::xml_document& doc, OutputBudget& budget) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    BoundedWriter writer(out, budget);
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return out;
}

bool isDrawingProperties(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, "docPr") == 0;
}

} // namespace platform::word::docx
