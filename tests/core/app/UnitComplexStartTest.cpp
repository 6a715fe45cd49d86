/*
 * Exercises the program's start against TStandinService over HTTP. The fixture writes a config for
 * workstation 17 with XID abc, registers that pair with the service and points the data host at
 * it. Each test calls Start and checks what was posted, which settings were taken, and what was
 * logged. It also checks which message boxes, close reasons and opened programs resulted. Several
 * tests put their own TStandinServer handlers in place to serve slow, truncated, malformed or
 * HTTPS answers. Others check that the reference sets in the answer reach the data cache.
 */
#include "ComplexFixture.h"
#include "StandinService.h"
#include "UAPIData.h"
#include "UCurl.h"
#include "UnitDataCache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// SetUp reads the ini through InitVarsFromConfig first, and the SetHost after it replaces whatever
// host the API line gave, so Start always reaches the service's own URL.
class Connecting : public ComplexFixture {
protected:
    void SetUp() override
    {
        ComplexFixture::SetUp();
        complex->Vars().SetConfigFileName(QStringLiteral("tessaplan.ini"));
        testutil::writeFile(dir.file(QStringLiteral("tessaplan.ini")), "API=server\r\nID=17\r\nXID=abc\r\n");
        ASSERT_TRUE(complex->InitVarsFromConfig());
        complex->Data().SetHost(svc.Server.BaseURL());
        svc.Service->AddWorkstation(QStringLiteral("17"), QStringLiteral("abc"));
    }
    // Connects with Settings as the answer's row 0.
    bool Connect(const QJsonObject &Settings)
    {
        // Each call runs the whole connect again on the same complex, so every setting in the row
        // is read anew and written over the variables.
        svc.Service->SetConnectAnswer(Settings);
        return complex->Start();
    }
};

} // namespace

TEST_F(Connecting, PostsTheSignedParametersInOrderAndTakesTheSettings)
{
    ASSERT_TRUE(Connect(QJsonObject{
        {"xdb", "18"}, {"master_xdb", "1"}, {"master_xid", "m1"}, {"xdb_type", "s"}, {"country", "ua"},
        {"last_version", "2.0.1"}, {"language", "ua"}, {"xdb_url", "https://org.example/"}, {"skip_weekends", "Y"},
        {"actual_period", "12"}, {"actual_date", "2024-02-29"}, {"smtp_host", "mail.example"}, {"smtp_port", "587"},
        {"smtp_auth", "1"}, {"organization", "ООО «Щит»"}, {"org_color", "FF0000"}, {"org_logo", "ENABLED"},
        {"cash_bank_up", "1.5"}, {"tax_nds", "20"}, {"stick_fine_method", "perday"}, {"stick_fine_amount", "12.34567"},
        {"currency_hi", "руб."}, {"self_operator", "7"}}));

    // LastRequest keeps the parameters in the order they were posted, so the names list checks
    // that order as well as their presence.
    const TStandinRequest r = svc.Service->LastRequest();
    EXPECT_EQ(r.Path, "/connect.php");
    QStringList names;
    for (const auto &p : r.Params)
        names << p.first;
    EXPECT_EQ(names, QStringList({"xdb", "xid", "comp_id", "comp_name", "version", "hash"}));
    // xdb posts 17, the ID from the ini, while the answer's xdb of 18 is what APIAuth keeps
    // afterwards.
    EXPECT_EQ(r.Param("xdb"), "17");
    EXPECT_EQ(r.Param("comp_id"), TOutdoorVariables::GetCompID());

    const TOutdoorVariables &v = complex->Vars();
    EXPECT_EQ(complex->APIAuth().XDB.ToString(), "18");
    EXPECT_EQ(complex->APIAuth().MasterXID.ToString(), "m1");
    EXPECT_EQ(complex->APIAuth().XDBType, xtOperator); // letter case does not matter
    EXPECT_EQ(v.Country(), clUA);
    EXPECT_EQ(v.LastVersion(), "2.0.1");
    EXPECT_EQ(v.URL(), "https://org.example/");
    EXPECT_TRUE(v.SkipWeekends());
    EXPECT_EQ(v.ActualPeriod(), 12);
    EXPECT_EQ(v.ActualDate().Value(), TDateTime::FromDate(QDate(2024, 2, 29)).Value());
    EXPECT_EQ(v.SMTP.Host, "mail.example");
    EXPECT_EQ(v.SMTP.Port, 587);
    EXPECT_TRUE(v.SMTP.Auth);
    EXPECT_EQ(v.Organization().Title, "ООО «Щит»");
    EXPECT_EQ(v.Organization().ColorFg, TUConv::RGBHexToColor("FF0000"));
    // No background colour was sent, so ColorBg holds 16777215, the same value expected when the
    // row is empty.
    EXPECT_EQ(v.Organization().ColorBg, TColor(16777215));
    EXPECT_TRUE(v.Organization().HaveLogo);
    EXPECT_DOUBLE_EQ(v.Price.NCB, 1.5);
    EXPECT_DOUBLE_EQ(v.Price.TaxNDS, 20);
    EXPECT_EQ(v.StickFineMethod(), sfmPerday);
    // 12.34567 kept to four decimals is 12.3457, held as the raw integer 123457.
    EXPECT_EQ(v.StickFineAmount().Raw(), 123457); // four decimals, rounded
    EXPECT_EQ(v.CurrencyHi(), "руб.");
    EXPECT_EQ(v.SelfOperator().ToString(), "7");
    // An empty log means each setting converted without a complaint.
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(Connecting, ValuesThatDoNotConvertGiveTheDefaultsOfTheirKind)
{
    // Set before, so that a value left alone would show.
    complex->Vars().SetStickFineMethod(sfmFixed);
    complex->Vars().Price.TaxNDS = 18;
    complex->Vars().SetSkipWeekends(true);

    // All cases run in turn on the same complex, so a value that a case leaves alone still holds
    // what the setup or an earlier case gave it.
    const struct {
        const char *name;
        QJsonObject settings;
        std::function<void(const TOutdoorVariables &)> check;
    } cases[] = {
        {"flags only in their three spellings", {{"skip_weekends", "y"}, {"show_logo", "true"}, {"user_block", "ENABLED"}},
         [](const TOutdoorVariables &v) {
             // Lower-case y and the word true do not count, so SkipWeekends drops from true to
             // false, while ENABLED sets UserBlock.
             EXPECT_FALSE(v.SkipWeekends());
             EXPECT_FALSE(v.ShowLogo());
             EXPECT_TRUE(v.UserBlock());
         }},
        {"absent settings are overwritten, the fine method kept", {},
         [](const TOutdoorVariables &v) {
             // An absent stick_fine_method leaves sfmFixed in place, yet TaxNDS goes from 18 to 0:
             // other settings are rewritten even when the row lacks them.
             EXPECT_EQ(v.StickFineMethod(), sfmFixed);
             EXPECT_EQ(v.Price.TaxNDS, 0);
             EXPECT_EQ(v.Organization().ColorFg, TColor(0));
             EXPECT_EQ(v.Organization().ColorBg, TColor(16777215));
             EXPECT_EQ(v.DBLanguage(), lnRU);
             EXPECT_EQ(v.Country(), clRU);
         }},
        {"no real day, no number, too wide a number, unknown method",
         {{"actual_date", "2020-02-30"}, {"actual_period", "300"}, {"smtp_port", "-1"}, {"rskip_remind", "x"},
          {"stick_fine_method", "weekly"}, {"stick_fine_amount", "lots"}, {"tax_nr", "1,5"}, {"org_color", "zz"}},
         [](const TOutdoorVariables &v) {
             // 2020-02-30 is no calendar day, so the date is null; an actual_period of 300 and a
             // port of -1 both end as 0.
             EXPECT_TRUE(v.ActualDate().IsNull());
             EXPECT_EQ(v.ActualPeriod(), 0);
             EXPECT_EQ(v.SMTP.Port, 0);
             EXPECT_EQ(v.RSkipRemind(), 0);
             // An unknown method name keeps the method as it was instead of resetting it.
             EXPECT_EQ(v.StickFineMethod(), sfmFixed);
             EXPECT_TRUE(v.StickFineAmount().IsZero());
             // ColorFg holds whatever RGBHexToColor makes of the bad text; no separate default is
             // applied.
             EXPECT_EQ(v.Organization().ColorFg, TUConv::RGBHexToColor("zz"));
         }},
        {"settings as JSON numbers", {{"actual_period", 5}, {"smtp_port", 2525}, {"tax_nds", 20}},
         [](const TOutdoorVariables &v) {
             // JSON numbers convert just as their texts do.
             EXPECT_EQ(v.ActualPeriod(), 5);
             EXPECT_EQ(v.SMTP.Port, 2525);
             EXPECT_DOUBLE_EQ(v.Price.TaxNDS, 20);
         }},
    };
    // SCOPED_TRACE names the case in any failure, since all cases share one test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Connect(c.settings));
        c.check(complex->Vars());
    }
}

TEST_F(Connecting, RefusedConnectionsAreProcessedAndLogged)
{
    // arrange breaks one condition on the service and undo restores it, so the next case starts
    // from an accepted workstation; the denied address has no undo, so a case added after it would
    // meet the denial.
    const struct {
        const char *name;
        std::function<void(TStandinService &)> arrange, undo;
        QString log;
        QString opened; // the program started as the remedy, if any
    } cases[] = {
        {"unknown pair", [](TStandinService &s) { s.AddWorkstation("17", "other"); },
         [](TStandinService &s) { s.AddWorkstation("17", "abc"); }, "Connect answer is not OK: 11", "primer.exe"},
        {"old version", [](TStandinService &s) { s.SetMinVersion("999999"); },
         [](TStandinService &s) { s.SetMinVersion({}); }, "Connect answer is not OK: 15", "update.exe"},
        {"denied address", [](TStandinService &s) { s.DenyAddress("127.0.0.1"); }, [](TStandinService &) {},
         "Connect answer is not OK: 14", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened gathers every program the complex opens, so clearing it per case makes last()
        // this case's remedy.
        Opened.clear();
        c.arrange(*svc.Service);
        // The answer's organization x must not be taken on a refusal, as the Title check below
        // confirms.
        EXPECT_FALSE(Connect({{"organization", "x"}}));
        // On failure all log lines, joined with |, show what was logged instead.
        EXPECT_TRUE(LogLines().contains(c.log)) << LogLines().join('|').toStdString();
        EXPECT_TRUE(complex->Vars().Organization().Title.isEmpty()); // nothing taken over
        if (!c.opened.isEmpty()) {
            ASSERT_FALSE(Opened.isEmpty());
            EXPECT_TRUE(Opened.last().endsWith(c.opened)) << Opened.last().toStdString();
        }
        c.undo(*svc.Service);
    }
}

TEST_F(Connecting, ServiceDownIsTheConnectionMessage)
{
    // Nothing is expected to listen on port 1 of the loopback address, so no answer arrives at
    // all.
    complex->Data().SetHost(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_FALSE(complex->Start());
    EXPECT_TRUE(LogLines().contains("Connect answer is null"));
    // One box and one close reason, ocrConnect: the failure is reported once.
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Msg, "Проблема с подключением к серверу...\n\rПроверьте наличие Интернета!");
    EXPECT_EQ(Errors, std::vector<TOutdoorCloseReason>{ocrConnect});
}

TEST_F(Connecting, HelpAndMapOpeners)
{
    const QString marker = complex->Vars().RunOnceFile();
    // The run-once marker makes OpenHelpIfNeeded open the help and delete the marker, so the
    // second call opens nothing.
    testutil::writeFile(marker, "");
    complex->OpenHelpIfNeeded();
    complex->OpenHelpIfNeeded();
    EXPECT_EQ(Opened, QStringList{complex->Vars().HelpFile()}); // once: the marker is gone
    EXPECT_FALSE(QFile::exists(marker));

    Opened.clear();
    const QString map = TOutdoorVariables::MapSetURL();
    // A point of (0, 0) counts as no point, so the address is the query; (0, 37.5) already counts
    // as a point, and its coordinates win over the address.
    complex->OpenMapSet({0, 0}, QStringLiteral("Тверская 1"));
    complex->OpenMapSet({0, 37.5}, QStringLiteral("Тверская 1"));
    complex->OpenMapSet({55.75, 37.62}, {});
    EXPECT_EQ(Opened, QStringList({map + "?q=Тверская 1", map + "?q=0,37.5", map + "?q=55.75,37.62"}));
}

TEST_F(Connecting, ConnectsToTheSeededServiceAndGetsItsReferenceSets)
{
    testutil::TempDir data;
    // The store answers from the seed named by OC_STANDIN_SEED; the test relies on that seed
    // accepting ID 17 with XID demo.
    TStandinStore store(data.path(), QStringLiteral(OC_STANDIN_SEED));
    svc.Service->UseStore(&store);
    testutil::writeFile(dir.file(QStringLiteral("tessaplan.ini")), "API=server\r\nID=17\r\nXID=demo\r\n");
    ASSERT_TRUE(complex->InitVarsFromConfig());
    complex->Data().SetHost(svc.Server.BaseURL());

    ASSERT_TRUE(complex->Start());
    EXPECT_EQ(complex->Vars().Organization().Title, "ООО «Щит-Медиа»");
    EXPECT_EQ(complex->Vars().StickFineMethod(), sfmFixed);
    // Raw money has four decimals, so 15000000 is an amount of 1500.
    EXPECT_EQ(complex->Vars().StickFineAmount().Raw(), 15000000);
    EXPECT_EQ(complex->APIAuth().XDBType, xtMaster);
    EXPECT_EQ(complex->Vars().SMTP.Port, 587);
    // The reference sets came with the answer.
    EXPECT_EQ(complex->Cache().GetTitle(ctTown, TUDataKey(QStringLiteral("1"))), "Москва");
    EXPECT_EQ(complex->Cache().GetTitle(ctUser, TUDataKey(QStringLiteral("ivanov"))), "Иванов Сергей Петрович");
    // The client count is compared with the seed's own set, so it holds whatever the seed
    // contains.
    EXPECT_EQ(complex->Cache().GetData(ctClient)->Count(), store.Set("client").size());
}

TEST_F(Connecting, ReferenceDataThatAreNoObjectFailTheConnection)
{
    svc.Service->SetReference({});
    // A reference part that is there but not an object: the settings are taken, the lists fail.
    TStandinServer odd;
    odd.Http().Post("/connect.php", [](const httplib::Request &, httplib::Response &res) {
        // chop(1) drops the envelope's closing brace so that a raw member holding an array, not an
        // object, can be spliced in and the object closed again.
        QByteArray body = TStandinService::Envelope(0, QJsonArray{"organization"}, QJsonObject{{"organization", "x"}});
        body.chop(1);
        res.set_content((body + R"(,"raw":[1,2]})").toStdString(), "application/json");
    });
    ASSERT_TRUE(odd.Start());
    complex->Data().SetHost(odd.BaseURL());
    EXPECT_FALSE(complex->Start());
    // The settings row is applied before the sets are read, so the title is taken even though
    // Start fails.
    EXPECT_EQ(complex->Vars().Organization().Title, "x");
    // Unlike a missing answer, this failure raises no message box.
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Connecting, SettingsOfTheWrongJSONTypeGiveDefaults)
{
    ASSERT_TRUE(Connect(QJsonObject{{"tax_nds", QJsonArray{20}}, {"skip_weekends", true},
                                    {"smtp_port", QJsonValue::Null}, {"actual_period", QJsonObject{{"n", 5}}}}));
    const TOutdoorVariables &v = complex->Vars();
    EXPECT_EQ(v.Price.TaxNDS, 0);
    EXPECT_FALSE(v.SkipWeekends());
    EXPECT_EQ(v.SMTP.Port, 0);
    EXPECT_EQ(v.ActualPeriod(), 0);
}

TEST_F(Connecting, AnAnswerThatArrivesSlowlyIsWaitedFor)
{
    // A busy service: the whole answer, a few bytes at a time with pauses between, about 1.5 s.
    TStandinServer slow;
    slow.Http().Post("/connect.php", [](const httplib::Request &, httplib::Response &res) {
        const std::string body =
            TStandinService::Envelope(0, QJsonArray{"organization"}, QJsonObject{{"organization", "ООО «Медленный»"}},
                                      QJsonObject{{"region", QJsonArray{QJsonObject{{"region", 1}, {"title", "Центр"}}}}})
                .toStdString();
        // The provider is called again with each new offset. Each call sleeps 100 ms and writes at
        // most size/15 + 1 bytes. A 1500-byte body gives pieces of 101 bytes and 15 calls, about
        // 1.5 s.
        res.set_content_provider(body.size(), "application/json; charset=utf-8", [body](size_t offset, size_t, httplib::DataSink &sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const size_t piece = std::min<size_t>(body.size() - offset, body.size() / 15 + 1);
            return sink.write(body.data() + offset, piece);
        });
    });
    ASSERT_TRUE(slow.Start());
    complex->Data().SetHost(slow.BaseURL());
    EXPECT_TRUE(complex->Start());
    EXPECT_EQ(complex->Vars().Organization().Title, QStringLiteral("ООО «Медленный»"));
    EXPECT_EQ(complex->Cache().GetTitle(ctRegion, TUDataKey(QStringLiteral("1"))), QStringLiteral("Центр"));
    // An answer that is merely slow counts as no failure.
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Connecting, AnAnswerCutShortIsNoAnswer)
{
    // A service that promises a whole settings row and closes the connection half-way.
    TStandinServer cutting;
    cutting.Http().Post("/connect.php", [](const httplib::Request &, httplib::Response &res) {
        const std::string body = TStandinService::Envelope(0, QJsonArray{"organization"}, QJsonObject{{"organization", "x"}})
                                     .toStdString();
        // The declared length is the whole body, but the first call writes half and every later
        // call returns false, so the response ends short.
        res.set_content_provider(body.size(), "application/json", [body](size_t offset, size_t, httplib::DataSink &sink) {
            return offset == 0 && sink.write(body.data(), body.size() / 2);
        });
    });
    ASSERT_TRUE(cutting.Start());
    complex->Data().SetHost(cutting.BaseURL());
    EXPECT_FALSE(complex->Start());
    // A truncated answer is treated like a missing one: the same log line and close reason as a
    // service that is down.
    EXPECT_TRUE(LogLines().contains("Connect answer is null")) << LogLines().join('|').toStdString();
    EXPECT_TRUE(complex->Vars().Organization().Title.isEmpty());
    EXPECT_EQ(Errors, std::vector<TOutdoorCloseReason>{ocrConnect});
}

TEST_F(Connecting, AnHttpsServiceIsReachedOnlyWithACertificateItsClientTrusts)
{
    // The self-signed certificate is its own authority, and the server serves HTTPS with it.
    const TStandinCertificate authority = TStandinCertificate::SelfSigned();
    ASSERT_FALSE(authority.CertificatePem.isEmpty());
    TStandinServer server(&authority);
    TStandinService service(server);
    service.AddWorkstation(QStringLiteral("17"), QStringLiteral("abc"));
    service.SetConnectAnswer(QJsonObject{{"organization", "ООО «Щит»"}});
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.BaseURL().startsWith("https://"));
    // This time the ini's API line carries the server's URL, and Host() shows InitVarsFromConfig
    // took it from there, so no SetHost is needed.
    testutil::writeFile(dir.file(QStringLiteral("tessaplan.ini")),
                        ("API=" + server.BaseURL() + "\r\nID=17\r\nXID=abc\r\n").toUtf8());
    ASSERT_TRUE(complex->InitVarsFromConfig());
    EXPECT_EQ(complex->Host(), server.BaseURL());

    // Nobody vouches for the server's certificate: no connection.
    EXPECT_FALSE(complex->Start());
    EXPECT_TRUE(LogLines().contains("Connect answer is null"));
    EXPECT_EQ(Errors, std::vector<TOutdoorCloseReason>{ocrConnect});

    const QString pem = dir.file(QStringLiteral("authority.pem"));
    testutil::writeFile(pem, authority.CertificatePem);
    // The trust setting is static on TUCurl, so the guard clears it when the test leaves this
    // scope, keeping later tests from trusting this authority.
    TUCurl::SetTrustedCertificates(pem);
    const auto untrust = qScopeGuard([] { TUCurl::SetTrustedCertificates({}); });
    EXPECT_TRUE(complex->Start());
    EXPECT_EQ(complex->Vars().Organization().Title, "ООО «Щит»");
    // service is the one bound to this test's server, not the fixture's svc.
    EXPECT_EQ(service.LastRequest().Path, "/connect.php");
}

// The connect answer as the service writes it (members in name order, so the row comes ahead
// of the column list) is read in one pass, and its reference sets stay text until the cache
// reads them element by element: no tree of them is made on the way.
TEST_F(Connecting, TheConnectAnswersSetsStayTextUntilTheCacheReadsThem)
{
    // chop(1) removes the closing brace so that a raw object with two sets can be appended and the
    // object closed again.
    QByteArray body = TStandinService::Envelope(0, QJsonArray{"organization"}, QJsonObject{{"organization", "x"}});
    body.chop(1);
    body += R"(,"raw":{"client":[{"client":2,"title":"b"},{"client":1,"title":"a"}],"town":[{"town":5}]}})";
    ASSERT_LT(body.indexOf("\"data\""), body.indexOf("\"fields\"")) << "the row ahead of the columns";
    TAPIDataAnswer answer;
    // ParseReply returns 0 on success, given the body and the content type it came with.
    ASSERT_EQ(answer.ParseReply(QByteArray(body), "application/json; charset=utf-8"), 0);
    EXPECT_EQ(answer.Data().AsStr(dft_organization, 0), "x");
    // TakeRawText moves the sets out as text; a null result would mean the reader had built a tree
    // of them instead.
    const TAPIRawText sets = answer.TakeRawText();
    ASSERT_FALSE(sets.IsNull()) << "the sets were read into a tree";
    TDataCache cache;
    ASSERT_TRUE(cache.LoadSet(sets));
    EXPECT_EQ(cache.GetData(ctClient)->Count(), 2);
    // The clients came as 2 then 1, and the list is keyed, so key 1 finds a.
    EXPECT_EQ(cache.GetTitle(ctClient, 1), "a");

    // Start takes the same way: the answer the stand-in gives loads the lists.
    TStandinServer service;
    // body is declared before the server, so it outlives every call this handler serves while the
    // server object exists.
    service.Http().Post("/connect.php", [&body](const httplib::Request &, httplib::Response &res) {
        res.set_content(body.constData(), size_t(body.size()), "application/json; charset=utf-8");
    });
    ASSERT_TRUE(service.Start());
    complex->Data().SetHost(service.BaseURL());
    ASSERT_TRUE(complex->Start());
    EXPECT_EQ(complex->Cache().GetTitle(ctClient, 2), "b");
    EXPECT_EQ(complex->Cache().GetData(ctTown)->Count(), 1);
}
