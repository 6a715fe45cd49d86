/*
 * Exercises the data loader task, the manager that runs it, the plain task list and the task queue
 * against a local service fixture. The fixture's NewTask points every task's handlers at one
 * shared event log and gives the task a tracker object. The test takes the destruction of that
 * tracker, seen through a guarded pointer, as the sign that the task was freed. Asynchronous runs
 * start with TaskAdd or QueueRun and are awaited by polling until that tracker is gone;
 * synchronous runs use TaskRun and keep ownership in a unique_ptr. Assertions then compare the
 * log's lines, shape and thread names, the manager's count and the last request the service
 * recorded.
 */
#include "UAPIDataLoader.h"

#include "TestUtil.h"
#include "TransportTestUtil.h"
#include "UAPIData.h"
#include "UAPIOperations.h"
#include "UDebug.h"
#include "UException.h"
#include "UnitDataManager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// A task's events and Callback in one log; Obj tells when the task has freed itself.
class DataLoaderTest : public ::testing::Test {
protected:
    // Runs before every test: registers the server paths the tests rely on, starts the fixture (a
    // failed start aborts the test) and gives the manager the server's base URL, which it puts in
    // front of relative script names.
    void SetUp() override
    {
        // missing.php answers 404, which the outcome tests expect to surface as the text "HTTP/1.1
        // 404 Not Found".
        svc.Server.SetStatus(QStringLiteral("/missing.php"), 404, "no such file");
        // Used by the tests that stop, terminate or destroy a task while it is still receiving
        // data; the two numbers are passed as they stand.
        svc.Server.ServeStalled(QStringLiteral("/stalled.bin"), 1000000, 1000);
        ASSERT_TRUE(svc.Start());
        manager.SetHost(svc.Server.BaseURL());
        // Each task the manager finishes appends "manager", so tests expect it as the last line of
        // an asynchronous run.
        manager.SetCallback([this](QObject *) { log.Add(QStringLiteral("manager")); });
    }
    // A task as the application makes them: script path, handlers, parameters.
    TDataLoader *NewTask(const QString &script = QString::fromLatin1(TAPIOperations::ScriptQuery),
                         bool withSuccess = true)
    {
        // Allocated with new because asynchronous runs free the task themselves; synchronous tests
        // wrap the pointer in unique_ptr instead.
        auto *task = new TDataLoader;
        // A relative script name; ATaskRunAgainKeepsItsAddress shows the manager putting its host
        // in front of it.
        task->SetHost(script);
        // withSuccess false leaves OnSuccess out, which the "without OnSuccess" outcome case
        // needs.
        task->OnWork = log.Handlers(withSuccess);
        auto *tracker = new QObject;
        // freed always tracks only the most recently created task, so a test that needs an earlier
        // task's tracker must copy freed before calling NewTask again.
        freed = tracker;
        task->SetObj(tracker);
        return task;
    }
    // Polls until the latest tracker is destroyed; callers assert the result so a task that is
    // never freed fails the test.
    bool WaitFreed() { return testutil::waitUntil([&] { return freed.isNull(); }); }
    // True when no event was logged from a thread named worker, that is, every handler ran in the
    // main thread.
    bool AllMain() const { return !log.Threads().contains(QStringLiteral("worker")); }

    // Owns the server and the service whose LastRequest shows what a task actually sent.
    TServiceFixture svc;
    // Shared by all tasks from NewTask and by the manager's Callback, so its order shows how task
    // events and manager notices interleave.
    TEventLog log;
    TDataManager manager;
    // Guarded pointer to the last tracker handed to a task; it becomes null once that tracker is
    // destroyed.
    QPointer<QObject> freed;
};

// One query through the manager: the two parameters become the urlencoded body "k=v&n=5", gzip is
// requested, and the events end with end, success, then the manager's callback, all in the main
// thread.
TEST_F(DataLoaderTest, AsynchronousSuccessInTheMainThreadThenFreed)
{
    TDataLoader *task = NewTask();
    task->ParamAdd(QStringLiteral("k"), QStringLiteral("v"));
    task->ParamAdd(QStringLiteral("n"), 5);
    manager.TaskAdd(task);
    // Count is 1 straight after TaskAdd, so the task is listed before it completes and removed
    // before it is freed.
    EXPECT_EQ(manager.Count(), 1);
    ASSERT_TRUE(WaitFreed());
    EXPECT_EQ(log.Shape(), (QStringList{"start 0", "start n", "update", "start n", "update", "end", "success",
                                        "manager"}));
    EXPECT_TRUE(AllMain()) << log.Threads().join(',').toStdString();
    EXPECT_EQ(manager.Count(), 0);
    // The relative script given in NewTask reaches the server as /query.php under the manager's
    // host.
    const TStandinRequest r = svc.Service->LastRequest();
    EXPECT_EQ(r.Path, "/query.php");
    EXPECT_EQ(r.Headers.value("accept-encoding"), "gzip");
    EXPECT_EQ(r.Body, "k=v&n=5");
}

TEST_F(DataLoaderTest, AsynchronousOutcomes)
{
    const struct {
        const char *name;
        QList<QPair<QString, QString>> params;
        QString script;
        bool commonErrors;
        bool withSuccess;
        QString outcome; // the line before "manager"; empty: none
    } cases[] = {
        {"code 13", {{"standin_code", "13"}}, "query.php", true, true, "error #13:"},
        {"code 13 left to the owner", {{"standin_code", "13"}}, "query.php", false, true, "success"},
        {"code 13 without OnSuccess", {{"standin_code", "13"}}, "query.php", true, false, ""},
        {"unreadable", {{"standin_text", "not json"}}, "query.php", true, true, "error #4:not json"},
        {"404", {}, "missing.php", true, true, "error HTTP/1.1 404 Not Found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one log, so only lines added after from belong to the current case.
        const qsizetype from = log.Lines().size();
        TDataLoader *task = NewTask(c.script, c.withSuccess);
        // With false the answer's error code is left to the owner, so code 13 ends in success
        // instead of "error #13:".
        task->SetHandleAnswerErrorAsCommon(c.commonErrors);
        for (const auto &[k, v] : c.params)
            task->ParamAdd(k, v);
        manager.TaskAdd(task);
        ASSERT_TRUE(WaitFreed());
        const QStringList lines = log.Lines().mid(from);
        // At least three lines, so reading the second-to-last entry below is in range.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.last(), QStringLiteral("manager"));
        // An empty outcome means no error or success line is expected, so "end" must sit right
        // before "manager".
        if (c.outcome.isEmpty())
            EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("end"));
        else
            EXPECT_EQ(lines[lines.size() - 2], c.outcome);
        EXPECT_TRUE(AllMain());
    }
}

TEST_F(DataLoaderTest, StoppingARunningTaskReportsTerminateNotError)
{
    testutil::TempDir dir;
    TDataLoader *task = NewTask(QStringLiteral("stalled.bin"));
    // The stalled transfer goes to a file in a temporary directory, as every stalled test does.
    task->SetFileStore(true);
    task->SetFileName(dir.file(QStringLiteral("x.bin")));
    manager.TaskAdd(task);
    // Terminate only after progress was reported, so the task is surely mid-transfer.
    ASSERT_TRUE(testutil::waitUntil([&] { return log.Lines().contains(QStringLiteral("update 1000")); }));
    // Timing starts just before Terminate; under a second shows the stop does not wait for the
    // stalled transfer to finish.
    QElapsedTimer t;
    t.start();
    task->Terminate();
    ASSERT_TRUE(WaitFreed());
    EXPECT_LT(t.elapsed(), 1000);
    const QStringList shape = log.Shape();
    // A stopped task still logs end, then terminate where error or success would be, then the
    // manager's callback.
    EXPECT_EQ(shape.mid(shape.size() - 3), (QStringList{"end", "terminate", "manager"}));
    // No line contains error at all, so termination is never reported as a failure.
    EXPECT_FALSE(log.Lines().join('|').contains(QStringLiteral("error")));
    EXPECT_TRUE(AllMain());
}

TEST_F(DataLoaderTest, DownloadsAndUploads)
{
    testutil::TempDir dir;
    // 70000 bytes is the size the downloaded copy is checked against below.
    testutil::writeFile(dir.file(QStringLiteral("src.bin")), QByteArray(70000, 'd'));
    // Registers the source file under id 3 and hash h3, the values the download parameters name.
    svc.Service->AddFile(QStringLiteral("3"), QStringLiteral("h3"), dir.file(QStringLiteral("src.bin")));

    // A download: success without an answer.
    TDataLoader *task = NewTask(QString::fromLatin1(TAPIOperations::ScriptFileGet));
    task->SetFileStore(true);
    task->SetFileName(dir.file(QStringLiteral("got.bin")));
    task->ParamAdd(QString::fromLatin1(TAPIOperations::FileHash), QStringLiteral("h3"));
    task->ParamAdd(QString::fromLatin1(TAPIOperations::FileID), QStringLiteral("3"));
    // A download stores into the file, so the task's Callback expects no answer object.
    task->SetCallback([&](QObject *s) { EXPECT_EQ(static_cast<TDataLoader *>(s)->Answer(), nullptr); });
    manager.TaskAdd(task);
    ASSERT_TRUE(WaitFreed());
    EXPECT_EQ(log.Lines().last(), QStringLiteral("manager"));
    EXPECT_EQ(log.Lines()[log.Lines().size() - 2], QStringLiteral("success"));
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("got.bin"))).size(), 70000);

    // A failed download: the transport's text.
    task = NewTask(QString::fromLatin1(TAPIOperations::ScriptFileGet));
    task->SetFileStore(true);
    task->SetFileName(dir.file(QStringLiteral("none.bin")));
    manager.TaskAdd(task);
    ASSERT_TRUE(WaitFreed());
    EXPECT_EQ(log.Lines()[log.Lines().size() - 2], QStringLiteral("error HTTP/1.1 404 Not Found"));

    // An upload, synchronously: the file part and the answer.
    std::unique_ptr<TDataLoader> up(NewTask());
    up->SetFileName(dir.file(QStringLiteral("src.bin")));
    // Setting a file field makes the post carry the file as a part; the first recorded part is
    // expected to carry src.bin.
    up->SetFileField(QString::fromLatin1(TAPIOperations::FileField));
    up->ParamAdd(QStringLiteral("action"), QString::fromLatin1(TAPIOperations::ActionFileAdd));
    ASSERT_NE(manager.TaskRun(up.get()), nullptr);
    EXPECT_EQ(svc.Service->LastRequest().Parts.value(0).first, QStringLiteral("src.bin"));

    // A file name without a field is an ordinary form post.
    std::unique_ptr<TDataLoader> form(NewTask());
    form->SetFileName(dir.file(QStringLiteral("src.bin")));
    ASSERT_NE(manager.TaskRun(form.get()), nullptr);
    EXPECT_EQ(svc.Service->LastRequest().Headers.value("content-type"), "application/x-www-form-urlencoded");
}

// TaskRun returns the answer directly; unlike an asynchronous run the expected shape has no end
// line, while success and the manager's callback still come and the list ends empty.
TEST_F(DataLoaderTest, SynchronousRunsInTheCallersThreadWithoutOnEnd)
{
    std::unique_ptr<TDataLoader> task(NewTask());
    task->ParamAdd(QStringLiteral("k"), QStringLiteral("v"));
    TAPIDataAnswer *answer = manager.TaskRun(task.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Error(), 0);
    EXPECT_EQ(answer->Count(), 1);
    EXPECT_EQ(log.Shape(), (QStringList{"start 0", "start n", "update", "start n", "update", "success", "manager"}));
    EXPECT_EQ(manager.Count(), 0);

    // From another thread (as document tracking does): every event stays in that thread.
    TEventLog other;
    // Used without the manager, so the host must be prefixed by hand and no "manager" line can
    // appear in other.
    std::unique_ptr<TDataLoader> off(new TDataLoader);
    off->SetHost(manager.Host() + QStringLiteral("query.php"));
    off->OnWork = other.Handlers();
    // join waits for the run, so off and other outlive every event the thread produces.
    std::thread([&] { off->Query(false); }).join();
    ASSERT_NE(off->Answer(), nullptr);
    // No event in the main thread shows each handler ran in the calling thread.
    EXPECT_FALSE(other.Threads().contains(QStringLiteral("main")));
    EXPECT_EQ(other.Lines().last(), QStringLiteral("success"));
}

TEST_F(DataLoaderTest, SynchronousFailureFiresNoOutcome)
{
    // A synchronous HTTP failure: TaskRun returns null, Error holds the status text, and only the
    // first start event is logged, so neither OnError nor the manager's Callback fires.
    std::unique_ptr<TDataLoader> task(NewTask(QStringLiteral("missing.php")));
    EXPECT_EQ(manager.TaskRun(task.get()), nullptr);
    EXPECT_EQ(task->Error(), QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(log.Lines(), QStringList{"start 0"});
}

TEST_F(DataLoaderTest, SuccessHandlerFailureIsSwallowedOthersAreNot)
{
    std::unique_ptr<TDataLoader> task(NewTask());
    // Throwing from OnSuccess does not fail the run: the answer is returned, Error stays empty and
    // the manager's callback still logs.
    task->OnWork.OnSuccess = [](QObject *) { throw EUError(QStringLiteral("owner broke")); };
    ASSERT_NE(manager.TaskRun(task.get()), nullptr);
    EXPECT_EQ(task->Error(), QString());
    EXPECT_EQ(log.Lines().last(), QStringLiteral("manager"));

    // A failing Callback of a synchronous run ends as the task's failure.
    std::unique_ptr<TDataLoader> second(NewTask());
    // Replaces the fixture's callback for the rest of this test, so "manager" is no longer logged.
    manager.SetCallback([](QObject *) { throw EUError(QStringLiteral("callback broke")); });
    EXPECT_EQ(manager.TaskRun(second.get()), nullptr);
    EXPECT_EQ(second->Error(), QStringLiteral("callback broke"));
}

TEST_F(DataLoaderTest, TheOwnerMayKeepTheAnswer)
{
    std::unique_ptr<TAPIDataAnswer> kept;
    TDataLoader *task = NewTask();
    // kept takes the answer, and the test relies on SetFreeAnswer(false) keeping it alive after
    // the task is freed, since kept deletes it when the test ends.
    task->OnWork.OnSuccess = [&](QObject *s) {
        auto *t = static_cast<TDataLoader *>(s);
        kept.reset(t->Answer());
        t->SetFreeAnswer(false);
    };
    manager.TaskAdd(task);
    ASSERT_TRUE(WaitFreed());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Error(), 0);
}

TEST_F(DataLoaderTest, DestroyingARunningTaskStopsItWithoutFurtherEvents)
{
    // svc.URL gives a full address, and Start runs the task without the manager, so no manager
    // line can follow.
    auto *task = NewTask(svc.URL(QStringLiteral("stalled.bin")));
    task->SetFileStore(true);
    testutil::TempDir dir;
    task->SetFileName(dir.file(QStringLiteral("x")));
    task->Start();
    ASSERT_TRUE(testutil::waitUntil([&] { return log.Lines().contains(QStringLiteral("update 1000")); }));
    const int before = int(log.Lines().size());
    QElapsedTimer t;
    t.start();
    // Deleting mid-transfer must return within a second and destroy the tracker at once.
    delete task;
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(freed.isNull());
    // Pending events are processed before the count check, so a notice queued by the delete would
    // show up as an extra line.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Lines().size(), before);
}

// A handler's failure in an asynchronous run: the debug log has it, Callback still comes, and the
// manager lets go of the task.
TEST_F(DataLoaderTest, HandlersThatRaiseAreLoggedAndCallbackStillComes)
{
    testutil::TempDir dir;
    // The debug log goes to the temporary directory so each case can search it for its handler's
    // message; the old path is restored at the end.
    const QString savedLog = TUDebug::LogFile();
    TUDebug::SetLogFile(dir.file(QStringLiteral("debug.log")));
    // broke makes a handler of any signature that throws EUError with the given text, so one
    // helper fits OnError, OnTerminate, OnEnd and OnStart.
    const auto broke = [](const char *what) { return [what](auto &&...) { throw EUError(QString::fromLatin1(what)); }; };
    const struct {
        const char *name;
        QString script;
        std::function<void(TDataLoader *)> arm;
        QString logged;
    } cases[] = {
        {"OnError", QStringLiteral("missing.php"), [&](TDataLoader *t) { t->OnWork.OnError = broke("error handler broke"); },
         QStringLiteral("error handler broke")},
        {"OnTerminate", QStringLiteral("stalled.bin"),
         [&](TDataLoader *t) {
             t->OnWork.OnTerminate = broke("terminate handler broke");
             // Every update calls Terminate, so the stalled transfer is stopped and the throwing
             // OnTerminate is reached.
             t->OnWork.OnUpdate = [t](qint64) { t->Terminate(); };
         },
         QStringLiteral("terminate handler broke")},
        {"OnEnd", QString::fromLatin1(TAPIOperations::ScriptQuery), [&](TDataLoader *t) { t->OnWork.OnEnd = broke("end handler broke"); },
         QStringLiteral("end handler broke")},
        {"OnStart", QString::fromLatin1(TAPIOperations::ScriptQuery), [&](TDataLoader *t) { t->OnWork.OnStart = broke("start handler broke"); },
         QStringLiteral("start handler broke")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDataLoader *task = NewTask(c.script);
        // The stalled script needs file storage, as in the other stalled tests.
        if (c.script == QStringLiteral("stalled.bin")) {
            task->SetFileStore(true);
            task->SetFileName(dir.file(QStringLiteral("x.bin")));
        }
        c.arm(task);
        manager.TaskAdd(task);
        ASSERT_TRUE(WaitFreed());
        // Despite the throwing handler the manager's callback comes last and the task leaves the
        // list.
        EXPECT_EQ(log.Lines().last(), QStringLiteral("manager"));
        EXPECT_EQ(manager.Count(), 0);
        EXPECT_TRUE(QString::fromLatin1(testutil::readFile(dir.file(QStringLiteral("debug.log")))).contains(c.logged));
    }

    // The manager's own Callback failing: logged, and the task leaves the list.
    manager.SetCallback([](QObject *) { throw EUError(QStringLiteral("manager callback broke")); });
    // A fresh task, so WaitFreed watches its tracker rather than the last case's.
    manager.TaskAdd(NewTask());
    ASSERT_TRUE(WaitFreed());
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_TRUE(QString::fromLatin1(testutil::readFile(dir.file(QStringLiteral("debug.log")))).contains(QStringLiteral("manager callback broke")));
    TUDebug::SetLogFile(savedLog);
}

TEST_F(DataLoaderTest, AQueueGoesOnPastRaisingHandlersAndForgetsFreedTasks)
{
    testutil::TempDir dir;
    const QString savedLog = TUDebug::LogFile();
    TUDebug::SetLogFile(dir.file(QStringLiteral("debug.log")));
    TTaskQueue queue;
    // The first task fails and its OnError throws; the queue is still expected to run the second
    // task.
    TDataLoader *failing = NewTask(QStringLiteral("missing.php"));
    failing->OnWork.OnError = [](QObject *, const QString &) { throw EUError(QStringLiteral("owner broke")); };
    queue.Add(failing);
    queue.Add(NewTask());
    int done = 0;
    // OnDone counts completions of the whole queue, while the queue's Callback runs per task and
    // throws each time.
    queue.SetOnDone([&](QObject *) { ++done; });
    int finished = 0;
    queue.SetCallback([&](QObject *) {
        ++finished;
        throw EUError(QStringLiteral("queue callback broke"));
    });
    manager.QueueRun(&queue);
    ASSERT_TRUE(testutil::waitUntil([&] { return done > 0; }));
    ASSERT_TRUE(WaitFreed());
    // One queue completion and two per-task callbacks, despite every Callback throwing.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(finished, 2);
    // The entries stay, but none hands out a freed task.
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.Data(0), nullptr);
    EXPECT_EQ(queue.Data(1), nullptr);

    // Run again without a Clear: only the new task runs, the freed ones are left alone.
    queue.Add(NewTask());
    manager.QueueRun(&queue);
    ASSERT_TRUE(testutil::waitUntil([&] { return done == 2; }));
    // finished moving from 2 to 3 means only the new task's Callback fired.
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(queue.Data(2), nullptr);
    TUDebug::SetLogFile(savedLog);
}

// The owner destroys its task from inside a handler: no hang, no later notice, no Callback, and
// neither the manager nor a queue keeps the task.
TEST_F(DataLoaderTest, AHandlerMayDestroyItsTask)
{
    testutil::TempDir dir;
    // Where the handler deletes its task: in a progress update, in a progress update from inside a
    // nested event loop, in OnEnd, or in OnSuccess.
    enum TWhere { inUpdate, inUpdateModal, inEnd, inSuccess };
    const struct {
        const char *name;
        TWhere where;
    } cases[] = {{"progress", inUpdate}, {"progress, modal loop", inUpdateModal}, {"end", inEnd}, {"success", inSuccess}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype from = log.Lines().size();
        // The progress cases need a transfer that keeps running, so they use the stalled download.
        const bool stalled = c.where == inUpdate || c.where == inUpdateModal;
        TDataLoader *task = NewTask(stalled ? QStringLiteral("stalled.bin") : QString::fromLatin1(TAPIOperations::ScriptQuery));
        if (stalled) {
            task->SetFileStore(true);
            task->SetFileName(dir.file(QStringLiteral("x.bin")));
        }
        bool deleted = false;
        // task is captured by value because the loop creates a new one per case; deleted is shared
        // with the update handler.
        const auto destroy = [&, task] {
            log.Add(QStringLiteral("destroying"));
            if (c.where != inUpdateModal) {
                delete task;
                deleted = true;
                return;
            }
            // The modal case deletes from a zero-delay timer inside a nested QEventLoop, so the
            // task dies while its own handler is still on the stack in exec.
            QEventLoop modal;
            QTimer::singleShot(0, [&] {
                delete task;
                deleted = true;
                modal.quit();
            });
            modal.exec();
        };
        if (stalled)
            task->OnWork.OnUpdate = [&, destroy](qint64 n) {
                // n > 0 waits for data to have arrived, and deleted stops updates delivered during
                // the nested loop from deleting the task twice.
                if (n > 0 && !deleted)
                    destroy();
            };
        else if (c.where == inEnd)
            task->OnWork.OnEnd = destroy;
        else
            task->OnWork.OnSuccess = [destroy](QObject *) { destroy(); };
        manager.TaskAdd(task);
        ASSERT_TRUE(WaitFreed());
        EXPECT_TRUE(deleted);
        QCoreApplication::processEvents();
        // "destroying" must be the last line: no event and no manager callback follow the delete.
        EXPECT_EQ(log.Lines().mid(from).last(), QStringLiteral("destroying"));
        EXPECT_EQ(manager.Count(), 0);
    }

    // In a queue the next task still runs.
    TTaskQueue queue;
    TDataLoader *first = NewTask();
    // first deletes itself in its own success handler; the queue must still reach OnDone and stop
    // handing first out.
    first->OnWork.OnSuccess = [first](QObject *) { delete first; };
    queue.Add(first);
    queue.Add(NewTask());
    int done = 0;
    queue.SetOnDone([&](QObject *) { ++done; });
    manager.QueueRun(&queue);
    ASSERT_TRUE(testutil::waitUntil([&] { return done > 0; }));
    EXPECT_EQ(queue.Data(0), nullptr);
}

TEST_F(DataLoaderTest, ErrorStartsEmptyAtEveryRun)
{
    std::unique_ptr<TDataLoader> task(NewTask());
    // The code-13 parameter makes each answer carry error 13; both runs must give exactly "#13:",
    // so Error is reset at the start of a run.
    task->ParamAdd(QStringLiteral("standin_code"), 13);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        task->SetHost(QString::fromLatin1(TAPIOperations::ScriptQuery)); // the manager prefixes it
        ASSERT_NE(manager.TaskRun(task.get()), nullptr);
        EXPECT_EQ(task->Error(), QStringLiteral("#13:"));
    }
    // A failed run, then one that succeeds.
    std::unique_ptr<TDataLoader> other(NewTask(QStringLiteral("missing.php")));
    EXPECT_EQ(manager.TaskRun(other.get()), nullptr);
    EXPECT_FALSE(other->Error().isEmpty());
    // The failed task, given a good script again, must return an answer with an empty Error.
    other->SetHost(QString::fromLatin1(TAPIOperations::ScriptQuery));
    EXPECT_NE(manager.TaskRun(other.get()), nullptr);
    EXPECT_EQ(other->Error(), QString());
}

TEST_F(DataLoaderTest, ATaskRunAgainKeepsItsAddress)
{
    std::unique_ptr<TDataLoader> task(NewTask());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NE(manager.TaskRun(task.get()), nullptr);
        // After each run Host is the manager's host followed by the script once, so a second run
        // does not prefix it again.
        EXPECT_EQ(task->Host(), manager.Host() + QString::fromLatin1(TAPIOperations::ScriptQuery));
    }
}

// Add notifies each time with the list itself as sender; removing a task moves the last one into
// its slot, so [a, b, c] becomes [c, b].
TEST(TaskListManager, RemoveMovesTheLastTaskAndNotifiesOnlyOnChange)
{
    TTaskListManager list;
    int notices = 0;
    QObject *noticeSender = nullptr;
    list.SetOnTaskListChange([&](QObject *s) {
        ++notices;
        noticeSender = s;
    });
    TDataLoader a, b, c, other;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(noticeSender, &list);
    list.Remove(&a);
    EXPECT_EQ(list.Data(0), &c);
    EXPECT_EQ(list.Data(1), &b);
    EXPECT_EQ(list.Data(2), nullptr);
    // Indexes outside the list, negative or past the end, give null.
    EXPECT_EQ(list.Data(-1), nullptr);
    EXPECT_EQ(notices, 4);
    // Removing a task that is not listed, or an index past the end, changes nothing and sends no
    // notice.
    list.Remove(&other);
    list.Remove(7);
    EXPECT_EQ(notices, 4);
    EXPECT_EQ(list.Find(&b), 1);
    // Only the first Clear notifies; the second finds the list empty, so notices go from 4 to 5
    // once.
    list.Clear();
    list.Clear();
    EXPECT_EQ(notices, 5);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(DataLoaderTest, ManagerListFollowsRunningTasks)
{
    int notices = 0;
    manager.SetOnTaskListChange([&](QObject *) { ++notices; });
    TDataLoader *slow = NewTask(QStringLiteral("stalled.bin"));
    // The next NewTask overwrites freed, so the slow task's tracker is kept here.
    QPointer<QObject> slowFreed = freed;
    testutil::TempDir dir;
    slow->SetFileStore(true);
    slow->SetFileName(dir.file(QStringLiteral("x")));
    manager.TaskAdd(slow);
    TDataLoader *quick = NewTask();
    manager.TaskAdd(quick);
    // Waits for the quick task only; slow stays listed at index 0.
    ASSERT_TRUE(WaitFreed());
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager.Data(0), slow);
    // Three notices: two adds and the quick task's removal; terminating slow brings the fourth.
    EXPECT_EQ(notices, 3);
    slow->Terminate();
    ASSERT_TRUE(testutil::waitUntil([&] { return slowFreed.isNull(); }));
    EXPECT_EQ(notices, 4);
}

TEST_F(DataLoaderTest, QueueRunsOneAfterAnother)
{
    TTaskQueue queue;
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        TDataLoader *task = NewTask();
        task->ParamAdd(QStringLiteral("n"), i);
        // Records only the start call whose total is 0, so order gets one "start" line per task.
        task->OnWork.OnStart = [&order, i](qint64 total) {
            if (total == 0)
                order << QStringLiteral("start %1").arg(i);
        };
        queue.Add(task);
    }
    // nullptr is not added: the count stays at 3.
    queue.Add(nullptr);
    EXPECT_EQ(queue.Count(), 3);
    queue.SetCallback([&](QObject *s) {
        QString n;
        // Sender() gives the request, whose n parameter says which task finished.
        static_cast<TDataLoader *>(s)->Sender().ParamValue(QStringLiteral("n"), n);
        order << QStringLiteral("done ") + n;
    });
    int done = 0;
    queue.SetOnDone([&](QObject *s) {
        EXPECT_EQ(s, &queue);
        ++done;
        order << QStringLiteral("queue done");
    });
    int managerNotices = 0;
    manager.SetOnTaskListChange([&](QObject *) { ++managerNotices; });
    manager.QueueRun(&queue);
    // One notice is expected immediately after QueueRun.
    EXPECT_EQ(managerNotices, 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return done > 0; }));
    ASSERT_TRUE(WaitFreed());
    QCoreApplication::processEvents();
    EXPECT_EQ(done, 1);
    // Tasks run strictly in turn, each Callback before the next start, with OnDone last.
    EXPECT_EQ(order, (QStringList{"start 0", "done 0", "start 1", "done 1", "start 2", "done 2", "queue done"}));
    EXPECT_EQ(manager.Count(), 0);
    // Queued tasks report through the queue's Callback, and the manager's callback is expected not
    // to fire for them.
    EXPECT_FALSE(log.Lines().contains(QStringLiteral("manager")));

    TTaskQueue empty;
    int emptyDone = 0;
    empty.SetOnDone([&](QObject *) { ++emptyDone; });
    // Run on an empty queue returns false yet still calls OnDone once.
    EXPECT_FALSE(empty.Run());
    EXPECT_EQ(emptyDone, 1);
}

TEST(DataManager, DestroyedWithRunningTasksStopsThemAndIsNeverCalledBack)
{
    TServiceFixture svc;
    svc.Server.ServeStalled(QStringLiteral("/stalled.bin"), 1000000, 1000);
    ASSERT_TRUE(svc.Start());
    TEventLog log;
    testutil::TempDir dir;
    QList<QPointer<QObject>> trackers;
    // Held in unique_ptr so reset can destroy the manager while all three downloads run.
    auto manager = std::make_unique<TDataManager>();
    manager->SetHost(svc.Server.BaseURL());
    bool managerCalled = false;
    manager->SetCallback([&](QObject *) { managerCalled = true; });
    for (int i = 0; i < 3; ++i) {
        auto *task = new TDataLoader;
        task->SetHost(QStringLiteral("stalled.bin"));
        task->SetFileStore(true);
        task->SetFileName(dir.file(QStringLiteral("x%1").arg(i)));
        task->OnWork = log.Handlers();
        auto *tracker = new QObject;
        trackers << tracker;
        task->SetObj(tracker);
        manager->TaskAdd(task);
    }
    // All three tasks must be mid-transfer before the manager is destroyed.
    ASSERT_TRUE(testutil::waitUntil([&] { return log.Lines().count(QStringLiteral("update 1000")) == 3; }));
    manager.reset();
    // A longer three-second wait covers stopping and freeing all three tasks.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return std::all_of(trackers.begin(), trackers.end(), [](const auto &t) { return t.isNull(); });
    }, std::chrono::seconds(3)));
    // Destroying the manager terminates each task once, reports no error and never calls the
    // manager's callback.
    EXPECT_FALSE(managerCalled);
    EXPECT_EQ(log.Lines().count(QStringLiteral("terminate")), 3);
    EXPECT_FALSE(log.Lines().join('|').contains(QStringLiteral("error")));
}

} // namespace
