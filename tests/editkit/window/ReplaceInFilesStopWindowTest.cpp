// A person starts Replace All in files over a large tree and clicks the address bar's stop
// button while the results come in: the run ends, every file is either replaced whole or as it
// was, and the results say how many files changed and that the run was stopped.
#include "editkit/CEditorConfig.h"
#include "editkit/GrepView.h"
#include "editkit/ShippedKeysFixture.h"
#include "kit/KitGroup.h"
#include "support/ModalDialogCloser.h"
#include "support/SourceTree.h"
#include "widgets/BreadCrumb.h"
#include "widgets/BreadEdit.h"
#include "widgets/LineEdit.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QPushButton>
#include <QRegularExpression>

namespace {

class ReplaceInFilesStopWindowTest : public ShippedKeysFixture
{
};

} // namespace

TEST_F(ReplaceInFilesStopWindowTest, TheAddressBarsStopButtonEndsAReplaceInFilesAndTheResultsCountTheChangedFiles)
{
    GrepView::registerViewType();
    CEditorConfig* catalogue = CEditorConfig::instance();
    if (!catalogue->findLanguage(QStringLiteral("::grep")))
        catalogue->parseSchemeFile(sourceTreePath(QStringLiteral("resources/Editor/Schemes/Grep")), QStringLiteral("Grep"));
    ASSERT_NE(openView(QStringLiteral("notes.txt"), "notes\n"), nullptr);

    constexpr int Files = 3000;
    const QByteArray original = QByteArray("a line with old text and old words\n").repeated(30);
    QByteArray replaced = original;
    replaced.replace("old", "new");
    const QString tree = dir.filePath(QStringLiteral("tree"));
    for (int i = 0; i < Files; ++i) {
        const QString folder = tree + QStringLiteral("/d%1").arg(i % 30);
        QDir().mkpath(folder);
        QFile out(folder + QStringLiteral("/f%1.txt").arg(i));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(original), original.size());
    }

    kit->showSearchPane(QStringLiteral("ReplaceInFilesPane"), QStringLiteral("old"));
    SearchPane* pane = kit->searchPane();
    pane->editor(SearchPane::ReplaceField)->setText(QStringLiteral("new"));
    pane->editor(SearchPane::WhereField)->setText(tree);
    pane->button(SearchPane::ReplaceAll)->click();

    // The results come in; the address bar of their group offers to stop.
    GrepView* results = nullptr;
    QAbstractButton* stop = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        results = dynamic_cast<GrepView*>(kit->currentView(false));
        KitGroup* group = results ? results->group() : nullptr;
        const QList<BreadCrumb*> bars = group ? group->findChildren<BreadCrumb*>() : QList<BreadCrumb*>();
        BreadCrumb* bar = bars.value(0);
        stop = bar ? bar->edit()->magicButton() : nullptr;
        return stop && bar->edit()->magicButtonState() == BreadCrumb::StopState
               && results->subData(0, results->length()).contains("  [");
    }, 20000)) << "no results while the run goes on";
    stop->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->isLoaded(); }, 5000)) << "the run did not end";

    int changed = 0;
    int files = 0;
    QDirIterator it(tree, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray bytes = TestProfile::read(it.next());
        ++files;
        EXPECT_TRUE(bytes == original || bytes == replaced) << it.filePath().toStdString();
        changed += bytes == replaced;
    }
    EXPECT_EQ(files, Files) << "a writer left a file behind";
    EXPECT_LT(changed, Files) << "the run was not stopped";
    const QByteArray output = results->subData(0, results->length());
    const QRegularExpression trailer(QStringLiteral("\\[(\\d+) files? changed\\] \\[User Canceled\\] \\[Elapsed: \\d+ms\\]"));
    const QRegularExpressionMatch match = trailer.match(QString::fromUtf8(output));
    ASSERT_TRUE(match.hasMatch()) << output.right(300).toStdString();
    EXPECT_EQ(match.captured(1).toInt(), changed);
    // One count line under each changed file's path.
    EXPECT_EQ(output.count("  [60 replaced]"), changed);
}
