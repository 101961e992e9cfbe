#pragma once

#include <QString>

// How the running executable was installed, which decides what an update replaces:
//
// - the Debian package "velm": the executable is one of the files the package database lists for
//   the installed package (<dpkg>/info/velm.list, status "install ok installed" in
//   <dpkg>/status); an update installs the release's .deb through PackageKit;
// - a per-user bundle: the executable is <bundle>/Contents/Linux/velm (Contents/MacOS on macOS)
//   of a "Velm.app" under the user's home; an update swaps the bundle in place;
// - a development build: anything else (a build tree); updates are simulated only.
struct Installation
{
    enum class Kind { DebianPackage, UserBundle, Development };

    Kind kind = Kind::Development;
    QString executable;     // the running executable, as found
    QString bundle;         // the bundle's folder (UserBundle)
    QString packageVersion; // the package's Version (DebianPackage)

    bool operator==(const Installation&) const = default;

    // Decides from the facts given: the running executable, the user's home and the folder of the
    // package database ("/var/lib/dpkg").
    static Installation detect(const QString& executable, const QString& home, const QString& dpkgFolder);
    // The running executable under the platform's home and package database.
    static Installation current();

    static QString packageName() { return QStringLiteral("velm"); }
    static QString defaultDpkgFolder() { return QStringLiteral("/var/lib/dpkg"); }
    // Test seam: an empty path returns to the system's database.
    static void setDpkgFolderOverride(const QString& folder);
    static QString dpkgFolder();

    // The name of the feed artifact this kind installs: "deb", "bundle", or empty for a
    // development build (which installs nothing).
    QString artifactKey() const;
    bool isDevelopment() const { return kind == Kind::Development; }
    // What the update replaces, as the dialog's destination card and the settings show it:
    // "Debian package velm", the bundle's folder ("~/Applications/Velm.app"), or
    // "Development build".
    QString destinationText(const QString& home) const;
    QString destinationText() const;
    // One line for the settings: "Installed as Debian package velm 1.2.0-1", "Installed as a
    // bundle in ~/Applications/Velm.app", "Development build (updates are simulated; nothing is
    // installed)".
    QString summaryText() const;
};
