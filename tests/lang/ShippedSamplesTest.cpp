// Every shipped scheme tokenizes a sample of its language into the tokens recorded beside the
// sample: scope path and the entry of each shipped theme that colours it. A change to the
// tokenizer or the loader that recolours shipped languages shows up here as a difference.
//
// After a deliberate change to a shipped grammar, VELM_RECORD_SAMPLE_TOKENS=1 rewrites the
// recorded files in the source tree; review their difference before committing it.
#include "SchemeFolders.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/TokenValue.h"
#include "lang/Lexer.h"
#include "theme/ThemeScopes.h"
#include "theme/Theme.h"
#include "support/SourceTree.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

QString samplesFolder() { return sourceTreePath(QStringLiteral("tests/lang/samples")); }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The index of the theme entry that colours a value, "-" for the default style.
QByteArray entryOf(const Theme& theme, const Lang::Lexer* lexer, uint32_t value)
{
    const ScopeEntry* best = Lang::bestScopeEntry(theme, lexer, value);
    if (!best)
        return "-";
    const auto& entries = theme.scopes();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].get() == best)
            return QByteArray::number(qulonglong(i));
    return "?";
}

// One line per run of the tokenizer: "line:column-line:column kind default dark path".
QByteArray tokenDump(Document& document, const Lang::Lexer* lexer, const Theme& light, const Theme& dark)
{
    ::LexerAnalyzer& tokens = *document.lexer;
    auto place = [&document](int64_t position) {
        const int64_t line = document.LineFromPosition(position);
        return QByteArray::number(qlonglong(line + 1)) + ':' + QByteArray::number(qlonglong(position - document.LineStart(line)));
    };
    QByteArray dump;
    for (int i = 0; i < tokens.runCount(); ++i) {
        const auto run = tokens.run(i);
        static const char kinds[] = "-BCE";
        dump += place(run.start) + '-' + place(run.end) + ' ' + kinds[TokenValue::kind(run.value) & 3] + ' '
              + entryOf(light, lexer, run.value) + ' ' + entryOf(dark, lexer, run.value) + ' '
              + tokens.scopePathText(run.value) + '\n';
    }
    return dump;
}

TEST(ShippedSamples, EachSchemeTokenizesItsSampleAsRecorded)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    Theme light;
    Theme dark;
    const QString themes = QCoreApplication::applicationDirPath() + QStringLiteral("/Global/Themes/%1/scheme.theme");
    ASSERT_TRUE(light.load(themes.arg(QStringLiteral("Default"))));
    ASSERT_TRUE(dark.load(themes.arg(QStringLiteral("Dark"))));
    const bool record = qEnvironmentVariableIntValue("VELM_RECORD_SAMPLE_TOKENS") == 1;

    const struct {
        const char* folder;
        const char* language;
    } schemes[] = {
        {"Cpp", "C/C++"},   {"CSS", "CSS"},       {"Grep", "::grep"},         {"HTML", "HTML"},         {"INI", "INI"},
        {"JSON", "JSON"},   {"Markdown", "Markdown"}, {"Python", "Python"}, {"JavaScript", "JavaScript"},
    };
    for (const auto& scheme : schemes) {
        SCOPED_TRACE(scheme.folder);
        const QString base = samplesFolder() + QLatin1Char('/') + QLatin1String(scheme.folder);
        const QByteArray sample = readFile(base + QStringLiteral(".sample"));
        ASSERT_FALSE(sample.isEmpty());
        Lang::Language* language = folders.loaded(QString::fromUtf8(scheme.language));
        ASSERT_NE(language, nullptr);
        Document document;
        document.InsertText(0, sample.constData(), sample.size());
        document.SetLanguage(language);
        document.pool->waitForDone();
        ASSERT_TRUE(document.lexer);
        ASSERT_EQ(document.lexer->ValidUpTo(), document.Length());
        const QByteArray dump = tokenDump(document, language->mainLexer(), light, dark);
        if (record) {
            QFile out(base + QStringLiteral(".tokens"));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(dump);
            continue;
        }
        const QByteArray expected = readFile(base + QStringLiteral(".tokens"));
        ASSERT_FALSE(expected.isEmpty());
        // Line by line, so that a failure names the first token that differs.
        const QList<QByteArray> want = expected.split('\n');
        const QList<QByteArray> got = dump.split('\n');
        for (int i = 0; i < std::min(want.size(), got.size()); ++i)
            ASSERT_EQ(got[i], want[i]) << "token " << i + 1;
        EXPECT_EQ(got.size(), want.size());
    }
}

} // namespace
