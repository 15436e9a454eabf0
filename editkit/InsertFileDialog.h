#pragma once
#include <QDialog>

class QButtonGroup;
class QCompleter;
class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QToolButton;

// Asks which file to insert into the current document, and where: at the caret, at the start
// or at the end. The caller connects the browse button and the button box.
class InsertFileDialog : public QDialog
{
    Q_OBJECT
public:
    // The ids of the placement buttons.
    enum Placement { AtCaret = 0, AtStart = 1, AtEnd = 2 };

    explicit InsertFileDialog(QWidget* parent = nullptr);

    // After acceptance: the file as typed, and the checked placement.
    QString file() const { return m_file; }
    int positionChoice() const { return m_positionChoice; }

    QLineEdit* fileEdit() const { return m_fileEdit; }
    QToolButton* browseButton() const { return m_browseButton; }
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }
    QButtonGroup* placementGroup() const { return m_placement; }

    // Lets the user pick a file, starting from the path typed so far.
    void browse();
    void accept() override;

private:
    int m_positionChoice = AtCaret;
    QDialogButtonBox* m_buttonBox;
    QLabel* m_label;
    QLineEdit* m_fileEdit;
    QToolButton* m_browseButton;
    QCompleter* m_completer;
    QFileSystemModel* m_fileSystem;
    QButtonGroup* m_placement;
    QString m_file;
};
