/*
 * Builds the settings screen as one scrolling page of cards and keeps it in step with a
 * SettingsState. Widgets send user actions to the state: typed text, Save, the secret place,
 * health checks, per-service tests, preset deletes and opening the sheets. The state answers
 * through three signals with one refresh each. changed updates notices, buttons, the secret-place
 * card and the sheets; settingsChanged updates field text, address problems, card hosts and
 * presets; the diagnostics' changed updates health cards and test results. The constructor runs
 * all three refreshes once, then asks the state for a health check.
 */
#include "app/settings/SettingsView.h"

#include "app/settings/CredentialGroup.h"
#include "app/settings/ExportPresetsDialog.h"
#include "app/settings/ExportPresetsState.h"
#include "app/settings/HealthCard.h"
#include "app/settings/ImportPresetsDialog.h"
#include "app/settings/ImportPresetsState.h"
#include "app/settings/SoftwareUpdateSection.h"
#include "store/SettingsStore.h"
#include "ui/Accessible.h"
#include "ui/Card.h"
#include "ui/IconLabel.h"
#include "ui/Icons.h"
#include "ui/SheetFollower.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

using Field = SettingsState::Field;
using Service = DiagnosticsState::Service;

namespace {

// A bold label whose point size is the default times scale: 1.45 for the page title, 1.2 for
// section titles and 1.1 for the vault title.
QLabel* heading(const QString& text, QWidget* parent, qreal scale)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The "secondary" dynamic property is what the stylesheet can select on for muted text; word
    // wrap lets long explanations fold inside the card.
    label->setProperty("secondary", true);
    label->setWordWrap(true);
    return label;
}

QLabel* badge(const QString& text, const QString& tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The tone goes into the "badge" property, for example "success". The vault badge is created
    // with empty text, which refreshSecretPlace fills in.
    label->setProperty("badge", tone);
    return label;
}

QString keyringDescription()
{
    // Shown by refreshSecretPlace while the secrets are in the keyring.
    return QStringLiteral("API Tokens and Passwords are kept in your desktop's keyring (the Secret Service), which "
                          "your login unlocks and which other programs reach only through it; ~/.korvane holds no "
                          "secret. The command line reads the same keyring over the session bus.");
}

QString vaultDescription()
{
#ifdef Q_OS_MACOS
    const QString identifier = QStringLiteral("this Mac's hardware identifier (IOPlatformUUID)");
#else
    const QString identifier = QStringLiteral("this machine's identifier (/etc/machine-id)");
#endif
    return QStringLiteral("API Tokens and Passwords are encrypted at rest with AES-256-GCM in ~/.korvane/vault.enc, "
                          "under a key derived from ") +
           identifier +
           QStringLiteral(" and your login name, in a file with POSIX 0600 private permissions. A copy of the vault "
                          "file does not open on another machine or account; programs running under your own "
                          "account are not kept out. No system password prompts required.");
}

QString hostOrNotConfigured(const QString& address)
{
    // An empty address shows "not configured" on a health card; any other address is shown exactly
    // as typed.
    return address.isEmpty() ? QStringLiteral("not configured") : address;
}

} // namespace

SettingsView::SettingsView(QWidget* parent)
    : SettingsView(SettingsState::create(), parent)
{}

SettingsView::SettingsView(std::shared_ptr<SettingsState> state, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("settingsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScrollArea"));
    // Tab reaches every control and scrolls it into view: the page itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The page is resized to the viewport, so the cards take the visible width and the page
    // scrolls vertically as it grows.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("settingsPage"));
    page->setProperty("page", true);
    // Sections are stacked top to bottom in the order they are added below; the divider separates
    // the health cards from the credential fields.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 18, 20, 24);
    layout->setSpacing(16);
    layout->addWidget(buildHeaderCard());
    layout->addWidget(buildVaultCard());
    layout->addWidget(buildHealthSection());
    auto* divider = new QFrame(page);
    divider->setProperty("frame", QStringLiteral("divider"));
    layout->addWidget(divider);
    layout->addWidget(buildCredentialsSection());
    layout->addWidget(buildSaveRow());
    layout->addWidget(buildSharingCard());
    // The update section gets a reference to the sub-state owned by SettingsState, which m_state
    // keeps alive as long as this view.
    m_updateSection = new SoftwareUpdateSection(*m_state->softwareUpdate(), page);
    layout->addWidget(m_updateSection);
    // The trailing stretch keeps the cards at the top when the page is taller than its content.
    layout->addStretch(1);
    scroll->setWidget(page);

    SettingsState* s = m_state.get();
    // Each signal has its own refresh, so typing in a field redraws the fields, not the whole
    // page.
    connect(s, &SettingsState::changed, this, &SettingsView::refresh);
    connect(s, &SettingsState::settingsChanged, this, &SettingsView::refreshFields);
    connect(s->diagnostics().get(), &DiagnosticsState::changed, this, &SettingsView::refreshHealth);

    // The labels built above start empty or hold first values, and these three calls fill
    // everything before the first signal arrives.
    refresh();
    refreshFields();
    refreshHealth();
    // Every showing of the screen checks the services again.
    m_state->appear();
}

SettingsView::~SettingsView()
{
    // The sheets go with the screen; the state keeps whether they were open.
    SheetFollower::release(this, m_exportDialog);
    SheetFollower::release(this, m_importDialog);
}

// ---- construction ----

QWidget* SettingsView::buildHeaderCard()
{
    auto* card = new Card(QString(), this);
    card->setObjectName(QStringLiteral("settingsHeaderCard"));
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(heading(QStringLiteral("Settings & System Diagnostics"), card, 1.45));
    texts->addWidget(secondaryText(
        QStringLiteral("Configure enterprise credentials, vault security, team presets, and updates."), card));
    row->addLayout(texts, 1);

    auto* versionBox = new QFrame(card);
    versionBox->setProperty("badge", QStringLiteral("success"));
    auto* versionRow = new QHBoxLayout(versionBox);
    versionRow->setContentsMargins(10, 4, 10, 4);
    versionRow->setSpacing(6);
    auto* versionIcon = new IconLabel(QStringLiteral("checkmark.seal.fill"), IconRole::Success, 14, versionBox);
    versionIcon->setObjectName(QStringLiteral("versionIcon"));
    // The version text is set here at build time and again on every refresh().
    m_versionLabel = new QLabel(m_state->versionText(), versionBox);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setProperty("tone", QStringLiteral("success"));
    // The system's fixed-width font in bold sets the version apart from the body text.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    m_versionLabel->setFont(mono);
    versionRow->addWidget(versionIcon);
    versionRow->addWidget(m_versionLabel);
    row->addWidget(versionBox, 0, Qt::AlignVCenter);
    card->bodyLayout()->addLayout(row);
    return card;
}

QWidget* SettingsView::buildVaultCard()
{
    auto* card = new Card(QString(), this);
    card->setObjectName(QStringLiteral("vaultCard"));
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    auto* vaultIcon = new IconLabel(QStringLiteral("lock.shield.fill"), IconRole::Success, 34, card);
    vaultIcon->setObjectName(QStringLiteral("vaultIcon"));
    row->addWidget(vaultIcon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    // The title, badge, description and storage line say where the secrets are now; refresh()
    // sets them.
    m_vaultTitle = heading(QString(), card, 1.1);
    m_vaultTitle->setObjectName(QStringLiteral("vaultTitleLabel"));
    // A minimum width of 1 lets the title be squeezed narrower than its text instead of forcing
    // the card wider.
    m_vaultTitle->setMinimumWidth(1);
    titleRow->addWidget(m_vaultTitle);
    m_vaultBadge = badge(QString(), QStringLiteral("success"), card);
    m_vaultBadge->setObjectName(QStringLiteral("vaultBadgeLabel"));
    titleRow->addWidget(m_vaultBadge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_vaultDescription = secondaryText(QString(), card);
    m_vaultDescription->setObjectName(QStringLiteral("vaultDescriptionLabel"));
    texts->addWidget(m_vaultDescription);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(24);
    // Both labels get the same tone and a fixed font at 0.9 of its size. The first keeps its fixed
    // text, and the second starts empty.
    for (const QString& text : {QStringLiteral("Status: Active & Silent"), QString()}) {
        auto* status = new QLabel(text, card);
        status->setProperty("tone", QStringLiteral("success"));
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(font.pointSizeF() * 0.9);
        status->setFont(font);
        statusRow->addWidget(status);
        m_vaultStorage = status; // the second: the storage line
    }
    // After the loop m_vaultStorage is the second label, the one refreshSecretPlace rewrites.
    m_vaultStorage->setObjectName(QStringLiteral("vaultStorageLabel"));
    statusRow->addStretch(1);
    texts->addLayout(statusRow);

    // Where the secrets are, and the choice that moves them.
    auto* placeRow = new QHBoxLayout();
    placeRow->setSpacing(12);
    m_secretPlaceLabel = new QLabel(card);
    m_secretPlaceLabel->setObjectName(QStringLiteral("secretPlaceLabel"));
    placeRow->addWidget(m_secretPlaceLabel);
    m_secretPlaceCombo = new QComboBox(card);
    m_secretPlaceCombo->setObjectName(QStringLiteral("secretPlaceCombo"));
    m_secretPlaceCombo->setAccessibleName(QStringLiteral("Where the secrets are kept"));
    // On Linux a combo box is read by its value and its label (the buddy relation).
    m_secretPlaceLabel->setBuddy(m_secretPlaceCombo);
    // Item order matters: the keyring is index 0 and the vault index 1, and refreshSecretPlace
    // enables or disables item 0 as the keyring entry. Each item carries its SecretPlace as item
    // data.
    m_secretPlaceCombo->addItem(SettingsStore::placeName(SettingsState::SecretPlace::Keyring),
                                QVariant::fromValue(SettingsState::SecretPlace::Keyring));
    m_secretPlaceCombo->addItem(SettingsStore::placeName(SettingsState::SecretPlace::Vault),
                                QVariant::fromValue(SettingsState::SecretPlace::Vault));
    // activated fires only on a user's choice, not on setCurrentIndex, so refreshSecretPlace can
    // line the combo up with the state without starting a move.
    connect(m_secretPlaceCombo, &QComboBox::activated, this, [this](int index) {
        m_state->chooseSecretPlace(m_secretPlaceCombo->itemData(index).value<SettingsState::SecretPlace>());
    });
    placeRow->addWidget(m_secretPlaceCombo);
    placeRow->addStretch(1);
    texts->addLayout(placeRow);
    m_secretPlaceNotice = new QLabel(card);
    m_secretPlaceNotice->setObjectName(QStringLiteral("secretPlaceNoticeLabel"));
    m_secretPlaceNotice->setWordWrap(true);
    // Hidden until placeNotice() returns something.
    m_secretPlaceNotice->hide();
    texts->addWidget(m_secretPlaceNotice);
    row->addLayout(texts, 1);
    card->bodyLayout()->addLayout(row);
    return card;
}

QWidget* SettingsView::buildHealthSection()
{
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(heading(QStringLiteral("Live System Health"), section, 1.2));
    titleRow->addStretch(1);
    m_healthProgress = new QProgressBar(section);
    m_healthProgress->setObjectName(QStringLiteral("healthCheckProgress"));
    // A 0 to 0 range turns the bar into a busy indicator with no percentage; refreshHealth shows
    // it only while a check runs.
    m_healthProgress->setRange(0, 0);
    m_healthProgress->setTextVisible(false);
    m_healthProgress->setFixedSize(56, 8);
    // The button's text and icon are left empty here and set by refreshHealth according to whether
    // a check is running.
    m_healthButton = new QPushButton(section);
    m_healthButton->setObjectName(QStringLiteral("healthCheckButton"));
    m_healthButton->setProperty("secondary", true);
    m_healthButton->setCursor(Qt::PointingHandCursor);
    // A click leaves the focus where it was: the button is disabled while the check runs, and the
    // focus would otherwise jump into the next field with its text selected.
    m_healthButton->setFocusPolicy(Qt::TabFocus);
    m_healthButton->setAccessibleDescription(QStringLiteral("Checks Jira, Bitbucket, Jenkins and the local storage"));
    connect(m_healthButton, &QPushButton::clicked, this, [this] { m_state->diagnostics()->runDiagnostics(); });
    titleRow->addWidget(m_healthProgress);
    titleRow->addWidget(m_healthButton);
    layout->addLayout(titleRow);

    auto* cards = new QGridLayout();
    cards->setSpacing(12);
    // One entry per remote service, giving the service key, the icon's symbol name, the card title
    // and the object name.
    const struct
    {
        Service service;
        const char* icon;
        const char* title;
        const char* name;
    } remote[] = {{Service::Jira, "checklist", "Jira Cloud", "jiraHealthCard"},
                  {Service::Bitbucket, "shippingbox.fill", "Bitbucket", "bitbucketHealthCard"},
                  {Service::Jenkins, "gearshape.2.fill", "Jenkins Dev", "jenkinsHealthCard"}};
    int column = 0;
    for (const auto& entry : remote) {
        auto* card = new HealthCard(QString::fromLatin1(entry.icon), QString::fromLatin1(entry.title), section);
        card->setObjectName(QString::fromLatin1(entry.name));
        // refreshHealth walks this map. The local storage card is kept apart because its health
        // comes from localStorage(), not from health(service).
        m_healthCards.insert(entry.service, card);
        cards->addWidget(card, 0, column);
        // After the loop column is 3, so the local card takes the fourth column with the same
        // stretch as the others.
        cards->setColumnStretch(column++, 1);
    }
    m_localCard = new HealthCard(QStringLiteral("externaldrive.fill"), QStringLiteral("Local Storage"), section);
    m_localCard->setObjectName(QStringLiteral("localStorageHealthCard"));
    // A fixed host line that refreshFields never touches.
    m_localCard->setHost(QStringLiteral("~/.korvane/data.json"));
    cards->addWidget(m_localCard, 0, column);
    cards->setColumnStretch(column, 1);
    layout->addLayout(cards);
    return section;
}

QWidget* SettingsView::buildCredentialsSection()
{
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(heading(QStringLiteral("API Credentials & Endpoints"), section, 1.2));
    auto* groups = new QHBoxLayout();
    groups->setSpacing(12);
    // One CredentialGroup per service, each given equal stretch.
    for (Service service : {Service::Jira, Service::Bitbucket, Service::Jenkins})
        groups->addWidget(buildGroup(service), 1);
    layout->addLayout(groups);
    return section;
}

CredentialGroup* SettingsView::buildGroup(Service service)
{
    struct Row
    {
        Field field;
        const char* label;
        const char* name;
        const char* placeholder;
    };
    struct Group
    {
        const char* icon;
        const char* title;
        const char* name;
        QList<Row> rows;
        const char* hint;
        QList<Row> advanced; // under a small "Advanced" caption
    };
    // One caption shared by the three secret fields; refreshSecretPlace swaps it for the keyring
    // caption while the secrets are there.
    static constexpr const char* token = "API Token (Encrypted Vault)";
    // Built once, on the first call; an empty placeholder string means the field shows none.
    static const Group groups[] = {
        {"checklist",
         "Jira Cloud Configuration",
         "jira",
         {{Field::JiraBaseUrl, "Base URL", "jiraBaseUrlField", "https://your-site.atlassian.net"},
          {Field::JiraEmail, "User Email", "jiraEmailField", ""},
          {Field::JiraApiToken, token, "jiraApiTokenField", ""}},
         "An Atlassian account API token (id.atlassian.com → Security → API tokens) with that account's e-mail.",
         {}},
        {"shippingbox.fill",
         "Bitbucket Cloud Configuration",
         "bitbucket",
         {{Field::BitbucketWorkspace, "Workspace Slug", "bitbucketWorkspaceField", ""},
          {Field::BitbucketUsername, "Username / Email", "bitbucketUsernameField", ""},
          {Field::BitbucketPassword, token, "bitbucketPasswordField", ""}},
         "An Atlassian account API token with Bitbucket scopes, with that account's e-mail.",
         {{Field::BitbucketApiBaseUrl, "API Address (empty for the public API)", "bitbucketApiBaseUrlField",
           "https://api.bitbucket.org/2.0"}}},
        {"gearshape.2.fill",
         "Jenkins Server Configuration",
         "jenkins",
         {{Field::JenkinsBaseUrl, "Base URL", "jenkinsBaseUrlField", "https://jenkins.example.com"},
          {Field::JenkinsUser, "Username", "jenkinsUserField", ""},
          {Field::JenkinsApiToken, token, "jenkinsApiTokenField", ""}},
         "A Jenkins user API token (your user → Security → API Token) with that user's name.",
         {}},
    };
    // The array is indexed by the service's enum value, so its entries must stay in the order of
    // Service's values: Jira, Bitbucket, Jenkins.
    const Group& entry = groups[static_cast<int>(service)];
    auto* group = new CredentialGroup(QString::fromLatin1(entry.icon), QString::fromLatin1(entry.title),
                                      QString::fromLatin1(entry.name), this);
    // Binds every row of a list to its field in this group, keeping the rows in the order listed.
    auto addRows = [this, group](const QList<Row>& rows) {
        for (const Row& row : rows)
            bindField(group, row.field, QString::fromUtf8(row.label), QString::fromLatin1(row.name),
                      QString::fromLatin1(row.placeholder));
    };
    addRows(entry.rows);
    // The hint sits after the main rows and before any advanced ones.
    group->addHint(QString::fromUtf8(entry.hint));
    // Only groups with advanced rows get the caption; of the three, only Bitbucket has one, its
    // API address.
    if (!entry.advanced.isEmpty()) {
        group->addCaption(QStringLiteral("Advanced"));
        addRows(entry.advanced);
    }
    group->addTestRow();
    // The test button checks this one service alone, unlike the page-wide health check.
    connect(group->testButton(), &QPushButton::clicked, this,
            [this, service] { m_state->diagnostics()->testService(service); });
    // refreshHealth reads this map to show each group's test state and result.
    m_groups.insert(service, group);
    return group;
}

void SettingsView::bindField(CredentialGroup* group, Field field, const QString& label, const QString& name,
                             const QString& placeholder)
{
    // The three token fields are secret, and isAddress() picks the address fields;
    // CredentialGroup::addField receives both flags.
    const bool secret =
        field == Field::JiraApiToken || field == Field::BitbucketPassword || field == Field::JenkinsApiToken;
    QLineEdit* edit = group->addField(label, name, secret, SettingsState::isAddress(field), placeholder);
    // textEdited fires only for the user's typing, not for setText, so refreshFields writing the
    // stored value back does not send it to the state again.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { m_state->setText(field, text); });
    // m_fields and m_fieldGroups are appended together, so in refreshFields index i names a field
    // and its group.
    m_fields.append({field, edit});
    m_fieldGroups.append(group);
}

QWidget* SettingsView::buildSaveRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // "&&" shows a single ampersand, since a single & would mark the next letter as a mnemonic;
    // refreshSecretPlace replaces the text to name the real place.
    m_saveButton = new QPushButton(QStringLiteral("Save to Vault && Config"), row);
    m_saveButton->setObjectName(QStringLiteral("saveSettingsButton"));
    m_saveButton->setProperty("primary", true);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setIcon(Icons::icon(QStringLiteral("lock.shield.fill"), IconRole::OnAccent));
    // refresh() disables the button while a save runs, and the state also ignores a second save.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { m_state->save(); });
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addWidget(m_saveButton);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    m_saveNotice = new QLabel(row);
    m_saveNotice->setObjectName(QStringLiteral("saveNoticeLabel"));
    m_saveNotice->setWordWrap(true);
    QFont bold = m_saveNotice->font();
    bold.setBold(true);
    m_saveNotice->setFont(bold);
    m_saveNotice->hide();
    layout->addWidget(m_saveNotice);
    return row;
}

QWidget* SettingsView::buildSharingCard()
{
    auto* card = new Card(QStringLiteral("Team Preset Sharing & Sync"), this);
    card->setObjectName(QStringLiteral("sharingCard"));
    auto* sharingIcon = new IconLabel(QStringLiteral("person.2.fill"), IconRole::Accent, 18, card);
    sharingIcon->setObjectName(QStringLiteral("sharingIcon"));
    // The icon goes in at index 0, ahead of the card's title in the header row.
    card->headerLayout()->insertWidget(0, sharingIcon);
    card->bodyLayout()->addWidget(
        secondaryText(QStringLiteral("Share project presets across your engineering team. Export your presets to a "
                                     ".json file or import configurations from teammates."),
                      card));
    m_presetCount = new QLabel(card);
    m_presetCount->setObjectName(QStringLiteral("presetCountLabel"));
    QFont bold = m_presetCount->font();
    bold.setBold(true);
    m_presetCount->setFont(bold);
    card->bodyLayout()->addWidget(m_presetCount);

    auto* buttons = new QHBoxLayout();
    m_exportButton = new QPushButton(QStringLiteral("Export Presets (.json)"), card);
    m_exportButton->setObjectName(QStringLiteral("exportPresetsButton"));
    m_exportButton->setProperty("secondary", true);
    m_exportButton->setCursor(Qt::PointingHandCursor);
    m_exportButton->setIcon(Icons::icon(QStringLiteral("square.and.arrow.up"), IconRole::SecondaryText));
    connect(m_exportButton, &QPushButton::clicked, this, [this] { m_state->openExport(); });
    m_importButton = new QPushButton(QStringLiteral("Import Presets (.json)"), card);
    m_importButton->setObjectName(QStringLiteral("importPresetsOpenButton"));
    m_importButton->setProperty("secondary", true);
    m_importButton->setCursor(Qt::PointingHandCursor);
    m_importButton->setIcon(Icons::icon(QStringLiteral("square.and.arrow.down"), IconRole::SecondaryText));
    connect(m_importButton, &QPushButton::clicked, this, [this] { m_state->openImport(); });
    buttons->addWidget(m_exportButton);
    buttons->addWidget(m_importButton);
    buttons->addStretch(1);
    card->bodyLayout()->addLayout(buttons);

    // Empty until refreshPresets fills it with one row per preset.
    m_presetRows = new QVBoxLayout();
    m_presetRows->setSpacing(2);
    card->bodyLayout()->addSpacing(4);
    card->bodyLayout()->addLayout(m_presetRows);
    m_presetNotice = new QLabel(card);
    m_presetNotice->setObjectName(QStringLiteral("presetNoticeLabel"));
    // The tone is fixed to danger, because the only preset notice the state sets reports a failed
    // save.
    m_presetNotice->setProperty("tone", QStringLiteral("danger"));
    m_presetNotice->setWordWrap(true);
    m_presetNotice->hide();
    card->bodyLayout()->addWidget(m_presetNotice);
    return card;
}

// ---- rendering ----

void SettingsView::refresh()
{
    const SettingsState& s = *m_state;
    m_versionLabel->setText(s.versionText());
    // Save stays disabled until the running save coroutine clears isSaving().
    m_saveButton->setEnabled(!s.isSaving());
    if (const std::optional<SettingsState::Notice> notice = s.saveNotice()) {
        m_saveNotice->setText(notice->text);
        Theme::setStyleProperty(m_saveNotice, "tone",
                                notice->ok ? QStringLiteral("success") : QStringLiteral("danger"));
        m_saveNotice->show();
    } else {
        m_saveNotice->hide();
    }
    // With no notice, the text is cleared and the label hidden.
    m_presetNotice->setText(s.presetNotice().value_or(QString()));
    m_presetNotice->setVisible(s.presetNotice().has_value());
    // The secret place and the sheets follow every changed, since moves and sheet flags also
    // travel on it.
    refreshSecretPlace();
    refreshDialogs();
}

void SettingsView::refreshSecretPlace()
{
    const SettingsState& s = *m_state;
    m_secretPlaceLabel->setText(s.secretPlaceLine());
    // One flag drives the title, badge, description, storage line, token captions and Save text
    // below.
    const bool keyring = s.secretPlace() == SettingsState::SecretPlace::Keyring;
    m_vaultTitle->setText(keyring ? QStringLiteral("Enterprise Security: System Keyring")
                                  : QStringLiteral("Enterprise Security: Machine-Bound AES-256 Vault"));
    m_vaultBadge->setText(keyring ? QStringLiteral("SYSTEM KEYRING") : QStringLiteral("MACHINE-BOUND VAULT"));
    m_vaultDescription->setText(keyring ? keyringDescription() : vaultDescription());
    // For the keyring the line names the store's place name; for the vault it is fixed text.
    m_vaultStorage->setText(keyring ? QStringLiteral("Storage: ") + SettingsStore::placeName(s.secretPlace())
                                    : QStringLiteral("Storage: Isolated 0600 Vault"));
    // The secrets' captions and Save name the place the secrets really go.
    const QString tokenCaption =
        keyring ? QStringLiteral("API Token (System Keyring)") : QStringLiteral("API Token (Encrypted Vault)");
    // Captions are found by the field's object name plus "Label"; if either widget is missing,
    // nothing happens. They are changed only when they differ, so Accessible::label runs once per
    // switch of place.
    for (const char* name : {"jiraApiTokenField", "bitbucketPasswordField", "jenkinsApiTokenField"}) {
        auto* caption = findChild<QLabel*>(QLatin1String(name) + QStringLiteral("Label"));
        auto* field = findChild<QLineEdit*>(QLatin1String(name));
        if (caption && field && caption->text() != tokenCaption) {
            caption->setText(tokenCaption);
            Accessible::label(caption, field);
        }
    }
    m_saveButton->setText(keyring ? QStringLiteral("Save to Keyring && Config")
                                  : QStringLiteral("Save to Vault && Config"));
    // findData matches the place stored as item data; the index is set only when it differs, and
    // activated stays silent, so no move starts.
    const int current = m_secretPlaceCombo->findData(QVariant::fromValue(s.secretPlace()));
    if (m_secretPlaceCombo->currentIndex() != current)
        m_secretPlaceCombo->setCurrentIndex(current);
    // The keyring entry is offered only while one answers (or holds the secrets already).
    const bool keyringChoosable = s.keyringAvailable() || s.secretPlace() == SettingsState::SecretPlace::Keyring;
    // The cast succeeds only when the combo uses a QStandardItemModel; item 0 is the keyring entry
    // added in buildVaultCard.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_secretPlaceCombo->model())) {
        if (QStandardItem* item = model->item(0))
            item->setEnabled(keyringChoosable);
    }
    // The whole combo is locked while a move runs, alongside the state's own guard.
    m_secretPlaceCombo->setEnabled(!s.isMovingSecrets());
    if (const std::optional<SettingsState::Notice> notice = s.placeNotice()) {
        m_secretPlaceNotice->setText(notice->text);
        Theme::setStyleProperty(m_secretPlaceNotice, "tone",
                                notice->ok ? QStringLiteral("success") : QStringLiteral("danger"));
        m_secretPlaceNotice->show();
    } else {
        m_secretPlaceNotice->hide();
    }
}

void SettingsView::refreshFields()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const auto& [field, edit] = m_fields.at(i);
        // The field is read through the state's binding, so fields without one show empty.
        const QString value = m_state->text(field);
        // Set only when it differs, so typing keeps its cursor.
        if (edit->text() != value)
            edit->setText(value);
        // Fields whose group returns no problem label are skipped; only address fields are checked
        // for problems.
        if (QLabel* problem = m_fieldGroups.at(i)->problemLabel(edit)) {
            const std::optional<QString> reason = m_state->problem(field);
            if (reason)
                problem->setText(reason->left(1).toUpper() + reason->mid(1) + QLatin1Char('.'));
            problem->setVisible(reason.has_value());
        }
    }
    // The host lines come from the shared settings store.
    SettingsStore& settings = SettingsStore::shared();
    m_healthCards.value(Service::Jira)->setHost(hostOrNotConfigured(settings.jiraBaseUrl()));
    m_healthCards.value(Service::Bitbucket)->setHost(m_state->bitbucketHostLine());
    m_healthCards.value(Service::Jenkins)->setHost(hostOrNotConfigured(settings.jenkinsBaseUrl()));
    // Presets live in the settings store, so they follow settingsChanged here, not changed.
    refreshPresets();
}

void SettingsView::refreshHealth()
{
    const DiagnosticsState& d = *m_state->diagnostics();
    // One flag drives the button's enabled state, text and icon, and the progress bar.
    const bool pinging = d.isPinging();
    m_healthButton->setEnabled(!pinging);
    m_healthButton->setText(pinging ? QStringLiteral("Testing...") : QStringLiteral("Run Health Check"));
    // While a check runs the button has no icon and reads "Testing...".
    m_healthButton->setIcon(
        pinging ? QIcon() : Icons::icon(QStringLiteral("arrow.triangle.2.circlepath"), IconRole::SecondaryText));
    m_healthProgress->setVisible(pinging);
    // Every remote card is updated from health(service), and the local card after the loop.
    for (auto it = m_healthCards.cbegin(); it != m_healthCards.cend(); ++it) {
        const DiagnosticsState::Health health = d.health(it.key());
        it.value()->setHealth(health.ok, health.latencyMs, health.detail);
    }
    const DiagnosticsState::Health local = d.localStorage();
    m_localCard->setHealth(local.ok, local.latencyMs, local.detail);

    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        CredentialGroup* group = it.value();
        const bool testing = d.isTesting(it.key());
        group->testButton()->setEnabled(!testing);
        QLabel* result = group->testResult();
        const std::optional<DiagnosticsState::TestResult> answer = d.testResult(it.key());
        // A group shows one of four states: testing, no answer yet (cleared), connected, or failed
        // as "✗ " followed by the detail.
        if (testing) {
            result->setText(QStringLiteral("Testing..."));
            Theme::setStyleProperty(result, "tone", QStringLiteral("neutral"));
        } else if (!answer) {
            result->clear();
        } else if (answer->health.ok) {
            // For example, a user name "build-bot" and 142 ms give "✓ Connected as build-bot in
            // 142ms"; a missing or empty name drops " as …".
            QString text = QStringLiteral("✓ Connected");
            if (answer->userName && !answer->userName->isEmpty())
                text += QStringLiteral(" as ") + *answer->userName;
            result->setText(text + QStringLiteral(" in ") + QString::number(answer->health.latencyMs) +
                            QStringLiteral("ms"));
            Theme::setStyleProperty(result, "tone", QStringLiteral("success"));
        } else {
            result->setText(QStringLiteral("✗ ") + answer->health.detail);
            Theme::setStyleProperty(result, "tone", QStringLiteral("danger"));
        }
    }
}

void SettingsView::refreshPresets()
{
    // The count is always updated, but the rows are rebuilt only when the list differs from what
    // is shown.
    m_presetCount->setText(m_state->presetCountText());
    const QList<ProjectPreset> presets = m_state->presets();
    // An equal list skips the rebuild, so an unrelated settings change does not recreate the rows
    // or take the focus away from a Delete button.
    if (presets == m_shownPresets)
        return;
    m_shownPresets = presets;
    // takeAt(0) empties the layout one item at a time. deleteLater removes the row widgets once
    // control returns to the event loop, not while a signal they sent may still be running.
    while (QLayoutItem* item = m_presetRows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const ProjectPreset& preset : presets) {
        // Rows are parented to the sharing card, which is the parent of the count label.
        auto* row = new QWidget(m_presetCount->parentWidget());
        row->setObjectName(QStringLiteral("presetRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* name = new QLabel(preset.name, row);
        name->setObjectName(QStringLiteral("presetNameLabel"));
        name->setMinimumWidth(1);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        // For example, repo "web" and job path "build/main" give "web  ·  build/main".
        auto* where = new QLabel(preset.repo + QStringLiteral("  ·  ") + preset.jobPath, row);
        where->setProperty("secondary", true);
        where->setMinimumWidth(1);
        auto* remove = new QPushButton(QStringLiteral("Delete"), row);
        remove->setObjectName(QStringLiteral("deletePresetButton"));
        remove->setProperty("secondary", true);
        remove->setProperty("presetId", preset.id);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(Icons::icon(QStringLiteral("xmark"), IconRole::SecondaryText));
        remove->setAccessibleName(QStringLiteral("Delete preset ") + preset.name);
        // The preset is captured by value, so the handler keeps its own copy after m_shownPresets
        // changes.
        connect(remove, &QPushButton::clicked, this, [this, preset] { askToDeletePreset(preset); });
        // Name and location share the row in a 2 to 3 ratio, and the button keeps its own width.
        layout->addWidget(name, 2);
        layout->addWidget(where, 3);
        layout->addWidget(remove);
        m_presetRows->addWidget(row);
    }
}

void SettingsView::askToDeletePreset(const ProjectPreset& preset)
{
    // Only one question is open at a time. An older one is closed, and WA_DeleteOnClose, set below
    // on each question, then deletes it.
    if (m_deleteQuestion)
        m_deleteQuestion->close();
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Delete Preset"),
                                     QStringLiteral("Delete the preset “") + preset.name + QStringLiteral("”?"),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("deletePresetDialog"));
    question->setInformativeText(
        QStringLiteral("It is removed from this profile and from the configuration file. Copies already exported "
                       "keep it."));
    QPushButton* confirm = question->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("deletePresetConfirmButton"));
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("deletePresetCancelButton"));
    // Cancel is the default button, so Return does not delete anything.
    question->setDefaultButton(cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Only the id is captured; deletePreset looks it up again, so a preset that is already gone is
    // skipped.
    const QString id = preset.id;
    connect(question, &QMessageBox::buttonClicked, this, [this, confirm, id](QAbstractButton* clicked) {
        if (clicked == confirm)
            m_state->deletePreset(id);
    });
    m_deleteQuestion = question;
    // open() shows the box as window-modal and returns at once; the answer arrives through
    // buttonClicked.
    question->open();
}

void SettingsView::refreshDialogs()
{
    // Each sheet is shown or removed to match the state's flag. The first lambda builds the dialog
    // on the shared sheet state, and the second sets the flag back to false for SheetFollower to
    // call.
    const SettingsState& s = *m_state;
    // Each sheet hands the focus back to the button that opened it when it closes.
    SheetFollower::follow<ExportPresetsDialog>(
        this, m_exportDialog, s.showExportModal(),
        [this] { return new ExportPresetsDialog(m_state->exportSheet(), this); },
        [this] { m_state->setShowExportModal(false); });
    SheetFollower::follow<ImportPresetsDialog>(
        this, m_importDialog, s.showImportModal(),
        [this] { return new ImportPresetsDialog(m_state->importSheet(), this); },
        [this] { m_state->setShowImportModal(false); });
}
