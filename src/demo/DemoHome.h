#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// The demo's throw-away data directory: while a demo runs, the platform layer's home points at
// a fresh temporary directory, so the user's own ~/.korvane is never read or written. The
// directory is removed with this object.
class DemoHome
{
public:
    DemoHome();
    ~DemoHome();
    DemoHome(const DemoHome&) = delete;
    DemoHome& operator=(const DemoHome&) = delete;

    // Makes the directory and points the home at it; call before any store is used. False when
    // no temporary directory can be made.
    bool prepare();
    QString path() const; // empty before prepare()

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
