/*
 * Checks how a deployment record becomes a rollback: the workflow target handed to the form and
 * the banner text that describes it. A fixed record supplies project, repository, job and
 * environment, and each data row varies only the issue key, the commit hash and the ref. The rows
 * fix when a rollback counts as pinned to a commit and which ref is actually deployed, and they
 * check that dropping the rollback origin changes both equality and hash.
 */
#include "model/DeploymentRecord.h"
#include "model/RollbackOrigin.h"
#include "model/WorkflowTarget.h"

#include <QTest>

// Lets QTest data columns hold std::optional<QString>, so that absent and empty values can be told
// apart in the rows.
Q_DECLARE_METATYPE(std::optional<QString>)

// What a history rollback hands the workflow form: the record's own target, its commit as the
// ref, its environment, and nothing the record does not name.
class RollbackTargetTest : public QObject
{
    Q_OBJECT

    static DeploymentRecord record()
    {
        // The baseline every row starts from; jiraIssueKey and commitHash stay unset until a row
        // sets them.
        DeploymentRecord r;
        r.id = 12;
        r.environment = QStringLiteral("uat");
        r.projectName = QStringLiteral("Checkout API");
        r.repositorySlug = QStringLiteral("q7lab/checkout");
        r.gitRef = QStringLiteral("master");
        r.jenkinsJobPath = QStringLiteral("shop/checkout");
        r.jenkinsBuildNumber = 43;
        r.status = QStringLiteral("SUCCESS");
        return r;
    }

private slots:
    // pinned says whether expectedRef is a commit: a full hash in the commit field, or a short
    // hash typed as the ref itself. A commit field that merely repeats the branch name does not
    // pin.
    void targetFields_data()
    {
        QTest::addColumn<std::optional<QString>>("jiraIssueKey");
        QTest::addColumn<std::optional<QString>>("commitHash");
        QTest::addColumn<QString>("gitRef");
        QTest::addColumn<std::optional<QString>>("expectedIssue");
        QTest::addColumn<QString>("expectedRef");
        QTest::addColumn<bool>("pinned");
        const QString full = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
        const std::optional<QString> none;
        QTest::newRow("commit and issue") << std::optional(QStringLiteral("CHK-7")) << std::optional(full) << "master"
                                          << std::optional(QStringLiteral("CHK-7")) << full << true;
        QTest::newRow("no issue key: absent") << none << std::optional(full) << "master" << none << full << true;
        // An empty issue key becomes absent on the target instead of carrying an empty string.
        QTest::newRow("empty issue key: absent")
            << std::optional(QString()) << std::optional(full) << "master" << none << full << true;
        QTest::newRow("no commit: the branch") << none << none << "master" << none << "master" << false;
        QTest::newRow("a branch name in the commit field")
            << none << std::optional(QStringLiteral("master")) << "master" << none << "master" << false;
        QTest::newRow("a commit typed as the ref") << none << none << "85fd35c" << none << "85fd35c" << true;
    }

    void targetFields()
    {
        QFETCH(std::optional<QString>, jiraIssueKey);
        QFETCH(std::optional<QString>, commitHash);
        QFETCH(QString, gitRef);
        QFETCH(std::optional<QString>, expectedIssue);
        QFETCH(QString, expectedRef);
        QFETCH(bool, pinned);
        DeploymentRecord r = record();
        r.jiraIssueKey = jiraIssueKey;
        r.commitHash = commitHash;
        r.gitRef = gitRef;
        const WorkflowTarget target = WorkflowTarget::forRollback(r);
        QCOMPARE(target.issueKey, expectedIssue);
        // The ref keeps its name; a pinned commit travels beside it and is what is deployed.
        QCOMPARE(target.gitRef, std::optional(gitRef));
        // The target carries a commit only when pinned. For a commit typed as the ref, that commit
        // is the ref itself, "85fd35c".
        QCOMPARE(target.commitHash, pinned ? std::optional(expectedRef) : std::nullopt);
        QCOMPARE(target.repoSlug, std::optional(QStringLiteral("q7lab/checkout")));
        QCOMPARE(target.jobPath, std::optional(QStringLiteral("shop/checkout")));
        QCOMPARE(target.projectName, std::optional(QStringLiteral("Checkout API")));
        QCOMPARE(target.environment, std::optional(QStringLiteral("uat")));
        QVERIFY(target.rollback);
        QCOMPARE(target.rollback->deploymentId, 12);
        QCOMPARE(target.rollback->isPinnedToCommit(), pinned);
        QCOMPARE(target.rollback->deployedRef(), expectedRef);
        // Another hand-off never equals a rollback of the same fields.
        WorkflowTarget plain = target;
        plain.rollback.reset();
        QVERIFY(!(plain == target));
        QVERIFY(qHash(plain) != qHash(target));
    }

    // The environment shows in upper case, "uat" becoming "UAT", and the full hash is cut to its
    // first seven characters. When the ref already is that short commit, the "to master at" form
    // is dropped.
    void bannerText_data()
    {
        QTest::addColumn<std::optional<QString>>("commitHash");
        QTest::addColumn<QString>("gitRef");
        QTest::addColumn<QString>("text");
        QTest::newRow("branch at a commit")
            << std::optional(QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01")) << "master"
            << "Rolling back Checkout API on UAT to master at commit 85fd35c (deployment #12)";
        QTest::newRow("the commit itself")
            << std::optional(QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01")) << "85fd35c"
            << "Rolling back Checkout API on UAT to commit 85fd35c (deployment #12)";
        QTest::newRow("only a branch")
            << std::optional<QString>() << "release/7"
            << "Rolling back Checkout API on UAT to release/7 (deployment #12) — the record names no commit, so "
               "release/7 is deployed as it stands now, which may differ from what ran then";
    }

    void bannerText()
    {
        QFETCH(std::optional<QString>, commitHash);
        QFETCH(QString, gitRef);
        QFETCH(QString, text);
        DeploymentRecord r = record();
        r.commitHash = commitHash;
        r.gitRef = gitRef;
        QCOMPARE(RollbackOrigin::of(r).description(), text);
    }
};

// The tests need no QApplication object, so none is created.
QTEST_APPLESS_MAIN(RollbackTargetTest)
#include "tst_rollbacktarget.moc"
