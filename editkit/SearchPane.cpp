/*
 * Runs the find and replace pane: it turns the editors and switches into one request and sends
 * that to the window after a delay. A search command, clicked or pressed by key, ends in search(),
 * as do edits of the find text while incremental searching is on in a view mode. search()
 * validates the text, refills m_request and starts one shared timer, whose timeout emits
 * searchRequest(). setupSearch() switches modes through applyMode(), which builds on the layout
 * buildLayout() leaves behind. The histories live in the window's configuration, so addHistory()
 * does nothing while there is none.
 */
#include "editkit/SearchPane.h"

#include "kit/CKitConfig.h"
#include "kit/KitFactories.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "regex/CallbackEncoding.h"
#include "regex/CodecText.h"
#include "services/Orsk.h"
#include "theme/ThemeIcons.h"
#include "widgets/LineEdit.h"
#include "widgets/SwitchButton.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalMapper>
#include <QStandardPaths>
#include <QStyle>
#include <QTextCodec>
#include <QTimer>

#include <algorithm>

namespace {

// A row describes the switch at the same index of m_options, so the table must keep the order of
// the Option enum: buildWidgets(), retranslate() and search() index both with one number.
struct OptionSpec
{
    const char* name;
    const char* icon;
    const char* key;
    uint32_t flag; // the request bit when on; 0 for none
    bool on;       // after construction
};

const OptionSpec optionSpecs[SearchPane::OptionCount] = {
    {QT_TRANSLATE_NOOP("SearchPane", "Regular Expression"), "velm::searchRegex", "Alt+X", Grep::Regex, false},
    {QT_TRANSLATE_NOOP("SearchPane", "Case Sensitive"), "velm::searchCase", "Alt+C", Grep::CaseSensitive, false},
    {QT_TRANSLATE_NOOP("SearchPane", "Whole Word"), "velm::searchWord", "Alt+B", Grep::WholeWord, false},
    {QT_TRANSLATE_NOOP("SearchPane", "In Selection"), "velm::searchSelection", "Alt+N", Grep::InSelection, false},
    {QT_TRANSLATE_NOOP("SearchPane", "Incremental"), "velm::searchIncremental", "Alt+I", 0, true},
    {QT_TRANSLATE_NOOP("SearchPane", "Wrap"), "velm::searchWrap", "Alt+O", Grep::Wrap, true},
};

// The texts are just marked for translation here; retranslate() looks them up with tr(). Their
// order follows the Command enum, and the letter after & is the mnemonic that mnemonicTarget()
// compares.
const char* const commandTexts[SearchPane::CommandCount] = {
    QT_TRANSLATE_NOOP("SearchPane", "&<"),           QT_TRANSLATE_NOOP("SearchPane", "&>"),
    QT_TRANSLATE_NOOP("SearchPane", "Find &All"),    QT_TRANSLATE_NOOP("SearchPane", "Rep&lace"),
    QT_TRANSLATE_NOOP("SearchPane", "Replac&e All"), QT_TRANSLATE_NOOP("SearchPane", "&Preview All"),
    QT_TRANSLATE_NOOP("SearchPane", "&Browser..."),
};

const char* const labelTexts[SearchPane::FieldCount] = {
    QT_TRANSLATE_NOOP("SearchPane", "&Find:"),
    QT_TRANSLATE_NOOP("SearchPane", "&Replace:"),
    QT_TRANSLATE_NOOP("SearchPane", "&Where:"),
};

// Indexed by Field. The configuration finds each stored history by its key, so a renamed key would
// point to a different record.
const QByteArray historyKeys[SearchPane::FieldCount] = {"find", "replace", "where"};

bool isViewMode(SearchPane::SearchMode mode)
{
    return mode == SearchPane::FindMode || mode == SearchPane::ReplaceMode;
}

bool isInFilesMode(SearchPane::SearchMode mode)
{
    return mode == SearchPane::FindInFilesMode || mode == SearchPane::ReplaceInFilesMode;
}

// Exactly this one modifier (the keypad flag does not count).
bool onlyModifier(Qt::KeyboardModifiers modifiers, Qt::KeyboardModifier which)
{
    // Alt with the keypad's Enter passes as Alt alone, while Ctrl+Alt does not, because the
    // remaining flags must equal which.
    return (modifiers & ~Qt::KeypadModifier) == which;
}

QByteArray encodeWithoutHeader(QTextCodec* codec, const QString& text)
{
    if (!codec)
        return text.toUtf8();
    // Without this flag a UTF-16 codec would put a byte order mark in front, and the pattern would
    // then ask for that mark in the searched text as well.
    QTextEncoder encoder(codec, QTextCodec::IgnoreHeader);
    return encoder.fromUnicode(text);
}

OnigRegexHandle compile(const QByteArray& bytes, RegexOptions options, const CallbackEncoding* encoding,
                        const RegexSyntax* syntax, std::string& error)
{
    // The end comes from the size, so the zero bytes of a UTF-16 pattern do not cut it short.
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.constData());
    return makeOnigRegex(begin, begin + bytes.size(), options, encoding, syntax, error);
}

// Every widget of a grid row, also those inside a nested layout.
void collectRowWidgets(QLayoutItem* item, QList<QWidget*>& widgets)
{
    // An empty grid cell gives null, as column 2 of the where row does.
    if (!item)
        return;
    if (QWidget* widget = item->widget())
        widgets.append(widget);
    if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            collectRowWidgets(layout->itemAt(i), widgets);
    }
}

} // namespace

SearchPane::SearchPane(QWidget* parent)
    : KitPane(parent)
{
    qRegisterMetaType<Grep*>("Grep*");
    setObjectName(QStringLiteral("SearchPane"));
    setupTitle();
    m_request.reset();
    buildWidgets();
    retranslate();
    // Switched on before the connections below exist, so this starts neither a validation nor a
    // search while the pane is still being built.
    m_options[IncrementalOption]->setChecked(true);
    m_options[WrapOption]->setChecked(true);
    buildLayout();

    auto* mapper = new QSignalMapper(this);
    for (int i = 0; i < CommandCount; ++i) {
        connect(m_buttons[i], &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
        mapper->setMapping(m_buttons[i], i);
    }
    connect(mapper, &QSignalMapper::mappedInt, this, &SearchPane::onCommandClicked);
    connect(m_editors[FindField], &QLineEdit::textChanged, this, &SearchPane::onFindInputChanged);
    // These four act like typing in the find editor and may start a new incremental search; the
    // two below just validate the text and refresh the highlight.
    for (Option option : {RegexOption, CaseOption, WordOption, IncrementalOption})
        connect(m_options[option], &QPushButton::toggled, this, &SearchPane::onFindInputChanged);
    for (Option option : {SelectionOption, WrapOption})
        connect(m_options[option], &QPushButton::toggled, this, &SearchPane::validateFindText);

    for (int field = 0; field < FieldCount; ++field)
        addHistory(Field(field), QString());
}

SearchPane::~SearchPane() = default;

void SearchPane::registerPaneType()
{
    qRegisterMetaType<SearchPane*>("SearchPane*");
    registerKitPane(QStringLiteral("SearchPane"), [](KitWindow* window) -> KitPane* { return new SearchPane(window); });
}

void SearchPane::buildWidgets()
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int field = 0; field < FieldCount; ++field) {
        auto* editor = new LineEdit(this);
        QFont font = editor->font();
        font.setFamily(fixed.family());
        editor->setFont(font);
        // One line of text each, whatever height the pane is given: room beyond the rows stays
        // below them.
        editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        editor->setCompleterButton(false);
        editor->installEventFilter(this);
        m_editors[field] = editor;

        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setMinimumHeight(editor->sizeHint().height());
        label->setBuddy(editor);
        m_labels[field] = label;
    }
    for (int i = 0; i < CommandCount; ++i) {
        auto* button = new QPushButton(this);
        button->setAutoDefault(true);
        // A click leaves the focus in the editor, so eventFilter(), which watches just the
        // editors, goes on receiving the keys.
        button->setFocusPolicy(Qt::NoFocus);
        m_buttons[i] = button;
    }
    LineEdit* find = m_editors[FindField];
    for (int i = 0; i < OptionCount; ++i) {
        auto* toggle = new SwitchButton(QString::fromLatin1(optionSpecs[i].icon), this);
        m_options[i] = toggle;
        find->addSideWidget(toggle, true);
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(optionSpecs[i].key)), this);
        // The key works while the focus is on the pane or one of its children, so the same key
        // stays free elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, toggle, &QPushButton::click);
    }
    emit find->layoutRequested();
}

void SearchPane::retranslate()
{
    for (int field = 0; field < FieldCount; ++field)
        m_labels[field]->setText(tr(labelTexts[field]));
    int width = 0;
    for (int i = 0; i < CommandCount; ++i) {
        m_buttons[i]->setText(tr(commandTexts[i]));
        width = std::max(width, m_buttons[i]->sizeHint().width());
    }
    // The two step buttons share one grid column and get half the width each: when the widest
    // button asks for 90, they get at least 45 and the others at least 90.
    for (int i = 0; i < CommandCount; ++i)
        m_buttons[i]->setMinimumWidth(i == FindPrevious || i == FindNext ? width / 2 : width);
    for (int i = 0; i < OptionCount; ++i)
        m_options[i]->setToolTip(QStringLiteral("%1 (%2)").arg(tr(optionSpecs[i].name), QString::fromLatin1(optionSpecs[i].key)));
}

void SearchPane::buildLayout()
{
    m_grid = new QGridLayout(this);
    const int spacing = int(dpiScaled(3));
    m_grid->setContentsMargins(spacing, spacing, spacing, spacing);
    m_grid->setVerticalSpacing(spacing);
    // The grid row equals the Field value, which lets applyMode() pass a Field to setRowVisible().
    // Labels are in column 0, editors in column 1 and buttons in columns 2 and 3.
    for (int field = 0; field < FieldCount; ++field) {
        m_grid->addWidget(m_labels[field], field, 0, Qt::AlignTop);
        m_grid->addWidget(m_editors[field], field, 1);
    }
    auto* steps = new QHBoxLayout;
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(1);
    steps->addWidget(m_buttons[FindPrevious]);
    steps->addWidget(m_buttons[FindNext]);
    m_grid->addLayout(steps, 0, 2, Qt::AlignVCenter);
    m_grid->addWidget(m_buttons[ReplaceOne], 1, 2, Qt::AlignVCenter);
    m_grid->addWidget(m_buttons[PreviewAll], 0, 3, Qt::AlignVCenter);
    m_grid->addWidget(m_buttons[ReplaceAll], 1, 3, Qt::AlignVCenter);
    m_grid->addWidget(m_buttons[Browse], 2, 3, Qt::AlignVCenter);
    m_grid->setRowStretch(FieldCount, 1);

    // Laid out as replace in files: every row, no view-only buttons.
    m_buttons[FindAll]->hide();
    // This state must agree with the initial value of m_mode: applyMode() returns at once for the
    // mode already set, so it would not correct a difference.
    for (QWidget* widget : {static_cast<QWidget*>(m_buttons[FindPrevious]), static_cast<QWidget*>(m_buttons[FindNext]),
                            static_cast<QWidget*>(m_buttons[ReplaceOne]), static_cast<QWidget*>(m_options[SelectionOption]),
                            static_cast<QWidget*>(m_options[IncrementalOption]), static_cast<QWidget*>(m_options[WrapOption])})
        widget->hide();
    setDefaultCommand(FindAll);
    emit m_editors[FindField]->layoutRequested();
}

int SearchPane::preferredDockArea() const
{
    return 2;
}

QList<QWidget*> SearchPane::focusChain() const
{
    return {m_editors[FindField], m_editors[ReplaceField], m_editors[WhereField]};
}

int SearchPane::escapeAction() const
{
    return 0;
}

void SearchPane::setupUi() {}

QByteArray SearchPane::saveState() const
{
    // There is nothing to save here, since addHistory() writes the histories straight into the
    // configuration.
    return QByteArray();
}

bool SearchPane::restoreState(const QByteArray&)
{
    for (int field = 0; field < FieldCount; ++field)
        addHistory(Field(field), QString());
    return true;
}

bool SearchPane::isOptionOn(Option option) const
{
    return m_options[option]->isChecked();
}

QString SearchPane::baseFolderFor(const QString& path)
{
    const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    if (!folder.isEmpty())
        return folder;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The system can name a desktop folder that does not exist, so the name alone is not enough.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

// ---- Commands ----

void SearchPane::onCommandClicked(int index)
{
    if (index == Browse)
        browseFolder();
    else
        search(index);
}

void SearchPane::search(int actionType)
{
    search(actionType, false, 0);
}

void SearchPane::search(int actionType, bool matchIncremental)
{
    search(actionType, matchIncremental, 0);
}

void SearchPane::search(int actionType, bool matchIncremental, int delay)
{
    // Browse and everything above it are not request actions; Browse is handled by
    // onCommandClicked() without a request.
    if (actionType < 0 || actionType >= Browse)
        return;
    setDefaultCommand(Command(actionType));
    // On an empty or faulty text validateFindText() has also stopped the timer, so a request still
    // waiting from an earlier command is not sent either.
    if (!validateFindText())
        return;

    uint32_t flags = matchIncremental ? uint32_t(Grep::Incremental) : 0;
    // The Incremental switch adds no bit, as its flag is 0. The request's Incremental bit comes
    // from matchIncremental alone, so pressing Find Next with the switch on still counts as an
    // ordinary search.
    for (int i = 0; i < OptionCount; ++i) {
        if (m_options[i]->isChecked())
            flags |= optionSpecs[i].flag;
    }
    m_request.reset();
    // The step commands search the view in every mode; the other actions go across files when the
    // pane is in one of the two in-files modes.
    const bool inFiles = actionType != FindPrevious && actionType != FindNext && isInFilesMode(m_mode);
    if (inFiles)
        m_request.state |= Grep::InFiles;
    else
        m_request.state &= uint8_t(~Grep::InFiles);
    if (inFiles) {
        KitWindow* window = kitWindow();
        KitView* view = window ? window->currentView(true) : nullptr;
        const QString url = view ? view->url() : QString();
        // An internal view or one without a url leaves the remembered path alone, so relative
        // where parts keep resolving against the last real file.
        if (!url.isEmpty() && !isInternalViewUrl(url))
            m_rememberedFilePath = url;
        m_request.baseFolder = baseFolderFor(m_rememberedFilePath);
    }
    m_request.options = flags;
    m_request.action = uint8_t(actionType);
    m_request.text = m_editors[FindField]->text();
    m_request.replacement = m_editors[ReplaceField]->text();
    m_request.paths = inFiles ? m_editors[WhereField]->text() : QString();

    // A search started by typing would otherwise store each unfinished text, such as "f", "fo" and
    // "foo", and push older entries out of the history.
    if (!matchIncremental) {
        if (m_mode == ReplaceMode || m_mode == ReplaceInFilesMode)
            addHistory(ReplaceField, m_request.replacement);
        if (inFiles)
            addHistory(WhereField, m_request.paths);
        addHistory(FindField, m_request.text);
    }

    if (!m_requestTimer) {
        m_requestTimer = new QTimer(this);
        m_requestTimer->setSingleShot(true);
        // The signal is emitted from the event loop, even for a delay of 0, so search() returns
        // before any receiver runs. The receiver gets the pane's own request, which the next
        // search() overwrites.
        connect(m_requestTimer, &QTimer::timeout, this, [this] { emit searchRequest(&m_request); });
    }
    // Starting a running timer again restarts it, so of several commands within the delay just the
    // last one is sent, with the texts it put into m_request.
    m_requestTimer->start(delay);
}

void SearchPane::doSearch(bool forward, const QString& findText)
{
    // A null text keeps what the editor holds, whereas an empty one that is not null clears it,
    // and the click below then sends nothing.
    if (!findText.isNull()) {
        adoptFindText(findText);
        m_editors[FindField]->setText(findText);
    }
    // In a view mode with incremental searching on, setText() has just queued a search for 400 ms
    // later. The click restarts the same timer with 0, so one request goes out and not two.
    m_buttons[forward ? FindNext : FindPrevious]->click();
}

void SearchPane::setupSearch(SearchPane::SearchMode searchMode, const QString& searchText)
{
    // Worked out before applyMode(), which changes m_mode and may hide the pane; afterwards both
    // tests would give other answers.
    const bool ignoreText = !isHidden() && searchMode != FindMode && searchMode != m_mode;
    applyMode(searchMode);
    if (!ignoreText && !searchText.isNull()) {
        // Done before setText(), so the new text is first checked with the regular expression
        // switch already in its final position.
        adoptFindText(searchText);
        addHistory(FindField, searchText);
        m_editors[FindField]->setText(searchText);
    }
    // Needed even after setText(): when the text is unchanged no textChanged comes, and a pane
    // that was hidden has its highlight off until this call.
    validateFindText();
}

void SearchPane::setDefaultCommand(Command command)
{
    for (int i = 0; i < CommandCount; ++i)
        m_buttons[i]->setDefault(i == command);
}

void SearchPane::applyMode(SearchMode mode)
{
    if (mode == m_mode)
        return;
    const bool viewMode = isViewMode(mode);
    setDefaultCommand(viewMode ? FindNext : FindAll);

    // Find All and Preview All take turns in the cell at row 0, column 3. Going from replace in
    // files to find takes Preview All out and puts Find All in; going on from find to replace
    // changes nothing, since Preview All is no longer in the grid.
    QPushButton* shared = mode == ReplaceInFilesMode ? m_buttons[PreviewAll] : m_buttons[FindAll];
    QPushButton* other = shared == m_buttons[PreviewAll] ? m_buttons[FindAll] : m_buttons[PreviewAll];
    if (m_grid->indexOf(other) >= 0) {
        m_grid->removeWidget(other);
        // removeWidget() takes the button out of the layout but leaves it a child of the pane,
        // where it would stay visible.
        other->hide();
        m_grid->addWidget(shared, 0, 3, Qt::AlignVCenter);
    }
    shared->show();

    // Hidden while the rows change, so the pane is laid out once for the new mode.
    const bool wasShown = !isHidden();
    if (wasShown)
        hide();
    // Whole rows come first and single buttons after them. Showing the replace row also shows
    // Replace, which replace in files does not want, so the line for ReplaceOne has to follow.
    setRowVisible(ReplaceField, mode == ReplaceMode || mode == ReplaceInFilesMode);
    setRowVisible(WhereField, isInFilesMode(mode));
    for (QWidget* widget : {static_cast<QWidget*>(m_buttons[FindPrevious]), static_cast<QWidget*>(m_buttons[FindNext]),
                            static_cast<QWidget*>(m_options[SelectionOption]),
                            static_cast<QWidget*>(m_options[IncrementalOption]), static_cast<QWidget*>(m_options[WrapOption])})
        widget->setVisible(viewMode);
    m_buttons[ReplaceOne]->setVisible(mode == ReplaceMode);
    emit m_editors[FindField]->layoutRequested();
    // The pane comes back on the next pass of the event loop. Until then isHidden() is true, so a
    // second mode change in between does not hide it again, and this call still shows it.
    if (wasShown)
        QTimer::singleShot(0, this, [this] { show(); });
    m_mode = mode;
}

void SearchPane::setRowVisible(int row, bool visible)
{
    QList<QWidget*> widgets;
    for (int column = 0; column < m_grid->columnCount(); ++column)
        collectRowWidgets(m_grid->itemAtPosition(row, column), widgets);
    for (QWidget* widget : widgets)
        widget->setVisible(visible);
}

// ---- Find text ----

bool SearchPane::validateFindText()
{
    const QString error = checkRegexSyntax();
    // Set before the signal, so that a slot called directly by it already gets the new answer from
    // isHighlightActive().
    m_highlightActive = true;
    emit searchHighlight();
    if (KitWindow* window = kitWindow())
        window->showStatusMessage(this, error, Orsk::ErrorMessage, 250, 0);
    const bool empty = m_editors[FindField]->text().isEmpty();
    // Stops a request that was queued for the previous text, for example when the user empties the
    // editor within the 400 ms.
    if ((empty || !error.isEmpty()) && m_requestTimer)
        m_requestTimer->stop();
    return !empty && error.isEmpty();
}

QString SearchPane::checkRegexSyntax()
{
    std::string error;
    if (m_options[RegexOption]->isChecked()) {
        const QByteArray bytes = m_editors[FindField]->text().toUtf8();
        compile(bytes, RegexOption::None, &CallbackEncodingUTF8, &regexSyntax, error);
    }
    LineEdit* find = m_editors[FindField];
    // Setting an invalid QVariant removes the dynamic property, so an acceptable text leaves no
    // state behind.
    const QVariant state = error.empty() ? QVariant() : QVariant(QStringLiteral("Error"));
    if (find->property("state") != state) {
        // Qt does not evaluate style sheet rules again when a property changes, hence the unpolish
        // and polish. The comparison above spares that work while the state stays the same between
        // keystrokes.
        find->setProperty("state", state);
        find->style()->unpolish(find);
        find->style()->polish(find);
        find->update();
    }
    return QString::fromStdString(error);
}

void SearchPane::adoptFindText(const QString& text)
{
    // With the switch off the text is taken literally anyway, and this method does not turn it on.
    if (!m_options[RegexOption]->isChecked())
        return;
    const QByteArray bytes = text.toUtf8();
    std::string error;
    // The text is compiled under both syntaxes and the results are compared. A plain word gives
    // the same pattern twice and keeps the switch on; a.b, where the dot stands for any character,
    // gives two different ones and turns it off.
    const OnigRegexHandle literal = compile(bytes, RegexOption::None, &CallbackEncodingUTF8, &literalSyntax, error);
    const OnigRegexHandle regex = compile(bytes, RegexOption::None, &CallbackEncodingUTF8, &regexSyntax, error);
    // A text that means something else as a regular expression is taken literally.
    if (!regex || !literal || !sameOnigRegex(regex.get(), literal.get(), true))
        m_options[RegexOption]->setChecked(false);
}

void SearchPane::onFindInputChanged()
{
    if (m_options[IncrementalOption]->isChecked() && isViewMode(m_mode)) {
        // The reset is sent from here because search() rejects an empty text and emits no request
        // for it.
        if (m_editors[FindField]->text().isEmpty())
            emit searchIncrementalReset();
        search(FindNext, true, IncrementalDelayMs);
    } else {
        validateFindText();
    }
}

OnigRegexHandle SearchPane::highlightRegex(QTextCodec* codec, const CallbackEncoding* encoding) const
{
    const QString text = m_editors[FindField]->text();
    if (text.isEmpty())
        return nullptr;
    // A text the codec cannot express cannot occur in the encoded bytes, and encoding it anyway
    // would put substitute characters into the pattern.
    if (codec && !codec->canEncode(text))
        return nullptr;
    const QByteArray bytes = encodeWithoutHeader(codec, text);
    // The pattern bytes and the encoding must belong together: without a codec the bytes are
    // UTF-8, so the default is UTF-8 as well. A caller that passes its own encoding has to keep to
    // the same rule.
    if (!encoding)
        encoding = codec ? callbackEncodingForCodec(codec) : &CallbackEncodingUTF8;
    RegexOptions options = RegexOption::CaptureGroup | RegexOption::NewlineCrLf;
    if (!m_options[CaseOption]->isChecked())
        options |= RegexOption::IgnoreCase;
    if (m_options[WordOption]->isChecked())
        options |= RegexOption::WholeWord;
    std::string error;
    if (!m_options[RegexOption]->isChecked())
        return compile(bytes, options, encoding, &literalSyntax, error);
    OnigRegexHandle regex = compile(bytes, options, encoding, &regexSyntax, error);
    if (!regex)
        return nullptr;
    // Compiled with the same options as the regular expression, so that the comparison is about
    // the syntax alone.
    OnigRegexHandle literal = compile(bytes, options, encoding, &literalSyntax, error);
    return literal && sameOnigRegex(regex.get(), literal.get(), true) ? literal : regex;
}

// ---- Histories ----

void SearchPane::addHistory(Field field, const QString& text)
{
    KitWindow* window = kitWindow();
    CKitConfig* config = window ? window->kitConfig() : nullptr;
    if (!config)
        return;
    HistoryRecord& record = config->historyRecord(historyKeys[field]);
    // The list is read from the configuration on every call, so an empty text serves to reload the
    // editor's items without storing anything.
    QList<QByteArray> list;
    for (const QVariant& entry : record.data.toList())
        list.append(entry.toByteArray());
    if (!text.isEmpty()) {
        const QByteArray bytes = text.toUtf8();
        // A repeated text moves to the front: adding c to a, b, c gives c, a, b. With 16 other
        // entries the loop drops one to reach 15, and the prepend makes it 16 again.
        list.removeAll(bytes);
        while (list.size() >= HistoryLimit)
            list.removeLast();
        list.prepend(bytes);
        QVariantList stored;
        for (const QByteArray& entry : qAsConst(list))
            stored.append(entry);
        record.data = stored;
    }
    if (m_editors[field]->items != list)
        m_editors[field]->items = list;
}

// ---- Events ----

int SearchPane::commandForReturn(QObject* editor, Qt::KeyboardModifiers modifiers) const
{
    // Both need their modifier alone, so Alt+Shift+Return counts as neither and acts like plain
    // Return.
    const bool alt = onlyModifier(modifiers, Qt::AltModifier);
    const bool shift = onlyModifier(modifiers, Qt::ShiftModifier);
    switch (m_mode) {
    case FindInFilesMode:
        return FindAll;
    case ReplaceInFilesMode:
        return alt ? ReplaceAll : PreviewAll;
    default:
        if (editor == m_editors[FindField])
            return alt ? FindAll : shift ? FindPrevious : FindNext;
        if (editor == m_editors[ReplaceField])
            return alt ? ReplaceAll : ReplaceOne;
        // This is the where editor, which has no command in the view modes; eventFilter() then
        // leaves the key to the editor.
        return -1;
    }
}

QWidget* SearchPane::mnemonicTarget(const QKeyEvent* key) const
{
    if (!onlyModifier(key->modifiers(), Qt::AltModifier))
        return nullptr;
    const QKeySequence pressed(int(Qt::ALT) | key->key());
    // The option toggles' keys stay with their own shortcuts.
    for (const OptionSpec& spec : optionSpecs) {
        if (QKeySequence(QString::fromLatin1(spec.key)) == pressed)
            return nullptr;
    }
    for (QPushButton* button : m_buttons) {
        // Visibility keeps controls of other modes out: Alt+R finds "&Replace:" just while the
        // replace row is shown.
        if (button->isVisible() && button->isEnabled() && QKeySequence::mnemonic(button->text()) == pressed)
            return button;
    }
    for (QLabel* label : m_labels) {
        if (label->isVisible() && label->buddy() && label->buddy()->isEnabled()
            && QKeySequence::mnemonic(label->text()) == pressed)
            return label;
    }
    return nullptr;
}

bool SearchPane::eventFilter(QObject* watched, QEvent* event)
{
    // A mnemonic of the pane's own controls ("Replac&e All", "&Find:") is taken here, before
    // Qt's shortcuts, where the menu bar's mnemonic of the same letter ("&Edit") would win.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of a
        // shortcut. Nothing is carried out yet; the KeyPress branch below looks up the target
        // again and acts on it.
        if (mnemonicTarget(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (QWidget* target = mnemonicTarget(key)) {
            if (auto* label = qobject_cast<QLabel*>(target)) {
                label->buddy()->setFocus(Qt::ShortcutFocusReason);
            } else {
                // A target that is not a label comes from m_buttons, so the search finds it, and
                // its position is the Command value.
                const auto command = Command(std::find(m_buttons.begin(), m_buttons.end(), target) - m_buttons.begin());
                setDefaultCommand(command);
                m_buttons[command]->click();
            }
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const int command = commandForReturn(watched, key->modifiers());
            if (command >= 0) {
                setDefaultCommand(Command(command));
                m_buttons[command]->click();
                return true;
            }
        }
    }
    // Only the editors are watched; a click into one of them keeps its own focus.
    return false;
}

void SearchPane::focusInEvent(QFocusEvent* event)
{
    KitPane::focusInEvent(event);
    // Focus given to the pane goes on to the find editor with its text selected, so typing
    // replaces the old text.
    m_editors[FindField]->selectAll();
    m_editors[FindField]->setFocus(Qt::OtherFocusReason);
}

void SearchPane::hideEvent(QHideEvent* event)
{
    KitPane::hideEvent(event);
    // Cleared before the signal for the same reason as in validateFindText(), which turns the
    // highlight on again.
    m_highlightActive = false;
    emit searchHighlight();
    if (KitWindow* window = kitWindow())
        window->showStatusMessage(this, QString(), Orsk::NormalMessage, 250, 0);
}

void SearchPane::browseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), baseFolderFor(m_rememberedFilePath));
    // A cancelled dialog returns an empty string, and the where text stays as it is.
    if (folder.isEmpty())
        return;
    LineEdit* where = m_editors[WhereField];
    QString paths = where->text();
    // The folder is added to the list: "src" becomes "src;" plus the folder, while an empty text
    // or one already ending in a semicolon gets no extra one.
    if (!paths.isEmpty() && !paths.endsWith(QLatin1Char(';')))
        paths += QLatin1Char(';');
    where->setText(paths + QDir::toNativeSeparators(folder));
}
