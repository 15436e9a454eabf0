#pragma once
// Scheme folders written into a temporary application folder, and the catalogue read from them.
#include "editkit/CEditorConfig.h"
#include "lang/Language.h"
#include "support/TestProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <memory>

class SchemeFolders
{
public:
    // "Editor/Schemes/<folder>/<folder>.scheme".
    void writeScheme(const QString& folder, const QByteArray& json) const
    {
        profile.write(QStringLiteral("Editor/Schemes/%1/%1.scheme").arg(folder), json);
    }
    // Any file of a scheme folder ("grammar.lexer").
    void writeFile(const QString& folder, const QString& file, const QByteArray& text) const
    {
        profile.write(QStringLiteral("Editor/Schemes/%1/%2").arg(folder, file), text);
    }
    // A scheme whose main grammar is the given file text, with scope name scope.
    void writeGrammarScheme(const QString& folder, const QByteArray& scope, const QByteArray& lexerJson,
                            const QByteArray& extraSchemeKeys = QByteArray()) const
    {
        writeScheme(folder, "{\"Language\": \"" + folder.toUtf8() + "\", \"lexer\": \"" + scope + "\"" + extraSchemeKeys + "}");
        writeFile(folder, folder + QStringLiteral(".lexer"), lexerJson);
    }

    // Copies every shipped scheme folder (the build puts them beside the executable); false
    // when a file cannot be read.
    bool copyShipped() const
    {
        const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/Editor/Schemes");
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile in(it.next());
            if (!in.open(QIODevice::ReadOnly))
                return false;
            profile.write(QStringLiteral("Editor/Schemes/") + QDir(source).relativeFilePath(in.fileName()), in.readAll());
        }
        return true;
    }

    // A fresh catalogue of the folders written so far.
    CEditorConfig& load()
    {
        config = std::make_unique<CEditorConfig>();
        config->loadKitData();
        return *config;
    }
    // The named language with its parts loaded; null when not in the catalogue.
    Lang::Language* loaded(const QString& name)
    {
        if (!config)
            load();
        Lang::Language* language = config->findLanguage(name);
        if (language)
            loadSchemeParts(language);
        return language;
    }

    TestProfile profile;
    std::unique_ptr<CEditorConfig> config;
};
