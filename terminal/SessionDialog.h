#pragma once
// The dialog in which the user edits one saved terminal session: its protocol (one tab each),
// target and port, label and group, terminal type, scheme and charset, connection, window,
// serial and SSH algorithm options. It works on a copy of the record; only accept stores the
// copy (replacing the record of the same identifier) and writes the session list.
//
// While it is open, each protocol keeps its target and port under working keys of its own
// ("ssh.target", "telnet.port", ...), so switching tabs loses nothing typed; accept turns the
// chosen protocol's working keys into "session.target" and "session.port" and drops them all.

#include "widgets/TreeView.h"

#include <json/value.h>

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QPointer>
#include <QVariant>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QIntValidator;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTabBar;

// A page of the dialog; initialFocus gets the focus when a protocol switch shows the page.
class CategoryPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QPointer<QWidget> initialFocus;
};

// The tree of a protocol's categories. Return is consumed here: it neither changes the page
// nor presses the dialog's default button.
class CategoryTree : public TreeView
{
    Q_OBJECT
public:
    using TreeView::TreeView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class SessionDialog : public QDialog
{
    Q_OBJECT
public:
    enum SessionProtocol { SSH = 0, Telnet = 1, Serial = 2, Shell = 3 };

    SessionDialog(const QString& title, const Json::Value& session, QWidget* parent = nullptr);
    ~SessionDialog() override;

    static QString protocolName(int protocol);
    // The protocol a record names: "Serial", "Shell" and "Telnet" (exactly); SSH otherwise.
    static int recordProtocol(const Json::Value& session);
    // The tab a new session starts on: the kind of the session last made or edited, the
    // local shell at first.
    static int newSessionProtocol();

    // The identifier of the record accept stored; empty before.
    QString sessionUuid() const { return m_uuid; }
    // The working copy as it stands.
    const Json::Value& record() const { return m_record; }
    // The protocol of the current tab.
    int currentProtocol() const;
    QTabBar* tabBar() const { return m_tabBar; }
    QAbstractButton* acceptButton() const;
    // The page of a category of a protocol, built when first shown; null before.
    QWidget* page(int protocol, const QString& category) const;

public slots:
    // Stores the working copy under its identifier (a new one for a new record) and writes the
    // session list; a failed write is shown and keeps the dialog open. A new record equal to a
    // saved one (all but identifier and stored login) is not stored again: the saved one's
    // identifier is the answer.
    void accept() override;
    void switchProtocol(int protocol);
    void showCategory(int protocol, const QString& category);

signals:
    void properptySynchronized(const QString& property, const QVariant& value);

private slots:
    void onPropertySynchronized(const QString& property, const QVariant& value);
    void updateAcceptButton();

private:
    void buildLayout();
    QWidget* createPage(int protocol, const QString& category);
    CategoryPage* createSessionPage(int protocol);
    CategoryPage* createWindowPage();
    CategoryPage* createConnectionPage();
    CategoryPage* createAuthenticationPage();
    CategoryPage* createSerialPage();
    CategoryPage* createOrderListPage(const QString& label, const char* key, const QStringList& defaults);

    // Controls bound to a record key: they show the kit's default, then the record's value
    // (queued, so the record wins), and write every change into the working copy.
    QLineEdit* createLineEdit(const char* key, QWidget* parent);
    QComboBox* createComboBox(const char* key, QWidget* parent);
    QCheckBox* createCheckBox(const QString& text, const char* key, QWidget* parent);
    QListWidget* createOrderList(const QStringList& defaults, const char* key, QWidget* parent);
    void restoreComboBox(QComboBox* combo, const char* key);
    void restoreOrderList(QListWidget* list, const char* key);
    QComboBox* createBaudRateCombo(QWidget* parent);
    // The "Custom" entry (typed freely), the first entry selected and stored unless the record
    // names a target of its own, then the record's target.
    void finishTargetCombo(QComboBox* combo, const char* key);
    QComboBox* createSerialPortCombo(QWidget* parent);
    QComboBox* createShellCombo(QWidget* parent);
    QComboBox* createTermCombo(QWidget* parent);
    QComboBox* createSystemCombo(QWidget* parent);
    QComboBox* createCharsetCombo(QWidget* parent);
    QComboBox* createChoiceCombo(const char* key, const QList<QPair<QString, QVariant>>& items, bool byText,
                                 QWidget* parent);
    // Copies "session.target"/"session.port" into a protocol's working keys once, when the
    // page of the record's own protocol is built.
    void copyTargetToWorkingKeys(int protocol, bool withPort);
    void selectSystemForShell(const QString& shell);
    void bindProperty(QWidget* control, const QString& name);
    void setRecordValue(const char* key, const Json::Value& value);
    QString recordText(const char* key) const;
    QVariant defaultValue(const char* key) const;
    void makeEditable(QComboBox* combo, bool editable, QIntValidator* validator);
    QIntValidator* portValidator();

    QString m_uuid;
    Json::Value m_record;
    int m_recordProtocol = SSH;
    // Set while a combo takes its first selection: what it shows then is no edit of the user.
    bool m_selectingInitially = false;
    QDialogButtonBox* m_buttons = nullptr;
    QIntValidator* m_baudRateValidator = nullptr;
    QIntValidator* m_portValidator = nullptr;
    QIntValidator* m_windowSizeValidator = nullptr;
    QStackedWidget* m_treeStack = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QTabBar* m_tabBar = nullptr;
    CategoryPage* m_windowPage = nullptr;
    QHash<QString, QVariant> m_synchronized;
    QMultiHash<QString, QWidget*> m_bound;
    QMap<int, CategoryTree*> m_trees;
    QMap<QString, QWidget*> m_pages;
};
