#pragma once
#include "widgets/BreadCrumb.h"
#include "widgets/ListModel.h"

#include <memory>

class FuzzyMatcher;
class QMainWindow;

// The completion rows of an address bar: file-system rows show their path as title and get
// their file icon when first asked for it.
class AddressListModel : public ListModel
{
    Q_OBJECT
public:
    using ListModel::ListModel;
    QVariant data(const QModelIndex& index, int role = TitleRole) const override;
};

// The bread-crumb bar as placed in a kit window's toolbar. It completes from the locations
// open in any window, the recent locations of the active window's kits, the entries of the
// current view's folder and of the folder being typed (the mounted volumes while none is).
class AddressBar : public BreadCrumb
{
    Q_OBJECT
public:
    // Kinds of completion rows; file-system kinds are 0 to 3.
    enum Kind { DiskKind = 0, CurrentDirKind = 1, OpenedKind = 2, RecentKind = 3, HistoryKind = 4,
                OpenedOtherKind = 5, RecentOtherKind = 6 };

    explicit AddressBar(QWidget* parent = nullptr);
    ~AddressBar() override;

    // Gathers and ranks the completion rows for matcher's pattern into a new model.
    AddressListModel* collectCompletions(FuzzyMatcher& matcher);

public slots:
    void popupCompleter();

signals:
    void focusViewRequest();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void acceptCompletion(const QModelIndex& index) override;
    void previewCompletion(const QModelIndex& index) override;
    void cycleCompletion(const QModelIndex& index) override;

private:
    void previewPath(const QString& path);

    struct ListingMemos;
    std::unique_ptr<ListingMemos> m_matches;
};

// The view group (a widget implementing ViewGroupInterface) that object is or lies in.
QObject* findKitGroup(QObject* object);
