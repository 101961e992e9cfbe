#include "TestSupport.h"
#include "WarningGuard.h"

#include "../platform/KeyringSession.h"

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "app/HeaderView.h"
#include "app/settings/DiagnosticsState.h"
#include "app/settings/ImportPresetsState.h"
#include "app/settings/SettingsState.h"
#include "app/settings/SettingsView.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "connectors/HttpClient.h"
#include "platform/Waits.h"
#include "store/NativeKeychainService.h"
#include "store/NativeStorageService.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUuid>

using Service = DiagnosticsState::Service;
using Field = SettingsState::Field;

namespace {

SandboxFault stall()
{
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Stall;
    return fault;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QJsonObject configObject()
{
    return QJsonDocument::fromJson(readFile(SettingsStore::shared().configFile())).object();
}

void clearCredentials()
{
    SettingsStore& settings = SettingsStore::shared();
    settings.setJiraEmail(QString());
    settings.setJiraApiToken(QString());
    settings.setBitbucketUsername(QString());
    settings.setBitbucketPassword(QString());
    settings.setJenkinsUser(QString());
    settings.setJenkinsApiToken(QString());
}

// The three texts of a health card: status, latency and the reason line (empty when hidden).
struct CardTexts
{
    QString status;
    QString latency;
    QString detail;
    QString host;
};

CardTexts cardTexts(QWidget* root, const QString& cardName)
{
    auto* card = root->findChild<QWidget*>(cardName);
    if (!card)
        return {};
    auto text = [card](const char* name) {
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        return label && !label->isHidden() ? label->text() : QString();
    };
    return {text("statusLabel"), text("latencyLabel"), text("detailLabel"), text("hostLabel")};
}

template <typename T> T* find(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Types each value into its Settings field as a user would, then presses Save.
void typeIntoSettingsAndSave(ContentView& window, const QList<std::pair<const char*, QString>>& fields)
{
    window.state().setActiveTab(NavTab::Settings);
    auto* view = qobject_cast<SettingsView*>(window.currentScreen());
    QVERIFY(view);
    for (const auto& [name, text] : fields) {
        auto* field = find<QLineEdit>(view, name);
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    find<QPushButton>(view, "saveSettingsButton")->click();
    // Save is done once its audit record is written.
    QTRY_VERIFY2(find<QLabel>(view, "saveNoticeLabel")->text().startsWith(QStringLiteral("✓")),
                 qPrintable(find<QLabel>(view, "saveNoticeLabel")->text()));
}

QDialog* openDialog(const char* name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String(name) && window->isVisible())
            return qobject_cast<QDialog*>(window);
    }
    return nullptr;
}

} // namespace

// The settings screen: health check, credentials and Save, preset sharing, against the sandbox.
class SettingsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    ServiceSandbox m_sandbox;

    void pointAtSandbox(ServiceSandbox& sandbox)
    {
        SandboxSettings::configure(sandbox, SettingsStore::shared());
        // The shown values are also the saved ones, so a test starts from a clean Save.
        QVERIFY(SettingsStore::shared().save().ok());
    }

private slots:
    void initTestCase()
    {
        prepareTestEnvironment(0.01);
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_sandbox.start());
    }

    void init()
    {
        failOnUnexpectedWarnings();
        pointAtSandbox(m_sandbox);
        m_sandbox.clearRequests();
    }

    void cleanup()
    {
        Waits::setTimeoutScaleForTests(1.0);
        m_sandbox.clearFaults();
    }

    void withoutCredentialsEveryServiceIsOffline()
    {
        clearCredentials();
        SettingsView view;
        view.show();
        QTRY_VERIFY(!view.state()->diagnostics()->isPinging());
        for (const char* card : {"jiraHealthCard", "bitbucketHealthCard", "jenkinsHealthCard"}) {
            const CardTexts texts = cardTexts(&view, QString::fromLatin1(card));
            QCOMPARE(texts.status, QStringLiteral("OFFLINE"));
            QCOMPARE(texts.latency, QStringLiteral("0ms"));
            QCOMPARE(texts.detail, QStringLiteral("No credentials configured"));
        }
        const CardTexts local = cardTexts(&view, QStringLiteral("localStorageHealthCard"));
        QCOMPARE(local.status, QStringLiteral("ONLINE"));
        QCOMPARE(local.latency, QStringLiteral("1ms"));
        QCOMPARE(local.host, QStringLiteral("~/.korvane/data.json"));
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    void pingsRunTogetherAndLandTogether()
    {
        // Jira and Bitbucket never answer: one after the other, Jenkins would never be asked.
        auto sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(sandbox->start());
        pointAtSandbox(*sandbox);
        sandbox->setFault(QStringLiteral("^/(jira|bitbucket)/"), stall());
        sandbox->clearRequests();

        // Whether the Jenkins answer has reached the client.
        bool jenkinsAnswered = false;
        QObject context;
        connect(&HttpClient::manager(), &QNetworkAccessManager::finished, &context, [&](QNetworkReply* reply) {
            jenkinsAnswered = jenkinsAnswered || reply->url().path() == QLatin1String("/jenkins/api/json");
        });

        auto state = DiagnosticsState::create();
        state->runDiagnostics();
        QVERIFY(state->isPinging());
        QTRY_COMPARE_WITH_TIMEOUT(sandbox->requests().size(), 3, 8000);
        QStringList paths;
        for (const SandboxRequest& request : sandbox->requests())
            paths.append(request.path);
        paths.sort();
        QCOMPARE(paths, (QStringList{QStringLiteral("/bitbucket/2.0/repositories/q7lab"),
                                     QStringLiteral("/jenkins/api/json"), QStringLiteral("/jira/rest/api/3/myself")}));
        // Jenkins has its answer, but nothing is shown before the other two have theirs.
        QTRY_VERIFY(jenkinsAnswered);
        QVERIFY(state->isPinging());
        QCOMPARE(state->health(Service::Jenkins), DiagnosticsState::Health{});

        sandbox.reset(); // the stalled connections close
        QTRY_VERIFY(!state->isPinging());
        QVERIFY(state->health(Service::Jenkins).ok);
        QVERIFY(!state->health(Service::Jira).ok);
        QVERIFY(!state->health(Service::Bitbucket).ok);
        QVERIFY(!state->health(Service::Jira).detail.isEmpty());
    }

    void sandboxAnswersOnlineWithItsLatency()
    {
        SettingsView view;
        view.show();
        QTRY_VERIFY(!view.state()->diagnostics()->isPinging());
        const std::shared_ptr<DiagnosticsState> state = view.state()->diagnostics();
        const struct
        {
            Service service;
            const char* card;
        } cards[] = {{Service::Jira, "jiraHealthCard"},
                     {Service::Bitbucket, "bitbucketHealthCard"},
                     {Service::Jenkins, "jenkinsHealthCard"}};
        for (const auto& [service, card] : cards) {
            const DiagnosticsState::Health health = state->health(service);
            QVERIFY2(health.ok, qPrintable(health.detail));
            const CardTexts texts = cardTexts(&view, QString::fromLatin1(card));
            QCOMPARE(texts.status, QStringLiteral("ONLINE"));
            QCOMPARE(texts.latency, QString::number(health.latencyMs) + QStringLiteral("ms"));
            QCOMPARE(texts.detail, QString());
        }
        // The Bitbucket card names the host really asked: the sandbox standing in for the API.
        QCOMPARE(cardTexts(&view, QStringLiteral("bitbucketHealthCard")).host,
                 QStringLiteral("127.0.0.1:%1 (q7lab)").arg(m_sandbox.port()));
        QCOMPARE(cardTexts(&view, QStringLiteral("jiraHealthCard")).host, m_sandbox.jiraBaseUrl());
    }

    void failedPingSaysWhy_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("card");
        QTest::newRow("jira") << int(Service::Jira) << QStringLiteral("jiraHealthCard");
        QTest::newRow("bitbucket") << int(Service::Bitbucket) << QStringLiteral("bitbucketHealthCard");
        QTest::newRow("jenkins") << int(Service::Jenkins) << QStringLiteral("jenkinsHealthCard");
    }

    void failedPingSaysWhy()
    {
        QFETCH(int, service);
        QFETCH(QString, card);
        SettingsStore& settings = SettingsStore::shared();
        switch (Service(service)) {
        case Service::Jira: settings.setJiraApiToken(QStringLiteral("wrong")); break;
        case Service::Bitbucket: settings.setBitbucketPassword(QStringLiteral("wrong")); break;
        case Service::Jenkins: settings.setJenkinsApiToken(QStringLiteral("wrong")); break;
        }
        SettingsView view;
        view.show();
        QTRY_VERIFY(!view.state()->diagnostics()->isPinging());
        const CardTexts texts = cardTexts(&view, card);
        QCOMPARE(texts.status, QStringLiteral("OFFLINE"));
        QCOMPARE(texts.latency, QStringLiteral("0ms"));
        QVERIFY2(texts.detail.startsWith(QLatin1String("HTTP 401")), qPrintable(texts.detail));
        QVERIFY(!texts.detail.contains(QLatin1String("wrong")));
        // The other two are unaffected.
        int online = 0;
        for (const char* other : {"jiraHealthCard", "bitbucketHealthCard", "jenkinsHealthCard"})
            online += cardTexts(&view, QString::fromLatin1(other)).status == QLatin1String("ONLINE");
        QCOMPARE(online, 2);
    }

    void testButtonUsesTypedValues()
    {
        SettingsView view;
        view.show();
        QTRY_VERIFY(!view.state()->diagnostics()->isPinging());
        const QByteArray savedConfig = readFile(SettingsStore::shared().configFile());
        auto* token = find<QLineEdit>(&view, "jenkinsApiTokenField");
        QVERIFY(token && token->echoMode() == QLineEdit::Password);
        token->selectAll();
        QTest::keyClicks(token, QStringLiteral("typo"));
        auto* button = find<QPushButton>(&view, "jenkinsTestButton");
        auto* result = find<QLabel>(&view, "jenkinsTestResult");
        button->click();
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY(button->isEnabled());
        QVERIFY2(result->text().startsWith(QStringLiteral("✗ HTTP 401")), qPrintable(result->text()));

        token->selectAll();
        QTest::keyClicks(token, ServiceSandbox::jenkinsApiToken());
        m_sandbox.clearRequests();
        button->click();
        QTRY_VERIFY(button->isEnabled());
        QVERIFY2(result->text().startsWith(QStringLiteral("✓ Connected in ")), qPrintable(result->text()));
        // Only that service was asked, and nothing was written.
        QCOMPARE(m_sandbox.requests().size(), 1);
        QCOMPARE(m_sandbox.requests().first().path, QStringLiteral("/jenkins/api/json"));
        QCOMPARE(readFile(SettingsStore::shared().configFile()), savedConfig);
    }

    void typedValuesAreLiveButWrittenOnlyBySave()
    {
        ContentView window;
        window.show();
        window.state().setActiveTab(NavTab::Settings);
        auto* view = qobject_cast<SettingsView*>(window.currentScreen());
        QVERIFY(view);
        const QString before = SettingsStore::shared().jiraBaseUrl();
        auto* field = find<QLineEdit>(view, "jiraBaseUrlField");
        QCOMPARE(field->text(), before);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("https://typed.example"));
        QCOMPARE(SettingsStore::shared().jiraBaseUrl(), QStringLiteral("https://typed.example"));

        // The header's theme button saves its own setting, not the typed address.
        find<QPushButton>(&window, "themeButton")->click();
        QCOMPARE(configObject().value(QStringLiteral("jiraBaseUrl")).toString(), before);
        QCOMPARE(configObject().value(QStringLiteral("themeMode")).toString(),
                 ThemeModes::rawValue(SettingsStore::shared().themeMode()));

        // Leaving the tab keeps the typed value in memory, still unsaved.
        window.state().setActiveTab(NavTab::Workflow);
        QCOMPARE(SettingsStore::shared().jiraBaseUrl(), QStringLiteral("https://typed.example"));
        QCOMPARE(configObject().value(QStringLiteral("jiraBaseUrl")).toString(), before);

        window.state().setActiveTab(NavTab::Settings);
        view = qobject_cast<SettingsView*>(window.currentScreen());
        QCOMPARE(find<QLineEdit>(view, "jiraBaseUrlField")->text(), QStringLiteral("https://typed.example"));
        auto* notice = find<QLabel>(view, "saveNoticeLabel");
        QVERIFY(notice->isHidden());
        find<QPushButton>(view, "saveSettingsButton")->click();
        QTRY_COMPARE(notice->text(), QStringLiteral("✓ Credentials securely stored in the encrypted vault & settings "
                                                    "saved to ~/.korvane/config.json"));
        QVERIFY(!notice->isHidden());
        QCOMPARE(configObject().value(QStringLiteral("jiraBaseUrl")).toString(),
                 QStringLiteral("https://typed.example"));
    }

    // The Security card says where the secrets are. Without a Secret Service in this session the
    // keyring cannot be chosen, and asking for it anyway keeps them in the vault and says why.
    void securityCardSaysWhereSecretsAreKept()
    {
        SettingsStore& store = SettingsStore::shared();
        QCOMPARE(store.secretPlace(), SettingsStore::SecretPlace::Vault);
        store.setJenkinsApiToken(QStringLiteral("kept-in-vault"));
        QVERIFY(store.save().ok());

        SettingsView view;
        view.show();
        auto* line = find<QLabel>(&view, "secretPlaceLabel");
        auto* combo = find<QComboBox>(&view, "secretPlaceCombo");
        auto* notice = find<QLabel>(&view, "secretPlaceNoticeLabel");
        QCOMPARE(line->text(), QStringLiteral("Secrets: Encrypted vault file"));
        QCOMPARE(combo->currentText(), QStringLiteral("Encrypted vault file"));
        QCOMPARE(find<QLabel>(&view, "vaultTitleLabel")->text(),
                 QStringLiteral("Enterprise Security: Machine-Bound AES-256 Vault"));
        QCOMPARE(find<QLabel>(&view, "vaultStorageLabel")->text(), QStringLiteral("Storage: Isolated 0600 Vault"));
        auto* model = qobject_cast<QStandardItemModel*>(combo->model());
        QVERIFY(model);
        QCOMPARE(model->item(0)->text(), QStringLiteral("System keyring"));
        QVERIFY(!model->item(0)->isEnabled());
        QVERIFY(notice->isHidden());

        view.state()->chooseSecretPlace(SettingsState::SecretPlace::Keyring);
        QTRY_VERIFY(!notice->isHidden());
        QVERIFY2(notice->text().startsWith(QStringLiteral("✗ Not moved: ")), qPrintable(notice->text()));
        QCOMPARE(line->text(), QStringLiteral("Secrets: Encrypted vault file"));
        QCOMPARE(combo->currentText(), QStringLiteral("Encrypted vault file"));
        QCOMPARE(store.secretPlace(), SettingsStore::SecretPlace::Vault);
        QCOMPARE(NativeKeychainService::shared().getSecret(QStringLiteral("jenkins_api_token")),
                 std::optional<QString>(QStringLiteral("kept-in-vault")));
    }

    void wrongAddressIsNamedAndNotSaved()
    {
        SettingsView view;
        view.show();
        const QByteArray savedConfig = readFile(SettingsStore::shared().configFile());
        auto* field = find<QLineEdit>(&view, "jenkinsBaseUrlField");
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("jenkins.example"));
        auto* problem = find<QLabel>(&view, "jenkinsBaseUrlFieldProblem");
        QVERIFY(!problem->isHidden());
        QCOMPARE(problem->text(), QStringLiteral("Must start with http:// or https://."));
        find<QPushButton>(&view, "saveSettingsButton")->click();
        auto* notice = find<QLabel>(&view, "saveNoticeLabel");
        QCOMPARE(notice->text(), QStringLiteral("✗ Not saved: Jenkins Base URL must start with http:// or https://."));
        QCOMPARE(notice->property("tone").toString(), QStringLiteral("danger"));
        QCOMPARE(readFile(SettingsStore::shared().configFile()), savedConfig);

        field->selectAll();
        QTest::keyClicks(field, m_sandbox.jenkinsBaseUrl());
        QVERIFY(problem->isHidden());
    }

    // An address with an account in it is refused with a hint that shows whole, under each of
    // the three address fields, at the window's smallest size and with a large font.
    void addressProblemShowsWhole()
    {
        const QFont font = QApplication::font();
        const auto restoreFont = qScopeGuard([font] { QApplication::setFont(font); });
        QFont large = font;
        large.setPointSize(12);
        QApplication::setFont(large);
        const QString expected = QStringLiteral("Must not hold a user name or password (use the fields below).");
        ContentView window;
        window.resize(window.minimumSize());
        window.show();
        window.state().setActiveTab(NavTab::Settings);
        auto* view = qobject_cast<SettingsView*>(window.currentScreen());
        QVERIFY(view);
        for (const char* name : {"jiraBaseUrlField", "bitbucketApiBaseUrlField", "jenkinsBaseUrlField"}) {
            auto* field = find<QLineEdit>(view, name);
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("https://ana:secret@acme.example"));
            auto* problem = view->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Problem"));
            QVERIFY(problem && problem->isVisibleTo(view));
            QCOMPARE(problem->text(), expected);
            QVERIFY(problem->wordWrap());
            QTRY_VERIFY2(problem->height() >= problem->heightForWidth(problem->width()),
                         qPrintable(QStringLiteral("%1: %2 px of %3")
                                        .arg(QString::fromLatin1(name))
                                        .arg(problem->height())
                                        .arg(problem->heightForWidth(problem->width()))));
            // Inside its card, not cut by the card's edge.
            QWidget* card = problem->parentWidget();
            QVERIFY(card->contentsRect().contains(problem->geometry()));
        }
    }

    // A masked token: cut and copy leave it and the clipboard as they were, by key and through
    // the window's Edit menu, and undo takes back an edit of it (a run of typed or erased
    // characters in one step), which the settings follow.
    void maskedTokenKeepsItsTextAndUndoes_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("throughMenu"); // the Edit menu's commands, else the keys
        QTest::newRow("typing") << "type" << false;
        QTest::newRow("erasing") << "erase" << false;
        QTest::newRow("select all, delete") << "clear" << false;
        QTest::newRow("paste over") << "paste" << false;
        QTest::newRow("typing, Edit menu") << "type" << true;
        QTest::newRow("paste over, Edit menu") << "paste" << true;
    }

    void maskedTokenKeepsItsTextAndUndoes()
    {
        QFETCH(QString, edit);
        QFETCH(bool, throughMenu);
        ContentView window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.state().setActiveTab(NavTab::Settings);
        auto* view = qobject_cast<SettingsView*>(window.currentScreen());
        QVERIFY(view);
        auto* token = find<QLineEdit>(view, "jenkinsApiTokenField");
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        token->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), token);
        // Compared without printing: a failure must not put a token into the test's output.
        const QString secret = QStringLiteral("s3cret-t0ken");
        token->selectAll();
        QTest::keyClicks(token, secret);
        QVERIFY(SettingsStore::shared().jenkinsApiToken() == secret);

        // Undo, Redo, Cut, Copy, Paste, Select All.
        const QList<QAction*> menu = window.editActions();
        QCOMPARE(menu.size(), 6);
        auto command = [&](QKeySequence::StandardKey key, int entry) {
            if (throughMenu)
                menu.at(entry)->trigger();
            else
                QTest::keySequence(token, QKeySequence(key));
        };
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->setText(QStringLiteral("on the clipboard before"));
        token->selectAll();
        command(QKeySequence::Cut, 2);
        QVERIFY(token->text() == secret);
        command(QKeySequence::Copy, 3);
        QVERIFY(token->text() == secret);
        QCOMPARE(clipboard->text(), QStringLiteral("on the clipboard before"));
        QVERIFY(SettingsStore::shared().jenkinsApiToken() == secret);

        token->end(false);
        if (edit == QLatin1String("type")) {
            QTest::keyClicks(token, QStringLiteral("more"));
        } else if (edit == QLatin1String("erase")) {
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(token, Qt::Key_Backspace);
        } else if (edit == QLatin1String("clear")) {
            token->selectAll();
            QTest::keyClick(token, Qt::Key_Delete);
        } else if (edit == QLatin1String("paste")) {
            clipboard->setText(QStringLiteral("pasted"));
            token->selectAll();
            command(QKeySequence::Paste, 4);
        }
        const QString edited = token->text();
        QVERIFY(edited != secret);
        QVERIFY(SettingsStore::shared().jenkinsApiToken() == edited);

        command(QKeySequence::Undo, 0);
        QVERIFY(token->text() == secret);
        QVERIFY(SettingsStore::shared().jenkinsApiToken() == secret);
        command(QKeySequence::Redo, 1);
        QVERIFY(token->text() == edited);
        command(QKeySequence::Undo, 0);
        QVERIFY(token->text() == secret);
    }

    // The field's own menu: its Undo takes back the last edit (Qt's own would empty a masked
    // field), and it offers no Cut or Copy.
    void maskedTokenMenuUndoes()
    {
        SettingsView view;
        view.show();
        auto* token = find<QLineEdit>(&view, "jiraApiTokenField");
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        const QString secret = token->text();
        QVERIFY(!secret.isEmpty());
        token->end(false);
        QTest::keyClicks(token, QStringLiteral("x"));

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), token->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(token, &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        const QList<QAction*> entries = menu->actions();
        auto entry = [&entries](QKeySequence::StandardKey key) -> QAction* {
            const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
            for (QAction* action : entries) {
                if (action->text().endsWith(shortcut))
                    return action;
            }
            return nullptr;
        };
        QVERIFY(entry(QKeySequence::Cut) && !entry(QKeySequence::Cut)->isEnabled());
        QVERIFY(entry(QKeySequence::Copy) && !entry(QKeySequence::Copy)->isEnabled());
        QAction* undo = entry(QKeySequence::Undo);
        QVERIFY(undo && undo->isEnabled());
        undo->trigger();
        menu->close();
        QVERIFY(token->text() == secret);
        QVERIFY(SettingsStore::shared().jiraApiToken() == secret);
    }

    void addressCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty is allowed") << QString() << QString();
        QTest::newRow("https") << QStringLiteral("https://acme.atlassian.net") << QString();
        QTest::newRow("http with port and path") << QStringLiteral("http://127.0.0.1:8080/jenkins") << QString();
        QTest::newRow("no scheme") << QStringLiteral("acme.atlassian.net")
                                   << QStringLiteral("must start with http:// or https://");
        QTest::newRow("other scheme") << QStringLiteral("ftp://acme.example")
                                      << QStringLiteral("must start with http:// or https://");
        QTest::newRow("no host") << QStringLiteral("https://")
                                 << QStringLiteral("needs a host name, as in https://example.atlassian.net");
        QTest::newRow("trailing space") << QStringLiteral("https://acme.example ")
                                        << QStringLiteral("must not begin or end with a space");
        QTest::newRow("account inside") << QStringLiteral("https://ana:secret@acme.example")
                                        << QStringLiteral(
                                               "must not hold a user name or password (use the fields below)");
        QTest::newRow("query") << QStringLiteral("https://acme.example/?a=1")
                               << QStringLiteral("must not hold \"?\" or \"#\"");
        QTest::newRow("space inside") << QStringLiteral("https://acme example")
                                      << QStringLiteral("is not a valid address");
    }

    void addressCheck()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        QCOMPARE(SettingsState::addressProblem(text).value_or(QString()), problem);
    }

    void failedSaveShowsTheReasonAndNoSuccess()
    {
        SettingsView view;
        view.show();
        // Something that is not a directory where the data directory belongs: neither the vault nor
        // the configuration file can be written.
        const QString dataDirectory = QFileInfo(SettingsStore::shared().configFile()).absolutePath();
        const QString keptAside = dataDirectory + QStringLiteral(".kept");
        QVERIFY(QDir().rename(dataDirectory, keptAside));
        QVERIFY(writeFile(dataDirectory, "not a directory"));

        SettingsStore::shared().setJiraApiToken(QStringLiteral("new-token"));
        find<QPushButton>(&view, "saveSettingsButton")->click();
        auto* notice = find<QLabel>(&view, "saveNoticeLabel");
        const QString text = notice->text();

        QVERIFY(QFile::remove(dataDirectory));
        QVERIFY(QDir().rename(keptAside, dataDirectory));
        QVERIFY2(text.startsWith(QStringLiteral("✗ Could not save: ")), qPrintable(text));
        QVERIFY2(text.contains(dataDirectory), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("✓")));
        QCOMPARE(notice->property("tone").toString(), QStringLiteral("danger"));
    }

    void localStorageFollowsTheLedger_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("detail");
        QTest::newRow("absent") << QStringLiteral("absent") << true << QString();
        QTest::newRow("readable") << QStringLiteral("valid") << true << QString();
        QTest::newRow("not JSON") << QStringLiteral("garbage") << false
                                  << QStringLiteral("Not a valid ledger (the JSON does not decode)");
        QTest::newRow("a directory") << QStringLiteral("directory") << false << QStringLiteral("Is not a regular file");
    }

    void localStorageFollowsTheLedger()
    {
        QFETCH(QString, kind);
        QFETCH(bool, online);
        QFETCH(QString, detail);
        NativeStorageService& ledger = NativeStorageService::shared();
        const QString path = ledger.storageFile();
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (kind == QLatin1String("valid"))
            QVERIFY(
                writeFile(path, R"({"deployments": [], "auditLogs": [], "nextDeploymentId": 1, "nextAuditId": 1})"));
        else if (kind == QLatin1String("garbage"))
            QVERIFY(writeFile(path, "{\"deployments\": ["));
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(path));

        auto state = DiagnosticsState::create();
        QVERIFY(awaitVoidTask(state->performDiagnostics()));
        const DiagnosticsState::Health health = state->localStorage();
        QCOMPARE(health.ok, online);
        QCOMPARE(health.latencyMs, online ? 1 : 0);
        QCOMPARE(health.detail, detail);

        QFile::remove(path);
        QDir(path).removeRecursively();
        QVERIFY(awaitVoidTask(ledger.load()));
        QVERIFY(state->localStorage().ok);
    }

    void exportShowsAndCopiesTheStoresText()
    {
        SettingsView view;
        view.show();
        find<QPushButton>(&view, "exportPresetsButton")->click();
        QDialog* dialog = openDialog("exportPresetsDialog");
        QVERIFY(dialog);
        const QString expected = *SettingsStore::shared().exportPresetsJSON();
        QCOMPARE(find<QPlainTextEdit>(dialog, "exportJsonView")->toPlainText(), expected);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        find<QPushButton>(dialog, "exportCopyButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QVERIFY(dialog->isVisible()); // copying leaves the sheet open
        find<QPushButton>(dialog, "exportDoneButton")->click();
        QTRY_VERIFY(!openDialog("exportPresetsDialog"));
        QVERIFY(!view.state()->showExportModal());
    }

    void importButtonNeedsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces") << QStringLiteral("    ") << false;
        QTest::newRow("spaces and tabs") << QStringLiteral(" \t \t") << false;
        QTest::newRow("a line break counts") << QStringLiteral(" \n ") << true;
        QTest::newRow("text among spaces") << QStringLiteral("  []\t") << true;
    }

    void importButtonNeedsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        SettingsView view;
        view.show();
        find<QPushButton>(&view, "importPresetsOpenButton")->click();
        QDialog* dialog = openDialog("importPresetsDialog");
        QVERIFY(dialog);
        auto* editor = find<QPlainTextEdit>(dialog, "importJsonEditor");
        editor->setPlainText(text);
        QCOMPARE(find<QPushButton>(dialog, "importPresetsButton")->isEnabled(), enabled);
    }

    void importOfExistingPresetsSucceedsAndCloses()
    {
        SettingsView view;
        view.show();
        const int before = SettingsStore::shared().presets().size();
        find<QPushButton>(&view, "importPresetsOpenButton")->click();
        QDialog* dialog = openDialog("importPresetsDialog");
        QVERIFY(dialog);
        QGuiApplication::clipboard()->setText(*SettingsStore::shared().exportPresetsJSON());
        find<QPushButton>(dialog, "importPasteButton")->click();
        find<QPushButton>(dialog, "importPresetsButton")->click();
        auto* message = find<QLabel>(dialog, "importMessageLabel");
        QCOMPARE(message->text(), QStringLiteral("Successfully imported 0 new presets!"));
        QCOMPARE(message->property("tone").toString(), QStringLiteral("success"));
        QCOMPARE(SettingsStore::shared().presets().size(), before);
        // Still open right after the import; it closes by itself a moment later.
        QVERIFY(dialog->isVisible());
        QTRY_VERIFY(!openDialog("importPresetsDialog"));
        QVERIFY(!view.state()->showImportModal());
    }

    void importOfInvalidTextKeepsTheSheetOpen()
    {
        SettingsView view;
        view.show();
        view.state()->openImport();
        QDialog* dialog = openDialog("importPresetsDialog");
        QVERIFY(dialog);
        find<QPlainTextEdit>(dialog, "importJsonEditor")->setPlainText(QStringLiteral("[]"));
        find<QPushButton>(dialog, "importPresetsButton")->click();
        auto* message = find<QLabel>(dialog, "importMessageLabel");
        QCOMPARE(message->text(), QStringLiteral("Invalid JSON format. Please verify the presets schema."));
        QCOMPARE(message->property("tone").toString(), QStringLiteral("danger"));
        // Opening the sheet again starts empty.
        find<QPushButton>(dialog, "importCancelButton")->click();
        QTRY_VERIFY(!openDialog("importPresetsDialog"));
        view.state()->openImport();
        dialog = openDialog("importPresetsDialog");
        QVERIFY(dialog);
        QCOMPARE(find<QPlainTextEdit>(dialog, "importJsonEditor")->toPlainText(), QString());
        QVERIFY(find<QLabel>(dialog, "importMessageLabel")->isHidden());
        dialog->reject();
    }

    void deletingAPresetAsksFirst()
    {
        SettingsStore& settings = SettingsStore::shared();
        QVERIFY(settings
                    .addPreset(ProjectPreset(QStringLiteral("Short-lived"), QStringLiteral("q7lab/tmp"),
                                             QStringLiteral("tmp/job"), QStringLiteral("main"), QString()))
                    .ok());
        const int before = settings.presets().size();
        SettingsView view;
        view.show();
        auto* count = find<QLabel>(&view, "presetCountLabel");
        QCOMPARE(count->text(), QString::number(before) + QStringLiteral(" Presets active in your profile"));
        QPushButton* remove = nullptr;
        for (auto* button : view.findChildren<QPushButton*>(QStringLiteral("deletePresetButton"))) {
            if (button->property("presetId").toString() == settings.presets().last().id)
                remove = button;
        }
        QVERIFY(remove);

        remove->click();
        auto* question = openDialog("deletePresetDialog");
        QVERIFY(question);
        find<QPushButton>(question, "deletePresetCancelButton")->click();
        QTRY_VERIFY(!openDialog("deletePresetDialog"));
        QCOMPARE(settings.presets().size(), before);

        remove->click();
        question = openDialog("deletePresetDialog");
        QVERIFY(question);
        find<QPushButton>(question, "deletePresetConfirmButton")->click();
        QCOMPARE(settings.presets().size(), before - 1);
        QCOMPARE(configObject().value(QStringLiteral("presets")).toArray().size(), before - 1);
        QTRY_COMPARE(count->text(), QString::number(before - 1) + QStringLiteral(" Presets active in your profile"));
    }

    // A new operator types the Jira site and account into the settings screen, saves, and the
    // Jira tab then lists the site's issues instead of the samples.
    void jiraTypedInSettingsListsTheSitesIssues()
    {
        SettingsStore& settings = SettingsStore::shared();
        settings.setJiraBaseUrl(QString());
        settings.setJiraEmail(QString());
        settings.setJiraApiToken(QString());
        QVERIFY(settings.save().ok());

        ContentView window;
        window.resize(1280, 800);
        window.show();
        window.state().setActiveTab(NavTab::Jira);
        auto* jira = qobject_cast<JiraView*>(window.currentScreen());
        QVERIFY(jira);
        QTRY_VERIFY(!jira->state()->isLoading());
        QCOMPARE(jira->state()->origin(), JiraState::Origin::Samples);

        typeIntoSettingsAndSave(window, {{"jiraBaseUrlField", m_sandbox.jiraBaseUrl()},
                                         {"jiraEmailField", ServiceSandbox::jiraEmail()},
                                         {"jiraApiTokenField", ServiceSandbox::jiraApiToken()}});
        if (QTest::currentTestFailed())
            return;

        m_sandbox.clearRequests();
        window.state().setActiveTab(NavTab::Jira);
        jira = qobject_cast<JiraView*>(window.currentScreen());
        QVERIFY(jira);
        QTRY_VERIFY(!jira->state()->isLoading());
        QCOMPARE(jira->state()->origin(), JiraState::Origin::Jira);
        QVERIFY(jira->state()->issue(QStringLiteral("TBHS-341")).has_value());
        QVERIFY(!jira->state()->issue(QStringLiteral("PAY-204")).has_value() ||
                jira->state()->issue(QStringLiteral("PAY-204"))->summary !=
                    QStringLiteral("QR Norvik Payment webhook integration and verification"));
        QCOMPARE(m_sandbox.requestsMatching(QStringLiteral("^/jira/.*/search/jql$")).size(), 1);
        QVERIFY(!jira->findChild<QWidget*>(QStringLiteral("issueNotice"))->isVisible());
    }

    void bitbucketTypedInSettingsListsTheWorkspace()
    {
        SettingsStore& settings = SettingsStore::shared();
        settings.setBitbucketUsername(QString());
        settings.setBitbucketPassword(QString());
        settings.setBitbucketApiBaseUrl(QString());
        QVERIFY(settings.save().ok());

        ContentView window;
        window.resize(1280, 800);
        window.show();
        window.state().setActiveTab(NavTab::Bitbucket);
        auto* bitbucket = qobject_cast<BitbucketView*>(window.currentScreen());
        QVERIFY(bitbucket);
        QTRY_VERIFY(!bitbucket->state()->isLoading());
        QCOMPARE(bitbucket->state()->origin(), BitbucketState::Origin::Samples);

        typeIntoSettingsAndSave(window, {{"bitbucketWorkspaceField", ServiceSandbox::workspace()},
                                         {"bitbucketUsernameField", ServiceSandbox::bitbucketUsername()},
                                         {"bitbucketPasswordField", ServiceSandbox::bitbucketPassword()},
                                         {"bitbucketApiBaseUrlField", m_sandbox.bitbucketBaseUrl()}});
        if (QTest::currentTestFailed())
            return;

        m_sandbox.clearRequests();
        window.state().setActiveTab(NavTab::Bitbucket);
        bitbucket = qobject_cast<BitbucketView*>(window.currentScreen());
        QVERIFY(bitbucket);
        QTRY_VERIFY(!bitbucket->state()->isLoading());
        QCOMPARE(bitbucket->state()->origin(), BitbucketState::Origin::Workspace);
        QVERIFY(!bitbucket->state()->repos().isEmpty());
        QVERIFY(!m_sandbox.requestsMatching(QStringLiteral("^/bitbucket/2.0/repositories/")).isEmpty());
        QVERIFY(!bitbucket->findChild<QWidget*>(QStringLiteral("repoNotice"))->isVisible());
    }

    // Saving the settings and adding, importing or deleting presets leave an audit event.
    void operatorChangesAreAudited_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("message");
        QTest::newRow("save") << 0 << "SETTINGS_SAVED"
                              << "Service addresses and accounts saved; secrets kept in the vault.";
        QTest::newRow("import") << 1 << "PRESETS_IMPORTED"
                                << "1 preset imported from shared JSON.";
        QTest::newRow("delete") << 2 << "PRESET_DELETED"
                                << "Preset \"Audited\" deleted.";
    }

    void operatorChangesAreAudited()
    {
        QFETCH(int, change);
        QFETCH(QString, event);
        QFETCH(QString, message);
        NativeStorageService& ledger = NativeStorageService::shared();
        // Events of earlier tests may still be on their way to the file: the queue runs in order.
        QVERIFY(awaitVoidTask(ledger.load()));
        const qsizetype before = ledger.getAuditLogs().size();
        SettingsView view;
        SettingsState& settings = *view.state();
        if (change == 0) {
            settings.save();
        } else if (change == 1) {
            settings.openImport();
            settings.importSheet()->setImportJsonText(
                QStringLiteral("[{\"id\": \"") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                QStringLiteral("\", \"name\": \"Payroll\", \"repo\": \"q7lab/payroll\", \"jobPath\": "
                               "\"payroll/api\", \"defaultRef\": \"main\", \"defaultJira\": \"PAY-1\"}]"));
            settings.importSheet()->importPresets();
        } else {
            const ProjectPreset preset(QStringLiteral("Audited"), QStringLiteral("q7lab/a"), QStringLiteral("a/job"),
                                       QStringLiteral("main"), QString());
            QVERIFY(SettingsStore::shared().addPreset(preset).ok());
            settings.deletePreset(preset.id);
        }
        QTRY_COMPARE(ledger.getAuditLogs().size(), before + 1);
        QCOMPARE(ledger.getAuditLogs().first().eventType, event);
        QCOMPARE(ledger.getAuditLogs().first().sourceSystem, QStringLiteral("Settings"));
        QCOMPARE(ledger.getAuditLogs().first().message, message);
    }

    // With the secrets in the system keyring, Save, its notice and its audit record name the
    // keyring, and the Security card says so.
    void saveNamesTheKeyringWhenSecretsAreThere()
    {
        // Kept to the end of the process: libsecret ends a process whose session bus goes away.
        static KeyringSession keyring;
        QString why;
        if (!keyring.startBus(&why) || !keyring.startKeyring(&why)) {
            if (KeyringSession::requiredHere())
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        // The tests after this one find no keyring again, as on a machine without one.
        const auto leaveKeyring = qScopeGuard([] { keyring.restoreEnvironment(); });
        // A fresh installation with a keyring answering keeps its secrets there.
        TemporaryHome home;
        // Recorded in preferences of this test's own, so no other test sees the choice.
        QTemporaryDir preferences;
        SettingsStore::usePreferencesFileForTests(preferences.filePath(QStringLiteral("Velm.conf")));
        const auto forget = qScopeGuard([] { SettingsStore::usePreferencesFileForTests(QString()); });
        SettingsStore store;
        QCOMPARE(store.secretPlace(), SettingsStore::SecretPlace::Keyring);
        {
            // The health cards wait for the secrets the keyring is still reading.
            std::shared_ptr<SettingsState> early = SettingsState::create(store);
            QSignalSpy checks(early->diagnostics().get(), &DiagnosticsState::changed);
            early->appear();
            QVERIFY(store.secretsPending());
            QCOMPARE(checks.size(), 0);
            QTRY_VERIFY(!store.secretsPending());
            QTRY_VERIFY(checks.size() > 0);
        }

        NativeStorageService& ledger = NativeStorageService::shared();
        QVERIFY(awaitVoidTask(ledger.load()));
        const qsizetype before = ledger.getAuditLogs().size();
        std::shared_ptr<SettingsState> state = SettingsState::create(store);
        QCOMPARE(state->secretPlaceLine(), QStringLiteral("Secrets: System keyring (GNOME Keyring)"));
        {
            // The card describes the keyring, not the vault it does not use.
            SettingsView view(state);
            QCOMPARE(find<QLabel>(&view, "vaultTitleLabel")->text(),
                     QStringLiteral("Enterprise Security: System Keyring"));
            QCOMPARE(find<QLabel>(&view, "vaultBadgeLabel")->text(), QStringLiteral("SYSTEM KEYRING"));
            QCOMPARE(find<QLabel>(&view, "vaultStorageLabel")->text(),
                     QStringLiteral("Storage: System keyring (GNOME Keyring)"));
            QVERIFY(!find<QLabel>(&view, "vaultDescriptionLabel")->text().contains(QStringLiteral("vault.enc")));
            // The secrets' captions and Save name the keyring as well.
            QCOMPARE(find<QLabel>(&view, "jenkinsApiTokenFieldLabel")->text(),
                     QStringLiteral("API Token (System Keyring)"));
            QCOMPARE(find<QLineEdit>(&view, "jenkinsApiTokenField")->accessibleName(),
                     QStringLiteral("API Token (System Keyring)"));
            QCOMPARE(find<QPushButton>(&view, "saveSettingsButton")->text(),
                     QStringLiteral("Save to Keyring && Config"));
        }
        state->setText(Field::JenkinsApiToken, QStringLiteral("typed-for-keyring"));
        state->save();
        QTRY_VERIFY(state->saveNotice().has_value());
        QCOMPARE(state->saveNotice()->text,
                 QStringLiteral("✓ Credentials securely stored in the system keyring "
                                "(GNOME Keyring) & settings saved to ~/.korvane/config.json"));
        QCOMPARE(keyring.lookup(QStringLiteral("jenkins")),
                 std::optional<QString>(QStringLiteral("typed-for-keyring")));
        QTRY_COMPARE(ledger.getAuditLogs().size(), before + 1);
        QCOMPARE(ledger.getAuditLogs().first().message,
                 QStringLiteral("Service addresses and accounts saved; secrets kept in the system keyring "
                                "(GNOME Keyring)."));
    }

    void leavingTheTabDuringPingsIsHarmless()
    {
        auto sandbox = std::make_unique<ServiceSandbox>();
        QVERIFY(sandbox->start());
        pointAtSandbox(*sandbox);
        sandbox->setFault(QStringLiteral("."), stall());
        sandbox->clearRequests();

        ContentView window;
        window.show();
        window.state().setActiveTab(NavTab::Settings);
        auto* view = qobject_cast<SettingsView*>(window.currentScreen());
        QVERIFY(view);
        std::weak_ptr<DiagnosticsState> diagnostics = view->state()->diagnostics();
        QTRY_COMPARE_WITH_TIMEOUT(sandbox->requests().size(), 3, 8000);

        QPointer<QWidget> shown = view;
        window.state().setActiveTab(NavTab::Workflow);
        QTRY_VERIFY(!shown);
        QVERIFY(!diagnostics.expired()); // the pings in flight keep their state alive
        sandbox.reset();
        // The answers land in the dropped state, which then goes away.
        QTRY_VERIFY(diagnostics.expired());
        pointAtSandbox(m_sandbox);
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
