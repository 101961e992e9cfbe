#pragma once

#include <QString>

// Replaces the installed application bundle so that a crash at any moment leaves either the old
// bundle or the new one, never a mixture: the new bundle is assembled in a hidden sibling of the
// destination (".Velm.app.installing-XXXXXX/Velm.app"), checked, stamped with its version, and
// then exchanged with the installed one in a single rename. The old bundle is removed afterwards.
//
// Every function works on paths alone (no shared state), so it can run on a worker thread.
namespace BundleInstaller {

struct Outcome
{
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};

// Installs a copy of `sourceBundle` as `destinationBundle`, stamped with `version` and `build`.
Outcome installCopy(const QString& sourceBundle, const QString& destinationBundle, const QString& version, int build);
// Installs the bundle an archive holds at its top (named like the destination), stamped likewise.
Outcome installArchive(const QString& archive, const QString& destinationBundle, const QString& version, int build);

// The pieces.
// Copies a folder tree; links are copied as links and must stay inside the tree.
Outcome copyTree(const QString& from, const QString& to);
// A bundle has a readable Contents/Info.plist with a version and its executable.
Outcome checkBundle(const QString& bundle);
// Sets "CFBundleShortVersionString" and "CFBundleVersion" in the bundle's Info.plist.
Outcome updatePlistVersion(const QString& bundle, const QString& version, int build);
// Puts `staged` in the place of `destination` in one step (exchanging the two when the
// destination exists); afterwards `staged` names the old bundle, if there was one.
Outcome swapIn(const QString& staged, const QString& destination);
// Removes a tree without following links (a link itself is removed, never what it points at).
bool removeTree(const QString& path);
// Removes the hidden folders an interrupted installation beside `destinationBundle` left behind.
void removeLeftovers(const QString& destinationBundle);

} // namespace BundleInstaller
