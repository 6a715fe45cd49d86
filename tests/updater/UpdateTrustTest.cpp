#include "StandinServer.h"
#include "TestUtil.h"
#include "UpdateMaster.h"
#include "UpdateTrust.h"
#include "UpdaterTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using testutil::readFile;
using testutil::writeFile;

namespace {

QString updateFolderListing(const QString &prog)
{
    QStringList names;
    for (const QString &f : TUpdateMaster::GetFileList(prog + QStringLiteral("update/")))
        names << f.mid(prog.size());
    names.sort();
    return names.join(u' ');
}

// A signed update site: "site/" served under "/u/", a descriptor "desc.txt" listing
// "a.txt", "bin/tool.dll.gz" (packed on disk) and "readme.txt", its manifest signed with `key`,
// and a program folder holding the old versions.
class SignedUpdateTest : public UpdateSiteTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UpdateSiteTest::SetUp());
        ASSERT_TRUE(key.Generate());
        ASSERT_TRUE(otherKey.Generate());

        writeFile(site + QStringLiteral("a.txt"), "new a");
        writeFile(site + QStringLiteral("bin/tool.dll.gz"), StandinGzip(QByteArray(100000, 't')));
        writeFile(site + QStringLiteral("readme.txt"), "new readme");
        writeFile(site + QStringLiteral("desc.txt"),
                  (server.BaseURL() + QStringLiteral("u/\r\na.txt\r\nbin\\tool.dll.gz\r\nTITLE=v2\r\nreadme.txt\r\n")).toUtf8());
        sign();

        writeFile(prog + QStringLiteral("a.txt"), "old a");
        writeFile(prog + QStringLiteral("readme.txt"), "old readme");
        um.SetDir(prog);
        um.SetUpdateURL(server.BaseURL() + QStringLiteral("u/desc.txt"));
        um.SetPublicKey(key.PublicKey());
    }

    void sign(const TUpdateSigningKey *with = nullptr)
    {
        TUpdateManifest m;
        QString error;
        ASSERT_TRUE(MakeSiteManifest(readFile(site + QStringLiteral("desc.txt")), site, m, error)) << error.toStdString();
        manifest = m;
        writeFile(site + QStringLiteral("desc.txt.manifest"), (with ? *with : key).SignManifest(m));
    }

    bool programFolderIsOld() const
    {
        return readFile(prog + QStringLiteral("a.txt")) == "old a" &&
               readFile(prog + QStringLiteral("readme.txt")) == "old readme" &&
               !QFile::exists(prog + QStringLiteral("bin/tool.dll"));
    }

    TUpdateSigningKey key, otherKey;
    TUpdateManifest manifest;
    TUpdateMaster um;
};

} // namespace

TEST(UpdateManifest, SignedTextReadsBackOnlyWithItsKeyAndIntact)
{
    TUpdateSigningKey key, other;
    ASSERT_TRUE(key.Generate());
    ASSERT_TRUE(other.Generate());
    TUpdateManifest m;
    m.DescriptorHash = TUSha256::Hex("descriptor");
    m.Files.push_back({QStringLiteral("bin/tool.dll"), TUSha256::Hex("tool"), 4});
    m.Files.push_back({QStringLiteral("docs/справка с пробелом.txt"), TUSha256::Hex(""), 0});
    const QByteArray text = key.SignManifest(m);

    TUpdateManifest back;
    QString detail;
    ASSERT_EQ(ReadSignedManifest(text, key.PublicKey(), back, detail), TUpdateManifestCheck::Ok) << detail.toStdString();
    EXPECT_EQ(back.DescriptorHash, m.DescriptorHash);
    ASSERT_EQ(back.Files.size(), 2u);
    EXPECT_EQ(back.Files[1].Name, m.Files[1].Name);
    EXPECT_EQ(back.Files[0].Hash, m.Files[0].Hash);
    EXPECT_EQ(back.Files[0].Size, 4);
    EXPECT_EQ(TUSha256::Hex("abc"), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    QByteArray flipped = text;
    flipped[flipped.indexOf("tool.dll") + 1] = 'X';
    QByteArray badBody = m.Body();
    badBody.insert(badBody.indexOf("file "), "file zz 1 x\n");
    const QByteArray badLine = badBody + "signature " + key.Sign(badBody).toBase64() + "\n";
    // The signer's own mistakes are caught too: a duplicate name, a short hash.
    TUpdateManifest twice = m;
    twice.Files.push_back(m.Files[0]);
    TUpdateManifest shortHash = m;
    shortHash.Files[0].Hash.chop(1);
    const struct {
        const char *name;
        QByteArray text;
        const TUpdateSigningKey &verifier;
        TUpdateManifestCheck expected;
    } cases[] = {
        {"other key", text, other, TUpdateManifestCheck::BadSignature},
        {"a byte changed", flipped, key, TUpdateManifestCheck::BadSignature},
        {"cut before the signature", text.left(text.indexOf("signature ")), key, TUpdateManifestCheck::Damaged},
        {"cut inside the signature", text.left(text.size() - 10), key, TUpdateManifestCheck::Damaged},
        {"cut inside the list", text.left(text.indexOf("docs/")), key, TUpdateManifestCheck::Damaged},
        {"empty", {}, key, TUpdateManifestCheck::Damaged},
        {"a line changed after signing", QByteArray(text).replace("descriptor ", "descriptr "), key,
         TUpdateManifestCheck::BadSignature},
        {"unreadable line, signed", badLine, key, TUpdateManifestCheck::Damaged},
        {"duplicate name", key.SignManifest(twice), key, TUpdateManifestCheck::Damaged},
        {"short hash", key.SignManifest(shortHash), key, TUpdateManifestCheck::Damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadSignedManifest(c.text, c.verifier.PublicKey(), back, detail), c.expected);
        EXPECT_TRUE(back.Files.empty());
    }
}

TEST(UpdateManifest, PublicKeyText)
{
    TUpdateSigningKey key;
    ASSERT_TRUE(key.Generate());
    QByteArray raw;
    ASSERT_TRUE(DecodeUpdatePublicKey(QStringLiteral(" ") + key.PublicKeyText() + QStringLiteral(" "), raw));
    EXPECT_EQ(raw, key.PublicKey());
    const QString text = key.PublicKeyText();
    for (const QString &bad : {QString(), QStringLiteral("abc"), text.left(text.size() - 4),
                               text + QStringLiteral("AAAA"), QString(text).replace(0, 1, u'*'),
                               QString::fromLatin1(QByteArray(32, 'k').toHex())}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(DecodeUpdatePublicKey(bad, raw));
        EXPECT_TRUE(raw.isEmpty());
    }
}

TEST(UpdateManifest, KeyFileRoundTrip)
{
    testutil::TempDir tmp;
    TUpdateSigningKey key, loaded;
    ASSERT_TRUE(key.Generate());
    ASSERT_TRUE(key.Save(tmp.file(QStringLiteral("site.key"))));
    EXPECT_EQ(QFileInfo(tmp.file(QStringLiteral("site.key"))).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    ASSERT_TRUE(loaded.Load(tmp.file(QStringLiteral("site.key"))));
    EXPECT_EQ(loaded.PublicKey(), key.PublicKey());
    writeFile(tmp.file(QStringLiteral("junk.key")), "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_FALSE(loaded.Load(tmp.file(QStringLiteral("junk.key"))));
    EXPECT_FALSE(loaded.IsSet());
}

TEST_F(SignedUpdateTest, ASignedUpdateIsDownloadedCheckedAndCopied)
{
    ASSERT_TRUE(um.DownloadUpdate()) << um.Error().toStdString();
    EXPECT_EQ(um.Keys().Title, QStringLiteral("v2"));
    ASSERT_TRUE(um.DoUpdate()) << um.Error().toStdString();
    EXPECT_EQ(readFile(prog + QStringLiteral("a.txt")), "new a");
    EXPECT_EQ(readFile(prog + QStringLiteral("bin/tool.dll")), QByteArray(100000, 't'));
    EXPECT_EQ(readFile(prog + QStringLiteral("readme.txt")), "new readme");
    um.ClearUpdate();
    EXPECT_EQ(updateFolderListing(prog), QString());
    EXPECT_FALSE(QFile::exists(prog + QStringLiteral("update/.apply/manifest")));
}

TEST_F(SignedUpdateTest, AnythingWrongRefusesTheWholeUpdateNamingTheFile)
{
    const QByteArray goodManifest = readFile(site + QStringLiteral("desc.txt.manifest"));
    const QByteArray goodDesc = readFile(site + QStringLiteral("desc.txt"));
    const QString manifestURL = server.BaseURL() + QStringLiteral("u/desc.txt.manifest");
    const struct {
        const char *name;
        std::function<void()> spoil;
        QString error;
    } cases[] = {
        {"no manifest", [&] { QFile::remove(site + QStringLiteral("desc.txt.manifest")); },
         QStringLiteral("Обновление отклонено: не получен подписанный список файлов \"%1\" (Response Code is 404: Not Found).")
             .arg(manifestURL)},
        {"truncated manifest",
         [&] { writeFile(site + QStringLiteral("desc.txt.manifest"), goodManifest.left(goodManifest.size() / 2)); },
         QStringLiteral("Обновление отклонено: подписанный список файлов \"%1\" повреждён (нет строки подписи).").arg(manifestURL)},
        {"signed with another key", [&] { sign(&otherKey); },
         QStringLiteral("Обновление отклонено: подпись списка файлов \"%1\" неверна.").arg(manifestURL)},
        {"descriptor changed after signing",
         [&] { writeFile(site + QStringLiteral("desc.txt"), goodDesc + "extra.txt\r\n"); },
         QStringLiteral("Обновление отклонено: описание обновления \"%1\" не совпадает с подписанным.")
             .arg(server.BaseURL() + QStringLiteral("u/desc.txt"))},
        {"manifest lists a file the descriptor does not",
         [&] {
             manifest.Files.push_back({QStringLiteral("evil.dll"), TUSha256::Hex("x"), 1});
             writeFile(site + QStringLiteral("desc.txt.manifest"), key.SignManifest(manifest));
         },
         QStringLiteral("Обновление отклонено: файл \"evil.dll\" подписан, но его нет в описании обновления.")},
        {"descriptor lists a file the manifest does not",
         [&] {
             manifest.Files.erase(manifest.Files.begin() + 2);
             writeFile(site + QStringLiteral("desc.txt.manifest"), key.SignManifest(manifest));
         },
         QStringLiteral("Обновление отклонено: файл \"readme.txt\" не подписан.")},
        {"wrong hash in the manifest",
         [&] {
             manifest.Files[1].Hash = TUSha256::Hex("something else");
             writeFile(site + QStringLiteral("desc.txt.manifest"), key.SignManifest(manifest));
         },
         QStringLiteral("Обновление отклонено: файл \"bin/tool.dll.gz\" не совпадает с подписанным.")},
        {"file changed on the server after signing",
         [&] { writeFile(site + QStringLiteral("readme.txt"), "new readme, but not the signed one"); },
         QStringLiteral("Обновление отклонено: файл \"readme.txt\" не совпадает с подписанным.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(site + QStringLiteral("desc.txt"), goodDesc);
        sign();
        c.spoil();
        EXPECT_FALSE(um.DownloadUpdate());
        EXPECT_EQ(um.Error(), c.error);
        EXPECT_EQ(updateFolderListing(prog), QString()) << "nothing is left for a copy";
        // A separate "-do" step copies nothing either.
        EXPECT_FALSE(um.DoUpdate());
        um.ClearUpdate();
        EXPECT_TRUE(programFolderIsOld());
    }
}

TEST_F(SignedUpdateTest, TheCopyTakesOnlyFilesAsSigned)
{
    ASSERT_TRUE(um.DownloadUpdate()) << um.Error().toStdString();
    const QString upd = prog + QStringLiteral("update/");
    const QByteArray readme = readFile(upd + QStringLiteral("readme.txt"));

    writeFile(upd + QStringLiteral("planted.dll"), "not signed");
    EXPECT_FALSE(um.DoUpdate());
    EXPECT_EQ(um.Error(), QStringLiteral("Обновление отклонено: файл \"planted.dll\" не подписан."));
    QFile::remove(upd + QStringLiteral("planted.dll"));

    writeFile(upd + QStringLiteral("readme.txt"), "changed after the download");
    EXPECT_FALSE(um.DoUpdate());
    EXPECT_EQ(um.Error(), QStringLiteral("Обновление отклонено: файл \"readme.txt\" не совпадает с подписанным."));
    EXPECT_TRUE(programFolderIsOld());
    writeFile(upd + QStringLiteral("readme.txt"), readme);

    // Downloaded without a key, copied with one: there is no signed manifest to copy by.
    QFile::remove(upd + QStringLiteral(".apply/manifest"));
    EXPECT_FALSE(um.DoUpdate());
    EXPECT_EQ(um.Error(), QStringLiteral("Обновление отклонено: нет подписанного списка файлов для файлов в папке update."));
    EXPECT_TRUE(programFolderIsOld());
}

TEST_F(SignedUpdateTest, FilesTheProgramFolderHoldsAsSignedAreNotFetched)
{
    writeFile(prog + QStringLiteral("a.txt"), "new a");
    writeFile(prog + QStringLiteral("bin/tool.dll"), QByteArray(100000, 't'));
    ASSERT_TRUE(um.DownloadUpdate()) << um.Error().toStdString();
    EXPECT_EQ(um.SkippedFiles(), 2);
    EXPECT_EQ(server.RequestCount(), 3) << "descriptor, manifest, readme.txt";
    EXPECT_EQ(updateFolderListing(prog), QStringLiteral("update/readme.txt"));
    ASSERT_TRUE(um.DoUpdate());
    EXPECT_EQ(readFile(prog + QStringLiteral("readme.txt")), "new readme");
    um.ClearUpdate();

    // Everything current: nothing fetched, and the copy succeeds with nothing to do.
    ASSERT_TRUE(um.DownloadUpdate()) << um.Error().toStdString();
    EXPECT_EQ(um.SkippedFiles(), 3);
    EXPECT_EQ(server.RequestCount(), 5);
    EXPECT_TRUE(um.DoUpdate()) << um.Error().toStdString();

    // The hashes seen are remembered with the file's size and time; a file changed since, even
    // to the same size, is hashed again and fetched.
    writeFile(prog + QStringLiteral("a.txt"), "bad a");
    ASSERT_TRUE(um.DownloadUpdate()) << um.Error().toStdString();
    EXPECT_EQ(um.SkippedFiles(), 2);
    EXPECT_EQ(updateFolderListing(prog), QStringLiteral("update/a.txt"));
    ASSERT_TRUE(um.DoUpdate());
    EXPECT_EQ(readFile(prog + QStringLiteral("a.txt")), "new a");

    // A damaged record of the hashes costs only hashing again.
    const QString known = prog + QStringLiteral("update/.apply/known");
    writeFile(known, "garbage\n" + QByteArray(64, 'f') + " 5 x a.txt\n" + QByteArray(300, '\0'));
    ASSERT_TRUE(um.DownloadUpdate()) << um.Error().toStdString();
    EXPECT_EQ(um.SkippedFiles(), 3);
    EXPECT_TRUE(readFile(known).contains(" a.txt\n"));
    EXPECT_FALSE(QFile::exists(known + QStringLiteral(".new")));
}

TEST_F(SignedUpdateTest, WithoutAKeyTheManifestIsNotAsked)
{
    um.SetPublicKey({});
    writeFile(prog + QStringLiteral("a.txt"), "new a"); // would be skipped with a key
    sign(&otherKey);                                     // and refused
    ASSERT_TRUE(um.DownloadUpdate()) << um.Error().toStdString();
    EXPECT_EQ(server.RequestCount(), 4) << "the descriptor and its three files";
    EXPECT_EQ(updateFolderListing(prog), QStringLiteral("update/a.txt update/bin/tool.dll update/readme.txt"));
    ASSERT_TRUE(um.DoUpdate());
    EXPECT_EQ(readFile(prog + QStringLiteral("readme.txt")), "new readme");
}

#ifdef OC_UPDSIGN_EXE
TEST(UpdateSignTool, MakesAKeyAndSignsASiteFolder)
{
    testutil::TempDir tmp;
    const QString site = tmp.file(QStringLiteral("site/"));
    writeFile(site + QStringLiteral("update.txt"), "http://x/\r\nmain.exe\r\nlib\\data.bin.gz\r\nURL=http://x/\r\n");
    writeFile(site + QStringLiteral("main.exe"), "main");
    writeFile(site + QStringLiteral("lib/data.bin.gz"), StandinGzip("data"));
    auto run = [](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(OC_UPDSIGN_EXE), args);
        p.waitForFinished(30000);
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString keyFile = tmp.file(QStringLiteral("site.key"));
    QByteArray out;
    ASSERT_EQ(run({QStringLiteral("keygen"), keyFile}, &out), 0);
    ASSERT_TRUE(out.startsWith("PUBKEY="));
    QByteArray pub;
    ASSERT_TRUE(DecodeUpdatePublicKey(QString::fromLatin1(out.mid(7).trimmed()), pub));
    EXPECT_NE(run({QStringLiteral("keygen"), keyFile}), 0) << "an existing key is kept";
    QByteArray again;
    ASSERT_EQ(run({QStringLiteral("pubkey"), keyFile}, &again), 0);
    EXPECT_EQ(again, out);

    ASSERT_EQ(run({QStringLiteral("sign"), keyFile, site + QStringLiteral("update.txt")}), 0);
    TUpdateManifest m;
    QString detail;
    ASSERT_EQ(ReadSignedManifest(readFile(site + QStringLiteral("update.txt.manifest")), pub, m, detail),
              TUpdateManifestCheck::Ok);
    EXPECT_EQ(m.DescriptorHash, TUSha256::Hex(readFile(site + QStringLiteral("update.txt"))));
    ASSERT_EQ(m.Files.size(), 2u);
    EXPECT_EQ(m.Files[1].Name, QStringLiteral("lib/data.bin"));
    EXPECT_EQ(m.Files[1].Hash, TUSha256::Hex("data")) << "hashed as it lands";

    QFile::remove(site + QStringLiteral("main.exe"));
    EXPECT_NE(run({QStringLiteral("sign"), keyFile, site + QStringLiteral("update.txt")}), 0) << "a listed file is missing";
    EXPECT_NE(run({QStringLiteral("sign"), site + QStringLiteral("main.exe"), site + QStringLiteral("update.txt")}), 0);
}
#endif
