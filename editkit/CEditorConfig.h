#pragma once
#include "kit/CKitConfig.h"

#include <QString>
#include <QVector>

namespace Lang {
class Language;
}

// The editor kit's configuration, which adds the catalogue of language schemes: one record per
// folder of "<application folder>/Editor/Schemes" that holds a readable "<folder>.scheme", in
// case-insensitive folder order. The scheme files are read once, by loadKitData; the records
// are never changed or removed afterwards, so any thread may keep pointers to them.
class CEditorConfig : public CKitConfig
{
public:
    CEditorConfig();
    ~CEditorConfig() override;

    QString kitName() const override;
    // The first call reads the catalogue; every call answers true.
    bool loadKitData() override;
    bool confirm(const QString& question) override;
    bool loadHistory() override;
    bool saveHistory() override;

    // Reads every scheme folder of the scheme root into the catalogue.
    void loadSchemes();
    // Reads "<folderPath>/<folderName>.scheme" into a new record appended to the catalogue;
    // false (nothing added) when the file cannot be read or parsed.
    bool parseSchemeFile(const QString& folderPath, const QString& folderName);
    // The same reading for any kit: the new record, appended to catalogue (which owns it), or
    // null when the file cannot be read or parsed.
    static Lang::Language* readSchemeFolder(const QString& folderPath, const QString& folderName,
                                            QVector<Lang::Language*>& catalogue);

    // The first language, in catalogue order, whose name is the UTF-8 form of name byte for
    // byte; null when none.
    Lang::Language* findLanguage(const QString& name) const;
    // The first language, in catalogue order, whose file-name patterns claim fileName (the
    // name alone, no folder): a ";"-separated list of wildcards matched against the whole
    // name ignoring case, where a pattern with a leading "-" excludes the name. Null when none.
    Lang::Language* findLanguageForFile(const QString& fileName) const;
    // The catalogue, in order.
    const QVector<Lang::Language*>& languages() const { return m_languages; }

    // The process-wide editor kit configuration, made (and its catalogue read) on the first
    // call; null once it has been destroyed at exit.
    static CEditorConfig* instance();

private:
    QVector<Lang::Language*> m_languages; // owned
};
