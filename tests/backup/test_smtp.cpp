/*
 * End-to-end tests of the Smtp client. It is run against a Python SMTP peer that saves delivered
 * mail to disk, both plain and with implicit TLS, and against a ScriptedSmtpServer that plays
 * canned replies, hangs up on cue and records the client's lines and raw bytes. Each test builds a
 * Session that owns one Smtp, records its Proccess steps and its ErrorCloseAll and SuccessQuit
 * signals in order, and runs the event loop until the dialogue ends. A global message handler
 * copies every log line and its category into trace; init() empties it before each test, and
 * cleanup() then scans it for the credentials. The self-signed certificate made in initTestCase()
 * is accepted only inside a TestSupport::TrustedInThisProcess scope.
 */
#include "backup/mailmessage.h"
#include "backup/smtp.h"
#include "peers/pythonsmtppeer.h"
#include "peers/scriptedsmtpserver.h"
#include "support/transferrun.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using Replies = QList<ScriptedSmtpServer::Reply>;

namespace {

const QString user = QStringLiteral("backup-user@example.org");
// The password contains a character above 0x7F, so its encoding during login matters; cleanup()
// also checks the Base64 of its UTF-8 bytes.
const QString password = QString::fromLatin1("S3cr3t-P\xe4ssword");
const QString senderAddress = QStringLiteral("owner@example.org");
const QString recipient = QStringLiteral("insurer@example.net");

QStringList trace;
QStringList traceCategories; // the category of each line of the trace
// Kept so captureTrace can forward messages and cleanupTestCase can reinstall it.
QtMessageHandler previousHandler = nullptr;

// Records every message of every type and category, including lines that are not printed, so tests
// can compare the client's log line for line.
void captureTrace(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    trace << message;
    // A missing category becomes an empty string so that both lists keep the same length.
    traceCategories << QString::fromLatin1(context.category ? context.category : "");
    // HOARDWELL_SHOW_TRACE=1 shows the client's trace when a run needs explaining.
    static const bool showAll = qEnvironmentVariableIsSet("HOARDWELL_SHOW_TRACE");
    // Every type except QtDebugMsg is always passed on; debug lines are printed only when that
    // variable is set, and nothing is printed if no handler was installed before.
    if ((showAll || type != QtDebugMsg) && previousHandler)
        previousHandler(type, context, message);
}

MailParts backupParts(const QByteArray &attachment)
{
    // Subject and body carry the same text; the attachment name is the one that realServerDelivers
    // and scriptedDialogueSucceeds look for in the sent message.
    return MailParts{senderAddress, recipient, QStringLiteral("Hoardwell Backup"), QStringLiteral("Hoardwell Backup"),
                     attachment, QStringLiteral("backup.tmp")};
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // The fixed seed 7 makes every run send the same bytes, so a failed attachment comparison can
    // be repeated; all 256 byte values can occur.
    QRandomGenerator generator(7);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Entry k is the reply the client reads before it sends its line k + 1: 0 is the greeting, 1
// answers EHLO and 8 answers the message. Returns a copy with one entry replaced; nested calls
// replace two.
Replies withReply(int index, const ScriptedSmtpServer::Reply &pieces, Replies replies = ScriptedSmtpServer::standardReplies())
{
    replies[index] = pieces;
    return replies;
}

// One client as its owner sees it: the progress steps and the signals.
class Session
{
public:
    // The Smtp is the context object of every connection, so the lambdas, which capture this, are
    // disconnected when the member is destroyed with its Session.
    Session(const QString &host, const QString &port, bool tls, const QString &pass = password)
        : smtp(host, port, user, pass, tls)
    {
        // onProgress runs inside the signal, so a test can wait or cancel while the client is in
        // mid-dialogue.
        QObject::connect(&smtp, &Smtp::Proccess, &smtp, [this](int step) {
            steps << step;
            events << QStringLiteral("Proccess(%1)").arg(step);
            if (onProgress)
                onProgress(step);
        });
        QObject::connect(&smtp, &Smtp::ErrorCloseAll, &smtp, [this] {
            ++errors;
            // The owner hears of the failure before the client releases its connection.
            events << (trace.join(QLatin1Char('\n')).contains(QStringLiteral("Error close")) ? QStringLiteral("ErrorCloseAll after close")
                                                                        : QStringLiteral("ErrorCloseAll"));
        });
        QObject::connect(&smtp, &Smtp::SuccessQuit, &smtp, [this] {
            ++quits;
            events << QStringLiteral("SuccessQuit");
        });
    }

    // Sends and waits for the end (Proccess(9) or ErrorCloseAll), then a little
    // longer so that anything sent after the end would be seen.
    bool send(const MailParts &parts, int timeoutMs = 10000)
    {
        QBuffer attachment;
        attachment.setData(parts.attachment);
        attachment.open(QIODevice::ReadOnly);
        smtp.send(parts.from, parts.to, parts.subject, parts.body, &attachment, parts.attachmentName);
        // Errors counted at this point were raised synchronously inside smtp.send(), before any
        // network event; tests use this to tell rejected input or ports from failures later in the
        // dialogue.
        errorsInSend = errors;
        const QDeadlineTimer deadline(timeoutMs);
        // Polls every 10 ms, processing events, until the dialogue ends or timeoutMs has passed.
        while (!finished() && !deadline.hasExpired())
            QTest::qWait(10);
        // No signal marks that nothing more will come: a cancelled client
        // still holds its socket, whose replies arrive a loop turn or two
        // later on loopback. The wait can miss a very late signal but cannot
        // fail a client that keeps quiet.
        QTest::qWait(150);
        // False means neither ErrorCloseAll nor step 9 arrived before the deadline, as after
        // cancel().
        return finished();
    }
    // Step 9 marks a completed dialogue; any ErrorCloseAll marks a failed one.
    bool finished() const { return errors > 0 || steps.contains(9); }
    QString why() const { return smtp.errorMessages().join(QLatin1Char(' ')); }

    Smtp smtp;
    QList<int> steps;
    QStringList events;
    int errors = 0;
    int errorsInSend = 0;
    int quits = 0;
    std::function<void(int)> onProgress;
};

// A successful dialogue reports each step from 1 to 9 once and in order, one step per line the
// client sends.
const QList<int> allSteps{1, 2, 3, 4, 5, 6, 7, 8, 9};

void addTlsRows()
{
    // Each real-server test runs once in plain text and once with TLS from the start of the
    // connection.
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("implicit TLS") << true;
}

} // namespace

class TestSmtp : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Both peers run for the whole test case and keep their mail, so tests count existing .eml
    // files before sending to locate the new message.
    PythonSmtpPeer plainPeer;
    PythonSmtpPeer tlsPeer;
    QList<QSslCertificate> testCa;

    // Separate directories keep the file counts of the two peers apart.
    QString mailDir(bool tls) const { return dir.filePath(tls ? "tls-mail" : "plain-mail"); }

private slots:
    void initTestCase()
    {
        // The trace is read below; the client's category is quiet by default.
        QLoggingCategory::setFilterRules(QStringLiteral("hoardwell.smtp.debug=true"));
        // Installed before the first message so that every client line is captured.
        previousHandler = qInstallMessageHandler(captureTrace);
        QVERIFY(dir.isValid());
        // Without an SSL backend the whole case stops here instead of failing each TLS test.
        QVERIFY(QSslSocket::supportsSsl());
        QString error;
        // This single certificate serves the TLS peer and is the only entry of testCa.
        QVERIFY2(makeTestCertificate(dir.filePath("cert.pem"), dir.filePath("key.pem"), error), qPrintable(error));
        testCa = QSslCertificate::fromPath(dir.filePath("cert.pem"));
        QCOMPARE(testCa.size(), 1);
        QVERIFY(QDir(dir.path()).mkpath("plain-mail") && QDir(dir.path()).mkpath("tls-mail"));
        QVERIFY2(plainPeer.start(mailDir(false), user, password), qPrintable(plainPeer.log()));
        QVERIFY2(tlsPeer.start(mailDir(true), user, password, dir.filePath("cert.pem"), dir.filePath("key.pem")),
                 qPrintable(tlsPeer.log()));
    }

    // Both lists are cleared together so that they stay aligned and each test sees only its own
    // lines.
    void init()
    {
        trace.clear();
        traceCategories.clear();
    }

    // Whatever a test did, the credentials never reach the trace, not even in Base64.
    void cleanup()
    {
        // Covers the client's own Base64 of user and password, the raw password, and the Base64 of
        // the password's UTF-8 bytes in case it was encoded another way.
        const QString secrets[] = {Smtp::encodeBase64(user), Smtp::encodeBase64(password), password,
                                   QString::fromLatin1(password.toUtf8().toBase64())};
        for (const QString &line : std::as_const(trace))
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable("credential in trace: " + line));
    }

    void cleanupTestCase()
    {
        plainPeer.stop();
        tlsPeer.stop();
        // Restored last, after the peers stop, so that their shutdown is still captured.
        qInstallMessageHandler(previousHandler);
    }

    // --- a real server ---

    void realServerDelivers_data() { addTlsRows(); }
    void realServerDelivers()
    {
        QFETCH(bool, tls);
        PythonSmtpPeer &peer = tls ? tlsPeer : plainPeer;
        // The peer is expected to number files mail-N in arrival order, so the new message is
        // number before + 1.
        const int before = QDir(mailDir(tls)).entryList({"*.eml"}).size();
        const QByteArray attachment = randomBytes(150000);

        Session session(QStringLiteral("127.0.0.1"), QString::number(peer.port()), tls);
        // The test certificate is accepted only while this object exists, which covers the whole
        // send below.
        const TestSupport::TrustedInThisProcess trusted(testCa);
        QVERIFY2(session.send(backupParts(attachment)), qPrintable(peer.log()));
        QVERIFY2(session.errors == 0, qPrintable(session.why() + "\n" + peer.log()));
        QCOMPARE(session.steps, allSteps);
        QCOMPARE(session.quits, 1);
        // Both lines appear exactly when tls is set, showing that encryption begins at connect
        // rather than after a later upgrade.
        QCOMPARE(trace.contains("connectToHostEncrypted - start"), tls);
        QCOMPARE(trace.contains("connectToHostEncrypted - done"), tls);

        const QString base = QDir(mailDir(tls)).filePath(QStringLiteral("mail-%1").arg(before + 1));
        QVERIFY(QFile::exists(base + ".eml"));
        QFile envelopeFile(base + ".json");
        QVERIFY(envelopeFile.open(QIODevice::ReadOnly));
        const QJsonObject envelope = QJsonDocument::fromJson(envelopeFile.readAll()).object();
        QCOMPARE(envelope["from"].toString(), senderAddress);
        QCOMPARE(envelope["to"].toArray().first().toString(), recipient);

        QByteArray output;
        QString error;
        // parse_mail.py reparses the saved .eml, so the 150000 random bytes must come back
        // unchanged from the Base64 attachment and the message must have no defects.
        QVERIFY2(runPeerScript("parse_mail.py", {base + ".eml"}, output, error), qPrintable(error));
        const QJsonObject parsed = QJsonDocument::fromJson(output).object();
        QCOMPARE(parsed["headers"].toObject()["Subject"].toString(), QString("Hoardwell Backup"));
        QCOMPARE(parsed["defects"].toArray().size(), 0);
        const QJsonArray parts = parsed["parts"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1].toObject()["filename"].toString(), QString("backup.tmp"));
        QCOMPARE(QByteArray::fromBase64(parts[1].toObject()["payload_b64"].toString().toLatin1()), attachment);
    }

    void realServerRefusesWrongPassword_data() { addTlsRows(); }
    // The wrong password passes steps 1 to 4 (EHLO, AUTH LOGIN, user, password); the peer's 535
    // ends the dialogue before MAIL FROM, so no .eml file appears.
    void realServerRefusesWrongPassword()
    {
        QFETCH(bool, tls);
        PythonSmtpPeer &peer = tls ? tlsPeer : plainPeer;
        const int before = QDir(mailDir(tls)).entryList({"*.eml"}).size();
        Session session(QStringLiteral("127.0.0.1"), QString::number(peer.port()), tls, QStringLiteral("wrong"));
        const TestSupport::TrustedInThisProcess trusted(testCa);
        QVERIFY(session.send(backupParts("data")));
        QCOMPARE(session.errors, 1);
        QCOMPARE(session.steps, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(session.quits, 0);
        QVERIFY2(session.why().contains("535"), qPrintable(session.why()));
        QCOMPARE(QDir(mailDir(tls)).entryList({"*.eml"}).size(), before);
    }

    void untrustedCertificateFailsTheConnection()
    {
        // No TrustedInThisProcess scope, so the self-signed certificate is rejected during the
        // handshake; no step is reported because nothing is sent before it.
        Session session(QStringLiteral("127.0.0.1"), QString::number(tlsPeer.port()), true);
        QVERIFY(session.send(backupParts("data")));
        QCOMPARE(session.errorsInSend, 0); // send() never waits for the handshake
        QCOMPARE(session.errors, 1);
        QVERIFY(session.steps.isEmpty());
        QVERIFY2(session.why().contains("certificate", Qt::CaseInsensitive), qPrintable(session.why()));
        QVERIFY(trace.join('\n').contains("### SSL error:"));
    }

    void hostNameMustMatchTheCertificate()
    {
        // A trusted certificate, but issued for another name than the host connected to.
        const QString cert = dir.filePath("other-cert.pem");
        const QString key = dir.filePath("other-key.pem");
        QString error;
        QVERIFY2(makeTestCertificate(cert, key, error, "DNS:mail.example.org"), qPrintable(error));
        QVERIFY(QDir(dir.path()).mkpath("other-mail"));
        PythonSmtpPeer otherPeer;
        QVERIFY2(otherPeer.start(dir.filePath("other-mail"), user, password, cert, key), qPrintable(otherPeer.log()));
        Session session(QStringLiteral("127.0.0.1"), QString::number(otherPeer.port()), true);
        const TestSupport::TrustedInThisProcess trusted(QSslCertificate::fromPath(cert));
        QVERIFY(session.send(backupParts("data")));
        QCOMPARE(session.errors, 1);
        QVERIFY(session.steps.isEmpty());
        QVERIFY2(session.why().contains("host name", Qt::CaseInsensitive), qPrintable(session.why()));
    }

    // --- a scripted server ---

    void scriptedDialogueSucceeds_data()
    {
        QTest::addColumn<Replies>("replies");
        QTest::newRow("standard") << ScriptedSmtpServer::standardReplies();
        QTest::newRow("EHLO reply across packets")
            << withReply(1, {"250-scripted\r\n", "250-AUTH LOGIN\r\n", "250 8BITMIME\r\n"});
        QTest::newRow("lines split mid-way")
            << withReply(4, {"235 2.7.0 Auth", "entication successful\r\n"}, withReply(0, {"22", "0 ready\r\n"}));
        QTest::newRow("multi-line greeting") << withReply(0, {"220-scripted\r\n220-welcome\r\n", "220 ready\r\n"});
        QTest::newRow("bare codes and 251")
            << withReply(6, {"251 will forward\r\n"}, withReply(5, {"250\r\n"}));
        QTest::newRow("line feeds only") << withReply(1, {"250-scripted\n250 AUTH LOGIN\n"});
    }
    void scriptedDialogueSucceeds()
    {
        QFETCH(Replies, replies);
        ScriptedSmtpServer server;
        server.setReplies(replies);
        QVERIFY(server.listen());
        Session session(QStringLiteral("127.0.0.1"), QString::number(server.port()), false);
        QVERIFY(session.send(backupParts(randomBytes(5000))));
        QVERIFY2(session.errors == 0, qPrintable(session.why()));
        QCOMPARE(session.steps, allSteps);
        QCOMPARE(session.quits, 1);
        // After Proccess(1) to Proccess(7) the order must be Proccess(8), SuccessQuit,
        // Proccess(9): the success signal falls between the last two steps.
        QCOMPARE(session.events.mid(7), (QStringList{"Proccess(8)", "SuccessQuit", "Proccess(9)"}));
        QCOMPARE(server.linesBeforeReplyEnded(), 0);

        const QList<QByteArray> lines = server.received();
        // Nine entries: seven commands, the whole message as entry 7, then QUIT.
        QCOMPARE(lines.size(), 9);
        const QList<QByteArray> commands{"EHLO 127.0.0.1", "AUTH LOGIN", Smtp::encodeBase64(user).toLatin1(),
                                         Smtp::encodeBase64(password).toLatin1(), "MAIL FROM:<" + senderAddress.toLatin1() + ">",
                                         "RCPT TO:<" + recipient.toLatin1() + ">", "DATA"};
        QCOMPARE(lines.mid(0, 7), commands);
        QCOMPARE(lines.at(8), QByteArray("QUIT"));

        const QByteArray data = lines.at(7);
        QVERIFY(data.startsWith("Date: "));
        QVERIFY(data.contains("\r\nContent-Disposition: attachment; filename=backup.tmp\r\n\r\n"));
        QVERIFY(data.endsWith("--\r\n"));
        // Every line end on the wire is CRLF: no bare line feed, no bare carriage return.
        const QByteArray raw = server.rawBytes();
        QVERIFY(raw.endsWith("QUIT\r\n"));
        // Every byte is checked: each LF must follow a CR and each CR must precede an LF, covering
        // commands, headers and the Base64 body.
        for (int i = 0; i < raw.size(); ++i) {
            if (raw.at(i) == '\n')
                QVERIFY2(i > 0 && raw.at(i - 1) == '\r', qPrintable(QString("bare LF at %1").arg(i)));
            if (raw.at(i) == '\r')
                QVERIFY2(i + 1 < raw.size() && raw.at(i + 1) == '\n', qPrintable(QString("bare CR at %1").arg(i)));
        }
        QVERIFY(trace.contains("### Send 1 EHLO 127.0.0.1"));
        // The user name and password lines are traced with no content after the step number.
        QVERIFY(trace.contains("### Send 3"));
        QVERIFY(trace.contains("### Send 4"));
        QVERIFY(trace.contains("SuccessQuit"));
    }

    // The trace of a whole dialogue, line for line; the message itself is
    // traced by its size only.
    void traceOfADialogue()
    {
        ScriptedSmtpServer server;
        QVERIFY(server.listen());
        {
            // Scoped so the Smtp is destroyed before the comparison; its destructor writes the
            // last expected line.
            Session session(QStringLiteral("127.0.0.1"), QString::number(server.port()), false);
            QVERIFY(session.send(backupParts("data")));
            QCOMPARE(session.steps, allSteps);
        }
        // Empty texts for the user and password lines; step 8 is only a prefix because the message
        // size varies.
        const QStringList sent{"EHLO 127.0.0.1", "AUTH LOGIN", "", "", "MAIL FROM:<" + senderAddress + ">",
                               "RCPT TO:<" + recipient + ">", "DATA", "<message of", "QUIT"};
        const Replies replies = ScriptedSmtpServer::standardReplies();
        QStringList expected{"### Smtp start ", "### Connected "};
        // Per step the expected trace is the numbered reply lines, the status, then two send
        // lines. A reply of two CRLF-terminated lines splits on '\n' into three pieces, the last
        // empty, so i runs over 0 and 1 and gives "1 ..." and "2 ..." with the CR trimmed.
        for (int step = 1; step <= 9; ++step) {
            const QList<QByteArray> lines = replies.at(step - 1).join().split('\n');
            for (int i = 0; i + 1 < lines.size(); ++i)
                expected << QStringLiteral("%1 %2").arg(i + 1).arg(QString::fromLatin1(lines.at(i).trimmed()));
            expected << "### Status= \"" + QString::fromLatin1(lines.first().left(3)) + "\""
                     << QStringLiteral("### Go and Send line  %1").arg(step)
                     << QStringLiteral("### Send %1 %2").arg(step).arg(sent.at(step - 1)).trimmed();
        }
        expected << "SuccessQuit"
                 << "### Class Smtp stop and delete ";
        QCOMPARE(trace.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // The message line is matched by pattern because its byte count depends on the
            // generated message.
            if (expected.at(i).startsWith("### Send 8 "))
                QVERIFY2(QRegularExpression("^### Send 8 <message of \\d+ bytes>$").match(trace.at(i)).hasMatch(),
                         qPrintable(trace.at(i)));
            else
                QCOMPARE(trace.at(i), expected.at(i));
        }
        // Every captured line of the dialogue must carry the client's category.
        QCOMPARE(traceCategories, QStringList(expected.size(), QStringLiteral("hoardwell.smtp")));
    }

    // Users switch the trace off and on by its category; off is the default.
    void traceFollowsItsCategory()
    {
        ScriptedSmtpServer server;
        QVERIFY(server.listen());
        // An empty rule set restores the defaults, under which the client's debug category is off.
        QLoggingCategory::setFilterRules(QString());
        {
            Session session(QStringLiteral("127.0.0.1"), QString::number(server.port()), false);
            QVERIFY(session.send(backupParts("data")));
        }
        // Rules are restored before the check, so a failure here does not leave the trace off for
        // later tests.
        QLoggingCategory::setFilterRules(QStringLiteral("hoardwell.smtp.debug=true"));
        QVERIFY2(!traceCategories.contains(QStringLiteral("hoardwell.smtp")), qPrintable(trace.join('\n')));
    }

    void refusalsStopTheDialogue_data()
    {
        QTest::addColumn<Replies>("replies");
        // linesSent equals the index of the refused reply, because entry k is read before line k +
        // 1 is sent.
        QTest::addColumn<int>("linesSent");
        QTest::newRow("greeting 421") << withReply(0, {"421 busy, try later\r\n"}) << 0;
        QTest::newRow("EHLO refused") << withReply(1, {"502 not implemented\r\n"}) << 1;
        QTest::newRow("AUTH not offered") << withReply(2, {"504 unrecognized authentication type\r\n"}) << 2;
        QTest::newRow("535 after password") << withReply(4, {"535 5.7.8 Authentication credentials invalid\r\n"}) << 4;
        QTest::newRow("sender refused") << withReply(5, {"553 sender not allowed\r\n"}) << 5;
        QTest::newRow("recipient refused") << withReply(6, {"550 5.1.1 no such user\r\n"}) << 6;
        QTest::newRow("recipient refused, multi-line in pieces")
            << withReply(6, {"550-5.1.1 no such\r\n", "550 5.1.1 user\r\n"}) << 6;
        QTest::newRow("DATA refused") << withReply(7, {"554 no valid recipients\r\n"}) << 7;
        // DATA must be answered with 354; any other code, even 250, ends the dialogue.
        QTest::newRow("DATA answered 250, not 354") << withReply(7, {"250 ok\r\n"}) << 7;
        QTest::newRow("message refused") << withReply(8, {"552 message too large\r\n"}) << 8;
        QTest::newRow("temporary failure after data") << withReply(8, {"451 local error\r\n"}) << 8;
        QTest::newRow("empty reply line") << withReply(5, {"\r\n"}) << 5;
        QTest::newRow("not SMTP") << withReply(1, {"hello there\r\n"}) << 1;
    }
    void refusalsStopTheDialogue()
    {
        QFETCH(Replies, replies);
        QFETCH(int, linesSent);
        ScriptedSmtpServer server;
        server.setReplies(replies);
        QVERIFY(server.listen());
        Session session(QStringLiteral("127.0.0.1"), QString::number(server.port()), false);
        QVERIFY(session.send(backupParts("data")));
        // A refusal is always reported later from the event loop, never from inside send(), and no
        // QUIT follows it because received() holds only linesSent lines.
        QCOMPARE(session.errors, 1);
        QCOMPARE(session.errorsInSend, 0);
        QVERIFY(!session.steps.contains(9));
        QCOMPARE(session.steps.size(), linesSent);
        QCOMPARE(session.quits, 0);
        QCOMPARE(session.events.last(), QString("ErrorCloseAll"));
        // The client closes its connection exactly once.
        QCOMPARE(trace.count(" Error close "), 1);
        QVERIFY(!session.why().isEmpty());
        QCOMPARE(server.received().size(), linesSent);
        QCOMPARE(server.linesBeforeReplyEnded(), 0);
    }

    // The server hangs up after this many client lines, without answering the last.
    void serverHangsUp_data()
    {
        QTest::addColumn<int>("linesSent");
        QTest::newRow("after EHLO") << 1;
        QTest::newRow("after MAIL FROM") << 5;
        QTest::newRow("after the message, before its 250") << 8;
    }
    void serverHangsUp()
    {
        QFETCH(int, linesSent);
        ScriptedSmtpServer server;
        // The server reads linesSent lines, answers all but the last, then closes the connection.
        server.setHangUpAfter(linesSent);
        QVERIFY(server.listen());
        Session session(QStringLiteral("127.0.0.1"), QString::number(server.port()), false);
        QVERIFY(session.send(backupParts("data")));
        QCOMPARE(session.errors, 1);
        // Each line sent still reports its step even though its reply never comes.
        QCOMPARE(session.steps, allSteps.mid(0, linesSent));
        QCOMPARE(session.quits, 0);
        QCOMPARE(server.received().size(), linesSent);
        QVERIFY(trace.contains("### Disconneted"));
    }

    // The owner's progress slot processes events; replies that arrive meanwhile are still handled.
    void ownerProcessesEventsInProgress()
    {
        ScriptedSmtpServer server;
        // The EHLO reply arrives in two writes, so its second piece can land while the owner is
        // still waiting.
        server.setReplies(withReply(1, {"250-scripted\r\n", "250 AUTH LOGIN\r\n"}));
        QVERIFY(server.listen());
        Session session(QStringLiteral("nowhere.invalid"), QString::number(server.port()), false, "wrong");
        // Host and password are replaced before sending; the password line the server receives
        // proves the new values were used.
        session.smtp.setHostUserPassword(QStringLiteral("127.0.0.1"), user, password);
        // Each step waits 60 ms with the event loop running, so replies arrive while the client is
        // still emitting its signal; the 20 s timeout leaves room for nine such waits.
        session.onProgress = [](int) { QTest::qWait(60); };
        QVERIFY(session.send(backupParts(randomBytes(1000)), 20000));
        QVERIFY2(session.errors == 0, qPrintable(session.why()));
        QCOMPARE(session.steps, allSteps);
        QCOMPARE(server.received().size(), 9);
        QCOMPARE(server.received().at(3), Smtp::encodeBase64(password).toLatin1());
        QCOMPARE(server.linesBeforeReplyEnded(), 0);
    }

    void cancelStopsSending()
    {
        ScriptedSmtpServer server;
        QVERIFY(server.listen());
        Session session(QStringLiteral("127.0.0.1"), QString::number(server.port()), false);
        // Cancelling at step 2, after AUTH LOGIN was sent, stops all further lines without
        // ErrorCloseAll or QUIT; send() returns false because the end never comes within 500 ms.
        session.onProgress = [&session](int step) {
            if (step == 2)
                session.smtp.cancel();
        };
        QVERIFY(!session.send(backupParts("data"), 500));
        QCOMPARE(session.steps, (QList<int>{1, 2}));
        QCOMPARE(session.errors, 0);
        QCOMPARE(session.quits, 0);
        QCOMPARE(server.received(), (QList<QByteArray>{"EHLO 127.0.0.1", "AUTH LOGIN"}));
        // A cancel still logs exactly one close of the connection.
        QCOMPARE(trace.count(" Error close "), 1);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("inSend"); // known before any connection, so from inside send()
        // "closed" is replaced below by a port that was just free and refuses connections.
        QTest::newRow("nothing listens") << "closed" << false;
        QTest::newRow("not a number") << "smtp" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("beyond 16 bits") << "70000" << true;
    }
    void connectionFailures()
    {
        QFETCH(QString, port);
        QFETCH(bool, inSend);
        if (port == "closed") {
            // The probe stops listening when this block ends, so the port it took refuses
            // connections.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = QString::number(probe.serverPort());
        }
        // The failure must be reported within 6 s rather than after a long connect timeout.
        QDeadlineTimer quick(6000);
        Session session(QStringLiteral("127.0.0.1"), port, false);
        QVERIFY(session.send(backupParts("data")));
        QVERIFY(!quick.hasExpired());
        // Malformed, zero or out-of-range ports fail synchronously inside send(); a refused
        // connection is reported later from the event loop.
        QCOMPARE(session.errorsInSend, inSend ? 1 : 0);
        QCOMPARE(session.errors, 1);
        QVERIFY(session.steps.isEmpty());
        QVERIFY(!session.why().isEmpty());
    }

    // A server that takes the connection and never completes the handshake:
    // send() returns at once, and the wait ends after five seconds.
    void silentServerTimesOut()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // With tls set the client waits for a handshake that a bare QTcpServer never answers; the
        // 10 s wait is longer than the client's own limit.
        Session session(QStringLiteral("127.0.0.1"), QString::number(silent.serverPort()), true);
        QVERIFY(session.send(backupParts("data"), 10000));
        QCOMPARE(session.errorsInSend, 0);
        QCOMPARE(session.errors, 1);
        QVERIFY2(session.why().contains("no answer within 5 seconds"), qPrintable(session.why()));
    }

    void lineBreaksAreRefused_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        // Each row puts CR, LF or CRLF into one field; the field column indexes from, to, subject
        // and attachmentName in that order.
        QTest::newRow("sender") << 0 << "a@b.org>\r\nRCPT TO:<x@evil.org";
        QTest::newRow("recipient") << 1 << "a@b.org\nBcc: x@evil.org";
        QTest::newRow("subject") << 2 << "Backup\r\nBcc: x@evil.org";
        QTest::newRow("attachment name") << 3 << "a.hwd\rX: y";
    }
    void lineBreaksAreRefused()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        ScriptedSmtpServer server;
        QVERIFY(server.listen());
        MailParts parts = backupParts("data");
        QString *fields[] = {&parts.from, &parts.to, &parts.subject, &parts.attachmentName};
        *fields[field] = value;
        Session session(QStringLiteral("127.0.0.1"), QString::number(server.port()), false);
        QVERIFY(session.send(parts));
        // Line breaks are refused inside send() before any connection, so the server never sees a
        // client.
        QCOMPARE(session.errorsInSend, 1);
        QVERIFY(session.why().contains("line break"));
        QCOMPARE(server.connectionCount(), 0);
    }
};

// The moc include is required because TestSmtp is declared with Q_OBJECT inside this .cpp.
QTEST_GUILESS_MAIN(TestSmtp)
#include "test_smtp.moc"
