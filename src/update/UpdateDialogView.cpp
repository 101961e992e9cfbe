/*
 * Builds the software update dialog's widgets and keeps them in step with UpdateDialogState and
 * the UpdateService behind it. The constructor stacks a title bar over two faces: the offer face
 * (tabs, the installer or release-notes page, and an action bar) and the face shown when no
 * release is offered. The state's changed signal drives refresh, which rereads the state and
 * service and rewrites every text, pixmap, style property and visibility, so widgets hold little
 * state of their own. Buttons forward to the state's actions, except relaunch, which emits the
 * view's own relaunchRequested. An endless animation, started after the widgets exist, moves the
 * installer arrow and reports its offset to the state.
 */
#include "update/UpdateDialogView.h"

#include "ui/BusyIndicator.h"
#include "ui/Icons.h"
#include "ui/SegmentedControl.h"
#include "ui/Theme.h"
#include "update/StatusDot.h"
#include "update/UpdateDialogPalette.h"
#include "update/UpdateDialogState.h"
#include "update/UpdateLocations.h"
#include "update/UpdateService.h"
#include "update/UpdateStepBadge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Symbol name handed to Icons for the application mark; both the title badge and the source tile
// use it.
const QString appSymbol = QStringLiteral("point.3.filled.connected.trianglepath.dotted");

// Texts that name the platform's own places and tools.
#ifdef Q_OS_MACOS
QString subtitleText(const Installation&)
{
    // The macOS subtitle ignores the installation and names /Applications as the fixed
    // destination.
    return QStringLiteral("Native macOS Standalone Orchestration • Auto-Update to /Applications");
}
const char* installerSegment = "🎨 DMG Visual Installer";
// One label per step badge, in the order of UpdateDialogState::badgeState's index 0 to 3, so this
// array must keep stepCount entries.
const char* stepLabels[] = {"1. Download DMG", "2. Apple Security", "3. Copy to /Apps", "4. Relaunch"};
const char* openImageText = "📀 Open .DMG in Finder";
const char* openImageHelp = "Mount and open the DMG installer directly in macOS Finder";
const char* vaultRowText = "Keychain Security Active";
#else
QString subtitleText(const Installation& installation)
{
    // On Linux the subtitle ends with the installation's own destination text, so it differs
    // between a package and a bundle installation.
    return QStringLiteral("Native Linux Standalone Orchestration • Auto-Update of ") + installation.destinationText();
}
const char* installerSegment = "🎨 Visual Installer";
const char* stepLabels[] = {"1. Download", "2. Security Check", "3. Install", "4. Relaunch"};
const char* openImageText = "📀 Show Package in Files";
const char* openImageHelp = "Open the folder holding the downloaded or built Velm package (or the installed Velm)";
const char* vaultRowText = "Encrypted Vault Active";
#endif

// How the running application was installed, as the up-to-date face states it.
QString placeText(const Installation& installation)
{
    return installation.summaryText();
}

QLabel* label(const QString& text, QWidget* parent, const char* objectName = nullptr)
{
    // Plain-text format makes characters such as "<" in versions, paths or messages appear
    // literally instead of being read as rich text.
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    // The object name is set only when one is given; unnamed labels stay anonymous to the style
    // sheet and to lookups by name.
    if (objectName)
        l->setObjectName(QString::fromLatin1(objectName));
    return l;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    // A section caption: bold, 80% of the label's default point size, letter-spaced by one point,
    // and marked "secondary" for the style sheet.
    QLabel* l = label(text, parent);
    l->setProperty("secondary", true);
    QFont font = l->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    l->setFont(font);
    return l;
}

QLabel* iconLabel(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    QLabel* l = label(QString(), parent);
    // The pixmap is rendered at the parent's device pixel ratio, so parent must be non-null here;
    // it is dereferenced before the label exists.
    l->setPixmap(Icons::pixmap(symbol, color, size, parent->devicePixelRatioF()));
    return l;
}

QFont mono(qreal scale = 1.0, bool bold = false)
{
    // The system's fixed-width font, scaled from its default point size; for example scale 0.9 on
    // a 10 pt font gives 9 pt.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}

QPushButton* button(const QString& text, const char* objectName, const char* kind, QWidget* parent)
{
    QString escaped = text;
    // Each "&" is doubled so the button shows it instead of turning the next letter into a
    // mnemonic, e.g. "Install to Applications & Update" keeps its ampersand.
    auto* b = new QPushButton(escaped.replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    // `kind` becomes a boolean dynamic property such as "primary" or "secondary", which the style
    // sheet can select on.
    b->setProperty(kind, true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QFrame* tile(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    // Cards are marked through the "frame" property rather than a subclass, so their look comes
    // entirely from the style sheet.
    frame->setProperty("frame", QStringLiteral("card"));
    return frame;
}

} // namespace

UpdateDialogView::UpdateDialogView(UpdateService& service, QWidget* parent)
    : QDialog(parent)
    , m_state(new UpdateDialogState(service, this))
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Software Update"));
    Theme::applyDarkSheet(this);
    // A fixed size keeps the layout from growing with long messages; texts that could be long wrap
    // instead.
    setFixedSize(fixedWidth, fixedHeight);
    // Window modality blocks input to the parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(buildTitleBar());
    m_faces = new QStackedWidget(this);
    m_offerFace = buildOfferFace();
    m_upToDateFace = buildUpToDateFace();
    m_faces->addWidget(m_offerFace);
    m_faces->addWidget(m_upToDateFace);
    // Stretch factor 1 gives the faces all the height the title bar leaves.
    layout->addWidget(m_faces, 1);

    // Every change in the state redraws the whole view; there is no per-field update path.
    connect(m_state, &UpdateDialogState::changed, this, &UpdateDialogView::refresh);
    // All close paths, the ✕, "Remind Me Later" and "Done", end here after the state's close, so
    // the dialog finishes with a Rejected result.
    connect(m_state, &UpdateDialogState::closeRequested, this, &QDialog::reject);
    // The first refresh has to run after both faces are built, since it writes into every member
    // widget, and it picks the right face before the dialog is first shown.
    refresh();
    // Started last because the animation's callback moves m_arrow, which exists only once the
    // installer page is built.
    startArrowAnimation();
}

UpdateDialogView::~UpdateDialogView() = default;

QWidget* UpdateDialogView::buildTitleBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // A 22-pixel white icon centred in a 40 by 40 badge.
    QLabel* badge = iconLabel(appSymbol, Qt::white, 22, bar);
    badge->setProperty("mark", QStringLiteral("icon"));
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    QLabel* title = label(QStringLiteral("KORVANE SOFTWARE UPDATE"), bar, "updateTitleLabel");
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    bold.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    title->setFont(bold);
    // Left empty here; refresh fills it and sets its "badge" and "tone" properties.
    m_versionBadge = label(QString(), bar, "updateVersionBadge");
    m_versionBadge->setFont(mono(0.9, true));
    titleRow->addWidget(title);
    titleRow->addWidget(m_versionBadge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // The subtitle is computed once from the installation and never refreshed.
    QLabel* subtitle = label(subtitleText(m_state->service().installation()), bar, "updateSubtitleLabel");
    subtitle->setProperty("secondary", true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    QPushButton* close = button(QStringLiteral("✕"), "updateCloseButton", "secondary", bar);
    close->setFixedSize(30, 30);
    // "✕" is read as a multiplication sign.
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAccessibleDescription(QStringLiteral("Closes the software update window"));
    // The ✕ goes to the state, which tells the service to stop asking for the dialog and then
    // emits closeRequested.
    connect(close, &QPushButton::clicked, m_state, &UpdateDialogState::close);
    row->addWidget(close, 0, Qt::AlignTop);
    return bar;
}

QWidget* UpdateDialogView::buildOfferFace()
{
    auto* face = new QWidget(this);
    face->setObjectName(QStringLiteral("updateOfferFace"));
    auto* layout = new QVBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* tabRow = new QHBoxLayout();
    m_tabs = new SegmentedControl(face);
    m_tabs->addSegment(QString::fromUtf8(installerSegment), QStringLiteral("installerTabButton"));
    m_tabs->addSegment(QStringLiteral("📋 Release Notes (Changelog)"), QStringLiteral("notesTabButton"));
    // Segment 0 selects "installer", any other "notes"; the visible page follows the state, since
    // refresh sets both the control's index and the page from selectedTab.
    connect(m_tabs, &SegmentedControl::segmentClicked, this, [this](int index) {
        m_state->setSelectedTab(index == 0 ? QStringLiteral("installer") : QStringLiteral("notes"));
    });
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    m_updatingLabel = label(QString(), face, "updatingLabel");
    m_updatingLabel->setFont(mono(0.9));
    m_updatingLabel->setProperty("secondary", true);
    tabRow->addWidget(m_updatingLabel);
    layout->addLayout(tabRow);
    m_simulationNotice = label(QString(), face, "simulationNoticeLabel");
    m_simulationNotice->setProperty("tone", QStringLiteral("sky"));
    // Wraps because the face has a fixed width and the notice can be longer than one line; refresh
    // hides it while its text is empty.
    m_simulationNotice->setWordWrap(true);
    layout->addWidget(m_simulationNotice);

    // Page order must match refresh, which shows index 0 for the installer tab and 1 for the
    // notes.
    m_pages = new QStackedWidget(face);
    m_pages->addWidget(buildInstallerPage());
    m_pages->addWidget(buildNotesPage());
    layout->addWidget(m_pages, 1);
    layout->addWidget(buildActionBar());
    return face;
}

QWidget* UpdateDialogView::buildInstallerPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("installerPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // Builds one card: caption, 34-pixel icon, then the two given labels, which are reparented
    // from the page into the frame and restyled bold and monospace.
    auto makeTile = [page](const QString& title, const QString& symbol, const QColor& color, QLabel* nameLabel,
                           QLabel* detail) {
        QFrame* frame = tile(page);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(4);
        column->addWidget(caption(title, frame), 0, Qt::AlignHCenter);
        column->addWidget(iconLabel(symbol, color, 34, frame), 0, Qt::AlignHCenter);
        nameLabel->setParent(frame);
        QFont bold = nameLabel->font();
        bold.setBold(true);
        nameLabel->setFont(bold);
        column->addWidget(nameLabel, 0, Qt::AlignHCenter);
        detail->setParent(frame);
        detail->setFont(mono(0.85));
        column->addWidget(detail, 0, Qt::AlignHCenter);
        return frame;
    };
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(8);
    m_sourceVersion = label(QString(), page, "sourceVersionLabel");
    m_sourceVersion->setProperty("tone", QStringLiteral("sky"));
    m_sourceName = label(QString(), page, "sourceNameLabel");
    // In the source card the package name is the bold line and the version the smaller monospace
    // line beneath it.
    tiles->addWidget(makeTile(QStringLiteral("SOURCE PACKAGE"), appSymbol, UpdateDialogPalette::sky(), m_sourceName,
                              m_sourceVersion),
                     1);
    // The arrow sits in a fixed 40 by 40 box outside any layout, so the animation can move it
    // freely without shifting the two cards.
    m_arrowBox = new QWidget(page);
    m_arrowBox->setFixedSize(40, 40);
    m_arrow = label(QStringLiteral("➔"), m_arrowBox, "installerArrow");
    QFont arrowFont = m_arrow->font();
    arrowFont.setPointSizeF(arrowFont.pointSizeF() * 1.6);
    m_arrow->setFont(arrowFont);
    m_arrow->setProperty("tone", QStringLiteral("sky"));
    m_arrow->adjustSize();
    // Base position x = 6, vertically centred; for a 24-pixel-high arrow, y = (40 − 24) / 2 = 8.
    m_arrow->move(6, (40 - m_arrow->height()) / 2);
    tiles->addWidget(m_arrowBox, 0, Qt::AlignVCenter);
    // What this installation is: the package, the bundle's folder, or a development build.
    m_destinationName = label(QString(), page, "destinationNameLabel");
    m_destinationName->setAlignment(Qt::AlignHCenter);
    m_destinationDetail = label(QString(), page, "destinationPathLabel");
    m_destinationDetail->setProperty("secondary", true);
    tiles->addWidget(makeTile(QStringLiteral("DESTINATION"), QStringLiteral("folder.fill"), UpdateDialogPalette::sky(),
                              m_destinationName, m_destinationDetail),
                     1);
    layout->addLayout(tiles);

    // When PackageKit could not install the downloaded package: the command that does.
    m_manualCommandRow = tile(page);
    m_manualCommandRow->setObjectName(QStringLiteral("manualCommandRow"));
    auto* manual = new QVBoxLayout(m_manualCommandRow);
    manual->setContentsMargins(14, 8, 14, 8);
    manual->setSpacing(4);
    m_manualCommandFolder = label(QString(), m_manualCommandRow, "manualCommandFolderLabel");
    m_manualCommandFolder->setProperty("secondary", true);
    // Folder and command are selectable so the user can copy them by hand as well as with the Copy
    // button.
    m_manualCommandFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    manual->addWidget(m_manualCommandFolder);
    auto* commandRow = new QHBoxLayout();
    m_manualCommand = label(QString(), m_manualCommandRow, "manualCommandLabel");
    m_manualCommand->setFont(mono(0.9));
    m_manualCommand->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandRow->addWidget(m_manualCommand, 1);
    QPushButton* copy = button(QStringLiteral("Copy"), "copyManualCommandButton", "secondary", m_manualCommandRow);
    copy->setAccessibleName(QStringLiteral("Copy install command"));
    // Copying is the state's job; the view only wires the button.
    connect(copy, &QPushButton::clicked, m_state, &UpdateDialogState::copyManualCommand);
    commandRow->addWidget(copy);
    manual->addLayout(commandRow);
    layout->addWidget(m_manualCommandRow);

    QFrame* panel = tile(page);
    panel->setObjectName(QStringLiteral("progressPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(14, 10, 14, 12);
    panelLayout->setSpacing(8);
    auto* captionRow = new QHBoxLayout();
    captionRow->setSpacing(6);
    m_progressDot = label(QString(), panel, "progressDot");
    // A 10 by 10 dot whose colour refresh sets, blue while running and emerald once completed.
    m_progressDot->setFixedSize(10, 10);
    captionRow->addWidget(m_progressDot);
    captionRow->addWidget(caption(QStringLiteral("1-CLICK UPDATE"), panel));
    captionRow->addStretch(1);
    panelLayout->addLayout(captionRow);
    m_progressBar = new QProgressBar(panel);
    m_progressBar->setObjectName(QStringLiteral("installProgressBar"));
    // A range of 0 to 1000 maps the service's progress fraction with three decimals; refresh
    // multiplies by 1000, so 0.4567 becomes 457.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    panelLayout->addWidget(m_progressBar);

    auto* badges = new QHBoxLayout();
    badges->setSpacing(6);
    // A chevron precedes every badge but the first, giving four badges and three chevrons;
    // m_badges keeps the step order badgeState expects.
    for (int i = 0; i < UpdateDialogState::stepCount; ++i) {
        if (i > 0)
            badges->addWidget(
                iconLabel(QStringLiteral("chevron.right"), UpdateDialogPalette::secondaryText(), 12, panel));
        auto* badge = new UpdateStepBadge(QString::fromUtf8(stepLabels[i]), panel);
        badge->setObjectName(QStringLiteral("stepBadge%1").arg(i + 1));
        m_badges.append(badge);
        badges->addWidget(badge);
    }
    badges->addStretch(1);
    panelLayout->addLayout(badges);

    auto* status = new QHBoxLayout();
    status->setSpacing(6);
    m_statusIcon = label(QString(), panel, "statusIcon");
    m_stepMessage = label(QString(), panel, "stepMessageLabel");
    m_stepMessage->setFont(mono(0.9));
    m_stepMessage->setWordWrap(true);
    // A minimum width of 1 lets the layout give the wrapped message less than its natural width,
    // so long messages wrap instead of crowding the spinner.
    m_stepMessage->setMinimumWidth(1);
    m_statusSpinner = new BusyIndicator(12, panel);
    m_statusSpinner->setObjectName(QStringLiteral("statusSpinner"));
    m_statusSpinner->setColor(UpdateDialogPalette::sky());
    status->addWidget(m_statusIcon, 0, Qt::AlignTop);
    status->addWidget(m_stepMessage, 1);
    status->addWidget(m_statusSpinner, 0, Qt::AlignTop);
    panelLayout->addLayout(status);
    layout->addWidget(panel);
    layout->addStretch(1);
    return page;
}

QWidget* UpdateDialogView::buildNotesPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("notesPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_notesTitle = label(QString(), page, "notesTitleLabel");
    m_notesTitle->setProperty("tone", QStringLiteral("sky"));
    m_notesTitle->setWordWrap(true);
    QFont bold = m_notesTitle->font();
    bold.setBold(true);
    m_notesTitle->setFont(bold);
    layout->addWidget(m_notesTitle);
    // The notes as written: Markdown marks stay as they are.
    m_notes = new QPlainTextEdit(page);
    m_notes->setObjectName(QStringLiteral("releaseNotesText"));
    m_notes->setReadOnly(true);
    m_notes->setProperty("textArea", true);
    // Lines wrap at the editor's width, so long note lines need no horizontal scrolling in the
    // fixed-size dialog.
    m_notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_notes, 1);
    return page;
}

QWidget* UpdateDialogView::buildActionBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QPushButton* open = button(QString::fromUtf8(openImageText), "openInstallerImageButton", "secondary", bar);
    // The tooltip carries the platform text saying what opening the image or package folder does.
    open->setIcon(Icons::icon(QStringLiteral("externaldrive.fill"), UpdateDialogPalette::secondaryText()));
    open->setToolTip(QString::fromUtf8(openImageHelp));
    connect(open, &QPushButton::clicked, m_state, &UpdateDialogState::openInstallerImage);
    QPushButton* later = button(QStringLiteral("Remind Me Later"), "remindLaterButton", "secondary", bar);
    connect(later, &QPushButton::clicked, m_state, &UpdateDialogState::close);
    row->addWidget(open);
    row->addWidget(later);
    row->addStretch(1);

    m_installButton = button(QString(), "installButton", "primary", bar);
    // A minimum width keeps the longest install texts and the spinner on one line.
    m_installButton->setMinimumWidth(280);
    // The spinner is laid out inside the button, pinned left by the stretch; refresh prefixes the
    // text with spaces while it shows so the two do not overlap.
    auto* inside = new QHBoxLayout(m_installButton);
    inside->setContentsMargins(12, 0, 0, 0);
    m_installSpinner = new BusyIndicator(14, m_installButton);
    m_installSpinner->setColor(UpdateDialogPalette::secondaryText());
    inside->addWidget(m_installSpinner);
    inside->addStretch(1);
    connect(m_installButton, &QPushButton::clicked, m_state, &UpdateDialogState::install);
    m_relaunchButton = button(QString(), "relaunchButton", "primary", bar);
    m_relaunchButton->setIcon(Icons::icon(QStringLiteral("bolt.fill"), Qt::white));
    // Relaunch is not a state action: the view re-emits it as relaunchRequested for whoever opened
    // the dialog.
    connect(m_relaunchButton, &QPushButton::clicked, this, &UpdateDialogView::relaunchRequested);
    row->addWidget(m_installButton);
    row->addWidget(m_relaunchButton);
    return bar;
}

QWidget* UpdateDialogView::buildUpToDateFace()
{
    auto* face = new QWidget(this);
    face->setObjectName(QStringLiteral("upToDateFace"));
    auto* layout = new QVBoxLayout(face);
    layout->setContentsMargins(30, 10, 30, 0);
    layout->setSpacing(10);
    // This stretch and the one before the buttons centre the verdict block vertically and keep the
    // buttons at the bottom.
    layout->addStretch(1);
    // Up to date, no feed to ask, or a failed check: the emblem, the heading and the texts follow
    // what the last check concluded.
    m_verdictEmblem = label(QString(), face, "upToDateEmblem");
    layout->addWidget(m_verdictEmblem, 0, Qt::AlignHCenter);
    m_verdictHeading = label(QString(), face, "upToDateHeading");
    QFont big = m_verdictHeading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_verdictHeading->setFont(big);
    layout->addWidget(m_verdictHeading, 0, Qt::AlignHCenter);
    m_upToDateVersion = label(QString(), face, "upToDateVersionLabel");
    m_upToDateVersion->setAlignment(Qt::AlignHCenter);
    m_upToDateVersion->setWordWrap(true);
    layout->addWidget(m_upToDateVersion);
    m_verdictDetail = label(QString(), face, "upToDateDetailLabel");
    m_verdictDetail->setProperty("secondary", true);
    m_verdictDetail->setAlignment(Qt::AlignHCenter);
    m_verdictDetail->setWordWrap(true);
    layout->addWidget(m_verdictDetail);

    QFrame* rows = tile(face);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(16, 10, 16, 10);
    // Both info rows are fixed at build time; refresh does not touch them.
    const std::pair<const char*, QString> info[] = {{"lock.shield.fill", QString::fromUtf8(vaultRowText)},
                                                    {"folder.fill", placeText(m_state->service().installation())}};
    for (const auto& [symbol, text] : info) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(iconLabel(QString::fromLatin1(symbol), UpdateDialogPalette::emerald(), 16, rows));
        QLabel* line = label(text, rows);
        line->setObjectName(QStringLiteral("upToDateInfoLabel"));
        row->addWidget(line, 1);
        rowsLayout->addLayout(row);
    }
    layout->addWidget(rows);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    QPushButton* simulate =
        button(QStringLiteral("Test Update Flow (Simulate v1.2.0) ➔"), "testUpdateFlowButton", "secondary", face);
    connect(simulate, &QPushButton::clicked, m_state, &UpdateDialogState::testUpdateFlow);
    m_testUpdateFlowButton = simulate;
    QPushButton* again = button(QStringLiteral("Check Again"), "checkAgainButton", "secondary", face);
    connect(again, &QPushButton::clicked, m_state, &UpdateDialogState::checkAgain);
    QPushButton* done = button(QStringLiteral("Done"), "doneButton", "primary", face);
    connect(done, &QPushButton::clicked, m_state, &UpdateDialogState::close);
    buttons->addWidget(simulate);
    buttons->addStretch(1);
    buttons->addWidget(again);
    buttons->addWidget(done);
    layout->addStretch(1);
    layout->addLayout(buttons);
    return face;
}

void UpdateDialogView::startArrowAnimation()
{
    // 0 → 6 points and back, 0.9 s each way, for as long as the dialog lives.
    auto* group = new QSequentialAnimationGroup(this);
    // The forth animation is kept as a member while the back one is reachable only through the
    // group, which is parented to the dialog and owns both.
    m_arrowForth = new QVariantAnimation(group);
    m_arrowForth->setStartValue(0.0);
    m_arrowForth->setEndValue(6.0);
    m_arrowForth->setDuration(900);
    m_arrowForth->setEasingCurve(QEasingCurve::InOutSine);
    auto* back = new QVariantAnimation(group);
    back->setStartValue(6.0);
    back->setEndValue(0.0);
    back->setDuration(900);
    back->setEasingCurve(QEasingCurve::InOutSine);
    group->addAnimation(m_arrowForth);
    group->addAnimation(back);
    // A loop count of −1 repeats forth and back without end.
    group->setLoopCount(-1);
    // Both halves share one handler: the state gets the exact offset, while the label moves by the
    // rounded offset from base x 6, e.g. 3.4 puts it at x 9, keeping its y.
    auto move = [this](const QVariant& value) {
        m_state->setArrowOffset(value.toDouble());
        m_arrow->move(6 + qRound(value.toDouble()), m_arrow->y());
    };
    connect(m_arrowForth, &QVariantAnimation::valueChanged, this, move);
    connect(back, &QVariantAnimation::valueChanged, this, move);
    group->start();
}

void UpdateDialogView::refresh()
{
    const UpdateDialogState& s = *m_state;
    const UpdateService& service = s.service();
    const bool offer = s.offersRelease();
    // The offer face shows whenever a release is offered; otherwise the verdict face shows,
    // whatever the verdict.
    m_faces->setCurrentWidget(offer ? m_offerFace : m_upToDateFace);

    // The installed version shows green only when a check found it current.
    const UpdateDialogState::Verdict verdict = s.verdict();
    m_versionBadge->setText(s.versionBadgeText());
    // The version badge is sky while a release is offered, success only for UpToDate, and unstyled
    // for NoFeed, NoArtifact and CheckFailed.
    Theme::setStyleProperty(m_versionBadge, "badge",
                            offer                                             ? QStringLiteral("sky")
                            : verdict == UpdateDialogState::Verdict::UpToDate ? QStringLiteral("success")
                                                                              : QString());
    // Red text only for a failed check with nothing offered; the property is cleared in every
    // other case.
    Theme::setStyleProperty(m_versionBadge, "tone",
                            !offer && verdict == UpdateDialogState::Verdict::CheckFailed ? QStringLiteral("danger")
                                                                                         : QString());
    m_simulationNotice->setText(s.simulationNotice());
    // Hidden while empty so the face does not keep a blank line for it.
    m_simulationNotice->setVisible(!s.simulationNotice().isEmpty());

    // Any tab value other than "installer" shows the notes.
    const bool installer = s.selectedTab() == QLatin1String("installer");
    m_tabs->setCurrentIndex(installer ? 0 : 1);
    m_pages->setCurrentIndex(installer ? 0 : 1);
    m_updatingLabel->setText(s.updatingText());
    m_sourceName->setText(s.sourceNameText());
    m_sourceVersion->setText(s.sourceVersionText());
    m_destinationName->setText(s.destinationText());
    m_destinationDetail->setText(s.destinationDetail());
    // The manual-command card appears only when the state has a command; its folder line is
    // rewritten regardless as "In " + folder + ":".
    m_manualCommandRow->setVisible(!s.manualCommand().isEmpty());
    m_manualCommandFolder->setText(QStringLiteral("In ") + s.manualCommandFolder() + QLatin1Char(':'));
    m_manualCommand->setText(s.manualCommand());
    m_testUpdateFlowButton->setVisible(s.showsTestingOptions());

    const bool completed = s.isCompleted();
    // The dot turns emerald once the installation completed and is blue otherwise.
    m_progressDot->setPixmap(StatusDot::pixmap(completed ? UpdateDialogPalette::emerald() : UpdateDialogPalette::blue(),
                                               10, devicePixelRatioF()));
    m_progressBar->setValue(qRound(service.installProgress() * 1000));
    Theme::setStyleProperty(m_progressBar, "tone", completed ? QStringLiteral("success") : QString());
    // All four badges are recomputed on every refresh from the service's current stage, progress
    // and failed stage, so a badge has no memory of earlier runs.
    for (int i = 0; i < m_badges.size(); ++i)
        m_badges.at(i)->setState(
            UpdateDialogState::badgeState(i, service.installStage(), service.installProgress(), service.failedStage()));
    const bool failed = service.stepFailed();
    // A failed step wins over completion: red cross, then green check, else a sky info mark.
    const QString statusSymbol = failed      ? QStringLiteral("xmark.circle.fill")
                                 : completed ? QStringLiteral("checkmark.circle.fill")
                                             : QStringLiteral("info.circle.fill");
    const QColor statusColour = failed      ? UpdateDialogPalette::red()
                                : completed ? UpdateDialogPalette::emerald()
                                            : UpdateDialogPalette::sky();
    m_statusIcon->setPixmap(Icons::pixmap(statusSymbol, statusColour, 14, devicePixelRatioF()));
    m_stepMessage->setText(service.stepMessage());
    Theme::setStyleProperty(m_stepMessage, "tone", failed ? QStringLiteral("danger") : QString());
    m_statusSpinner->setVisible(s.showsSpinner());

    const std::optional<AppUpdateInfo> release = service.availableUpdate();
    m_notesTitle->setText(release ? release->releaseTitle : QString());
    const QString notes = release ? release->releaseNotes : QString();
    // The notes are replaced only when their text changed, since refreshes come on every state
    // change and resetting the document would throw away the reader's scroll position.
    if (m_notes->toPlainText() != notes)
        m_notes->setPlainText(notes);

    // installEnabled counts as idle: it enables the button, picks the plain text and the download
    // icon.
    const bool idle = s.installEnabled();
    // Install and relaunch buttons take turns in the same place, switched by showsRelaunch.
    m_installButton->setVisible(!s.showsRelaunch());
    m_installButton->setEnabled(idle);
    // "&" would mark a mnemonic in a button's text.
    QString installText = s.installButtonText();
    installText.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // While a run goes on and has not completed, five leading spaces make room for the spinner
    // inside the button, e.g. "     Installing...".
    m_installButton->setText(idle || s.isCompleted() ? installText : QStringLiteral("     ") + installText);
    m_installButton->setIcon(idle ? Icons::icon(QStringLiteral("arrow.down.app.fill"), Qt::white) : QIcon());
    // The spinner shows only between idle and completed, matching the padded text above.
    m_installSpinner->setVisible(!idle && !s.isCompleted());
    m_relaunchButton->setVisible(s.showsRelaunch());
    m_relaunchButton->setText(s.relaunchText());

    // CheckFailed shows a red cross, NoFeed a sky info mark, and UpToDate and NoArtifact both an
    // emerald seal; these are set even while the offer face is showing.
    const QString emblem = verdict == UpdateDialogState::Verdict::CheckFailed ? QStringLiteral("xmark.circle.fill")
                           : verdict == UpdateDialogState::Verdict::NoFeed    ? QStringLiteral("info.circle.fill")
                                                                              : QStringLiteral("checkmark.seal.fill");
    const QColor emblemColour = verdict == UpdateDialogState::Verdict::CheckFailed ? UpdateDialogPalette::red()
                                : verdict == UpdateDialogState::Verdict::NoFeed    ? UpdateDialogPalette::sky()
                                                                                   : UpdateDialogPalette::emerald();
    m_verdictEmblem->setPixmap(Icons::pixmap(emblem, emblemColour, 56, devicePixelRatioF()));
    m_verdictHeading->setText(s.verdictHeading());
    m_upToDateVersion->setText(s.verdictText());
    // Only a failed check turns the version line red.
    Theme::setStyleProperty(m_upToDateVersion, "tone",
                            verdict == UpdateDialogState::Verdict::CheckFailed ? QStringLiteral("danger") : QString());
    m_verdictDetail->setText(s.verdictDetail());
}
