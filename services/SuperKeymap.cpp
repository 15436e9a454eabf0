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
    int key = sequence[0];
    key &= ~int(Qt::GroupSwitchModifier);
    if (dropKeypadModifier)
        key &= ~int(Qt::KeypadModifier);
    if ((key & ~int(Qt::KeyboardModifierMask)) == Qt::Key_unknown)
        return 0;
    return keyCodeOf(key);
}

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
        const int close = c == QLatin1Char('<') ? text.indexOf(QLatin1Char('>'), i + 1) : -1;
        // A question mark before the bracket makes it pattern syntax: (?<name>…), (?<=…).
        if (close < 0 || (i > 0 && text[i - 1] == QLatin1Char('?'))) {
            pattern += wchar_t(c.unicode());
            ++i;
            continue;
        }
        const int code = keyNameCode(text.mid(i + 1, close - i - 1), dropKeypadModifier);
        if (code)
            appendLiteral(pattern, code);
        else
            pattern += toKeyCodes(text.mid(i, close - i + 1));
        i = close + 1;
    }
    return pattern;
}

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
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
    case 0:
        return 0;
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
    modifiers &= ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (text.size() == 1 && text[0].isPrint() && (modifiers & ~Qt::ShiftModifier) == 0) {
        const ushort c = text[0].unicode();
        return c < 256 ? c : 0;
    }
    return keyCodeOf(key | int(modifiers));
}

QList<KeyCodes> keyPatternAlternatives(const KeyCodes& pattern)
{
    // Split at each "|" that is neither escaped nor in a class.
    QList<KeyCodes> alternatives;
    size_t start = 0;
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'\\') {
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
    if (pattern[0] == L'\\' && pattern.size() > 1 && isPatternMetaCharacter(pattern[1]))
        return int(pattern[1]);
    return isPatternMetaCharacter(pattern[0]) ? 0 : int(pattern[0]);
}

} // namespace

QString keySequenceDisplayText(const KeyCodes& pattern)
{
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
    key->normalPattern = parseKeySequence(entry.value(QStringLiteral("normal")).toString(), true);
    key->commandPattern = parseKeySequence(entry.value(QStringLiteral("command")).toString(), true);
    key->normalExpression = compilePattern(key->normalPattern);
    key->commandExpression = compilePattern(key->commandPattern);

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

void SuperKeymap::load(const QVariantList& entries, int layer)
{
    if (layer < 0 || layer >= m_layers.size())
        return;
    for (const QVariant& entry : entries) {
        if (KeyPtr key = parseKeymapEntry(entry.toMap()))
            m_layers[layer].append(std::move(key));
    }
}

void SuperKeymap::addToolShortcut(const QString& toolName, const QString& scheme, const QString& shortcut)
{
    const QString name = withoutMnemonic(toolName);
    // The shortcut is a key pattern like the keymap's, or plain key sequence text (Ctrl+F5).
    KeyCodes pattern = parseKeySequence(shortcut, true);
    if (!shortcut.contains(QLatin1Char('<'))) {
        const KeyCodes keys = keySequencePattern(shortcut);
        if (!keys.empty())
            pattern = keys;
    }
    auto key = std::make_shared<Key>();
    key->normalPattern = pattern;
    key->commandPattern = pattern;
    key->normalExpression = compilePattern(pattern);
    key->commandExpression = key->normalExpression;
    key->kind = Key::ScriptKind;
    // Names go in as string literals: a quote in a name must not change the script.
    if (scheme.isEmpty()) {
        key->value = QStringLiteral("window.activeKit().startTool(%1)").arg(scriptStringLiteral(name)).toUtf8();
    } else {
        key->value = QStringLiteral("window.activeKit().startTool(%1, %2)")
                         .arg(scriptStringLiteral(name), scriptStringLiteral(scheme))
                         .toUtf8();
        key->when = QStringLiteral("window.activeView().scheme() == %1").arg(scriptStringLiteral(scheme));
    }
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
        if (!key->normalExpression || !xp::regex_match(sequence, *key->normalExpression))
            continue;
        const QString winner = key->kind == Key::ActionKind ? QString::fromUtf8(key->value) : tr("a script");
        showStatus(tr("%1 runs %2: the tool %3 has the same key and does not run by it.")
                       .arg(keySequenceDisplayText(sequence), winner, toolName),
                   Orsk::WarningMessage, 250, 5000);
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

bool SuperKeymap::conditionHolds(Key& key)
{
    JsEngine* engine = m_actions ? m_actions->engine() : nullptr;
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
        if (!result.isCallable())
            return result.isBool() && result.toBool();
        key.whenFunction = result;
        key.whenGeneration = engine->generation();
    }
    if (!engine)
        return false;
    const QJSValue result = engine->call(key.whenFunction, QJSValue());
    return result.isBool() && result.toBool();
}

void SuperKeymap::runBinding(Key& key)
{
    switch (key.kind) {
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
    if (key.scriptGeneration != engine->generation()) {
        const QJSValue result = engine->evaluateScript(QString::fromUtf8(key.value));
        if (!result.isCallable())
            return;
        key.script = result;
        key.scriptGeneration = engine->generation();
    }
    engine->call(key.script, QJSValue());
}

void SuperKeymap::showStatus(const QString& message, int level, int delayMs, int timeoutMs)
{
    if (m_statusSink)
        m_statusSink(message, level, delayMs, timeoutMs);
}

bool SuperKeymap::meantForKit(const Key& key, const QString& kitName) const
{
    if (kitName.isEmpty() || key.kind != Key::ActionKind || !m_actions)
        return true;
    return isActionForKit(kitName, key.value, m_actions->actionFor(key.value));
}

bool SuperKeymap::handleKey(int code, int mode, PendingKeys* state, const QString& kitName)
{
    if (!state)
        return false;
    const bool hadPending = !state->sequence.empty();
    state->sequence += wchar_t(code);
    const KeyCodes sequence = state->sequence;

    // Whole-sequence match against one binding, allowing the sequence to be a beginning.
    xp::wsmatch what;
    auto matchOf = [this, &sequence, &what, mode, &kitName](const Key& key) {
        if (!meantForKit(key, kitName))
            return Match::None;
        const auto& expression = mode == Orsk::CommandMode ? key.commandExpression : key.normalExpression;
        if (!expression)
            return Match::None;
        if (!xp::regex_match(sequence, what, *expression, xp::regex_constants::match_partial))
            return Match::None;
        return what[0].matched ? Match::Complete : Match::Partial;
    };

    Match result = Match::None;
    KeyPtr completed;
    if (hadPending) {
        const QList<KeyPtr> candidates = state->candidates;
        QList<KeyPtr> remaining;
        for (const KeyPtr& key : candidates) {
            const Match match = matchOf(*key);
            if (match == Match::None)
                continue;
            remaining.append(key);
            if (!conditionHolds(*key))
                continue;
            if (match == Match::Complete) {
                completed = key;
                break;
            }
            result = Match::Partial;
        }
        state->candidates = remaining;
    } else {
        for (int layer = 0; layer < m_layers.size() && !completed; ++layer) {
            const QList<KeyPtr> bindings = m_layers[layer];
            for (const KeyPtr& key : bindings) {
                const Match match = matchOf(*key);
                if (match == Match::None)
                    continue;
                if (conditionHolds(*key)) {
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
        QPointer<SuperKeymap> self(this);
        runBinding(*completed);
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
    return hadPending;
}

KeyCodes SuperKeymap::keysForAction(QAction* action, int mode, const std::function<bool(int code)>& usable) const
{
    if (!m_actions || !action)
        return {};
    const QByteArray id = m_actions->idOf(action);
    if (id.isEmpty())
        return {};
    for (const KeyPtr& key : m_layers[KeymapLayer]) {
        if (key->kind != Key::ActionKind || key->value != id)
            continue;
        const KeyCodes& pattern = mode == Orsk::CommandMode ? key->commandPattern : key->normalPattern;
        if (pattern.empty())
            continue;
        if (!usable)
            return pattern;
        for (const KeyCodes& alternative : keyPatternAlternatives(pattern)) {
            const int first = firstKeyCode(alternative);
            if (first != 0 && usable(first))
                return alternative;
        }
    }
    return {};
}
