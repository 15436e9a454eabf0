#include "editkit/EditorWindow.h"

#include "lang/CEditorConfig.h"

EditorWindow::EditorWindow(QWidget* parent)
    : KitWindow(parent)
{
    setObjectName(QStringLiteral("EditorWindow"));
}

EditorWindow::~EditorWindow() = default;

CKitConfig* EditorWindow::kitConfig()
{
    CEditorConfig* config = CEditorConfig::instance();
    if (!config)
        return nullptr;
    // One configuration per process; its files are read again only when they moved (a test
    // gives each case a profile and data folder of its own).
    static QString preparedFor;
    const QString key = config->kitDataPath(QString()) + QLatin1Char('\n') + config->kitProfilePath(QString());
    if (key != preparedFor) {
        preparedFor = key;
        config->history().clear();
        config->loadHistory();
        config->loadMenuConfig();
        config->loadToolBarConfig();
    }
    return config;
}

void EditorWindow::initialized()
{
}
