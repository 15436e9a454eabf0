#include "services/VariableExpander.h"

#include "services/CGlobalConfig.h"
#include "services/JsEngine.h"
#include "services/JsonSettings.h"
#include "services/VariableScope.h"
#include "services/WindowDirectory.h"

#include <QApplication>
#include <QJSValue>

#include <QVector>
#include <QWidget>

namespace {

// Whether the character at index is preceded by an odd number of consecutive backslashes.
bool isEscaped(const QString& text, int index)
{
    int backslashes = 0;
    for (int i = index - 1; i >= 0 && text.at(i) == QLatin1Char('\\'); --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

} // namespace

VariableExpander::VariableExpander(QWidget* context)
    : m_context(context)
{
}

QString VariableExpander::expand(const QString& text) const
{
    if (text.isEmpty())
        return text;
    VariableScope* window = resolvingWindow();
    if (!window)
        return text;
    return expandWith(text, [window](const QString& name) { return window->variable(name); });
}

VariableScope* VariableExpander::resolvingWindow() const
{
    if (VariableScope* window = VariableScope::of(m_context.data()))
        return window;
    WindowDirectory* directory = WindowDirectory::instance();
    if (!directory)
        return nullptr;
    if (QWidget* active = QApplication::activeWindow()) {
        if (VariableScope* window = VariableScope::of(active))
            return window;
    }
    // The active window may be no main window (a dialog of its own, say).
    const QList<QWidget*> windows = directory->mainWindows();
    return windows.isEmpty() ? nullptr : VariableScope::of(windows.first());
}

QString VariableExpander::expandWith(const QString& text, const Resolver& resolve)
{
    QString result = text;
    // Positions of unescaped ")" to the right of the scan, innermost last.
    QVector<int> closings;
    // The first character is never examined: a reference needs a "$" before its "(".
    for (int i = result.size() - 1; i >= 1; --i) {
        const QChar c = result.at(i);
        if (c == QLatin1Char(')')) {
            if (!isEscaped(result, i))
                closings.push_back(i);
            continue;
        }
        if (c != QLatin1Char('(') || result.at(i - 1) != QLatin1Char('$') || isEscaped(result, i - 1))
            continue;
        if (closings.isEmpty())
            continue;
        const int close = closings.takeLast();
        const QString name = result.mid(i + 1, close - i - 1).trimmed();
        const QVariant value = resolve(name);
        const int start = i - 1;
        if (value.isValid()) {
            const QString replacement = value.toString();
            const int delta = replacement.size() - (close - start + 1);
            result.replace(start, close - start + 1, replacement);
            // Closings of enclosing references lie to the right of the replaced text and move
            // with it.
            for (int& position : closings)
                position += delta;
        }
        i = start; // the loop steps to the left of the "$"
    }
    return result;
}

QVariant windowVariable(VariableScope* window, const QString& name)
{
    CGlobalConfig* config = CGlobalConfig::instance();
    JsonSettings* variables = config ? config->variables() : nullptr;
    const QByteArray key = name.toUtf8();
    const QVariant entry = variables ? variables->value(key.constData()) : QVariant();
    if (!entry.isValid())
        return qEnvironmentVariable(key.constData());
    const QVariant value = entry.toMap().value(QStringLiteral("value"));
    if (value.type() != QVariant::String)
        return value;
    JsEngine* engine = window ? window->jsEngine() : nullptr;
    if (!engine)
        return value;
    QJSValue result = engine->evaluateScript(value.toString());
    if (result.isCallable())
        result = engine->call(result, QJSValue());
    if (result.isError())
        return result.toString();
    return result.toVariant();
}
