/*
 * Tests the building of backup e-mails: the MIME text that composeMailMessage makes from MailParts
 * at a given second, with its date header and boundary, the layout of its base64 lines, and the
 * check that refuses line breaks in header fields. smtpDataPayload turns that text into the SMTP
 * DATA payload with CRLF line ends, doubled leading dots and a closing dot line. MailDataWriter
 * must stream that same payload piece by piece from a device. initTestCase fixes the time zone so
 * local-time results are the same on every machine. The last test hands a composed message to a
 * Python script through runPeerScript and compares its JSON reading with what was meant.
 */
#include "backup/mailmessage.h"
#include "backup/smtp.h"
#include "peers/pythonsmtppeer.h"
#include "support/result.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// 5 March 2010 14:03:09 UTC; 15:03:09 in the test's zone.
constexpr qint64 march5 = 1267797789;

// Both addresses are one address and subject and body one text, so tests need not tell them apart;
// the attachment is named backup.tmp.
MailParts backupParts(const QByteArray &attachment)
{
    return MailParts{QStringLiteral("owner@example.org"), QStringLiteral("owner@example.org"),
                     QStringLiteral("Hoardwell Backup"), QStringLiteral("Hoardwell Backup"), attachment,
                     QStringLiteral("backup.tmp")};
}

// Splits on '\n' and drops only the empty piece left by a final line feed, so "a\n" gives ["a"]
// while inner empty lines are kept.
QStringList messageLines(const QString &message)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Byte i is (i * 7 + 3) & 0xff, e.g. 3, 10, ..., 255 at i = 36, then 6 at i = 37; since 7 is odd,
// any 256 consecutive bytes hold every value once.
QByteArray allByteValues(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

} // namespace

class TestMailMessage : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so that all local-time results below are computed in the fixed zone.
    void initTestCase()
    {
        qputenv("TZ", "XST-1"); // one hour east of UTC, no daylight saving
        // tzset makes the C library read the new TZ before any local-time conversion.
        tzset();
    }

    // The last row expects the digest of the single byte 0xe9, so md5Hex must hash the text as
    // Latin-1 and not as the two UTF-8 bytes.
    void md5Hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << "" << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("abc") << "abc" << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("latin1 byte") << QString(QChar(0xe9)) << QCryptographicHash::hash("\xe9", QCryptographicHash::Md5).toHex();
    }
    void md5Hex()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, digest);
        QCOMPARE(::md5Hex(text), digest);
    }

    // The local hour is 15, not the UTC 14, because of the fixed zone; "MMM" gives a month name,
    // which is not a number, so the result is 0.
    void localDateField_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("value");
        QTest::newRow("day") << "d" << 5;
        QTest::newRow("month") << "M" << 3;
        QTest::newRow("year") << "yyyy" << 2010;
        QTest::newRow("local hour") << "h" << 15;
        QTest::newRow("not a number") << "MMM" << 0;
    }
    void localDateField()
    {
        QFETCH(QString, pattern);
        QFETCH(int, value);
        QCOMPARE(::localDateField(pattern, march5), value);
    }

    // 1293838200 is 31 Dec 2010 23:30 UTC, so with the zone one hour ahead the day, month and year
    // all move on; the header carries no zone offset.
    void dateHeader_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("line");
        QTest::newRow("day without leading zero") << march5 << "Date: Fri, 5 Mar 2010 15:03:09";
        QTest::newRow("local date differs from UTC") << qint64(1293838200)
                                                     << "Date: Sat, 1 Jan 2011 00:30:00"; // 31 Dec 23:30 UTC
        QTest::newRow("two-digit day") << qint64(1797292800) << "Date: Tue, 15 Dec 2026 01:00:00";
    }
    void dateHeader()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, line);
        QCOMPARE(mailDateHeaderAt(seconds), line);
    }

    // The header for the current time must match the same layout: a one- or two-digit day with no
    // leading zero, and two-digit time fields.
    void dateHeaderNow()
    {
        const QString line = mailDateHeader();
        QVERIFY2(QRegularExpression("^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [1-9]\\d? "
                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d$")
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
    }

    void linesInOrder()
    {
        const QByteArray attachment("inventory bytes");
        // The boundary is the md5Hex of march5 in Qt::TextDate form, so it depends only on the
        // second the message is built for.
        const QString boundary = QString::fromLatin1(
            ::md5Hex(QDateTime::fromSecsSinceEpoch(march5).toString(Qt::TextDate)));
        const QStringList expected{
            "Date: Fri, 5 Mar 2010 15:03:09",
            "User-Agent: Mozilla Thunderbird 1.0.6 (Macintosh/20050716)",
            "X-Accept-Language: en-us, en",
            "MIME-Version: 1.0",
            "To: owner@example.org",
            "From: owner@example.org <owner@example.org>",
            "Subject: Hoardwell Backup",
            "Content-Type: multipart/mixed; boundary=\"QT-mixed-" + boundary + "\"",
            "",
            "--QT-mixed-" + boundary,
            "Content-Type: text/plain; charset=UTF8;",
            "Content-Transfer-Encoding: 7bit",
            "",
            "Hoardwell Backup",
            "--QT-mixed-" + boundary,
            "Content-Type: application/octet-stream; name=backup.tmp",
            "Content-Transfer-Encoding: base64",
            "Content-Disposition: attachment; filename=backup.tmp",
            "",
            QString::fromLatin1(attachment.toBase64()),
            "--QT-mixed-" + boundary + "--",
        };
        // The expected lines cover headers, text part, attachment part and closing boundary, in
        // this order.
        const QString message = composeMailMessage(backupParts(attachment), march5);
        QCOMPARE(messageLines(message), expected);
        // The closing boundary is followed by one line feed and nothing else.
        QVERIFY(message.endsWith("--\n"));
        // The composed text uses bare line feeds; CRLF appears only in the SMTP payload.
        QVERIFY(!message.contains('\r'));
    }

    // One 76-character line holds 57 raw bytes (57 * 4 / 3 = 76); 56 bytes also give 76 characters
    // because the padding fills the last group, while 58 bytes give 80, split 76 + 4.
    void base64Block_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("empty gives no line") << 0 << QList<int>{};
        QTest::newRow("shorter than a line") << 3 << QList<int>{4};
        QTest::newRow("56 bytes fill a line") << 56 << QList<int>{76};
        QTest::newRow("57 bytes fill a line") << 57 << QList<int>{76};
        QTest::newRow("58 bytes start a second") << 58 << QList<int>{76, 4};
        QTest::newRow("114 give two full lines") << 114 << QList<int>{76, 76};
        QTest::newRow("115 give a short third") << 115 << QList<int>{76, 76, 4};
    }
    // Both line ends must give the same line lengths, with the size predicted by base64BlockSize.
    void base64Block()
    {
        QFETCH(int, bytes);
        QFETCH(QList<int>, lengths);
        const QByteArray raw = allByteValues(bytes);
        for (const QByteArray &end : {QByteArray("\n"), QByteArray("\r\n")}) {
            const QByteArray block = ::base64Block(raw, end);
            // base64BlockSize predicts the encoded size from the byte count and the length of the
            // line end, without encoding anything.
            QCOMPARE(qint64(block.size()), base64BlockSize(bytes, int(end.size())));
            QList<QByteArray> lines = block.split('\n');
            // Splitting on '\n' leaves an empty last piece only if the last line is ended too.
            QCOMPARE(lines.takeLast(), QByteArray()); // every line is ended
            QList<int> got;
            for (QByteArray &line : lines) {
                // end.left(size - 1) is empty for "\n" and "\r" for "\r\n", so the check and chop
                // remove the '\r' only when it belongs to the line end.
                QVERIFY(line.endsWith(end.left(end.size() - 1)));
                line.chop(end.size() - 1);
                got << int(line.size());
            }
            QCOMPARE(got, lengths);
            // Joining the lines without their ends must decode back to the raw bytes.
            QCOMPARE(QByteArray::fromBase64(lines.join()), raw);
        }
    }

    // In the composed message an empty attachment still gives one empty line, unlike base64Block,
    // which gives none.
    void base64LineBreaking_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("one short line") << 3 << QList<int>{4};
        QTest::newRow("exactly 76") << 57 << QList<int>{76};
        QTest::newRow("exactly 152") << 114 << QList<int>{76, 76};
        QTest::newRow("156 leaves a short third line") << 115 << QList<int>{76, 76, 4};
        QTest::newRow("empty gives a second empty line") << 0 << QList<int>{0};
    }
    void base64LineBreaking()
    {
        QFETCH(int, bytes);
        QFETCH(QList<int>, lengths);
        const QByteArray attachment = allByteValues(bytes);
        const QStringList lines = messageLines(composeMailMessage(backupParts(attachment), march5));
        // 20 lines besides the attachment: indices 0 to 18 before it and the closing boundary
        // after it.
        QCOMPARE(lines.size(), 20 + lengths.size());
        QCOMPARE(lines.at(18), QString()); // the empty line after the part headers
        QString joined;
        for (int i = 0; i < lengths.size(); ++i) {
            // The attachment's lines start at index 19, right after the empty line at 18.
            QCOMPARE(lines.at(19 + i).size(), lengths.at(i));
            joined += lines.at(19 + i);
        }
        QVERIFY(lines.last().startsWith("--QT-mixed-") && lines.last().endsWith("--"));
        QCOMPARE(QByteArray::fromBase64(joined.toLatin1()), attachment);
    }

    // A name holding "; " is put into both headers as it is, without quotes.
    void headerValuesUnquoted()
    {
        MailParts parts = backupParts("x");
        parts.attachmentName = QStringLiteral("my backup; copy.hwd");
        const QStringList lines = messageLines(composeMailMessage(parts, march5));
        QCOMPARE(lines.at(15), QString("Content-Type: application/octet-stream; name=my backup; copy.hwd"));
        QCOMPARE(lines.at(17), QString("Content-Disposition: attachment; filename=my backup; copy.hwd"));
    }

    void boundaryFollowsTheSecond()
    {
        const QString a = composeMailMessage(backupParts("x"), march5);
        const QString b = composeMailMessage(backupParts("x"), march5);
        const QString c = composeMailMessage(backupParts("x"), march5 + 1);
        QCOMPARE(messageLines(a).at(7), messageLines(b).at(7));
        QVERIFY(messageLines(a).at(7) != messageLines(c).at(7));
        // With the same second the whole message repeats exactly, so nothing in it is random.
        QCOMPARE(a, b);
    }

    void lineBreaksRefused_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused");
        QTest::newRow("clean") << 0 << "owner@example.org" << false;
        QTest::newRow("from with CRLF") << 0 << "a@b.org\r\nRCPT TO:<x@evil.org>" << true;
        QTest::newRow("to with LF") << 1 << "a@b.org\nBcc: x@evil.org" << true;
        QTest::newRow("subject with CR") << 2 << "Backup\rBcc: x@evil.org" << true;
        QTest::newRow("attachment name with LF") << 3 << "a.hwd\nContent-Type: text/html" << true;
        QTest::newRow("body may hold line breaks") << 4 << "line one\nline two" << false;
    }
    void lineBreaksRefused()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(bool, refused);
        MailParts parts = backupParts("x");
        // The field column indexes this array: 0 from, 1 to, 2 subject, 3 attachment name, 4 body.
        QString *fields[] = {&parts.from, &parts.to, &parts.subject, &parts.attachmentName, &parts.body};
        *fields[field] = value;
        // The rows expect a CR or LF to be refused in every header field but allowed in the body.
        const Result fit = checkMailParts(parts);
        QVERIFY2(fit.ok() != refused, qPrintable(fit.error()));
        // The error text is empty exactly when the parts are accepted.
        QCOMPARE(fit.error().isEmpty(), !refused);
    }

    // Bare LF becomes CRLF, an existing CRLF is not doubled, a missing final line end is added,
    // each line starting with '.' gets one more, and ".\r\n" closes the payload.
    void smtpPayload_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("line feeds become CRLF") << "a\nb\n" << QByteArray("a\r\nb\r\n.\r\n");
        QTest::newRow("CRLF stays single") << "a\r\nb\r\n" << QByteArray("a\r\nb\r\n.\r\n");
        QTest::newRow("no final line feed") << "a\nb" << QByteArray("a\r\nb\r\n.\r\n");
        QTest::newRow("leading dot doubled") << ".hidden\n..two\nmid.dot\n"
                                             << QByteArray("..hidden\r\n...two\r\nmid.dot\r\n.\r\n");
        QTest::newRow("lone dot line") << "x\n.\ny\n" << QByteArray("x\r\n..\r\ny\r\n.\r\n");
        QTest::newRow("empty lines kept") << "a\n\n\nb\n" << QByteArray("a\r\n\r\n\r\nb\r\n.\r\n");
    }
    void smtpPayload()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, payload);
        QCOMPARE(smtpDataPayload(message), payload);
    }

    // Piece by piece, the payload is the one of the whole message, and no
    // piece holds more than a block of the attachment.
    void writerGivesThePayloadOfTheWholeMessage_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty attachment") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one full line") << 57;
        // Rows at one block and one byte past it check the seam between the writer's pieces.
        QTest::newRow("one block") << MailDataWriter::blockBytes;
        QTest::newRow("a block and a byte") << MailDataWriter::blockBytes + 1;
        QTest::newRow("several blocks and a short line") << 5 * MailDataWriter::blockBytes + 100;
    }
    void writerGivesThePayloadOfTheWholeMessage()
    {
        QFETCH(int, size);
        QByteArray attachment = allByteValues(size);
        MailParts parts = backupParts(attachment);
        // A body line starting with '.' checks that dot doubling also happens in the streamed
        // payload.
        parts.body = QStringLiteral(".a body line\nwith a dot");
        QBuffer device(&attachment);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // The writer reads the attachment from the device, not from parts; size is the count of
        // bytes it expects to read from it.
        MailDataWriter writer(parts, &device, size, march5);
        QByteArray streamed;
        int pieces = 0;
        while (!writer.atEnd()) {
            const MailDataWriter::Piece piece = writer.next();
            QVERIFY2(piece.result.ok(), qPrintable(piece.result.error()));
            // A piece may hold at most one encoded block with CRLF ends plus 2048 bytes for
            // headers or the body.
            QVERIFY(piece.bytes.size() <= base64BlockSize(MailDataWriter::blockBytes, 2) + 2048);
            streamed += piece.bytes;
            // Caps the loop so a writer that never reaches its end fails instead of hanging.
            QVERIFY(++pieces < 1000);
        }
        // The size the writer predicts must equal what it streamed.
        QCOMPARE(qint64(streamed.size()), writer.size());
        // Joined, the pieces must equal the payload of the whole composed message.
        QCOMPARE(streamed, smtpDataPayload(composeMailMessage(parts, march5)));
    }

    void writerRefusesAShortAttachment()
    {
        QByteArray attachment = allByteValues(MailDataWriter::blockBytes + 10);
        QBuffer device(&attachment);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // The declared size is 5 bytes more than the device holds, so the writer runs out of
        // attachment.
        MailDataWriter writer(backupParts({}), &device, attachment.size() + 5, march5);
        QByteArray streamed;
        Result result;
        // Reading stops at the first failed piece.
        while (!writer.atEnd() && result.ok()) {
            const MailDataWriter::Piece piece = writer.next();
            result = piece.result;
            streamed += piece.bytes;
        }
        QVERIFY_FAILURE(result);
        // The error must name the number of bytes actually there.
        QVERIFY2(result.error().contains(QString::number(attachment.size())), qPrintable(result.error()));
        // A payload cut short must not carry the closing dot line, or it would be taken as a
        // complete message.
        QVERIFY2(!streamed.endsWith("\r\n.\r\n"), "a cut attachment ended like a whole message");
    }

    void encodeBase64Data()
    {
        // Empty input gives an empty string, and two bytes give "AP8=".
        QCOMPARE(Smtp::encodeBase64Data(QByteArray()), QString());
        QCOMPARE(Smtp::encodeBase64Data(QByteArray("\0\xff", 2)), QString("AP8="));
        // 300 bytes give 400 characters with no line break inserted.
        QCOMPARE(Smtp::encodeBase64Data(QByteArray(300, 'a')).contains('\n'), false);
        // encodeBase64 encodes the Latin-1 bytes of the text, and decodeBase64 gives the same text
        // back.
        QCOMPARE(Smtp::encodeBase64(QString::fromLatin1("P\xe4ss")), QString::fromLatin1(QByteArray("P\xe4ss").toBase64()));
        QCOMPARE(Smtp::decodeBase64(Smtp::encodeBase64(QString::fromLatin1("P\xe4ss"))), QString::fromLatin1("P\xe4ss"));
    }

    // A real mail parser reads the message back as we mean it.
    void pythonParsesTheMessage_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("all byte values") << 4096;
        QTest::newRow("empty attachment") << 0;
    }
    void pythonParsesTheMessage()
    {
        QFETCH(int, size);
        QByteArray attachment = allByteValues(size);
        // With seed 42, size / 4 random 32-bit words fill the whole buffer, 1024 words for 4096
        // bytes, the same on every run.
        if (size > 0)
            QRandomGenerator(42).fillRange(reinterpret_cast<quint32 *>(attachment.data()), size / 4);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("message.eml");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // This call gives no second, unlike the other tests, so the parser sees a message
            // built for the current time.
            f.write(composeMailMessage(backupParts(attachment)).toUtf8());
        }
        QByteArray output;
        QString error;
        // The script gets the file path and must print a JSON reading of the message; on failure
        // error says why.
        QVERIFY2(runPeerScript("parse_mail.py", {path}, output, error), qPrintable(error));
        const QJsonObject parsed = QJsonDocument::fromJson(output).object();
        QVERIFY2(!parsed.isEmpty(), output.constData());
        QCOMPARE(parsed["content_type"].toString(), QString("multipart/mixed"));
        QVERIFY(parsed["boundary"].toString().startsWith("QT-mixed-"));
        QCOMPARE(parsed["headers"].toObject()["Subject"].toString(), QString("Hoardwell Backup"));
        QCOMPARE(parsed["headers"].toObject()["To"].toString(), QString("owner@example.org"));
        // The parser must report no defects in the message's structure.
        QCOMPARE(parsed["defects"].toArray().size(), 0);
        const QJsonArray parts = parsed["parts"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].toObject()["content_type"].toString(), QString("text/plain"));
        // Trimming drops the line end the parser may keep at the end of the text part.
        QCOMPARE(QByteArray::fromBase64(parts[0].toObject()["payload_b64"].toString().toLatin1()).trimmed(),
                 QByteArray("Hoardwell Backup"));
        const QJsonObject file = parts[1].toObject();
        QCOMPARE(file["content_type"].toString(), QString("application/octet-stream"));
        QCOMPARE(file["filename"].toString(), QString("backup.tmp"));
        // The attachment must decode to exactly the bytes that were composed.
        QCOMPARE(QByteArray::fromBase64(file["payload_b64"].toString().toLatin1()), attachment);
    }
};

QTEST_GUILESS_MAIN(TestMailMessage)
#include "test_mailmessage.moc"
