/*
 * Checks the pure functions in JiraIssueRules, with no network and no windows, using table-driven
 * QtTest slots. Small helpers build plain JiraIssue and JiraTransition values, and each test
 * compares a single function's result with the expected one. The functions covered are the badges
 * for issue type, priority and status; the quick-transition buttons offered for each status and
 * how a button picks one of the transitions offered; the chip filters, which also depend on how an
 * issue was fetched; key ordering and prefixes; search matching; and building the web address of
 * an issue.
 */
#include "TestSupport.h"

#include "browsers/jira/JiraIssueRules.h"

#include <QCoreApplication>
#include <QTest>

using namespace JiraIssueRules;

// Registers Hue with the meta-type system so it can be a QTest column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(JiraIssueRules::Hue)

namespace {

// By default an issue is a "Task" in "To Do"; the other fields stay default-constructed.
JiraIssue issue(const QString& key, const QString& status = QStringLiteral("To Do"),
                const QString& type = QStringLiteral("Task"))
{
    JiraIssue value;
    value.key = key;
    value.status = status;
    value.issueType = type;
    return value;
}

// The fields are, in order, the id, the transition's name and the status it leads to, as the brace
// initialisation fills them.
JiraTransition transition(const char* id, const char* name, const char* to)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(to)};
}

// Looks the label up among the buttons for "Open", which offers all three. An unknown label
// returns a default QuickTransition with an empty label, which the label check in
// quickTransitionChoice catches.
QuickTransition button(const QString& label)
{
    for (const QuickTransition& quick : quickTransitionsFor(QStringLiteral("Open"))) {
        if (quick.label == label)
            return quick;
    }
    return {};
}

} // namespace

class TestJiraRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    void badges_data();
    void badges();
    void quickButtonsPerStatus_data();
    void quickButtonsPerStatus();
    void quickTransitionChoice_data();
    void quickTransitionChoice();
    void chipFiltersOfHeldIssues_data();
    void chipFiltersOfHeldIssues();
    void keyOrder();
    void searchIsUntrimmedSubstring_data();
    void searchIsUntrimmedSubstring();
    void webAddress_data();
    void webAddress();
};

void TestJiraRules::badges_data()
{
    // kind picks the badge function. The other columns give the input text and the expected shown
    // text, icon and hue.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<JiraIssueRules::Hue>("hue");
    // Type badges show their text in capitals, while priority and status badges show it as given.
    QTest::newRow("type bug") << "type"
                              << "Bug"
                              << "BUG"
                              << "ant.fill" << Hue::Red;
    QTest::newRow("type defect") << "type"
                                 << "Defect"
                                 << "DEFECT"
                                 << "ant.fill" << Hue::Red;
    QTest::newRow("type story") << "type"
                                << "User Story"
                                << "USER STORY"
                                << "bookmark.fill" << Hue::Green;
    QTest::newRow("type epic") << "type"
                               << "Epic"
                               << "EPIC"
                               << "bolt.shield.fill" << Hue::Purple;
    QTest::newRow("type other") << "type"
                                << "Task"
                                << "TASK"
                                << "checklist" << Hue::Blue;
    // "Highest" must get the top badge and not the one for "High".
    QTest::newRow("priority highest before high") << "priority"
                                                  << "Highest"
                                                  << "Highest"
                                                  << "exclamationmark.3" << Hue::Red;
    QTest::newRow("priority blocker") << "priority"
                                      << "Blocker"
                                      << "Blocker"
                                      << "exclamationmark.3" << Hue::Red;
    QTest::newRow("priority high") << "priority"
                                   << "High"
                                   << "High"
                                   << "arrow.up" << Hue::Orange;
    QTest::newRow("priority lowest") << "priority"
                                     << "Lowest"
                                     << "Lowest"
                                     << "arrow.down" << Hue::Grey;
    QTest::newRow("priority other") << "priority"
                                    << "Medium"
                                    << "Medium"
                                    << "equal" << Hue::Yellow;
    // Status badges carry no icon, only a hue.
    QTest::newRow("status done") << "status"
                                 << "Done"
                                 << "Done"
                                 << "" << Hue::Green;
    QTest::newRow("status resolved") << "status"
                                     << "Resolved"
                                     << "Resolved"
                                     << "" << Hue::Green;
    QTest::newRow("status in progress") << "status"
                                        << "In Progress"
                                        << "In Progress"
                                        << "" << Hue::Blue;
    QTest::newRow("status other") << "status"
                                  << "Open"
                                  << "Open"
                                  << "" << Hue::Grey;
}

void TestJiraRules::badges()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, icon);
    QFETCH(JiraIssueRules::Hue, hue);
    // Any kind other than "type" or "priority" goes to statusBadge.
    const Badge badge = kind == QLatin1String("type")       ? typeBadge(text)
                        : kind == QLatin1String("priority") ? priorityBadge(text)
                                                            : statusBadge(text);
    // The whole Badge is compared at once, so shown text, icon and hue must all match.
    QCOMPARE(badge, (Badge{shown, icon, hue}));
}

void TestJiraRules::quickButtonsPerStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("labels");
    // A done issue is offered no buttons.
    QTest::newRow("done: none") << "Done" << QStringList();
    QTest::newRow("ready for test") << "Ready for Test"
                                    << QStringList{QStringLiteral("➔ Start Progress"), QStringLiteral("➔ Done")};
    QTest::newRow("open: all three") << "Open"
                                     << QStringList{QStringLiteral("➔ Start Progress"),
                                                    QStringLiteral("➔ Ready for Test"), QStringLiteral("➔ Done")};
    QTest::newRow("in progress") << "In Progress"
                                 << QStringList{QStringLiteral("➔ Ready for Test"), QStringLiteral("➔ Done")};
    QTest::newRow("closed") << "Closed"
                            << QStringList{QStringLiteral("➔ Start Progress"), QStringLiteral("➔ Ready for Test")};
    // The status is matched regardless of case: "IN PROGRESS" gives the same buttons as "In
    // Progress".
    QTest::newRow("case ignored") << "IN PROGRESS"
                                  << QStringList{QStringLiteral("➔ Ready for Test"), QStringLiteral("➔ Done")};
}

void TestJiraRules::quickButtonsPerStatus()
{
    QFETCH(QString, status);
    QFETCH(QStringList, labels);
    QStringList shown;
    // The labels are compared in order, so the order of the buttons is checked too.
    for (const QuickTransition& quick : quickTransitionsFor(status))
        shown << quick.label;
    QCOMPARE(shown, labels);
}

void TestJiraRules::quickTransitionChoice_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<JiraTransition>>("offered");
    // A row expects the chosen transition's id, or an empty string when nothing fits.
    QTest::addColumn<QString>("chosen"); // id, empty: none
    // When no transition fits, nothing is chosen; the first one offered is never taken as a
    // fallback.
    QTest::newRow("no fallback to the first transition")
        << "➔ Done"
        << QList<JiraTransition>{transition("11", "Start Progress", "In Progress"),
                                 transition("51", "Close Issue", "Closed")}
        << "";
    // The name is matched regardless of case: "READY FOR TEST" fits the "Ready for Test" button.
    QTest::newRow("name in capitals") << "➔ Ready for Test"
                                      << QList<JiraTransition>{transition("11", "Start Progress", "In Progress"),
                                                               transition("41", "READY FOR TEST", "QA")}
                                      << "41";
    // A name that contains the target's words, such as "Ready for Testing", also fits.
    QTest::newRow("name containing the target")
        << "➔ Ready for Test" << QList<JiraTransition>{transition("42", "Ready for Testing", "QA")} << "42";
    // A transition whose target status is the button's target fits, whatever its name.
    QTest::newRow("by target status") << "➔ Start Progress"
                                      << QList<JiraTransition>{transition("11", "To Do", "To Do"),
                                                               transition("21", "Begin Work", "In Progress")}
                                      << "21";
    QTest::newRow("by the label's own words")
        << "➔ Start Progress" << QList<JiraTransition>{transition("22", "Start Progress", "Doing")} << "22";
    // "Stop Progress" shares a word with "Start Progress" but is not taken for it.
    QTest::newRow("stop is not start") << "➔ Start Progress"
                                       << QList<JiraTransition>{transition("61", "Stop Progress", "To Do")} << "";
    QTest::newRow("done by its status") << "➔ Done"
                                        << QList<JiraTransition>{transition("11", "Start Progress", "In Progress"),
                                                                 transition("31", "Resolve", "Done")}
                                        << "31";
    // When several transitions fit, the first in the order given wins: id 31, not 32.
    QTest::newRow("first match in Jira's order")
        << "➔ Done"
        << QList<JiraTransition>{transition("31", "Done", "Done"), transition("32", "Done (skip QA)", "Done")} << "31";
    QTest::newRow("nothing offered") << "➔ Done" << QList<JiraTransition>{} << "";
}

void TestJiraRules::quickTransitionChoice()
{
    QFETCH(QString, label);
    QFETCH(QList<JiraTransition>, offered);
    QFETCH(QString, chosen);
    const QuickTransition quick = button(label);
    QCOMPARE(quick.label, label);
    const auto choice = chooseQuickTransition(offered, quick);
    // The choice is empty when nothing fits, and the test then compares an empty id.
    QCOMPARE(choice ? choice->id : QString(), chosen);
}

void TestJiraRules::chipFiltersOfHeldIssues_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("provenance");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("kept");
    // The provenance is stored as an int and cast back to Provenance in the test.
    const int assigned = int(Provenance::Assigned);
    const int reported = int(Provenance::Reported);
    const int samples = int(Provenance::Samples);
    QTest::newRow("bugs keep a bug") << "BUGS" << assigned << "To Do"
                                     << "new"
                                     << "Bug" << true;
    QTest::newRow("bugs keep a defect") << "BUGS" << assigned << "To Do"
                                        << "new"
                                        << "defect" << true;
    QTest::newRow("bugs drop a story") << "BUGS" << assigned << "To Do"
                                       << "new"
                                       << "Story" << false;
    // "Ladybug" contains "bug" but is dropped, so BUGS does not match on a substring of the type.
    QTest::newRow("bugs drop a ladybug") << "BUGS" << assigned << "To Do"
                                         << "new"
                                         << "Ladybug" << false;
    QTest::newRow("in progress by category") << "IN_PROGRESS" << assigned << "In Review"
                                             << "indeterminate"
                                             << "Task" << true;
    // The "done" category rules an issue out of IN_PROGRESS even when its status is named "In
    // Progress".
    QTest::newRow("in progress: done category") << "IN_PROGRESS" << assigned << "In Progress"
                                                << "done"
                                                << "Task" << false;
    // With no category, the status name decides, and "In Progress" is kept.
    QTest::newRow("in progress without a category") << "IN_PROGRESS" << samples << "In Progress"
                                                    << ""
                                                    << "Task" << true;
    // READY_DEPLOY matches on the status name regardless of case; plain "Ready" is not enough.
    QTest::newRow("ready by status name") << "READY_DEPLOY" << assigned << "ready for uat"
                                          << "indeterminate"
                                          << "Task" << true;
    QTest::newRow("ready: other status") << "READY_DEPLOY" << assigned << "Ready"
                                         << "indeterminate"
                                         << "Task" << false;
    // REPORTED keeps only issues whose provenance is Reported or Samples; issues fetched as
    // Assigned are dropped.
    QTest::newRow("reported: assigned issues unknown") << "REPORTED" << assigned << "To Do"
                                                       << "new"
                                                       << "Task" << false;
    QTest::newRow("reported: reported issues") << "REPORTED" << reported << "To Do"
                                               << "new"
                                               << "Task" << true;
    // ALL and BUGS drop issues fetched as Reported.
    QTest::newRow("assigned: reported issues unknown") << "ALL" << reported << "To Do"
                                                       << "new"
                                                       << "Task" << false;
    QTest::newRow("bugs: reported issues unknown") << "BUGS" << reported << "To Do"
                                                   << "new"
                                                   << "Bug" << false;
    // Sample issues pass both the assigned and the reported chips.
    QTest::newRow("samples are both") << "REPORTED" << samples << "Open"
                                      << ""
                                      << "Task" << true;
    // STARRED keeps every assigned issue, even a done one.
    QTest::newRow("starred chip is every assigned issue") << "STARRED" << assigned << "Done"
                                                          << "done"
                                                          << "Task" << true;
}

void TestJiraRules::chipFiltersOfHeldIssues()
{
    QFETCH(QString, filter);
    QFETCH(int, provenance);
    QFETCH(QString, status);
    QFETCH(QString, category);
    QFETCH(QString, type);
    QFETCH(bool, kept);
    QCOMPARE(matchesFilter(issue(QStringLiteral("A-1"), status, type), category, filter, Provenance(provenance)), kept);
}

void TestJiraRules::keyOrder()
{
    QList<JiraIssue> issues{issue(QStringLiteral("TBHS-340")), issue(QStringLiteral("TBHS-99")),
                            issue(QStringLiteral("TBHS-341"))};
    // stable_sort with sortsBefore and no stars orders keys by text, highest first: "TBHS-99"
    // comes before "TBHS-341" because '9' is greater than '3' at the first differing character.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const JiraIssue& a, const JiraIssue& b) { return sortsBefore(a, false, b, false); });
    QStringList keys;
    for (const JiraIssue& value : issues)
        keys << value.key;
    QCOMPARE(keys, (QStringList{QStringLiteral("TBHS-99"), QStringLiteral("TBHS-341"), QStringLiteral("TBHS-340")}));
    // A starred key comes first whatever its text.
    QVERIFY(sortsBefore(issue(QStringLiteral("TBHS-1")), true, issue(QStringLiteral("TBHS-99")), false));
    // keyPrefix is the text before the dash. A key with no dash is returned whole, and an empty
    // key gives an empty prefix.
    QCOMPARE(keyPrefix(QStringLiteral("VESTRIL-1748")), QStringLiteral("VESTRIL"));
    QCOMPARE(keyPrefix(QStringLiteral("NODASH")), QStringLiteral("NODASH"));
    QCOMPARE(keyPrefix(QString()), QString());
}

void TestJiraRules::searchIsUntrimmedSubstring_data()
{
    QTest::addColumn<QString>("query");
    // The test lowercases each query before matching; the key, summary, status and type are
    // searched, and the assignee is not.
    QTest::addColumn<bool>("matches");
    // The issue: key TBHS-340, summary "Adjust overtime API for payroll", status In Progress, type Story.
    QTest::newRow("type") << "story" << true;
    QTest::newRow("key, any case") << "tbhs-34" << true;
    QTest::newRow("status") << "in prog" << true;
    QTest::newRow("summary") << "payroll" << true;
    // The space is kept: " api" matches "overtime API", but " adjust" does not match, because
    // "Adjust" begins the summary with no space before it.
    QTest::newRow("space before api matches a space") << " api" << true;
    QTest::newRow("space before adjust does not") << " adjust" << false;
    QTest::newRow("assignee is not searched") << "renko" << false;
}

void TestJiraRules::searchIsUntrimmedSubstring()
{
    QFETCH(QString, query);
    QFETCH(bool, matches);
    JiraIssue value = issue(QStringLiteral("TBHS-340"), QStringLiteral("In Progress"), QStringLiteral("Story"));
    value.summary = QStringLiteral("Adjust overtime API for payroll");
    value.assignee = QStringLiteral("renko.p");
    QCOMPARE(matchesSearch(value, query.toLower()), matches);
}

void TestJiraRules::webAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("key");
    // An empty url means webUrl returned nothing.
    QTest::addColumn<QString>("url"); // empty: nothing opens
    // A valid http or https base gets "/browse/" and the key appended, including a base that
    // already has a path and a port.
    QTest::newRow("https") << "https://acme.atlassian.net"
                           << "TBHS-340"
                           << "https://acme.atlassian.net/browse/TBHS-340";
    QTest::newRow("http with a port") << "http://127.0.0.1:8080/jira"
                                      << "PAY-1"
                                      << "http://127.0.0.1:8080/jira/browse/PAY-1";
    QTest::newRow("no address") << ""
                                << "TBHS-340"
                                << "";
    // A base with no scheme, or with any scheme other than http and https, gives no address.
    QTest::newRow("no scheme") << "acme.atlassian.net"
                               << "TBHS-340"
                               << "";
    QTest::newRow("file") << "file:///etc"
                          << "passwd"
                          << "";
    QTest::newRow("javascript") << "javascript:alert(1)//"
                                << "X-1"
                                << "";
    // The key is percent-encoded as a single path segment, so "/", "?" and "#" cannot change the
    // path, query or fragment.
    QTest::newRow("key stays one segment") << "https://acme.atlassian.net"
                                           << "../admin?x#y"
                                           << "https://acme.atlassian.net/browse/..%2Fadmin%3Fx%23y";
}

void TestJiraRules::webAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, key);
    QFETCH(QString, url);
    const auto address = webUrl(base, key);
    // FullyEncoded shows the percent escapes, so the comparison sees exactly how the key was
    // encoded.
    QCOMPARE(address ? address->toString(QUrl::FullyEncoded) : QString(), url);
}

// QCoreApplication is enough, because nothing here creates a widget.
QTEST_GUILESS_MAIN(TestJiraRules)
#include "tst_jirarules.moc"
