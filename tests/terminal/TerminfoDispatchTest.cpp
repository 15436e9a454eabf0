#include "ProgramOutput.h"
#include "terminal/TerminalDefinition.h"
#include "terminal/TerminalParser.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace {

// Keeps what the parser prints and which actions it calls.
class PrintCollector : public TerminalParser::Target
{
public:
    TerminalParser* parser = nullptr;
    QByteArray printed;
    QByteArrayList actions;
    void printText(const QByteArray& bytes) override { printed += bytes; }
    void invokeAction(const QByteArray& action, const QMap<QByteArray, QByteArray>&, bool) override
    {
        if (action == "checkControlCharacter")
            parser->setCheckControl();
        actions << action;
    }
    bool eightBitControls() const override { return false; }
    int characterLength(const char*, int) const override { return 1; }
};

} // namespace

// Every string capability the system's terminfo gives for xterm-256color is a control function
// to this grammar: none of its bytes may reach the screen as text. Keys and the formats of
// what the terminal itself sends (keys, mouse and cursor reports, the line-drawing table) are
// not output and are left out.
TEST(TerminfoDispatch, EveryOutputCapabilityOfXterm256colorIsDispatched)
{
    const QByteArray listing = run("infocmp", {"-1", "-x", "xterm-256color"});
    if (listing.isEmpty())
        GTEST_SKIP() << "infocmp is not available";
    QStringList errors;
    TerminalGrammarRef grammar;
    for (const auto& definition : loadTerminalDefinitions(sourceTreePath(QStringLiteral("resources/Terminal/Terms")), errors))
        if (definition->name == "xterm-256color")
            grammar = definition->grammar;
    ASSERT_TRUE(grammar);

    const QRegularExpression entry(QStringLiteral("^\\s+([A-Za-z0-9]+)=(.*),$"));
    const QRegularExpression notOutput(QStringLiteral("^(k.*|acsc|u[6-9]|xm)$"));
    int checked = 0;
    for (const QByteArray& line : listing.split('\n')) {
        const auto m = entry.match(QString::fromLatin1(line));
        if (!m.hasMatch() || notOutput.match(m.captured(1)).hasMatch())
            continue;
        int parameters = 0;
        auto it = QRegularExpression(QStringLiteral("%p([1-9])")).globalMatch(m.captured(2));
        while (it.hasNext())
            parameters = std::max(parameters, it.next().captured(1).toInt());
        QStringList arguments = {"-T", "xterm-256color", m.captured(1)};
        for (int i = 0; i < parameters; ++i)
            arguments << QStringLiteral("1");
        const QByteArray bytes = run("tput", arguments);
        if (bytes.isEmpty())
            continue;
        PrintCollector target;
        TerminalParser parser(&target);
        target.parser = &parser;
        parser.parseTerminalData(bytes, grammar);
        for (char c : target.printed)
            EXPECT_LT(uint8_t(c), 0x20) << m.captured(1).toStdString() << " printed " << target.printed.toStdString();
        EXPECT_TRUE(parser.pendingTerminal().isEmpty()) << m.captured(1).toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 60);
}
