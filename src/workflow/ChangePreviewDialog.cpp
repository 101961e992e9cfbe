/*
 * Renders a ChangePreviewState as a dialog. A stacked widget switches between a busy page (index
 * 0) and a scrollable list of commit rows (index 1), and a baseline line sits above the stack.
 * refresh is connected to changed and is also called once from the constructor. Each call retitles
 * the dialog from the state's target, but it rebuilds the rows only after loading has finished.
 */
#include "workflow/ChangePreviewDialog.h"

#include "workflow/ChangePreviewState.h"

#include <QFontDatabase>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

ChangePreviewDialog::ChangePreviewDialog(std::shared_ptr<ChangePreviewState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("doc.text.magnifyingglass"), QString(), QString(), QStringLiteral("Close"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("changePreviewDialog"));
    dismissButton()->setObjectName(QStringLiteral("previewCloseButton"));
    // The sheet shows no title of its own; the reader announces it by what opened it.
    setAccessibleName(QStringLiteral("Preview Changes"));
    setMinimumSize(600, 460);

    // refresh picks the pages by index, so the busy page must be added first and the list second.
    m_stack = new QStackedWidget(this);
    auto* loading = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 makes the bar an indefinite busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(QStringLiteral("Querying Bitbucket Git Log..."), loading);
    loadingText->setObjectName(QStringLiteral("previewLoadingLabel"));
    loadingText->setProperty("secondary", true);
    loadingLayout->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(loading);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("previewCommitList"));
    // It takes the focus so the keys scroll the commits: the reader says what it scrolls.
    scroll->setAccessibleName(QStringLiteral("Commits"));
    // Being resizable lets the rows take the scroll area's width, so long messages wrap instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    scroll->setWidget(m_rows);
    m_stack->addWidget(scroll);
    // The baseline line sits outside the stack, so it shows above the list rather than on one of
    // the pages.
    m_baseline = new QLabel(this);
    m_baseline->setObjectName(QStringLiteral("previewBaselineLabel"));
    m_baseline->setProperty("secondary", true);
    m_baseline->setWordWrap(true);
    // Plain text makes names and messages that contain markup show literally.
    m_baseline->setTextFormat(Qt::PlainText);
    contentLayout()->addWidget(m_baseline);
    contentLayout()->addWidget(m_stack, 1);

    connect(m_state.get(), &ChangePreviewState::changed, this, &ChangePreviewDialog::refresh);
    refresh();
}

QString ChangePreviewDialog::dateText(const QString& date)
{
    // Time stamps are cut to whole seconds; any other text (the placeholder's "Ready for
    // deployment" is 20 characters long) is shown whole.
    static const QRegularExpression timestamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}"));
    return timestamp.match(date).hasMatch() ? date.left(19) : date;
}

void ChangePreviewDialog::refresh()
{
    const ChangePreviewState& s = *m_state;
    titleLabel()->setText(QStringLiteral("Pre-Flight Changes Preview: ") + s.target().gitRef);
    subtitleLabel()->setText(s.target().repositorySlug + QStringLiteral(" • Showing recent commits for this ref"));
    subtitleLabel()->show();
    m_stack->setCurrentIndex(s.isLoading() ? 0 : 1);
    // The line is blanked while loading so that the previous comparison does not stay beside the
    // busy indicator.
    const QString baseline = s.isLoading() ? QString() : s.baselineText();
    m_baseline->setText(baseline);
    m_baseline->setVisible(!baseline.isEmpty());
    // During a load the old rows are kept on the hidden list page.
    if (s.isLoading())
        return;

    // takeAt(0) empties the layout, including the trailing stretch, whose widget() is null.
    // Deleting null is a no-op, so the stretch item is freed without error.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One fixed-width bold font is shared by every hash label.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    for (const BitbucketCommit& commit : s.commits()) {
        auto* row = new QFrame(m_rows);
        row->setObjectName(QStringLiteral("commitRow"));
        row->setProperty("frame", QStringLiteral("panel"));
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(4);
        auto* hash = new QLabel(commit.shortHash, row);
        hash->setObjectName(QStringLiteral("commitHashLabel"));
        hash->setFont(mono);
        hash->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* message = new QLabel(commit.message, row);
        message->setObjectName(QStringLiteral("commitMessageLabel"));
        message->setWordWrap(true);
        auto* meta =
            new QLabel(commit.author + QStringLiteral(" • ") + ChangePreviewDialog::dateText(commit.date), row);
        meta->setObjectName(QStringLiteral("commitMetaLabel"));
        meta->setProperty("secondary", true);
        layout->addWidget(hash);
        layout->addWidget(message);
        layout->addWidget(meta);
        m_rowsLayout->addWidget(row);
    }
    // The stretch keeps a short list pinned to the top of the scroll area.
    m_rowsLayout->addStretch(1);
}
