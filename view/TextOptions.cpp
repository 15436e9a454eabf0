// The text widget's "text.*" options: the kit-prefixed look-up, the order in which a new view
// applies them, their setters, and the table of options that follow a live change.
#include "editor/EngineMessages.h"
#include "view/TextView.h"

#include "services/CGlobalConfig.h"
#include "services/OptionNumber.h"
#include "theme/GuiTheme.h"
#include "widgets/KitHost.h"

#include <QHash>

#include <functional>
#include <limits>

namespace {

using LiveHandler = std::function<void(TextView*, const QVariant&)>;

// A whole-number option as an int: a number beyond int comes in at int's nearer end, where
// the setter's own range takes over, and a value of another type (text, a boolean) gives the
// option's default.
int whole(const QVariant& value, int fallback)
{
    // The limits are int's own, so 3000000000 arrives as 2147483647 instead of wrapping to a
    // negative number.
    return boundedOption(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback);
}

// The fallback serves twice: as the value of an option that is not set, and as the replacement for
// a stored value that is not a number.
int wholeOption(TextView* view, const char* key, int fallback)
{
    return whole(view->option(key, fallback), fallback);
}

// The options a live change reaches; keys arrive without the kit prefix ("kit." for the kit's own).
const QHash<QByteArray, LiveHandler>& liveTable()
{
    // Built on the first call and shared by all views, which is why the handlers take the view as
    // an argument and capture nothing. The numbers given to whole() repeat the defaults in
    // applyOptions and setWrapEnabled, so change both places together; the caret period's 500, for
    // example, stands here and there.
    static const QHash<QByteArray, LiveHandler> table = {
        {"application.themeScheme", [](TextView* v, const QVariant&) { v->applyThemeScheme(); }},
        {"kit.keyMode",
         [](TextView* v, const QVariant&) {
             // The window's key mode, not the changed value: the window decides what it uses.
             if (KitHost* kit = KitHost::of(v))
                 v->setKeyMode(Orsk::KeyMode(kit->keyMode()));
         }},
        {"text.alternatingLineColors", [](TextView* v, const QVariant& x) { v->setAlternatingLineColors(x.toBool()); }},
        {"text.alternatingHexColumnColors",
         [](TextView* v, const QVariant& x) { v->setAlternatingHexColumnColors(x.toBool()); }},
        {"text.caretBlink", [](TextView* v, const QVariant& x) { v->setCaretBlink(x.toBool()); }},
        {"text.caretPeriod", [](TextView* v, const QVariant& x) { v->setCaretPeriod(whole(x, 500)); }},
        {"text.caretShape", [](TextView* v, const QVariant& x) { v->setCaretShape(whole(x, int(Orsk::LineCaret))); }},
        {"text.caretWidth", [](TextView* v, const QVariant& x) { v->setCaretWidth(whole(x, 1)); }},
        {"text.columnMarkerColumns", [](TextView* v, const QVariant& x) { v->setColumnMarkerColumns(x.toList()); }},
        {"text.columnMarkerStyle", [](TextView* v, const QVariant& x) { v->setColumnMarkerStyle(whole(x, int(Orsk::LineMarker))); }},
        {"text.columnMarkerVisible", [](TextView* v, const QVariant& x) { v->setColumnMarkerVisible(x.toBool()); }},
        {"text.eolVisible", [](TextView* v, const QVariant& x) { v->setEolVisible(x.toBool()); }},
        {"text.hexBase", [](TextView* v, const QVariant& x) { v->setHexBase(whole(x, 16)); }},
        {"text.hexColumns", [](TextView* v, const QVariant& x) { v->setHexColumns(whole(x, 16)); }},
        {"text.hexDivisionColumns", [](TextView* v, const QVariant& x) { v->setHexDivisionColumns(whole(x, 4)); }},
        {"text.hexGroupChars", [](TextView* v, const QVariant& x) { v->setHexGroupChars(whole(x, 1)); }},
        {"text.hiddenMargins", [](TextView* v, const QVariant& x) { v->setHiddenMargins(x.toStringList()); }},
        {"text.highlightCaretLine", [](TextView* v, const QVariant& x) { v->setHighlightCaretLine(x.toBool()); }},
        {"text.highlightFold", [](TextView* v, const QVariant&) { v->clearHighlightOption(false); }},
        {"text.highlightPair", [](TextView* v, const QVariant&) { v->clearHighlightOption(true); }},
        {"text.indentGuideStyle", [](TextView* v, const QVariant& x) { v->setIndentGuideStyle(whole(x, int(Orsk::LookBothGuide))); }},
        {"text.indentGuideVisible", [](TextView* v, const QVariant& x) { v->setIndentGuideVisible(x.toBool()); }},
        {"text.indentSize", [](TextView* v, const QVariant& x) { v->setIndentSize(whole(x, 4)); }},
        {"text.lineSpaceFactor", [](TextView* v, const QVariant& x) { v->setLineSpaceFactor(x.toFloat()); }},
        {"text.margins", [](TextView* v, const QVariant& x) { v->setMargins(x.toList()); }},
        {"text.multipleCaretEnabled", [](TextView* v, const QVariant& x) { v->setMultipleCaretEnabled(x.toBool()); }},
        {"text.tabSize", [](TextView* v, const QVariant& x) { v->setTabSize(whole(x, 4)); }},
        {"text.useTabPosition",
         [](TextView* v, const QVariant& x) { v->setUseTabPosition(Orsk::TextPosition(whole(x, int(Orsk::Anywhere)))); }},
        {"text.useTabStop", [](TextView* v, const QVariant& x) { v->setUseTabStop(x.toBool()); }},
        {"text.virtualSpaceEnabled", [](TextView* v, const QVariant& x) { v->setVirtualSpaceEnabled(x.toBool()); }},
        {"text.whiteSpaceVisibility", [](TextView* v, const QVariant& x) { v->setWhiteSpaceVisibility(whole(x, 0)); }},
        {"text.wrapColumn", [](TextView* v, const QVariant& x) { v->setWrapColumn(whole(x, 0)); }},
        {"text.wrapEnabled", [](TextView* v, const QVariant& x) { v->setWrapEnabled(x.toBool()); }},
        {"text.wrapMode", [](TextView* v, const QVariant& x) { v->setWrapMode(whole(x, 0)); }},
        {"text.wrapSymbolVisible", [](TextView* v, const QVariant& x) { v->setWrapSymbolVisible(x.toBool()); }},
        {"text.zoomFactor", [](TextView* v, const QVariant& x) { v->setZoomFactor(whole(x, 0)); }},
    };
    return table;
}

} // namespace

int TextView::liveOptionCount()
{
    // The table is local to this file, so its size can be had from outside only through this
    // method.
    return liveTable().size();
}

// Reads the key under the view's own kit: with the prefix "Abc", "text.tabSize" is looked up as
// "abc.text.tabSize". onOptionChanged lower-cases the prefix in the same way, and the two must
// stay alike, or options would load at the start but their live changes would go unnoticed.
QVariant TextView::option(const QByteArray& key, const QVariant& defaultValue)
{
    // A key outside "text." yields an invalid variant and not defaultValue, so converting it
    // directly gives false, 0 or an empty list.
    if (!key.startsWith("text."))
        return QVariant();
    CGlobalConfig* config = CGlobalConfig::instance();
    // With no configuration object, a view still gets a full set of options from the defaults its
    // callers pass.
    if (!config)
        return defaultValue;
    // Without a prefix the key starts with a dot: no kit name is stripped, only defaults apply.
    return config->option(optionPrefix().toLower() + '.' + key, defaultValue);
}

// Sends just the blink and the shape again from the configuration; the caret's period and width
// stay as they were last set.
void TextView::applyCaretOptions()
{
    setCaretBlink(option("text.caretBlink", true).toBool());
    setCaretShape(option("text.caretShape", int(Orsk::LineCaret)).toInt());
}

// Runs the stored options through the same setters that live changes use. Some of those setters
// read further options themselves, so hiddenMargins, wrapColumn and wrapMode have no line of their
// own here.
void TextView::applyOptions()
{
    setAlternatingLineColors(option("text.alternatingLineColors", false).toBool());
    setAlternatingHexColumnColors(option("text.alternatingHexColumnColors", false).toBool());
    setCaretBlink(option("text.caretBlink", true).toBool());
    setCaretPeriod(wholeOption(this, "text.caretPeriod", 500));
    setCaretShape(wholeOption(this, "text.caretShape", int(Orsk::LineCaret)));
    setCaretWidth(wholeOption(this, "text.caretWidth", 1));
    // An unset option converts to an empty list, which means no marker columns.
    setColumnMarkerColumns(option("text.columnMarkerColumns").toList());
    setColumnMarkerStyle(wholeOption(this, "text.columnMarkerStyle", int(Orsk::LineMarker)));
    setColumnMarkerVisible(option("text.columnMarkerVisible", false).toBool());
    // No default is passed, so an unset option becomes Orsk::Eol(0). The live table has no entry
    // for this key, so a later change of it does not pass through onOptionChanged to a view.
    setEol(Orsk::Eol(option("text.eol").toInt()));
    setEolVisible(option("text.eolVisible", false).toBool());
    setHexBase(wholeOption(this, "text.hexBase", 16));
    setHexColumns(wholeOption(this, "text.hexColumns", 16));
    setHexDivisionColumns(wholeOption(this, "text.hexDivisionColumns", 4));
    setHexGroupChars(wholeOption(this, "text.hexGroupChars", 1));
    setHighlightCaretLine(option("text.highlightCaretLine", true).toBool());
    setIndentGuideStyle(wholeOption(this, "text.indentGuideStyle", int(Orsk::LookBothGuide)));
    setIndentGuideVisible(option("text.indentGuideVisible", false).toBool());
    setIndentSize(wholeOption(this, "text.indentSize", 4));
    setLineSpaceFactor(option("text.lineSpaceFactor", 0.1).toFloat());
    // This applies text.hiddenMargins as well. An unset option gives an empty list, which clears
    // the margins and adds none.
    setMargins(option("text.margins").toList());
    setMultipleCaretEnabled(option("text.multipleCaretEnabled", true).toBool());
    setTabSize(wholeOption(this, "text.tabSize", 4));
    // The theme after the tab size and before the tab position.
    applyThemeScheme();
    setUseTabPosition(Orsk::TextPosition(wholeOption(this, "text.useTabPosition", int(Orsk::Anywhere))));
    setUseTabStop(option("text.useTabStop", false).toBool());
    setVirtualSpaceEnabled(option("text.virtualSpaceEnabled", false).toBool());
    setWhiteSpaceVisibility(wholeOption(this, "text.whiteSpaceVisibility", 0));
    // When wrapping is on, this also fetches and sends the wrap column and the wrap mode.
    setWrapEnabled(option("text.wrapEnabled", false).toBool());
    setWrapSymbolVisible(option("text.wrapSymbolVisible", false).toBool());
    setZoomFactor(wholeOption(this, "text.zoomFactor", 0));
    // The key mode comes from the window and not from the option store. A view without a KitHost
    // is sent none and keeps the mode it has.
    if (KitHost* kit = KitHost::of(this))
        setKeyMode(Orsk::KeyMode(kit->keyMode()));
}

// Maps the full option name to a table key and runs its handler. With the prefix "abc",
// "abc.text.tabSize" becomes "text.tabSize" and "abc.keyMode" becomes "kit.keyMode", while
// "application.themeScheme" matches as it stands. Another kit's "def.text.tabSize" is left
// unchanged, finds no entry and is ignored.
void TextView::onOptionChanged(const QByteArray& name, const QVariant& value)
{
    // The handlers would turn an invalid value into false, an empty list or a default, so it is
    // dropped here and the view keeps its present setting.
    if (!value.isValid())
        return;
    const QByteArray prefix = optionPrefix().toLower();
    QByteArray key = name;
    // This test has to come before the next one, which would match the same name and make
    // "kit.text.tabSize" of it, a key the table does not hold.
    if (!prefix.isEmpty() && name.startsWith(prefix + ".text."))
        key = name.mid(prefix.size() + 1);
    else if (!prefix.isEmpty() && name.startsWith(prefix + '.'))
        key = "kit" + name.mid(prefix.size());
    const auto handler = liveTable().constFind(key);
    // Names without an entry are simply passed over.
    if (handler != liveTable().cend())
        (*handler)(this, value);
}

// Resets the stored pair or fold option to an invalid variant. The live handlers call this in
// place of a setter and do not hand over the changed value.
void TextView::clearHighlightOption(bool pair)
{
    (pair ? m_pairOption : m_foldOption) = QVariant();
}

// The plain setters below forward their argument unchanged and keep no copy in the view, so the
// engine's state is the one to ask for a current value.
void TextView::setAlternatingLineColors(bool on) { send(Message::setAlternatingLineColors, on); }
void TextView::setAlternatingHexColumnColors(bool on) { send(Message::setAlternatingHexColumnColors, on); }
void TextView::setCaretBlink(bool on) { send(Message::setCaretBlink, on); }
void TextView::setCaretPeriod(int milliseconds) { send(Message::setCaretPeriod, milliseconds); }
void TextView::setCaretShape(int shape) { send(Message::setCaretShape, shape); }
void TextView::setCaretWidth(int width) { send(Message::setCaretThickness, width); }
void TextView::setColumnMarkerColumns(const QVariantList& columns) { send(Message::setColumnMarkers, columns); }
void TextView::setColumnMarkerStyle(int style) { send(Message::setColumnMarkerStyle, style); }
void TextView::setColumnMarkerVisible(bool visible) { send(Message::setColumnMarkerVisible, visible); }
void TextView::setHexColumns(int columns) { send(Message::setHexColumns, columns); }
void TextView::setHexDivisionColumns(int columns) { send(Message::setHexDivisionColumns, columns); }
void TextView::setHexGroupChars(int chars) { send(Message::setHexGroupChars, chars); }
void TextView::setHiddenMargins(const QStringList& names) { send(Message::setHiddenMargins, names); }
void TextView::setHighlightCaretLine(bool on) { send(Message::setCaretLineMarked, on); }
void TextView::setIndentGuideStyle(int style) { send(Message::setIndentGuideStyle, style); }
void TextView::setIndentGuideVisible(bool visible) { send(Message::setIndentGuideVisible, visible); }
void TextView::setLineSpaceFactor(float factor) { send(Message::setLineSpaceFactor, factor); }

void TextView::setMargins(const QVariantList& margins)
{
    // Clearing comes first so that margins absent from the new list do not linger; the loop then
    // adds the new ones in list order.
    send(Message::clearMargins);
    for (const QVariant& margin : margins)
        send(Message::setMargin, margin);
    // Hidden names are sent again once the margins have been rebuilt. They come from the stored
    // option, so names set earlier by a direct setHiddenMargins call are replaced.
    setHiddenMargins(option("text.hiddenMargins").toStringList());
}

void TextView::setMultipleCaretEnabled(bool on) { send(Message::setMultipleCaretEnabled, on); }
// Asks for the scheme's theme on every call, so the live handler needs no value from the change.
// ThemeRef wraps the theme so that it can travel inside a QVariant.
void TextView::applyThemeScheme() { send(Message::setTheme, QVariant::fromValue(ThemeRef{schemeTheme()})); }
void TextView::setVirtualSpaceEnabled(bool on) { send(Message::setVirtualSpaceAllowed, on); }
void TextView::setWhiteSpaceVisibility(int visibility) { send(Message::setWhiteSpaceMode, visibility); }

void TextView::setWrapEnabled(bool on)
{
    // Switching off sends NoWrap alone and leaves the stored column and mode unread.
    if (!on) {
        send(Message::setWrapColumn, int(Orsk::NoWrap));
        return;
    }
    // Both are read at the moment wrapping is switched on, so changes made to the options in the
    // meantime take effect now.
    setWrapColumn(wholeOption(this, "text.wrapColumn", 0));
    setWrapMode(wholeOption(this, "text.wrapMode", 0));
}

void TextView::setWrapColumn(int column) { send(Message::setWrapMode, column); }
void TextView::setWrapMode(int mode)
{
    // NoWrap cannot come out of here: CharWrap goes through, and every other number, the unset
    // option's fallback included, is sent as CharWrap or WordWrap.
    send(Message::setWrapColumn, int(mode == Orsk::CharWrap ? Orsk::CharWrap : Orsk::WordWrap));
}
void TextView::setWrapSymbolVisible(bool visible) { send(Message::setWrapSymbolVisible, visible); }
void TextView::setKeyMode(Orsk::KeyMode mode) { send(Message::setKeyMode, int(mode)); }

// Returns the language that was in use before the call, so a caller can put it back later. The
// view handles only pointers here and deletes neither language.
const Language* TextView::setLanguage(const Language* language)
{
    const Language* previous = send(Message::language).value<LanguageRef>().language;
    // Setting the same language again, null included, sends nothing and emits no signal.
    if (previous == language)
        return previous;
    send(Message::setLanguage, QVariant::fromValue(LanguageRef{language}));
    // Emitted after the engine has switched, so scheme() and the connected slots see the new
    // language. With no language the signal carries a null string and scheme() is not called.
    emit schemeChanged(language ? scheme() : QString());
    return previous;
}

void TextView::setScrollMode(int) { send(Message::setScrollMode, 2); }
// The caret comes before the anchor, both in this method and in the message.
void TextView::setSelection(qlonglong caret, qlonglong anchor) { send(Message::setSelection, caret, anchor); }
