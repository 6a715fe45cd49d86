// Building a service answer (parse, rows, column positions) next to a bare QJsonDocument parse of
// the same text, for answers of 1, 10 and 100 MB: rows of 12 text columns, Cyrillic titles
// among them, as objects and as arrays. Prints the throughput ratio per size after the runs: each
// result built and freed, and built alone (freed with the clock stopped), since the answer's many
// small texts cost most of their time when they are freed, where a document frees few blocks.
//
// Peak memory: "bench_answer --peak <MB> <none|json|answer|text> [arrays]" builds the answer text
// and parses it once, then exits; run it under /usr/bin/time -f %M, one process per size
// (bench/answer.sh).
#include "BenchRuns.h"
#include "UAPIData.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char *kColumns[12] = {"id",     "title",    "address",       "town_title",
                                      "district", "side",   "light",         "sizes",
                                      "board_format", "operator_title", "comment", "updated"};

const char *const kTitles[] = {"Щит на Крещатике", "Призма у вокзала", "Сити-лайт, ост. Центральная",
                               "Билборд 3x6 Окружная", "Brandmauer Podil", "Арка над проспектом Победы"};
const char *const kStreets[] = {"ул. Шевченко, 12", "пр. Мира, 101-б", "Lesi Ukrainky blvd, 7",
                                "Московское шоссе, 44 км", "пл. Свободы"};
const char *const kTowns[] = {"Киев", "Харьков", "Одесса", "Lviv", "Днепр"};

// A real-shaped answer of at least `bytes` bytes: object rows keyed by column name, or array
// rows in column order.
QByteArray MakeAnswer(qsizetype bytes, bool arrayRows)
{
    QByteArray text;
    // The slack over `bytes` covers the last row, which the loop below appends once the size is
    // still under `bytes` and which may cross it, plus the closing "]}", so the buffer does not
    // grow during generation.
    text.reserve(bytes + 4096);
    // "code" and "count" stay 0 whatever the number of rows written.
    text += "{\"code\":0,\"count\":0,\"fields\":[";
    for (int c = 0; c < 12; ++c) {
        text += c ? ",\"" : "\"";
        text += kColumns[c];
        text += '"';
    }
    text += "],\"data\":[";
    // A fixed seed and a 32-bit generator that wraps, so every run and every process gets the same
    // text for the same size and shape.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // The size is checked before each row, so the text is at least `bytes` long and exceeds it by
    // at most one row plus "]}".
    for (int row = 0; text.size() < bytes; ++row) {
        const char *values[12];
        char id[16], sizes[16], updated[32], comment[64];
        std::snprintf(id, sizeof id, "%d", 100000 + row);
        // Arguments evaluate in an unspecified order, so which draw lands in which field may
        // differ between compilers, though not between runs. The values run from 3x6 up to 6x11.
        std::snprintf(sizes, sizeof sizes, "%ux%u", 3 + next() % 4, 6 + next() % 6);
        // Month 1 to 9 after the literal "0", day 10 to 19, hour 10 to 19, minute 30 to 39; the
        // result always fits the 32-byte buffer.
        std::snprintf(updated, sizeof updated, "2021-0%u-1%u 1%u:3%u:00", 1 + next() % 9, next() % 10,
                      next() % 10, next() % 10);
        // The longest result, with a three-digit number, is 53 UTF-8 bytes, which fits the 64-byte
        // buffer with its terminator.
        std::snprintf(comment, sizeof comment, "Смена постера %u, согласовано", next() % 1000);
        values[0] = id;
        // Each modulus equals the length of its table, so a table that gains or loses a title
        // needs its modulus changed too.
        values[1] = kTitles[next() % 6];
        values[2] = kStreets[next() % 5];
        values[3] = kTowns[next() % 5];
        values[4] = next() % 2 ? "Печерский" : "Shevchenkivskyi";
        values[5] = next() % 2 ? "A" : "B";
        values[6] = next() % 2 ? "Y" : "N";
        values[7] = sizes;
        values[8] = next() % 2 ? "billboard" : "citylight";
        // The C escapes put \" into the text, so this value exercises escaped quotes inside a JSON
        // string.
        values[9] = next() % 2 ? "ООО \\\"Рекламный Мир\\\"" : "BigBoard Group";
        values[10] = comment;
        values[11] = updated;
        // A comma goes before every row except the first.
        text += row ? "," : "";
        text += arrayRows ? '[' : '{';
        for (int c = 0; c < 12; ++c) {
            text += c ? ",\"" : "\"";
            if (!arrayRows) {
                text += kColumns[c];
                text += "\":\"";
            }
            // Values go in unescaped, so they must contain no quote or backslash other than the
            // ones already escaped.
            text += values[c];
            text += '"';
        }
        text += arrayRows ? ']' : '}';
    }
    text += "]}";
    return text;
}

// Argument 0: size in MB; argument 1: 1 for array rows, 0 for object rows.
const QByteArray &Answer(const benchmark::State &state)
{
    // Texts are cached per (MB, arrays) pair for the whole process, so each one is generated once,
    // outside any timed loop, and shared by all benchmarks with the same arguments.
    static std::map<std::pair<int64_t, int64_t>, QByteArray> texts;
    // `operator[]` inserts an empty entry on the first lookup, and that empty value is what
    // triggers the build below.
    QByteArray &text = texts[{state.range(0), state.range(1)}];
    if (text.isEmpty())
        text = MakeAnswer(qsizetype(state.range(0)) << 20, state.range(1) != 0);
    return text;
}

void BM_FromJson(benchmark::State &state)
{
    const QByteArray &text = Answer(state);
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document.isObject());
    }
    // This sets the bytes_per_second counter that RatioReporter reads.
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Construction alone: Build makes the result from the text, which is then destroyed with the
// clock stopped.
template <class TBuild>
void BuiltAlone(benchmark::State &state, TBuild Build)
{
    const QByteArray &text = Answer(state);
    for (auto _ : state) {
        // Build returns an owning pointer, so the result can be freed inside the paused window.
        auto result = Build(text);
        benchmark::DoNotOptimize(result.get());
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_FromJsonBuild(benchmark::State &state)
{
    // The document is wrapped in a `unique_ptr` only to fit BuiltAlone's reset.
    BuiltAlone(state, [](const QByteArray &text) { return std::make_unique<QJsonDocument>(QJsonDocument::fromJson(text)); });
}

void BM_AnswerBuild(benchmark::State &state)
{
    BuiltAlone(state, [&state](const QByteArray &text) {
        auto answer = std::make_unique<TAPIDataAnswer>();
        if (answer->ParseUtf8(text) != 0)
            state.SkipWithError("answer not read");
        return answer;
    });
}

void BM_Answer(benchmark::State &state)
{
    const QByteArray &text = Answer(state);
    // An untimed probe. If the one-pass reader declines the text, the run is marked as failed,
    // because the timed loop would then be measuring a different path.
    if (TAPIDataAnswer().ParseUtf8(text, TAPIDataAnswer::TReader::Stream) != 0)
        state.SkipWithError("the one-pass reader declined the answer");
    for (auto _ : state) {
        // The answer is built and destroyed inside the loop, so its freeing is timed.
        TAPIDataAnswer answer;
        if (answer.ParseUtf8(text) != 0)
            state.SkipWithError("answer not read");
        benchmark::DoNotOptimize(answer.Data().RowCount());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The tree reader alone, as it reads what the one-pass reader declines.
void BM_AnswerTree(benchmark::State &state)
{
    const QByteArray &text = Answer(state);
    for (auto _ : state) {
        TAPIDataAnswer answer;
        if (answer.ParseUtf8(text, TAPIDataAnswer::TReader::Tree) != 0)
            state.SkipWithError("answer not read");
        benchmark::DoNotOptimize(answer.Data().RowCount());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The same from the decoded text, as the sender hands it over (the UTF-8 step included).
void BM_AnswerFromText(benchmark::State &state)
{
    // Decoding happens once, outside the loop; only the constructor is timed.
    const QString text = QString::fromUtf8(Answer(state));
    for (auto _ : state) {
        TAPIDataAnswer answer(text);
        if (!answer.IsGood())
            state.SkipWithError("answer not read");
        benchmark::DoNotOptimize(answer.Data().RowCount());
    }
    // Throughput is counted in UTF-8 bytes, not QString length, so it compares directly with the
    // byte-input runs.
    state.SetBytesProcessed(state.iterations() * Answer(state).size());
}

void Sizes(benchmark::internal::Benchmark *b)
{
    // MinTime(1.0) and the argument names shape run names such as
    // "BM_Answer/MB:10/arrays:0/min_time:1.000", which main looks up verbatim; changing either
    // breaks the table.
    b->Unit(benchmark::kMillisecond)->MinTime(1.0)->ArgNames({"MB", "arrays"});
}

// Not every size and shape has every benchmark: the text path runs for object rows only, and the
// tree reader at 10 MB only. Missing runs print "-".
BENCHMARK(BM_FromJson)->Args({1, 0})->Apply(Sizes);
BENCHMARK(BM_Answer)->Args({1, 0})->Apply(Sizes);
BENCHMARK(BM_AnswerFromText)->Args({1, 0})->Apply(Sizes);
BENCHMARK(BM_FromJson)->Args({1, 1})->Apply(Sizes);
BENCHMARK(BM_Answer)->Args({1, 1})->Apply(Sizes);
BENCHMARK(BM_FromJson)->Args({10, 0})->Apply(Sizes);
BENCHMARK(BM_Answer)->Args({10, 0})->Apply(Sizes);
BENCHMARK(BM_AnswerFromText)->Args({10, 0})->Apply(Sizes);
BENCHMARK(BM_AnswerTree)->Args({10, 0})->Apply(Sizes);
BENCHMARK(BM_FromJson)->Args({10, 1})->Apply(Sizes);
BENCHMARK(BM_Answer)->Args({10, 1})->Apply(Sizes);
BENCHMARK(BM_AnswerTree)->Args({10, 1})->Apply(Sizes);
BENCHMARK(BM_FromJson)->Args({100, 0})->Apply(Sizes);
BENCHMARK(BM_Answer)->Args({100, 0})->Apply(Sizes);
BENCHMARK(BM_AnswerFromText)->Args({100, 0})->Apply(Sizes);
BENCHMARK(BM_FromJson)->Args({100, 1})->Apply(Sizes);
BENCHMARK(BM_Answer)->Args({100, 1})->Apply(Sizes);
BENCHMARK(BM_FromJsonBuild)->Args({1, 0})->Apply(Sizes);
BENCHMARK(BM_AnswerBuild)->Args({1, 0})->Apply(Sizes);
BENCHMARK(BM_FromJsonBuild)->Args({1, 1})->Apply(Sizes);
BENCHMARK(BM_AnswerBuild)->Args({1, 1})->Apply(Sizes);
BENCHMARK(BM_FromJsonBuild)->Args({10, 0})->Apply(Sizes);
BENCHMARK(BM_AnswerBuild)->Args({10, 0})->Apply(Sizes);
BENCHMARK(BM_FromJsonBuild)->Args({10, 1})->Apply(Sizes);
BENCHMARK(BM_AnswerBuild)->Args({10, 1})->Apply(Sizes);
BENCHMARK(BM_FromJsonBuild)->Args({100, 0})->Apply(Sizes);
BENCHMARK(BM_AnswerBuild)->Args({100, 0})->Apply(Sizes);
BENCHMARK(BM_FromJsonBuild)->Args({100, 1})->Apply(Sizes);
BENCHMARK(BM_AnswerBuild)->Args({100, 1})->Apply(Sizes);

// Keeps each run's throughput so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Only runs accepted by IsSummaryRun feed the ratios. A later run with the same name
            // overwrites an earlier one.
            if (!IsSummaryRun(run))
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                speed[run.run_name.str()] = it->second.value;
        }
    }
    // Throughput in bytes per second, keyed by full run name.
    std::map<std::string, double> speed;
};

int PeakMode(int megabytes, const char *what, bool arrayRows)
{
    // The same generator as the benchmarks, so peak readings match the measured text.
    const QByteArray text = MakeAnswer(qsizetype(megabytes) << 20, arrayRows);
    if (std::strcmp(what, "json") == 0)
        return QJsonDocument::fromJson(text).isObject() ? 0 : 1;
    if (std::strcmp(what, "text") == 0) {
        const QString decoded = QString::fromUtf8(text);
        TAPIDataAnswer answer(decoded);
        return answer.IsGood() ? 0 : 1;
    }
    if (std::strcmp(what, "none") == 0)
        return text.isEmpty();
    TAPIDataAnswer answer;
    // Any other mode, "answer" included, parses with the default reader.
    return answer.ParseUtf8(text) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A non-numeric size gives 0 from atoi, which makes a text with an empty "data" array.
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--peak") == 0)
        return PeakMode(std::atoi(argv[2]), argv[3], argc == 5 && std::strcmp(argv[4], "arrays") == 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nrows     size    answer/fromJson  text/fromJson  tree reader/fromJson  built alone/fromJson built alone\n");
    for (const char *shape : {"0", "1"}) {
        for (const char *size : {"1", "10", "100"}) {
            const std::string suffix = std::string("/MB:") + size + "/arrays:" + shape + "/min_time:1.000";
            // A missing name yields 0 through `operator[]`, so sizes with no fromJson run are
            // skipped.
            const double base = reporter.speed["BM_FromJson" + suffix];
            if (base <= 0)
                continue;
            const auto ratio = [&](const char *name) {
                // Missing runs also read 0 here and print "-". For example, 120 MB/s against 200
                // MB/s prints 0.60.
                const double r = reporter.speed[name + suffix] / base;
                return r > 0 ? QByteArray::number(r, 'f', 2) : QByteArray("-");
            };
            const double built = reporter.speed["BM_FromJsonBuild" + suffix];
            // The construction-only ratio compares BM_AnswerBuild with BM_FromJsonBuild, not with
            // the timed-with-freeing baseline.
            const double alone = built > 0 ? reporter.speed["BM_AnswerBuild" + suffix] / built : 0;
            std::printf("%-7s %3s MB  %15s  %13s  %20s  %36s\n", *shape == '1' ? "arrays" : "objects", size,
                        ratio("BM_Answer").constData(), ratio("BM_AnswerFromText").constData(),
                        ratio("BM_AnswerTree").constData(),
                        alone > 0 ? QByteArray::number(alone, 'f', 2).constData() : "-");
        }
    }
    benchmark::Shutdown();
    return 0;
}
