/*
 * Gathers the running work of the kits into one Yes/No question and records the consent on them
 * only after a Yes, so a No changes no kit.
 */
#include "kit/RunningWork.h"

#include "kit/KitWindow.h"

#include <QCoreApplication>
#include <QMessageBox>

bool confirmEndingRunningWork(QWidget* parent, const QStringList& running)
{
    if (running.isEmpty())
        return true;
    const QString list = QStringLiteral("    ") + running.join(QStringLiteral("\n    "));
    const QString text = QCoreApplication::translate("RunningWork", "These still run:\n\n%1\n\n"
                                                                    "Closing ends them. Close anyway?")
                             .arg(list);
    // No is the default button, so pressing Enter at once keeps the work running.
    return QMessageBox::question(parent, QCoreApplication::translate("RunningWork", "Close"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool confirmClosingKits(QWidget* parent, const QList<KitWindow*>& kits)
{
    QStringList running;
    for (KitWindow* kit : kits) {
        // Kits that agreed earlier add no lines; if nothing else runs, no question appears.
        if (kit && !kit->isCloseAgreed())
            running << kit->runningWork();
    }
    if (!confirmEndingRunningWork(parent, running))
        return false;
    for (KitWindow* kit : kits) {
        if (kit)
            kit->setCloseAgreed(true);
    }
    return true;
}
