#include "fuzz/FuzzTargets.h"

#include "fuzz/FuzzInput.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "editkit/CEditorConfig.h"
#include "lang/Language.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVector>

#include <array>
#include <map>

namespace {

// What a record of the input writes: the files of a scheme folder named "Fuzz", or (the last)
// the text of a document that takes the language.
constexpr std::array<const char*, 7> Parts = {".scheme", ".lexer", ".fold", ".indent", ".outline", ".pair", nullptr};

} // namespace

std::string fuzzSchemeFolder(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    std::map<int, QByteArray> parts;
    while (!input.atEnd()) {
        const int part = input.byte() % int(Parts.size());
        const size_t length = size_t(input.byte()) << 8 | input.byte();
        parts[part] += input.take(length);
    }

    static QTemporaryDir root;
    QDir folder(root.filePath(QStringLiteral("Fuzz")));
    folder.removeRecursively();
    if (!QDir(root.path()).mkdir(QStringLiteral("Fuzz")))
        return "cannot make the scheme folder";
    QByteArray text;
    for (const auto& [part, bytes] : parts) {
        if (Parts[size_t(part)] == nullptr) {
            text = bytes;
            continue;
        }
        QFile file(folder.filePath(QStringLiteral("Fuzz") + QLatin1String(Parts[size_t(part)])));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return "cannot write a scheme file";
    }

    // Read as the catalogue reads a folder, then its grammars and rule files as the first
    // document of the language has them read; the document then analyses its text with them.
    QVector<Lang::Language*> catalogue;
    Lang::Language* language =
        CEditorConfig::readSchemeFolder(folder.absolutePath(), QStringLiteral("Fuzz"), catalogue);
    std::string finding;
    if (language != nullptr && loadSchemeParts(language) && !text.isEmpty()) {
        Document document;
        document.InsertText(0, text.constData(), text.size());
        document.SetLanguage(language);
        document.pool->waitForDone();
        if (document.lexer && document.lexer->ValidUpTo() != document.Length())
            finding = "the grammar's analysis stops before the text's end";
    }
    qDeleteAll(catalogue);
    return finding;
}
