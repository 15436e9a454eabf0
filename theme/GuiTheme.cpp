#include "theme/GuiTheme.h"

#include "services/CGlobalConfig.h"
#include "services/OptionChanges.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSvgRenderer>

namespace {

GuiTheme* g_guiTheme = nullptr;

// Released while the application object is being destroyed, before the font and pixmap
// machinery of the process is gone.
void releaseGuiTheme()
{
    delete g_guiTheme;
    g_guiTheme = nullptr;
}

const QLatin1String kFallbackFolder("default");

QString themesFolder()
{
    return CGlobalConfig::globalPath(QStringLiteral("Themes"));
}

// path joined with relative, each component taken as it is when it exists and otherwise
// from an entry of its folder that differs only in case.
QString joinIgnoringCase(QString path, const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString candidate = path + QLatin1Char('/') + part;
        if (!QFileInfo::exists(candidate) && part != QLatin1String("..")) {
            const QStringList entries = QDir(path).entryList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    candidate = path + QLatin1Char('/') + entry;
                    break;
                }
            }
        }
        path = candidate;
    }
    return path;
}

bool holdsThemeFiles(const QString& theme)
{
    return QFileInfo::exists(themeFilePath(theme, QStringLiteral("gui.theme")))
           || QFileInfo::exists(themeFilePath(theme, QStringLiteral("scheme.theme")));
}

} // namespace

GuiTheme& GuiTheme::instance()
{
    if (!g_guiTheme) {
        g_guiTheme = new GuiTheme;
        qAddPostRoutine(releaseGuiTheme);
    }
    return *g_guiTheme;
}

GuiTheme::GuiTheme() : scheme(std::make_unique<Theme>()) {}

GuiTheme::~GuiTheme()
{
    scheme->clear();
}

QString themeFilePath(const QString& theme, const QString& file)
{
    return joinIgnoringCase(themesFolder(), theme + QLatin1Char('/') + file);
}

QStringList listThemes()
{
    QStringList& names = GuiTheme::instance().themeNames;
    if (!names.isEmpty())
        return names;
    QStringList found = QDir(themesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < found.size(); ++i) {
        if (found[i].compare(kFallbackFolder, Qt::CaseInsensitive) == 0) {
            // On a file system that ignores case the fallback folder and the "Default" theme
            // are one folder; hiding it would make the default theme impossible to apply.
            if (!holdsThemeFiles(found[i]))
                found.removeAt(i);
            break;
        }
    }
    names = found;
    return names;
}

QString currentGuiThemeName()
{
    return GuiTheme::instance().currentTheme;
}

Theme* schemeTheme()
{
    return GuiTheme::instance().scheme.get();
}

bool loadTheme(const QString& name)
{
    GuiTheme& gui = GuiTheme::instance();
    if (name == gui.currentTheme || !listThemes().contains(name, Qt::CaseInsensitive))
        return false;
    const bool hadTheme = !gui.currentTheme.isEmpty();
    gui.currentTheme = name;

    gui.icons.clear();
    gui.drawings.clear();
    ++gui.generation;

    QString styleSheet;
    QFile sheet(themeFilePath(name, QStringLiteral("gui.theme")));
    if (sheet.open(QIODevice::ReadOnly))
        styleSheet = QString::fromUtf8(sheet.readAll());
    if (qApp)
        qApp->setStyleSheet(styleSheet);

    gui.scheme->load(themeFilePath(name, QStringLiteral("scheme.theme")));

    OptionChanges::instance()->setOption("application.themeGui", name);
    OptionChanges::instance()->setOption("application.themeScheme", name);
    return hadTheme;
}

void resetGuiTheme()
{
    releaseGuiTheme();
}
