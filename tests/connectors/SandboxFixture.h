/*
 * Gives each test function a newly started ServiceSandbox and points the shared SettingsStore at
 * it, while one TemporaryHome lasts for the whole fixture. setUp must run before sandbox() or
 * paths(), which dereference the sandbox pointer; tearDown drops it so no request log or fault
 * carries into the next test.
 */
#pragma once

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "TestSupport.h"
#include "store/SettingsStore.h"

#include <QTest>

#include <memory>

// A fresh sandbox per test function, with the shared settings pointed at it.
class SandboxFixture
{
public:
    void setUp()
    {
        // The home is made on the first setUp and reused afterwards; only the sandbox is rebuilt
        // each time.
        if (!m_home)
            m_home = std::make_unique<TemporaryHome>();
        m_sandbox = std::make_unique<ServiceSandbox>();
        // QVERIFY returns from setUp on failure, so the settings are not configured for a sandbox
        // that did not start.
        QVERIFY(m_sandbox->start());
        SandboxSettings::configure(*m_sandbox, SettingsStore::shared());
    }
    void tearDown() { m_sandbox.reset(); }

    ServiceSandbox& sandbox() { return *m_sandbox; }

    // Paths of the requests that reached the sandbox, in order.
    QStringList paths() const
    {
        QStringList list;
        for (const SandboxRequest& request : m_sandbox->requests())
            list << request.path;
        return list;
    }

    static bool containsSecret(const QString& text)
    {
        const QStringList secrets{ServiceSandbox::jenkinsApiToken(), ServiceSandbox::jenkinsPassword(),
                                  ServiceSandbox::bitbucketPassword(), ServiceSandbox::jiraApiToken()};
        for (const QString& secret : secrets) {
            // Each credential is matched both as typed and in Base64, the form it takes inside a
            // Basic authorization value.
            if (text.contains(secret) || text.contains(QString::fromLatin1(secret.toUtf8().toBase64())))
                return true;
        }
        // Any "Basic " text counts as a leak even when no known credential follows it.
        return text.contains(QLatin1String("Basic "));
    }

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ServiceSandbox> m_sandbox;
};
