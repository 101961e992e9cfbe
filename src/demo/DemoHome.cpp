/*
 * Owns the temporary directory that becomes the platform's home override once prepare() succeeds.
 */
#include "demo/DemoHome.h"

#include "platform/Platform.h"

#include <QTemporaryDir>

DemoHome::DemoHome() = default;
DemoHome::~DemoHome() = default;

bool DemoHome::prepare()
{
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        return false;
    // Kept only after the validity check, so path() stays empty when prepare fails.
    m_dir = std::move(dir);
    Platform::setHomeDirectoryOverride(m_dir->path());
    return true;
}

QString DemoHome::path() const
{
    return m_dir ? m_dir->path() : QString();
}
