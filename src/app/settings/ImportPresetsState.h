#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;
class SettingsStore;

// The import sheet: the pasted text, the import and its message. A successful import asks for
// the sheet to close 1.2 seconds later.
class ImportPresetsState : public QObject
{
    Q_OBJECT

public:
    static std::shared_ptr<ImportPresetsState> create(SettingsStore& settings);

    QString importJsonText() const { return m_importJsonText; }
    void setImportJsonText(const QString& text);
    std::optional<QString> importMessage() const { return m_importMessage; }
    // Green for a success, red otherwise.
    bool isSuccessMessage() const;

    // Clears the text and the message (and a pending close), as the sheet opens.
    void reset();
    // Replaces the text with the clipboard's plain text, when it holds some.
    void pasteFromClipboard();
    // False while the text is empty once spaces and tabs are trimmed from both ends.
    bool canImport() const;
    void importPresets();

signals:
    void changed();
    void closeRequested();

private:
    explicit ImportPresetsState(SettingsStore& settings);

    SettingsStore& m_settings;
    QString m_importJsonText;
    std::optional<QString> m_importMessage;
    QTimer* m_closeTimer = nullptr;
};
