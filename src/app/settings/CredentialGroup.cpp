#include "app/settings/CredentialGroup.h"

#include "ui/Accessible.h"
#include "ui/IconLabel.h"
#include "ui/Icons.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A field for a secret, masked. Its text never reaches the clipboard, so cut and copy do nothing
// (a cut would otherwise delete the secret without keeping it anywhere). It keeps its own undo
// history: QLineEdit's undo on a masked field only clears it.
//
// The slots below hide QLineEdit's of the same names, which is what the window's Edit menu calls
// on the focused widget.
class MaskedField : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskedField(QWidget* parent)
        : QLineEdit(parent)
    {
        setEchoMode(QLineEdit::Password);
        connect(this, &QLineEdit::textEdited, this, &MaskedField::onTextEdited);
        connect(this, &QLineEdit::textChanged, this, &MaskedField::onTextChanged);
        connect(this, &QLineEdit::cursorPositionChanged, this, &MaskedField::onCursorMoved);
        connect(this, &QLineEdit::selectionChanged, this, &MaskedField::onSelectionChanged);
    }

public slots:
    void cut()
    {
        if (echoMode() == QLineEdit::Normal)
            QLineEdit::cut();
    }
    void copy() const
    {
        if (echoMode() == QLineEdit::Normal)
            QLineEdit::copy();
    }
    void undo()
    {
        if (isReadOnly() || m_undo.isEmpty())
            return;
        m_redo.append(m_current);
        restore(m_undo.takeLast());
    }
    void redo()
    {
        if (isReadOnly() || m_redo.isEmpty())
            return;
        m_undo.append(m_current);
        restore(m_redo.takeLast());
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (echoMode() != QLineEdit::Normal &&
            (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Copy))) {
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Undo)) {
            undo();
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Redo)) {
            redo();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = createStandardContextMenu();
        // Qt's Undo and Redo entries act on its own history; they are pointed at this field's.
        for (QAction* action : menu->actions()) {
            const bool isUndo =
                action->text().endsWith(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText));
            const bool isRedo =
                action->text().endsWith(QKeySequence(QKeySequence::Redo).toString(QKeySequence::NativeText));
            if (!isUndo && !isRedo)
                continue;
            disconnect(action, &QAction::triggered, this, nullptr);
            connect(action, &QAction::triggered, this, isUndo ? &MaskedField::undo : &MaskedField::redo);
            action->setEnabled(!isReadOnly() && !(isUndo ? m_undo : m_redo).isEmpty());
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    // What one edit did, when it typed or erased a single character at the cursor.
    enum class Run { None, Typing, Erasing };

    static Run runOf(const QString& before, const QString& after, int cursor)
    {
        const QStringView was(before);
        const QStringView now(after);
        if (now.size() + 1 == was.size() && now.left(cursor) == was.left(cursor) &&
            now.mid(cursor) == was.mid(cursor + 1))
            return Run::Erasing;
        // One character just before the cursor, typed over a selection or not.
        const qsizetype tail = now.size() - cursor;
        if (cursor > 0 && tail >= 0 && was.size() - tail >= cursor - 1 &&
            now.left(cursor - 1) == was.left(cursor - 1) && now.right(tail) == was.right(tail))
            return Run::Typing;
        return Run::None;
    }

    void onTextEdited(const QString& text)
    {
        if (m_restoring) {
            m_current = text;
            return;
        }
        // Characters typed (or erased) one after another are one step, as in an unmasked field.
        const int cursor = cursorPosition();
        const Run run = runOf(m_current, text, cursor);
        const bool continues =
            run != Run::None && run == m_run &&
            (run == Run::Typing ? cursor - 1 == m_runEnd : cursor == m_runEnd || cursor == m_runEnd - 1);
        if (!continues) {
            m_undo.append(m_current);
            if (m_undo.size() > maximumSteps)
                m_undo.removeFirst();
        }
        m_run = run;
        m_runEnd = cursor;
        m_redo.clear();
        m_current = text;
    }

    void onTextChanged(const QString& text)
    {
        // Edits were recorded by onTextEdited (which Qt signals first). A text set from outside
        // (the stored secret, a reload) starts a new history, as QLineEdit::setText does.
        if (m_restoring || text == m_current)
            return;
        m_undo.clear();
        m_redo.clear();
        m_run = Run::None;
        m_current = text;
    }

    // Moving the cursor or selecting ends a run of typing: what comes next is a step of its own.
    void onCursorMoved(int, int position)
    {
        if (position != m_runEnd)
            m_run = Run::None;
    }

    void onSelectionChanged()
    {
        if (hasSelectedText())
            m_run = Run::None;
    }

    // Puts `text` back as an edit of the user's, so whoever follows textEdited hears of it.
    void restore(const QString& text)
    {
        m_restoring = true;
        m_run = Run::None;
        selectAll();
        insert(text);
        m_current = text;
        m_restoring = false;
    }

    static constexpr qsizetype maximumSteps = 100;
    QStringList m_undo;
    QStringList m_redo;
    QString m_current;
    Run m_run = Run::None; // the last edit's, and the cursor after it
    int m_runEnd = 0;
    bool m_restoring = false;
};

} // namespace

CredentialGroup::CredentialGroup(const QString& iconSymbol, const QString& title, const QString& name, QWidget* parent)
    : Card(title, parent)
{
    setObjectName(name + QStringLiteral("Group"));
    m_service = title.section(QLatin1Char(' '), 0, 0);
    setAccessibleName(title);
    m_icon = new IconLabel(iconSymbol, IconRole::Accent, 18, this);
    m_icon->setObjectName(name + QStringLiteral("Icon"));
    headerLayout()->insertWidget(0, m_icon);
    bodyLayout()->setSpacing(4);
}

QLineEdit* CredentialGroup::addField(const QString& label, const QString& objectName, bool secret, bool address,
                                     const QString& placeholder)
{
    auto* labelRow = new QHBoxLayout();
    labelRow->setSpacing(4);
    auto* caption = new QLabel(label, this);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    caption->setProperty("secondary", true);
    QFont font = caption->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    caption->setFont(font);
    labelRow->addWidget(caption);
    if (secret) {
        auto* lock = new IconLabel(QStringLiteral("lock.fill"), IconRole::Success, 11, this);
        lock->setObjectName(objectName + QStringLiteral("Lock"));
        labelRow->addWidget(lock);
    }
    labelRow->addStretch(1);
    if (bodyLayout()->count() > 0)
        bodyLayout()->addSpacing(6);
    bodyLayout()->addLayout(labelRow);

    QLineEdit* field = secret ? new MaskedField(this) : new QLineEdit(this);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    if (secret)
        field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field->setClearButtonEnabled(false);
    // Three groups have a field of the same caption: the description says whose it is.
    Accessible::label(caption, field);
    field->setAccessibleDescription(m_service + QStringLiteral(" connection"));
    bodyLayout()->addWidget(field);

    if (address) {
        auto* problem = new QLabel(this);
        problem->setObjectName(objectName + QStringLiteral("Problem"));
        problem->setProperty("tone", QStringLiteral("danger"));
        problem->setWordWrap(true);
        problem->hide();
        bodyLayout()->addWidget(problem);
        m_problems.append({field, problem});
    }
    return field;
}

QLabel* CredentialGroup::problemLabel(QLineEdit* field) const
{
    for (const auto& [edit, label] : m_problems) {
        if (edit == field)
            return label;
    }
    return nullptr;
}

void CredentialGroup::addCaption(const QString& text)
{
    auto* caption = new QLabel(text, this);
    caption->setProperty("secondary", true);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(font);
    bodyLayout()->addSpacing(10);
    bodyLayout()->addWidget(caption);
}

void CredentialGroup::addHint(const QString& text)
{
    auto* hint = new QLabel(text, this);
    hint->setObjectName(objectName() + QStringLiteral("Hint"));
    hint->setProperty("secondary", true);
    hint->setWordWrap(true);
    QFont font = hint->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    hint->setFont(font);
    bodyLayout()->addSpacing(8);
    bodyLayout()->addWidget(hint);
}

void CredentialGroup::addTestRow()
{
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_test = new QPushButton(QStringLiteral("Test"), this);
    m_test->setObjectName(objectName().chopped(5) + QStringLiteral("TestButton"));
    m_test->setAccessibleName(QStringLiteral("Test ") + m_service + QStringLiteral(" connection"));
    m_test->setProperty("secondary", true);
    m_test->setCursor(Qt::PointingHandCursor);
    m_test->setIcon(Icons::icon(QStringLiteral("bolt.horizontal.circle.fill"), IconRole::SecondaryText));
    // Disabled while its ping runs: a click must not push the focus into the next field.
    m_test->setFocusPolicy(Qt::TabFocus);
    m_testResult = new QLabel(this);
    m_testResult->setObjectName(objectName().chopped(5) + QStringLiteral("TestResult"));
    m_testResult->setWordWrap(true);
    m_testResult->setMinimumWidth(1);
    row->addWidget(m_test, 0, Qt::AlignTop);
    row->addWidget(m_testResult, 1);
    bodyLayout()->addSpacing(8);
    bodyLayout()->addLayout(row);
    bodyLayout()->addStretch(1);
}

#include "CredentialGroup.moc"
