/*
 * Translates key presses into codes, matches the growing sequence against layers of regular
 * expressions and runs the binding that completes first. Bindings enter through load() or
 * addToolShortcut(), where key text becomes a pattern with one character per key. handleKey()
 * keeps the unfinished sequence and its candidates in the caller's PendingKeys, checks conditions
 * with conditionHolds() and hands the winner to runBinding(). Other methods work backwards from an
 * action or tool to its keys: bindingRunBy() replays handleKey()'s choice without running
 * condition scripts, so the two must change together.
 */
#include "services/SuperKeymap.h"

#include "services/JsEngine.h"
#include "base/Mnemonic.h"
#include "services/Orsk.h"
#include "services/SuperAction.h"

#include <QAction>
#include <QChar>
#include <QKeySequence>
#include <QRegularExpression>

#include <boost/xpressive/xpressive.hpp>

namespace xp = boost::xpressive;

namespace {

// Characters with a meaning in a pattern; a key code equal to one of them is escaped so
// that a bracketed key name always stands for exactly that key.
bool isPatternMetaCharacter(wchar_t c)
{
    // wcschr also finds the terminating zero of the string, so without the last test code 0 would
    // count as a pattern character.
    return c < 0x80 && std::wcschr(L"\\^$.|?*+()[]{}-#", c) != nullptr && c != 0;
}

void appendLiteral(KeyCodes& pattern, int code)
{
    if (isPatternMetaCharacter(wchar_t(code)))
        pattern += L'\\';
    pattern += wchar_t(code);
}

KeyCodes toKeyCodes(const QString& text)
{
    KeyCodes codes;
    codes.reserve(size_t(text.size()));
    for (const QChar c : text)
        codes += wchar_t(c.unicode());
    return codes;
}

// The key code that a bracketed key name stands for, or 0.
int keyNameCode(QString name, bool dropKeypadModifier)
{
    // A bracketed name cannot contain "<" or ">" itself, so these two keys are written as words:
    // "Ctrl+less" becomes "Ctrl+<". "enter" becomes "return" because keyCodeOfKeyPress() reports
    // both keys as Return.
    static const std::pair<QString, QString> aliases[] = {
        {QStringLiteral("less"), QStringLiteral("<")},
        {QStringLiteral("great"), QStringLiteral(">")},
        {QStringLiteral("enter"), QStringLiteral("return")},
        {QStringLiteral("cancel"), QStringLiteral("pause")},
    };
    for (const auto& alias : aliases)
        name.replace(alias.first, alias.second, Qt::CaseInsensitive);
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::NativeText);
    if (sequence.isEmpty())
        return 0;
    // Only the first key of the parsed sequence counts, since one bracket pair stands for one key.
    // The group switch modifier is removed here because it is removed from key presses too, and a
    // binding that kept it could not match.
    int key = sequence[0];
    key &= ~int(Qt::GroupSwitchModifier);
    if (dropKeypadModifier)
        key &= ~int(Qt::KeypadModifier);
    // Qt parses a name it does not know to Key_unknown. The 0 makes parseKeySequence() keep the
    // bracketed text unchanged.
    if ((key & ~int(Qt::KeyboardModifierMask)) == Qt::Key_unknown)
        return 0;
    return keyCodeOf(key);
}

// Gives null for an empty pattern and for one that does not compile, so a mistake in a keymap
// costs that pattern alone. Users of the result must test for null; matchBinding() takes it as no
// match.
std::shared_ptr<const xp::wsregex> compilePattern(const KeyCodes& pattern)
{
    if (pattern.empty())
        return nullptr;
    try {
        return std::make_shared<const xp::wsregex>(xp::wsregex::compile(pattern));
    } catch (const xp::regex_error&) {
        return nullptr;
    }
}

bool isPrintableCode(wchar_t code)
{
    return code < 256 && QChar(ushort(code)).isPrint();
}

} // namespace

KeyCodes parseKeySequence(const QString& rawText, bool dropKeypadModifier)
{
    const QString text = rawText.trimmed();
    KeyCodes pattern;
    pattern.reserve(size_t(text.size()));
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // Without a closing bracket, "<" is an ordinary character of the pattern.
        const int close = c == QLatin1Char('<') ? text.indexOf(QLatin1Char('>'), i + 1) : -1;
        // A question mark before the bracket makes it pattern syntax: (?<name>…), (?<=…).
        if (close < 0 || (i > 0 && text[i - 1] == QLatin1Char('?'))) {
            pattern += wchar_t(c.unicode());
            ++i;
            continue;
        }
        // In "g<Tab>" the bracket opens at 1 and closes at 5, so the name is the 3 characters from
        // 2, "Tab", and reading goes on at 6. The key becomes a single code, so a quantifier after
        // the bracket applies to the whole key.
        const int code = keyNameCode(text.mid(i + 1, close - i - 1), dropKeypadModifier);
        if (code)
            appendLiteral(pattern, code);
        else
            pattern += toKeyCodes(text.mid(i, close - i + 1));
        i = close + 1;
    }
    return pattern;
}

// Reads plain key text, so "Ctrl+K, Ctrl+B" gives two codes. One unknown key makes the whole
// result empty, which tells addToolShortcut() to keep its other reading of the text.
KeyCodes keySequencePattern(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text.trimmed(), QKeySequence::NativeText);
    KeyCodes pattern;
    for (int k = 0; k < sequence.count(); ++k) {
        const int key = sequence[uint(k)] & ~int(Qt::GroupSwitchModifier | Qt::KeypadModifier);
        const int code = keyCodeOf(key);
        if (!code || (key & ~int(Qt::KeyboardModifierMask)) == Qt::Key_unknown)
            return {};
        appendLiteral(pattern, code);
    }
    return pattern;
}

int keyCodeOfKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    switch (key) {
    // A modifier pressed alone is no key of a sequence. The 0 keeps it apart from real codes while
    // the user is still reaching for the next key.
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
    case 0:
        return 0;
    // Qt reports Shift+Tab as a key of its own. Turning it back into Tab with Shift lets it match
    // a binding written "<Shift+Tab>".
    case Qt::Key_Backtab:
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
        break;
    case Qt::Key_Enter:
        key = Qt::Key_Return;
        break;
    default:
        break;
    }
    // Done before the next test, so that a digit typed on the keypad gives the same code as one
    // from the main row.
    modifiers &= ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // With no modifier but Shift, the typed character is the code: Shift+1 on a layout that types
    // "!" gives "!", without Shift in it. With Ctrl or Alt the key and its modifiers make the code
    // instead. Characters from 256 upwards have no code here.
    if (text.size() == 1 && text[0].isPrint() && (modifiers & ~Qt::ShiftModifier) == 0) {
        const ushort c = text[0].unicode();
        return c < 256 ? c : 0;
    }
    return keyCodeOf(key | int(modifiers));
}

// The pattern a|\||[|] gives three parts, "a", "\|" and "[|]". An empty pattern gives one empty
// part, not an empty list, so callers test for that themselves.
QList<KeyCodes> keyPatternAlternatives(const KeyCodes& pattern)
{
    // Split at each "|" that is neither escaped nor in a class.
    QList<KeyCodes> alternatives;
    size_t start = 0;
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'\\') {
            // Skips the escaped character, so an escaped bar does not split and an escaped bracket
            // does not open or close a class.
            ++i;
        } else if (c == L'[') {
            inClass = true;
        } else if (c == L']') {
            inClass = false;
        } else if (c == L'|' && !inClass) {
            alternatives.append(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    alternatives.append(pattern.substr(start));
    return alternatives;
}

namespace {

// The first key of a pattern: its first code, unescaped; 0 when it starts with pattern syntax.
int firstKeyCode(const KeyCodes& pattern)
{
    if (pattern.empty())
        return 0;
    // An escaped pattern character is a plain key: "\." starts with ".". A class such as "\d"
    // falls through to the last line, where the backslash itself gives 0.
    if (pattern[0] == L'\\' && pattern.size() > 1 && isPatternMetaCharacter(pattern[1]))
        return int(pattern[1]);
    return isPatternMetaCharacter(pattern[0]) ? 0 : int(pattern[0]);
}

} // namespace

QString keySequenceDisplayText(const KeyCodes& pattern)
{
    // Only the first alternative is shown, as the others are different ways to reach the same
    // binding.
    const KeyCodes first = keyPatternAlternatives(pattern).value(0);
    const size_t end = first.size();
    QString text;
    bool previousPrintable = false;
    for (size_t i = 0; i < end; ++i) {
        wchar_t code = first[i];
        // A key whose code is a pattern character was escaped; show the key itself.
        if (code == L'\\' && i + 1 < end && isPatternMetaCharacter(first[i + 1]))
            code = first[++i];
        const bool printable = isPrintableCode(code);
        // Characters typed in a row stay together and named keys are set apart: two g keys show as
        // "gg", while g followed by Ctrl+G shows as "g, Ctrl+G".
        if (!text.isEmpty() && !(printable && previousPrintable))
            text += QStringLiteral(", ");
        if (printable)
            text += QChar(ushort(code));
        else
            text += QKeySequence(qtKeyOf(int(code))).toString(QKeySequence::PortableText);
        previousPrintable = printable;
    }
    return text;
}

QString bindingName(const Key& key)
{
    switch (key.kind) {
    case Key::ActionKind:
        return QString::fromUtf8(key.value);
    case Key::MapKind:
        return SuperKeymap::tr("a map");
    case Key::ScriptKind:
        break;
    }
    // addToolShortcut() fills in the tool name, so a script binding without one is named as a
    // plain script.
    return key.tool.isEmpty() ? SuperKeymap::tr("a script") : SuperKeymap::tr("the tool %1").arg(key.tool);
}

SuperKeymap::SuperKeymap(QObject* window)
    : QObject(window)
{
}

void SuperKeymap::setActions(SuperAction* actions)
{
    m_actions = actions;
}

void SuperKeymap::setStatusSink(StatusSink sink)
{
    m_statusSink = std::move(sink);
}

KeyPtr SuperKeymap::parseKeymapEntry(const QVariantMap& entry) const
{
    auto key = std::make_shared<Key>();
    // The two modes have separate patterns and either may be missing. A missing or malformed one
    // leaves its expression null, and the binding then does not match in that mode.
    key->normalPattern = parseKeySequence(entry.value(QStringLiteral("normal")).toString(), true);
    key->commandPattern = parseKeySequence(entry.value(QStringLiteral("command")).toString(), true);
    key->normalExpression = compilePattern(key->normalPattern);
    key->commandExpression = compilePattern(key->commandPattern);

    // The order decides when an entry has several of these names: "action" wins over "map", and
    // "map" over "script". The search stops at the first name present even if its value is empty,
    // and such an entry is refused below.
    static const std::pair<const char*, Key::Kind> kinds[] = {
        {"action", Key::ActionKind}, {"map", Key::MapKind}, {"script", Key::ScriptKind}};
    bool hasKind = false;
    for (const auto& kind : kinds) {
        const auto found = entry.constFind(QLatin1String(kind.first));
        if (found != entry.cend()) {
            key->kind = kind.second;
            key->value = found->toString().toUtf8().trimmed();
            hasKind = true;
            break;
        }
    }
    key->when = entry.value(QStringLiteral("when"));

    if (!hasKind || key->value.isEmpty() || (!key->normalExpression && !key->commandExpression))
        return nullptr;
    return key;
}

void SuperKeymap::load(const QVariantList& entries, int layer, Key::Origin origin)
{
    if (layer < 0 || layer >= m_layers.size())
        return;
    for (int i = 0; i < entries.size(); ++i) {
        if (KeyPtr key = parseKeymapEntry(entries[i].toMap())) {
            key->origin = origin;
            // The index counts refused entries too, so it remains the position in the list that
            // was passed in.
            key->entry = i;
            // Loading appends and does not replace: bindings loaded earlier into a layer are tried
            // first, and clear() is needed before loading the same entries again.
            m_layers[layer].append(std::move(key));
        }
    }
}

void SuperKeymap::addToolShortcut(const QString& toolName, const QString& scheme, const QString& shortcut)
{
    const QString name = withoutMnemonic(toolName);
    // The shortcut is a key pattern like the keymap's, or plain key sequence text (Ctrl+F5).
    KeyCodes pattern = parseKeySequence(shortcut, true);
    // Read as a pattern, "Ctrl+F5" would stand for typed letters, so text without "<" is first
    // tried as a key sequence. If that fails, for instance on text that names no key, the pattern
    // reading stays.
    if (!shortcut.contains(QLatin1Char('<'))) {
        const KeyCodes keys = keySequencePattern(shortcut);
        if (!keys.empty())
            pattern = keys;
    }
    auto key = std::make_shared<Key>();
    key->normalPattern = pattern;
    key->commandPattern = pattern;
    key->normalExpression = compilePattern(pattern);
    // Both modes share one compiled expression, so a tool shortcut works the same in each.
    key->commandExpression = key->normalExpression;
    key->kind = Key::ScriptKind;
    key->origin = Key::ToolShortcut;
    key->tool = name;
    key->toolScheme = scheme;
    // Names go in as string literals: a quote in a name must not change the script.
    if (scheme.isEmpty()) {
        key->value = QStringLiteral("window.activeKit().startTool(%1)").arg(scriptStringLiteral(name)).toUtf8();
    } else {
        key->value = QStringLiteral("window.activeKit().startTool(%1, %2)")
                         .arg(scriptStringLiteral(name), scriptStringLiteral(scheme))
                         .toUtf8();
        // Limits the binding to views of this scheme, so that tools of different schemes can share
        // a key. conditionHolds() evaluates the text when the key is pressed.
        key->when = QStringLiteral("window.activeView().scheme() == %1").arg(scriptStringLiteral(scheme));
    }
    // A shortcut with no usable pattern is dropped before the report, so no message appears about
    // a key that would not be bound.
    if (!key->normalExpression)
        return;
    reportTakenToolKey(name, pattern);
    m_layers[ToolLayer].append(std::move(key));
}

void SuperKeymap::reportTakenToolKey(const QString& toolName, const KeyCodes& pattern)
{
    // The tool's keys as a sequence: its pattern without the escapes of pattern characters.
    KeyCodes sequence;
    for (size_t i = 0; i < pattern.size(); ++i)
        sequence += pattern[i] == L'\\' && i + 1 < pattern.size() ? pattern[++i] : pattern[i];
    for (const KeyPtr& key : m_layers[KeymapLayer]) {
        // The tool's keys are matched as if they had been typed, so a keymap pattern that stands
        // for many sequences is found too. Only a whole match counts, not one that merely begins
        // with these keys.
        if (!key->normalExpression || !xp::regex_match(sequence, *key->normalExpression))
            continue;
        const QString winner = key->kind == Key::ActionKind ? QString::fromUtf8(key->value) : tr("a script");
        showStatus(tr("%1 runs %2: the tool %3 has the same key and does not run by it.")
                       .arg(keySequenceDisplayText(sequence), winner, toolName),
                   Orsk::WarningMessage, 250, 5000);
        // The first keymap binding found is enough: one message for each shortcut.
        return;
    }
}

void SuperKeymap::clear(int layer)
{
    if (layer >= 0 && layer < m_layers.size())
        m_layers[layer].clear();
}

const QList<KeyPtr>& SuperKeymap::bindings(int layer) const
{
    static const QList<KeyPtr> none;
    return layer >= 0 && layer < m_layers.size() ? m_layers[layer] : none;
}

// A condition may be missing, a boolean, an expression or a function. The first two are answered
// without an engine; the scripts need one, and without it they count as not holding.
bool SuperKeymap::conditionHolds(Key& key, const KeyCodes& sequence)
{
    JsEngine* engine = m_actions ? m_actions->engine() : nullptr;
    // The stored function is valid only for the engine generation that compiled it. After a change
    // of generation the text is evaluated again.
    const bool compiled = engine && key.whenGeneration == engine->generation();
    if (!compiled) {
        if (!key.when.isValid())
            return true;
        if (key.when.userType() == QMetaType::Bool)
            return key.when.toBool();
        if (key.when.userType() != QMetaType::QString)
            return false;
        const QString text = key.when.toString().trimmed();
        if (text.isEmpty())
            return true;
        if (!engine)
            return false;
        const QJSValue result = engine->evaluateScript(text);
        if (engine->reportIfStopped(
                tr("The condition of %1 on %2").arg(keySequenceDisplayText(sequence), bindingName(key)),
                tr("the key did not run it.")))
            return false;
        // A plain expression has its answer now and is evaluated afresh at each check, so it
        // follows the current state. It must give a real boolean: a result of 1 does not hold.
        if (!result.isCallable())
            return result.isBool() && result.toBool();
        key.whenFunction = result;
        key.whenGeneration = engine->generation();
    }
    if (!engine)
        return false;
    const QJSValue result = engine->call(key.whenFunction, QJSValue());
    engine->reportIfStopped(tr("The condition of %1 on %2").arg(keySequenceDisplayText(sequence), bindingName(key)),
                            tr("the key did not run it."));
    // A call that fails or gives anything but true counts as not holding, so a broken condition
    // disables its binding.
    return result.isBool() && result.toBool();
}

void SuperKeymap::runBinding(Key& key, const KeyCodes& sequence)
{
    switch (key.kind) {
    // A map binding takes its keys but runs nothing here.
    case Key::MapKind:
        return;
    case Key::ActionKind:
        if (m_actions)
            m_actions->executeAction(m_actions->actionFor(key.value));
        return;
    case Key::ScriptKind:
        break;
    }
    JsEngine* engine = m_actions ? m_actions->engine() : nullptr;
    if (!engine)
        return;
    const QString name = tr("The script of %1").arg(keySequenceDisplayText(sequence));
    const QString afterwards = tr("the text and its undo history are kept.");
    if (key.scriptGeneration != engine->generation()) {
        const QJSValue result = engine->evaluateScript(QString::fromUtf8(key.value));
        // For a plain script the evaluation was the run, so there is nothing to keep and it is
        // evaluated again next time. A function is stored with its generation and called below.
        if (engine->reportIfStopped(name, afterwards) || !result.isCallable())
            return;
        key.script = result;
        key.scriptGeneration = engine->generation();
    }
    engine->call(key.script, QJSValue());
    engine->reportIfStopped(name, afterwards);
}

void SuperKeymap::showStatus(const QString& message, int level, int delayMs, int timeoutMs)
{
    if (m_statusSink)
        m_statusSink(message, level, delayMs, timeoutMs);
}

bool SuperKeymap::meantForKit(const Key& key, const QString& kitName) const
{
    // Kits restrict only action bindings; scripts, maps and tools match in any kit. An empty kit
    // name lifts the restriction for actions as well.
    if (kitName.isEmpty() || key.kind != Key::ActionKind)
        return true;
    // Without a registry the identifier's kit prefix alone decides.
    return isActionForKit(kitName, key.value, m_actions ? m_actions->actionFor(key.value) : nullptr);
}

SuperKeymap::Match SuperKeymap::matchBinding(const Key& key, const KeyCodes& sequence, int mode,
                                             const QString& kitName) const
{
    // Whole-sequence match, allowing the sequence to be a beginning.
    if (!meantForKit(key, kitName))
        return Match::None;
    const auto& expression = mode == Orsk::CommandMode ? key.commandExpression : key.normalExpression;
    if (!expression)
        return Match::None;
    xp::wsmatch what;
    // A partial match succeeds when the keys end while the pattern could still go on, and then
    // what[0] is not marked as matched. With the pattern "gg", one g is Partial, two are Complete
    // and g followed by x is None.
    if (!xp::regex_match(sequence, what, *expression, xp::regex_constants::match_partial))
        return Match::None;
    return what[0].matched ? Match::Complete : Match::Partial;
}

bool SuperKeymap::handleKey(int code, int mode, PendingKeys* state, const QString& kitName)
{
    if (!state)
        return false;
    const bool hadPending = !state->sequence.empty();
    state->sequence += wchar_t(code);
    // A copy, because the pending state is emptied before the binding runs while the sequence is
    // still needed for it and for the messages.
    const KeyCodes sequence = state->sequence;

    auto matchOf = [this, &sequence, mode, &kitName](const Key& key) {
        return matchBinding(key, sequence, mode, kitName);
    };

    Match result = Match::None;
    KeyPtr completed;
    // From the second key on, only bindings that matched the keys so far are looked at. One that
    // is added while keys are pending takes part from the next sequence.
    if (hadPending) {
        const QList<KeyPtr> candidates = state->candidates;
        QList<KeyPtr> remaining;
        for (const KeyPtr& key : candidates) {
            const Match match = matchOf(*key);
            if (match == Match::None)
                continue;
            // Kept even when its condition fails at this key, because the condition is asked again
            // at the next one and may hold by then.
            remaining.append(key);
            if (!conditionHolds(*key, sequence))
                continue;
            // A complete match runs at once and does not wait for longer ones: with "g" and "gg"
            // both bound, g runs the first as long as its condition holds, whichever is listed
            // first.
            if (match == Match::Complete) {
                completed = key;
                break;
            }
            result = Match::Partial;
        }
        state->candidates = remaining;
    } else {
        for (int layer = 0; layer < m_layers.size() && !completed; ++layer) {
            // A copy of the list, because conditions run scripts during the loop and a change to
            // the layer would otherwise invalidate the iteration.
            const QList<KeyPtr> bindings = m_layers[layer];
            for (const KeyPtr& key : bindings) {
                const Match match = matchOf(*key);
                if (match == Match::None)
                    continue;
                if (conditionHolds(*key, sequence)) {
                    if (match == Match::Complete) {
                        completed = key;
                        break;
                    }
                    result = Match::Partial;
                }
                state->candidates.append(key);
            }
        }
    }

    if (completed) {
        // The state may belong to a window the binding closes: leave it empty before running.
        state->candidates.clear();
        state->sequence.clear();
        // The binding may destroy this object along with its window, so nothing of it may be
        // touched afterwards without this check.
        QPointer<SuperKeymap> self(this);
        runBinding(*completed, sequence);
        // The empty text takes the place of the message about waiting for more keys.
        if (self)
            showStatus(QString(), Orsk::NormalMessage, 250, 0);
        return true;
    }
    if (result == Match::Partial) {
        showStatus(tr("(%1) was pressed. Waiting for more keys...").arg(keySequenceDisplayText(sequence)),
                   Orsk::InfoMessage, 250, 0);
        return true;
    }
    state->candidates.clear();
    state->sequence.clear();
    if (hadPending)
        showStatus(tr("The key combination (%1) is not a command.").arg(keySequenceDisplayText(sequence)),
                   Orsk::WarningMessage, 250, 3000);
    // A key that starts nothing is left to the caller, which may treat it as ordinary input. A key
    // that breaks off a started sequence is used up, and it is not tried as the start of a new
    // one.
    return hadPending;
}

KeyCodes SuperKeymap::keysForAction(QAction* action, int mode, const KeyFilter& usable,
                                    const QString& kitName) const
{
    if (!m_actions || !action)
        return {};
    const QByteArray id = m_actions->idOf(action);
    // Generated actions such as toolbar copies have no identifier of their own and so give no keys
    // here; pass the registry action.
    if (id.isEmpty())
        return {};
    for (const KeyPtr& key : m_layers[KeymapLayer]) {
        if (key->kind != Key::ActionKind || key->value != id)
            continue;
        const KeyCodes& pattern = mode == Orsk::CommandMode ? key->commandPattern : key->normalPattern;
        KeyCodes keys = runningAlternative(*key, pattern, mode, usable, kitName);
        // A binding whose keys all run something else is passed over, and a later binding of the
        // same action may still supply keys.
        if (!keys.empty())
            return keys;
    }
    return {};
}

KeyCodes SuperKeymap::keysForTool(const QString& toolName, const QString& scheme, int mode, const KeyFilter& usable,
                                  const QString& kitName) const
{
    const QString name = withoutMnemonic(toolName);
    for (const KeyPtr& key : m_layers[ToolLayer]) {
        if (key->tool != name || key->toolScheme != scheme)
            continue;
        const KeyCodes& pattern = mode == Orsk::CommandMode ? key->commandPattern : key->normalPattern;
        // The first binding with this name and scheme settles the answer, even when none of its
        // keys can be used.
        return runningAlternative(*key, pattern, mode, usable, kitName);
    }
    return {};
}

KeyCodes SuperKeymap::runningAlternative(const Key& key, const KeyCodes& pattern, int mode, const KeyFilter& usable,
                                         const QString& kitName) const
{
    if (pattern.empty())
        return {};
    for (const KeyCodes& alternative : keyPatternAlternatives(pattern)) {
        if (usable) {
            // An alternative that begins with pattern syntax has no definite first key, so a
            // filter cannot accept it and it is skipped.
            const int first = firstKeyCode(alternative);
            if (first == 0 || !usable(first))
                continue;
        }
        // A pattern that stands for many sequences ("[0-9]*<Ctrl+G>") is shown as it is.
        KeyCodes keys;
        // Literal keys are returned only if pressing them would really run this binding. The
        // comparison is by address, so another binding with equal contents does not count.
        if (!literalKeySequence(alternative, keys) || bindingRunBy(keys, mode, kitName, key) == &key)
            return alternative;
    }
    return {};
}

const Key* SuperKeymap::bindingRunBy(const KeyCodes& sequence, int mode, const QString& kitName,
                                     const Key& target) const
{
    // handleKey's choice, key by key: the first key against every layer in order, each further
    // key against the bindings still matching; the first complete match whose condition holds
    // wins, and a sequence that nothing holding can complete ends there.
    const auto holds = [&target](const Key& key) { return &key == &target || takesKeyFrom(key, target); };
    QList<const Key*> candidates;
    // For the target "gg" with an unconditional "g" in any layer, the first pass already finds "g"
    // complete and returns it, so the caller learns that "gg" cannot be reached.
    for (size_t length = 1; length <= sequence.size(); ++length) {
        const KeyCodes prefix = sequence.substr(0, length);
        QList<const Key*> considered;
        if (length == 1) {
            for (const QList<KeyPtr>& layer : m_layers) {
                for (const KeyPtr& key : layer)
                    considered.append(key.get());
            }
        } else {
            considered = candidates;
        }
        candidates.clear();
        bool waiting = false;
        for (const Key* key : qAsConst(considered)) {
            const Match match = matchBinding(*key, prefix, mode, kitName);
            if (match == Match::None)
                continue;
            // Added before the condition is considered, as handleKey() does, so a binding that
            // does not hold still stays in the running.
            candidates.append(key);
            if (!holds(*key))
                continue;
            // If the target itself completes before the last key, it would run too early and the
            // remaining keys would start afresh, so this sequence has no answer. Another binding
            // completing early is the answer, because it takes the keys away.
            if (match == Match::Complete)
                return length == sequence.size() || key != &target ? key : nullptr;
            waiting = true;
        }
        // With nothing left that holds and could go on, handleKey() would give the sequence up at
        // this key.
        if (!waiting)
            return nullptr;
    }
    return nullptr;
}

QList<SuperKeymap::ShadowedBinding> SuperKeymap::shadowedUserBindings(const QStringList& kitNames) const
{
    const auto builtInOf = [this](const Key* runs) {
        // Turns the plain pointer back into the shared one that the result keeps, and gives null
        // when the winner is the user's own binding, a tool's or none.
        for (const KeyPtr& key : m_layers[KeymapLayer]) {
            if (key.get() == runs && key->origin == Key::BuiltIn)
                return key;
        }
        return KeyPtr();
    };
    QList<ShadowedBinding> shadowed;
    for (const KeyPtr& key : m_layers[KeymapLayer]) {
        if (key->origin != Key::User)
            continue;
        for (int mode : {int(Orsk::NormalMode), int(Orsk::CommandMode)}) {
            const KeyCodes& pattern = mode == Orsk::CommandMode ? key->commandPattern : key->normalPattern;
            ShadowedBinding found{key, {}, {}, {}};
            for (const KeyCodes& alternative : keyPatternAlternatives(pattern)) {
                // Only literal keys can be replayed, so alternatives with pattern syntax are left
                // out. The pattern test covers the single empty part that an empty pattern splits
                // into.
                if (pattern.empty() || !literalKeySequence(alternative, found.keys))
                    continue;
                for (const QString& kit : kitNames) {
                    if (KeyPtr builtIn = builtInOf(bindingRunBy(found.keys, mode, kit, *key))) {
                        found.takenBy = builtIn;
                        found.kits.append(kit);
                    }
                }
                // Stops so that found.keys still holds the alternative that was taken, together
                // with the kits where that happens.
                if (found.takenBy)
                    break;
            }
            if (found.takenBy) {
                shadowed.append(found);
                // Each user binding is listed at most once: if it is already taken in normal mode,
                // command mode is not looked at.
                break;
            }
        }
    }
    return shadowed;
}

// Turns "g\." into the two keys "g.", and refuses "[0-9]" or "\d", which stand for many sequences.
// After a false result keys may hold the part read so far and must not be used.
bool literalKeySequence(const KeyCodes& alternative, KeyCodes& keys)
{
    keys.clear();
    for (size_t i = 0; i < alternative.size(); ++i) {
        wchar_t c = alternative[i];
        if (c == L'\\') {
            if (i + 1 >= alternative.size() || !isPatternMetaCharacter(alternative[i + 1]))
                return false; // \\d and the like are classes
            c = alternative[++i];
        } else if (isPatternMetaCharacter(c)) {
            return false;
        }
        keys += c;
    }
    // An empty alternative is no sequence, as no key press could produce it.
    return !keys.empty();
}

// Answers without an engine and must agree with the cases that conditionHolds() settles before it
// evaluates a script. A script counts as not certain, even one that happens to be always true.
bool conditionAlwaysHolds(const Key& key)
{
    const QVariant& when = key.when;
    if (!when.isValid())
        return true;
    if (when.userType() == QMetaType::Bool)
        return when.toBool();
    return when.userType() == QMetaType::QString && when.toString().trimmed().isEmpty();
}

bool takesKeyFrom(const Key& earlier, const Key& later)
{
    if (conditionAlwaysHolds(earlier))
        return true;
    // A condition of false, or of a type that is no script, never holds.
    if (earlier.when.userType() != QMetaType::QString)
        return false;
    // Whether a script condition holds is unknown here, so the origins decide: a conditional
    // built-in binding is taken to win over a user's binding, while two conditional entries of the
    // same origin are assumed to apply at different times.
    return earlier.origin != later.origin;
}
