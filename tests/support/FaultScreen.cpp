/*
 * Builds one of three browser screens as a child of `window` with callbacks that do nothing, sizes
 * the screen and window to 1100 × 700, and pairs the screen with a probe of its state's loading
 * flag.
 */
#include "FaultScreen.h"

#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "model/NavTab.h"

#include <QWidget>

namespace {

template <typename View> std::function<bool()> loadingOf(View* view)
{
    // The probe captures what state() returns when it is made, so each call asks that state object
    // directly.
    return [state = view->state()] {
        return state->isLoading();
    };
}

} // namespace

FaultScreen FaultScreen::build(const QString& name, QWidget& window)
{
    FaultScreen screen;
    if (name == QLatin1String("bitbucket")) {
        auto* bitbucket = new BitbucketView([](const auto&, const auto&) {}, &window);
        screen = {bitbucket, loadingOf(bitbucket)};
    } else if (name == QLatin1String("jira")) {
        auto* jira = new JiraView([](const auto&, const auto&) {}, {}, &window);
        screen = {jira, loadingOf(jira)};
    } else {
        // Any name other than "bitbucket" or "jira", empty or misspelt ones included, builds the
        // Jenkins screen.
        auto* jenkins = new JenkinsView([](NavTab) {}, [](const QString&) {}, &window);
        screen = {jenkins, loadingOf(jenkins)};
    }
    screen.view->setGeometry(0, 0, 1100, 700);
    window.resize(1100, 700);
    return screen;
}
