#pragma once
// The pane below the window content through which the user finds and replaces text, in the
// current view or across files. It holds the find, replace and where editors with their
// histories, six option switches and the command buttons, and one request object that every
// command refills and hands to the kit window through searchRequest. The window runs it.

#include "kit/KitPane.h"
#include "regex/Grep.h"
#include "regex/OnigCompile.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class LineEdit;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTextCodec;
class QTimer;
class SwitchButton;
struct CallbackEncoding;

class SearchPane : public KitPane
{
    Q_OBJECT
public:
    enum SearchMode : uint8_t {
        FindMode = 0,           // find in the current view
        ReplaceMode = 1,        // replace in the current view
        FindInFilesMode = 2,
        ReplaceInFilesMode = 3,
    };
    Q_ENUM(SearchMode)

    // The command buttons; for FindPrevious to PreviewAll the index is also the request's action.
    enum Command {
        FindPrevious = 0,
        FindNext = 1,
        FindAll = 2,
        ReplaceOne = 3,
        ReplaceAll = 4,
        PreviewAll = 5,
        Browse = 6,
        CommandCount = 7,
    };
    enum Option {
        RegexOption = 0,
        CaseOption = 1,
        WordOption = 2,
        SelectionOption = 3,
        IncrementalOption = 4,
        WrapOption = 5,
        OptionCount = 6,
    };
    enum Field { FindField = 0, ReplaceField = 1, WhereField = 2, FieldCount = 3 };

    // Entries kept per history, newest first.
    static constexpr int HistoryLimit = 16;
    // Quiet time after the last change of the find text before an incremental search runs.
    static constexpr int IncrementalDelayMs = 400;

    explicit SearchPane(QWidget* parent = nullptr);
    ~SearchPane() override;

    // Makes "SearchPane" of the kit factories a SearchPane, for any kit window.
    static void registerPaneType();

    // ---- Pane ----
    int preferredDockArea() const override;
    QList<QWidget*> focusChain() const override;
    // Escape hides the pane.
    int escapeAction() const override;
    // The widgets are built by the constructor.
    void setupUi() override;
    QByteArray saveState() const override;
    // Reloads the three histories.
    bool restoreState(const QByteArray& state) override;

    // ---- For the window ----
    SearchMode mode() const { return m_mode; }
    Grep* request() { return &m_request; }
    bool isHighlightActive() const { return m_highlightActive; }
    bool isOptionOn(Option option) const;
    // The file of the last file view, the base of relative where parts.
    QString rememberedFilePath() const { return m_rememberedFilePath; }
    void setRememberedFilePath(const QString& path) { m_rememberedFilePath = path; }
    // The highlight pattern for a text in codec read with encoding; null for an empty find text
    // or one that does not compile. A regular expression that means its own letters is
    // answered by its literal form, which the engine finds faster.
    OnigRegexHandle highlightRegex(QTextCodec* codec, const CallbackEncoding* encoding) const;

    LineEdit* editor(Field field) const { return m_editors[field]; }
    QPushButton* button(Command command) const { return m_buttons[command]; }
    SwitchButton* optionButton(Option option) const { return m_options[option]; }

    // The folder relative where parts resolve against: that of path, else the desktop folder,
    // else (no desktop folder on this system) the home folder.
    static QString baseFolderFor(const QString& path);

public slots:
    // Validates the find text, fills the request and issues it after delay ms; a later command
    // within the delay replaces it. matchIncremental marks a search started by typing, which
    // writes no history.
    void search(int actionType, bool matchIncremental, int delay);
    void search(int actionType);
    void search(int actionType, bool matchIncremental);
    // Finds the next or previous match, of findText when it is not null.
    void doSearch(bool forward, const QString& findText);
    // Switches to searchMode and takes searchText (null: keeps the texts). A shown pane in
    // another non-view mode keeps its texts when asked for a mode other than FindMode.
    void setupSearch(SearchPane::SearchMode searchMode, const QString& searchText);

signals:
    // A filled request is ready; the pointer is the pane's own request.
    void searchRequest(Grep* request);
    // The find text, the options or the pane's visibility changed.
    void searchHighlight();
    // The find text became empty: incremental searching starts over.
    void searchIncrementalReset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildWidgets();
    void buildLayout();
    void retranslate();
    void applyMode(SearchMode mode);
    void setRowVisible(int row, bool visible);
    void setDefaultCommand(Command command);
    bool validateFindText();
    // The compiler's error for the find text as a regular expression; empty when acceptable.
    QString checkRegexSyntax();
    void adoptFindText(const QString& text);
    void addHistory(Field field, const QString& text);
    // The shown control whose mnemonic is key (Alt and a letter): a command button, or a label
    // that hands the focus to its editor; null for any other key.
    QWidget* mnemonicTarget(const QKeyEvent* key) const;
    void onFindInputChanged();
    void onCommandClicked(int index);
    void browseFolder();
    // Return or Enter in an editor: the button it presses, or -1 for none.
    int commandForReturn(QObject* editor, Qt::KeyboardModifiers modifiers) const;

    std::array<QLabel*, FieldCount> m_labels{};
    std::array<LineEdit*, FieldCount> m_editors{};
    std::array<QPushButton*, CommandCount> m_buttons{};
    std::array<SwitchButton*, OptionCount> m_options{};
    QGridLayout* m_grid = nullptr;
    SearchMode m_mode = ReplaceInFilesMode;
    Grep m_request;
    QString m_rememberedFilePath;
    bool m_highlightActive = false;
    QTimer* m_requestTimer = nullptr;
};

Q_DECLARE_METATYPE(Grep*)
