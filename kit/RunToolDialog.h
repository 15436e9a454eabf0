#pragma once
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QVector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QToolButton;

// Asks for a command to run once: the command line, what its standard input gets, where its
// standard output goes and whether to beep when it ends. On acceptance resultText() holds the
// tool definition as compact JSON, ready for KitWindow::startExternalTool.
class RunToolDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RunToolDialog(QWidget* parent = nullptr);

    // The JSON tool definition; empty until the dialog was accepted with a command.
    QString resultText() const { return m_result; }

    // A value written into the definition and the label of its radio button (translated in
    // this dialog's context when shown).
    struct Choice
    {
        QByteArray value;
        const char* label;
    };

    // Inserts a chosen file's path, with native separators, at the cursor of the command.
    void insertBrowsedPath(const QString& path);

public slots:
    void accept() override;

private:
    QGroupBox* buildChoiceGroup(const QString& title, const QVector<Choice>& choices);
    void browse();
    void updateOkButton();
    static QString checkedValue(QGroupBox* group);

    QCheckBox* m_beep = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QComboBox* m_command = nullptr;
    QLabel* m_commandLabel = nullptr;
    QToolButton* m_browse = nullptr;
    QGroupBox* m_stdinGroup = nullptr;
    QGroupBox* m_stdoutGroup = nullptr;
    QVector<Choice> m_stdinChoices;
    QVector<Choice> m_stdoutChoices;
    QString m_result;
};
