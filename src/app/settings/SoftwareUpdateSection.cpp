/*
 * Builds a card that shows a SoftwareUpdateState and passes the user's actions straight back to
 * it. The constructor lays out the product line, status labels, buttons, testing menu and
 * preference boxes, and connects each click or toggle to a state slot. The state's changed signal
 * drives refresh, which rewrites every label, button and box from the state, while the theme's
 * changed signal drives restyle. The state is held by reference, so it must outlive this section.
 * Both handlers run once at the end of the constructor so the first paint matches the state.
 */
#include "app/settings/SoftwareUpdateSection.h"

#include "app/settings/SoftwareUpdateState.h"
#include "ui/BusyIndicator.h"
#include "ui/IconLabel.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Texts that name the platform's own places and tools.
#ifdef Q_OS_MACOS
QString titleText(const SoftwareUpdateState&)
{
    // This variant ignores its argument; it takes the same parameter as the other platform's
    // version so the constructor has one call for both.
    return QStringLiteral("Software Updates (Sparkle & DMG Auto-Update)");
}
// Kept as UTF-8 C strings and turned into QString with fromUtf8 where the widgets are made.
const char* productText = "Velm macOS Orchestrator";
const char* openImageText = "Open .DMG";
const char* openImageHelp = "Mount and reveal Velm-v1.0.dmg in Finder";
#else
QString titleText(const SoftwareUpdateState& state)
{
    // If destinationText returned X, the title would read "Software Updates (Auto-Update of X)".
    return QStringLiteral("Software Updates (Auto-Update of ") + state.destinationText() + QLatin1Char(')');
}
const char* productText = "Velm Linux Orchestrator";
const char* openImageText = "Show Package";
const char* openImageHelp = "Open the folder holding the downloaded or built Velm package (or the installed Velm)";
#endif

// Turns a tone into the string set as a style property; Secondary becomes "neutral", and any value
// outside the four cases falls through to "neutral" as well.
QString toneName(SoftwareUpdateState::Tone tone)
{
    switch (tone) {
    case SoftwareUpdateState::Tone::Warning: return QStringLiteral("warning");
    case SoftwareUpdateState::Tone::Danger: return QStringLiteral("danger");
    case SoftwareUpdateState::Tone::Success: return QStringLiteral("success");
    case SoftwareUpdateState::Tone::Secondary: return QStringLiteral("neutral");
    }
    return QStringLiteral("neutral");
}

} // namespace

// The card title is computed from the parameter, before m_state is initialized.
SoftwareUpdateSection::SoftwareUpdateSection(SoftwareUpdateState& state, QWidget* parent)
    : Card(titleText(state), parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("softwareUpdateSection"));
    auto* icon = new IconLabel(QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), IconRole::Accent, 18, this);
    icon->setObjectName(QStringLiteral("softwareUpdateIcon"));
    // Inserting at index 0 puts the icon ahead of whatever the header layout already holds.
    headerLayout()->insertWidget(0, icon);

    auto* product = new QHBoxLayout();
    product->setSpacing(10);
    auto* name = new QLabel(QString::fromUtf8(productText), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("updateVersionLabel"));
    // A fixed-width system font keeps the version digits aligned.
    m_version->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("updateBadgeLabel"));
    product->addWidget(name);
    product->addWidget(m_version);
    product->addWidget(m_badge);
    product->addStretch(1);
    bodyLayout()->addLayout(product);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("updateStatusLabel"));
    m_status->setWordWrap(true);
    // Plain text makes the state's wording show literally, never as rich text.
    m_status->setTextFormat(Qt::PlainText);
    bodyLayout()->addWidget(m_status);
    m_channel = new QLabel(this);
    m_channel->setObjectName(QStringLiteral("updateChannelLabel"));
    m_channel->setProperty("secondary", true);
    m_channel->setWordWrap(true);
    m_channel->setTextFormat(Qt::PlainText);
    bodyLayout()->addWidget(m_channel);
    m_installation = new QLabel(this);
    m_installation->setObjectName(QStringLiteral("updateInstallationLabel"));
    m_installation->setProperty("secondary", true);
    m_installation->setWordWrap(true);
    m_installation->setTextFormat(Qt::PlainText);
    bodyLayout()->addWidget(m_installation);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_openButton = new QPushButton(QString::fromUtf8(openImageText), this);
    m_openButton->setObjectName(QStringLiteral("openInstallerImageButton"));
    m_openButton->setProperty("secondary", true);
    m_openButton->setToolTip(QString::fromUtf8(openImageHelp));
    m_openButton->setCursor(Qt::PointingHandCursor);
    m_openButton->setIcon(Icons::icon(QStringLiteral("externaldrive.fill"), IconRole::SecondaryText));
    // The receiver is the state object itself, so the click calls the state slot with no handler
    // in this class.
    connect(m_openButton, &QPushButton::clicked, &m_state, &SoftwareUpdateState::openInstallerImage);
    m_checkButton = new QPushButton(this);
    m_checkButton->setObjectName(QStringLiteral("checkForUpdatesButton"));
    m_checkButton->setProperty("secondary", true);
    m_checkButton->setCursor(Qt::PointingHandCursor);
    // A layout inside the button sets the spinner at the button's left edge, 10 pixels in; the
    // leading spaces in the "Checking..." text leave room for it.
    auto* inside = new QHBoxLayout(m_checkButton);
    inside->setContentsMargins(10, 0, 0, 0);
    m_checkSpinner = new BusyIndicator(12, m_checkButton);
    inside->addWidget(m_checkSpinner);
    inside->addStretch(1);
    connect(m_checkButton, &QPushButton::clicked, &m_state, &SoftwareUpdateState::checkForUpdates);
    m_testingButton = new QPushButton(QStringLiteral("Testing Options ▾"), this);
    m_testingButton->setObjectName(QStringLiteral("testingOptionsButton"));
    m_testingButton->setProperty("secondary", true);
    m_testingButton->setCursor(Qt::PointingHandCursor);
    m_testingMenu = new QMenu(this);
    m_testingMenu->setObjectName(QStringLiteral("testingOptionsMenu"));
    // Each testing action calls the state directly; what it changes comes back through the changed
    // signal.
    QAction* simulate = m_testingMenu->addAction(QStringLiteral("Simulate Next Update (v1.2.0)"));
    simulate->setObjectName(QStringLiteral("simulateNextUpdateAction"));
    connect(simulate, &QAction::triggered, &m_state, &SoftwareUpdateState::simulateNextUpdate);
    QAction* reset = m_testingMenu->addAction(QStringLiteral("Reset Version to v1.0.0"));
    reset->setObjectName(QStringLiteral("resetVersionAction"));
    connect(reset, &QAction::triggered, &m_state, &SoftwareUpdateState::resetVersion);
    // popup() returns at once; the menu does not run an event loop of its own.
    connect(m_testingButton, &QPushButton::clicked, this,
            [this] { m_testingMenu->popup(m_testingButton->mapToGlobal(QPoint(0, m_testingButton->height()))); });
    // The menu opens at the button's bottom-left corner, mapped to global coordinates.
    buttons->addWidget(m_openButton);
    buttons->addWidget(m_checkButton);
    buttons->addWidget(m_testingButton);
    buttons->addStretch(1);
    bodyLayout()->addLayout(buttons);

    m_autoCheck = new QCheckBox(QStringLiteral("Automatically check for updates on startup"), this);
    m_autoCheck->setObjectName(QStringLiteral("autoCheckUpdatesBox"));
    // Toggles save through the state; refresh blocks these signals so its own updates do not save.
    connect(m_autoCheck, &QCheckBox::toggled, &m_state, &SoftwareUpdateState::setAutoCheckUpdates);
    m_includeBeta = new QCheckBox(QStringLiteral("Include Beta / Pre-release builds"), this);
    m_includeBeta->setObjectName(QStringLiteral("includeBetaUpdatesBox"));
    connect(m_includeBeta, &QCheckBox::toggled, &m_state, &SoftwareUpdateState::setIncludeBetaUpdates);
    bodyLayout()->addWidget(m_autoCheck);
    bodyLayout()->addWidget(m_includeBeta);
    m_saveProblem = new QLabel(this);
    m_saveProblem->setObjectName(QStringLiteral("updatePreferencesProblemLabel"));
    // The danger tone is fixed; whether the label shows depends on refresh.
    m_saveProblem->setProperty("tone", QStringLiteral("danger"));
    m_saveProblem->setWordWrap(true);
    m_saveProblem->hide();
    bodyLayout()->addWidget(m_saveProblem);

    // Every state change repaints the whole section.
    connect(&m_state, &SoftwareUpdateState::changed, this, &SoftwareUpdateSection::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &SoftwareUpdateSection::restyle);
    refresh();
    restyle();
}

// Reads every value fresh from the state and can run any number of times with the same result for
// the same state.
void SoftwareUpdateSection::refresh()
{
    m_version->setText(m_state.versionText());
    m_badge->setText(m_state.badgeText());
    // The badge's style property is set to the tone name, e.g. "success" for Tone::Success.
    Theme::setStyleProperty(m_badge, "badge", toneName(m_state.badgeTone()));
    m_status->setText(m_state.statusText());
    Theme::setStyleProperty(m_status, "tone", toneName(m_state.statusTone()));
    m_channel->setText(m_state.channelText());
    m_installation->setText(m_state.installationText());

    const bool checking = m_state.isChecking();
    // The same canCheck flag enables both the check button and the testing button.
    m_checkButton->setEnabled(m_state.canCheck());
    // While checking, the text gains leading spaces, the icon is cleared and the spinner shows;
    // otherwise the icon returns and the spinner hides.
    m_checkButton->setText(checking ? QStringLiteral("     Checking...") : QStringLiteral("Check for Updates..."));
    m_checkButton->setIcon(checking ? QIcon()
                                    : Icons::icon(QStringLiteral("arrow.clockwise"), IconRole::SecondaryText));
    m_checkSpinner->setVisible(checking);
    m_testingButton->setEnabled(m_state.canCheck());
    m_testingButton->setVisible(m_state.showsTestingOptions());

    // Set without signals: only the user's own clicks save.
    const QSignalBlocker autoBlocker(m_autoCheck);
    m_autoCheck->setChecked(m_state.autoCheckUpdates());
    const QSignalBlocker betaBlocker(m_includeBeta);
    m_includeBeta->setChecked(m_state.includeBetaUpdates());
    // With no save problem the optional is empty, so the label gets an empty string and is hidden.
    m_saveProblem->setText(m_state.saveProblem().value_or(QString()));
    m_saveProblem->setVisible(m_state.saveProblem().has_value());
}

void SoftwareUpdateSection::restyle()
{
    // The spinner's colour comes from the theme's dark flag, so it is reset whenever the theme
    // changes.
    m_checkSpinner->setColor(ThemeColors::textSecondary(Theme::isDark()));
}
