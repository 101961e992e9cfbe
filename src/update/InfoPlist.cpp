/*
 * Reads an XML property list into a tree of Node values, lets callers get and set top-level text
 * members, and writes the whole tree back. parse checks the plist and dict wrapper, then readNode
 * recurses through each value; toXml walks the same tree with writeNode, so members it does not
 * interpret come back in their order and type. write serialises through toXml and hands the bytes
 * to StoreFiles.
 */
#include "update/InfoPlist.h"

#include "store/StoreFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

using Node = InfoPlist::Node;

// The element names whose value is their text alone; readNode and writeNode both rely on this
// list.
bool isLeaf(const QString& type)
{
    return type == QLatin1String("string") || type == QLatin1String("integer") || type == QLatin1String("real") ||
           type == QLatin1String("date") || type == QLatin1String("data");
}

// Reads the value element the reader stands on (its start element), up to and including its end.
std::optional<Node> readNode(QXmlStreamReader& xml, int depth)
{
    // Nesting deeper than 32 levels is refused, which bounds the recursion on deeply nested input.
    if (depth > 32)
        return std::nullopt;
    Node node;
    node.type = xml.name().toString();
    if (isLeaf(node.type)) {
        // ErrorOnUnexpectedElement makes a leaf containing a child element an error rather than
        // flattening it.
        node.text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            return std::nullopt;
        return node;
    }
    if (node.type == QLatin1String("true") || node.type == QLatin1String("false")) {
        xml.skipCurrentElement();
        return node;
    }
    if (node.type == QLatin1String("array")) {
        // readNextStartElement returns false at the array's end element, ending the loop; a parse
        // error also ends it and is caught by hasError.
        while (xml.readNextStartElement()) {
            std::optional<Node> item = readNode(xml, depth + 1);
            if (!item)
                return std::nullopt;
            node.items.push_back(std::move(*item));
        }
        return xml.hasError() ? std::nullopt : std::optional<Node>(std::move(node));
    }
    if (node.type == QLatin1String("dict")) {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("key"))
                return std::nullopt;
            const QString key = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            // Each key must be followed by a value element; a key left at the end of the dict
            // makes the whole read fail.
            if (xml.hasError() || !xml.readNextStartElement())
                return std::nullopt;
            std::optional<Node> value = readNode(xml, depth + 1);
            if (!value)
                return std::nullopt;
            node.members.emplace_back(key, std::move(*value));
        }
        return xml.hasError() ? std::nullopt : std::optional<Node>(std::move(node));
    }
    // Any other element name, such as an unknown type, makes the document unreadable.
    return std::nullopt;
}

void writeNode(QXmlStreamWriter& xml, const Node& node)
{
    if (isLeaf(node.type)) {
        xml.writeTextElement(node.type, node.text);
    } else if (node.type == QLatin1String("true") || node.type == QLatin1String("false")) {
        xml.writeEmptyElement(node.type);
    } else if (node.type == QLatin1String("array")) {
        xml.writeStartElement(node.type);
        for (const Node& item : node.items)
            writeNode(xml, item);
        xml.writeEndElement();
    } else {
        // Only "dict" reaches here, since readNode and setString create no other type.
        xml.writeStartElement(QStringLiteral("dict"));
        for (const auto& [key, value] : node.members) {
            xml.writeTextElement(QStringLiteral("key"), key);
            writeNode(xml, value);
        }
        xml.writeEndElement();
    }
}

} // namespace

std::optional<InfoPlist> InfoPlist::read(const QString& path)
{
    QFile file(path);
    if (file.size() > maximumBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit lets parse refuse a file that grew after the size check.
    return parse(file.read(maximumBytes + 1));
}

std::optional<InfoPlist> InfoPlist::parse(const QByteArray& bytes)
{
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    QXmlStreamReader xml(bytes);
    // The document type names Apple's DTD; it is never fetched or expanded.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist") || !xml.readNextStartElement() ||
        xml.name() != QLatin1String("dict"))
        return std::nullopt;
    std::optional<Node> root = readNode(xml, 0);
    if (!root)
        return std::nullopt;
    // Nothing but the closing </plist> may follow.
    if (xml.readNextStartElement() || xml.hasError())
        return std::nullopt;
    InfoPlist plist;
    plist.m_root = std::move(*root);
    return plist;
}

std::optional<QString> InfoPlist::string(const QString& key) const
{
    // The first member with the key decides, even when a later one of the same name holds a
    // string.
    for (const auto& [name, value] : m_root.members) {
        if (name == key)
            return value.type == QLatin1String("string") ? std::optional<QString>(value.text) : std::nullopt;
    }
    return std::nullopt;
}

void InfoPlist::setString(const QString& key, const QString& value)
{
    Node text;
    text.type = QStringLiteral("string");
    text.text = value;
    // An existing member keeps its place and is replaced whatever its type was; a new member goes
    // last.
    for (auto& [name, member] : m_root.members) {
        if (name == key) {
            member = std::move(text);
            return;
        }
    }
    m_root.members.emplace_back(key, std::move(text));
}

QByteArray InfoPlist::toXml() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeNode(xml, m_root);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

SaveOutcome InfoPlist::write(const QString& path) const
{
    // A link would have the write land wherever it points.
    if (QFileInfo(path).isSymLink())
        return {path + QStringLiteral(" is a link; it was left as it is")};
    return StoreFiles::saveWhole(path, toXml());
}
