/*
 * Sets up the process for every test: curl's global state, a QApplication that runs offscreen
 * unless a platform is already chosen, then gtest's own flags. It also adds a watchdog listener
 * unless OC_TEST_WATCHDOG is 0 or less. The watchdog's thread sleeps while no test runs. Once a
 * test starts, it waits until that start plus the limit, then prints stacks and aborts only if the
 * same test is still running.
 */
#include "UCurl.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

// Ends a test that runs far longer than any test should, after writing where every thread
// stands: a hang then fails at once with its stacks instead of sitting out the runner's limit.
// OC_TEST_WATCHDOG sets the limit in seconds (0 turns it off).
class TWatchdog : public ::testing::EmptyTestEventListener {
public:
    explicit TWatchdog(std::chrono::seconds limit) : FLimit(limit), FThread([this] { Watch(); }) {}
    // FDone is set under the lock so that Watch cannot test it just before waiting and then miss
    // the notify; join then waits for Watch to leave its loop.
    ~TWatchdog() override
    {
        {
            std::lock_guard lock(FLock);
            FDone = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

    void OnTestStart(const ::testing::TestInfo &info) override
    {
        std::lock_guard lock(FLock);
        FName = std::string(info.test_suite_name()) + "." + info.name();
        FStarted = std::chrono::steady_clock::now();
        FRunning = true;
        FChanged.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        std::lock_guard lock(FLock);
        FRunning = false;
        FChanged.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock lock(FLock);
        while (!FDone) {
            if (!FRunning) {
                FChanged.wait(lock);
                continue;
            }
            const auto started = FStarted;
            // An early wake from any notify loops back, and comparing FStarted keeps a test that
            // started meanwhile from inheriting the old deadline.
            if (FChanged.wait_until(lock, started + FLimit) != std::cv_status::timeout || !FRunning ||
                FStarted != started)
                continue;
            std::fprintf(stderr, "\n%s has run for over %lld s: the stacks of its threads follow.\n",
                         FName.c_str(), static_cast<long long>(FLimit.count()));
            std::fflush(stderr);
#ifdef __linux__
            const std::string command = "gdb -p " + std::to_string(getpid()) +
                                        " -batch -nx -ex 'thread apply all bt' 1>&2 2>/dev/null";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "(no stacks: gdb could not be run)\n");
#endif
            std::abort();
        }
    }

    const std::chrono::seconds FLimit;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::string FName;
    std::chrono::steady_clock::time_point FStarted;
    bool FRunning = false;
    bool FDone = false;
    // Declared last so that it starts only after the fields above are built, since Watch reads
    // them at once.
    std::thread FThread;
};

} // namespace

int main(int argc, char **argv)
{
    TUCurl::GlobalInit();
    // Widget tests run without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    bool set = false;
    const int limit = qEnvironmentVariableIntValue("OC_TEST_WATCHDOG", &set);
    // Unset or not a number gives 300 s, 5 gives 5 s, and 0 or less adds no watchdog; gtest's
    // listener list owns what is appended.
    if (!set || limit > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new TWatchdog(std::chrono::seconds(set ? limit : 300)));
    return RUN_ALL_TESTS();
}
