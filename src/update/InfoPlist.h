#pragma once

#include "store/SaveOutcome.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A bundle's "Contents/Info.plist": an XML property list whose top level is a dictionary. Only
// its text values are read and set; every other member (numbers, arrays, nested dictionaries)
// is kept as it was and written back in its place.
class InfoPlist
{
public:
    // The largest file read; a property list is a few kilobytes.
    static constexpr qint64 maximumBytes = 1024 * 1024;

    // Nothing when the file is missing, too large, not XML or not a dictionary at the top.
    static std::optional<InfoPlist> read(const QString& path);
    static std::optional<InfoPlist> parse(const QByteArray& xml);

    // The member as text, or nothing when it is missing or of another type.
    std::optional<QString> string(const QString& key) const;
    // Sets the member to a text value (added at the end when missing).
    void setString(const QString& key, const QString& value);

    QByteArray toXml() const;
    // Replaces the file as a whole (a temporary file renamed over it).
    SaveOutcome write(const QString& path) const;

    // One value of any type, kept as a small tree.
    struct Node
    {
        QString type; // element name: "string", "integer", "dict", "array", "true", ...
        QString text; // the text of a leaf value
        std::vector<std::pair<QString, Node>> members; // a dictionary's members, in order
        std::vector<Node> items;                       // an array's items
    };

private:
    Node m_root; // always a "dict"
};
