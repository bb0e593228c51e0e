// SPDX-License-Identifier: GPL-3.0-or-later
// The capture text model and the saved bytes, without any window.

#include "core/capturefile.h"
#include "core/stamp.h"
#include "capturereference.h"
#include "debugframes.h"

#include <QRandomGenerator>
#include <QtTest>

using capturefile::Check;
using capturefile::CaptureReader;

// Feeds small byte strings, built in memory, through capture decoding, line splitting, token
// parsing and saving, and compares the results with literal tables and with a second, plain reader
// in capturereference. File bytes go through captureText into a CaptureReader, which walks forward
// one line at a time; readAll drains it, and compareWithReference puts its output beside the plain
// reader's. Table tests come in pairs, a _data method filling the rows that its partner fetches by
// column name, and the metatype declared here lets a Check value travel through such a column.
Q_DECLARE_METATYPE(capturefile::Check)

namespace {

// One line as the reader reports it in two ways, first through the separate getters and then
// through the call that fills a buffer and returns the token count. Both sets are kept so that
// they can be checked against the same expected values.
struct ReadLine
{
    int tokens;
    QString text;
    QByteArray bytes;
    // The same through the loader's one pass, into one buffer for all lines.
    int tokensInPass;
    // The buffer as it stood after this line; the buffer itself is filled again for the next one.
    QByteArray bytesInPass;
};

// Uses the reader up: afterwards nextLine() has nothing left to give, so a caller that needs the
// lines again builds a new reader.
QVector<ReadLine> readAll(CaptureReader &reader)
{
    QVector<ReadLine> out;
    // Kept across lines so that left-over bytes would show. In a file of one frame and its line
    // end, the eight bytes of the frame are followed by an empty line that must yield none.
    QByteArray buffer;
    while (reader.nextLine()) {
        // Runs before the getters below, so their values also show that filling the buffer leaves
        // the reader on the same line.
        const int tokens = reader.lineBytes(&buffer);
        out.append({reader.tokenCount(), reader.line(), reader.lineBytes(), tokens, buffer});
    }
    return out;
}

// Compares the fast reader with the plain one on the same file bytes.
void compareWithReference(const QByteArray &file)
{
    // A failed QCOMPARE returns from this helper only, not from the test that called it. A caller
    // that goes on afterwards has to ask QTest::currentTestFailed().
    const QString text = capturefile::captureText(file);
    QCOMPARE(text, capturereference::text(file));
    CaptureReader reader(text);
    const auto expected = capturereference::parse(text);
    const QStringList lines = capturereference::lines(text);
    QCOMPARE(reader.lineCount(), expected.size());
    // The first line is counted untrimmed, unlike the per-line counts below. For " AA 55 01 00 7F
    // 7F" this gives 7, as the leading space makes an empty first token, while the trimmed line
    // has 6.
    QCOMPARE(reader.firstLineTokenCount(), lines.first().split(QLatin1Char(' ')).size());
    const auto got = readAll(reader);
    // Ends the comparison on a different number of lines, so the loop never indexes past the end
    // of expected.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].tokens, expected[i].tokens);
        QCOMPARE(got[i].text, expected[i].trimmed);
        QCOMPARE(got[i].bytes, expected[i].bytes);
        QCOMPARE(got[i].tokensInPass, expected[i].tokens);
        QCOMPARE(got[i].bytesInPass, expected[i].bytes);
    }
}

using debugframes::hex;

} // namespace

// Keeps no members: each test builds its own strings and readers and depends on no other. Qt Test
// finds the private slots through the meta-object and runs a slot once per row of the slot with
// the same name plus _data, so a pair must be renamed together.
class TestCaptureFile : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void decodeAsUtf8_data();
    void decodeAsUtf8();
    void check_data();
    void check();
    void lines_data();
    void lines();
    void lineEnds_data();
    void lineEnds();
    void frameValues_data();
    void frameValues();
    void timeStamps_data();
    void timeStamps();
    void randomTextsAgreeWithReference();
    void channelLimit_data();
    void channelLimit();
    void saveBytes_data();
    void saveBytes();
    void saveBytesAcrossChunks();
    void defaultName();
};

void TestCaptureFile::tokens_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("ok");
    // In rows where this is false the value column is only a filler; tokens() does not look at it.
    QTest::addColumn<int>("value");

    QTest::newRow("upper") << "AA" << true << 0xAA;
    QTest::newRow("lower") << "aa" << true << 0xAA;
    QTest::newRow("single digit") << "7" << true << 7;
    QTest::newRow("leading zeros") << "0000000000000001" << true << 1;
    QTest::newRow("int max") << "7FFFFFFF" << true << 0x7FFFFFFF;
    // 0x80000000 is 2147483648, one more than an int holds, so the token is refused rather than
    // wrapped to a negative number.
    QTest::newRow("beyond int") << "80000000" << false << 0;
    QTest::newRow("nine digits") << "FFFFFFFFF" << false << 0;
    // Leading zeros must not count towards a digit limit: sixteen characters here still make a
    // value that fits.
    QTest::newRow("zeros then int max") << "000000007FFFFFFF" << true << 0x7FFFFFFF;
    QTest::newRow("zeros then beyond int") << "0000000080000000" << false << 0;
    QTest::newRow("too many digits, then blank") << "FFFFFFFFF\t" << false << 0;
    QTest::newRow("many digits") << QString(100000, QLatin1Char('F')) << false << 0;
    QTest::newRow("prefix 0x") << "0x1F" << true << 0x1F;
    QTest::newRow("prefix 0X") << "0X1f" << true << 0x1F;
    QTest::newRow("bare prefix") << "0x" << false << 0;
    QTest::newRow("x alone") << "x1F" << false << 0;
    QTest::newRow("minus") << "-1" << true << -1;
    QTest::newRow("minus prefix") << "-0x1F" << true << -0x1F;
    // The negative side reaches one further than the positive: 80000000 is refused above, but with
    // a minus sign it is exactly the smallest int.
    QTest::newRow("int min") << "-80000000" << true << int(0x80000000u);
    QTest::newRow("below int min") << "-80000001" << false << 0;
    QTest::newRow("plus") << "+A" << true << 10;
    QTest::newRow("two signs") << "+-1" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    // Qt takes U+2212 as a minus sign as well as the ASCII hyphen, so the parser has to do the
    // same.
    QTest::newRow("unicode minus") << QString(QChar(0x2212)) + "1F" << true << -0x1F;
    QTest::newRow("not hex") << "GG" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("bar") << "|" << false << 0;
    // A sign after digits spoils the token. This is what keeps the date of a time stamp from
    // adding a byte to the frame before it.
    QTest::newRow("date") << "2024-03-05" << false << 0;
    QTest::newRow("digits, then a sign") << "7F+1" << false << 0;
    QTest::newRow("digits, then minus last") << "1F-" << false << 0;
    QTest::newRow("zero, then minus") << "0-1" << false << 0;
    QTest::newRow("time") << "14:07:09.081" << false << 0;
    QTest::newRow("decimal point") << "1.F" << false << 0;
    QTest::newRow("comma") << "1,F" << false << 0;
    QTest::newRow("leading tab") << "\t55" << true << 0x55;
    QTest::newRow("trailing cr") << "55\r" << true << 0x55;
    QTest::newRow("no-break space") << QString(QChar(0xA0)) + "55" << true << 0x55;
    QTest::newRow("ideographic space") << "55" + QString(QChar(0x3000)) << true << 0x55;
    // U+200B is not white space in Unicode, unlike U+00A0 and U+3000 above, so it is not trimmed
    // and the token fails.
    QTest::newRow("zero width space") << "55" + QString(QChar(0x200B)) << false << 0;
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF11)) << false << 0;
    QTest::newRow("replacement char") << QString(QChar(0xFFFD)) << false << 0;
}

void TestCaptureFile::tokens()
{
    QFETCH(QString, token);
    QFETCH(bool, ok);
    QFETCH(int, value);

    bool qtOk = false;
    // Base 16 given explicitly is what makes Qt accept both the bare digits and the 0x prefix.
    const int qtValue = token.toInt(&qtOk, 16);
    QCOMPARE(qtOk, ok); // the table itself states Qt's behaviour

    // A marker that no row expects as its value, so a parse that fails but still writes to its
    // output is caught below.
    int parsed = 12345;
    QCOMPARE(capturefile::parseHexToken(token.constData(), token.size(), &parsed), ok);
    if (ok) {
        QCOMPARE(parsed, value);
        QCOMPARE(parsed, qtValue);
    } else {
        QCOMPARE(parsed, 12345);
    }
}

void TestCaptureFile::decodeAsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a line") << QByteArray("AA 55 01 00 7F 7F\r\n");
    // A high byte in the last of eight, the first past them, the very last.
    QTest::newRow("high byte 8th") << QByteArray("AA 55 0\xc3\xa9 01 02");
    // "AA 55 01" fills the first eight bytes, which puts the first byte of the two-byte character
    // at the ninth; the row above has one digit less and puts it at the eighth.
    QTest::newRow("high byte 9th") << QByteArray("AA 55 01\xc3\xa9 01 02");
    QTest::newRow("high byte last") << QByteArray("AA 55 01 00 7F 7\xe9");
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // the A of "AA" is one.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf" "AA 55 01 00 7F 7F");
    QTest::newRow("invalid") << QByteArray("AA \xff\xfe 55");
    // The length is given because the constructor would otherwise stop at the zero byte.
    QTest::newRow("zero byte") << QByteArray("AA\0 55", 6);
}

void TestCaptureFile::decodeAsUtf8()
{
    // What a reader in pieces decodes is exactly UTF-8, into a fresh string
    // or over a longer piece's.
    QFETCH(QByteArray, bytes);
    const QString utf8 = QString::fromUtf8(bytes.constData(), bytes.size());
    QCOMPARE(capturefile::decodeText(bytes.constData(), bytes.size()), utf8);
    // Longer than any row's text, so characters left from the old content would show if the result
    // were not cut to its new length.
    QString reused(300, QLatin1Char('x'));
    capturefile::decodeText(bytes.constData(), bytes.size(), &reused);
    QCOMPARE(reused, utf8);
}

void TestCaptureFile::check_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Check>("result");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("firstTokens");

    // Empty text still counts as one line with one token, both empty, just as splitting an empty
    // string gives one piece.
    QTest::newRow("zero bytes") << QByteArray() << Check::EmptyText << 1 << 1;
    // The text ends at the first zero byte. Here that is the very start, so the valid frame behind
    // it is not seen.
    QTest::newRow("zero first") << QByteArray("\0AA 55 01 00 7F 7F\r\n", 20) << Check::EmptyText << 1 << 1;
    QTest::newRow("starts with crlf") << QByteArray("\r\nAA 55 02 00 01 00 02 04\r\n")
                                      << Check::EmptyFirstLine << 3 << 1;
    // The first token is compared as text, not as a number: "aa" parses to 0xAA elsewhere but does
    // not pass here.
    QTest::newRow("lower case aa") << QByteArray("aa 55 01 00 7F 7F\r\n") << Check::FirstTokenNotAA << 2 << 6;
    QTest::newRow("leading space") << QByteArray(" AA 55 01 00 7F 7F\r\n") << Check::FirstTokenNotAA << 2 << 7;
    QTest::newRow("AAA") << QByteArray("AAA 55 01 00 7F 7F") << Check::FirstTokenNotAA << 1 << 6;
    QTest::newRow("three tokens") << QByteArray("AA 55 02\r\n") << Check::TooFewTokens << 2 << 3;
    QTest::newRow("bare AA") << QByteArray("AA") << Check::TooFewTokens << 1 << 1;
    // Four tokens are the least that passes; the row with three is refused. What the tokens after
    // the first contain does not matter to the check.
    QTest::newRow("four tokens") << QByteArray("AA 55 00 FF") << Check::Ok << 1 << 4;
    QTest::newRow("zero cuts the text") << QByteArray("AA 55 00 FF\0\r\n\r\n", 16) << Check::Ok << 1 << 4;
    // The first line is not trimmed for this count, so the trailing space adds an empty fourth
    // token and lifts the line to the minimum.
    QTest::newRow("trailing space counts") << QByteArray("AA 55 00 \r\n") << Check::Ok << 2 << 4;
    // Split at spaces only, "7F\nAA" is a single token, so two frames of six tokens make 11 and
    // not 12.
    QTest::newRow("lf only is one line") << QByteArray("AA 55 01 00 7F 7F\nAA 55 01 00 7F 7F\n")
                                         << Check::Ok << 1 << 11;
    QTest::newRow("invalid utf-8") << QByteArray("AA 55 \xff\xfe 01\r\n") << Check::Ok << 2 << 4;
}

void TestCaptureFile::check()
{
    QFETCH(QByteArray, file);
    QFETCH(Check, result);
    QFETCH(int, lineCount);
    QFETCH(int, firstTokens);

    CaptureReader reader(capturefile::captureText(file));
    QCOMPARE(reader.check(), result);
    QCOMPARE(reader.lineCount(), lineCount);
    QCOMPARE(reader.firstLineTokenCount(), firstTokens);
    compareWithReference(file);
}

void TestCaptureFile::lines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVector<int>>("tokens");
    QTest::addColumn<QList<QByteArray>>("bytes");

    QTest::newRow("saved frames")
        << QByteArray("AA 55 02 01 2C 01 F4 23\r\nAA 55 02 01 2D 01 F5 25\r\n")
        << QStringList{"AA 55 02 01 2C 01 F4 23", "AA 55 02 01 2D 01 F5 25", ""}
        << QVector<int>{8, 8, 1}
        << QList<QByteArray>{hex("AA 55 02 01 2C 01 F4 23"), hex("AA 55 02 01 2D 01 F5 25"), {}};
    // Eight frame tokens plus the bar, the date and the time make 11. The last three are not hex
    // numbers, so only eight bytes come out.
    QTest::newRow("time stamp")
        << QByteArray("AA 55 02 01 2C 01 F4 23 | 2024-03-05 14:07:09.081\r\n")
        << QStringList{"AA 55 02 01 2C 01 F4 23 | 2024-03-05 14:07:09.081", ""}
        << QVector<int>{11, 1}
        << QList<QByteArray>{hex("AA 55 02 01 2C 01 F4 23"), {}};
    QTest::newRow("surrounding white space trimmed")
        << QByteArray("  AA 55 01 00 7F 7F\t\r\n\xc2\xa0" "AA 55 01 00 7F 7F\xe3\x80\x80")
        << QStringList{"AA 55 01 00 7F 7F", "AA 55 01 00 7F 7F"}
        << QVector<int>{6, 6}
        << QList<QByteArray>{hex("AA 55 01 00 7F 7F"), hex("AA 55 01 00 7F 7F")};
    // The empty token between the two spaces counts as the seventh but gives no byte.
    QTest::newRow("double space is an empty token")
        << QByteArray("AA 55  01 00 7F 7F")
        << QStringList{"AA 55  01 00 7F 7F"} << QVector<int>{7}
        << QList<QByteArray>{hex("AA 55 01 00 7F 7F")};
    // A token that parses gives its low eight bits: -1 becomes FF, 100 becomes 00 and 7FFFFFFF
    // becomes FF. GG and 80000000 do not parse and are left out, so nine tokens yield seven bytes.
    QTest::newRow("odd tokens")
        << QByteArray("AA 0x1F -1 +A GG 80 100 7FFFFFFF 80000000")
        << QStringList{"AA 0x1F -1 +A GG 80 100 7FFFFFFF 80000000"} << QVector<int>{9}
        << QList<QByteArray>{hex("AA 1F FF 0A 80 00 FF")};
    // Only the second CR and the LF right after it form a line end. The first line is then one
    // token with control characters inside, which is no number; the second loses its leading LF to
    // trimming.
    QTest::newRow("lone cr and lf stay in the line")
        << QByteArray("AA\r55\n01\r\r\n\n02")
        << QStringList{"AA\r55\n01", "02"} << QVector<int>{1, 1}
        << QList<QByteArray>{{}, hex("02")};
    QTest::newRow("empty lines")
        << QByteArray("\r\n\r\n") << QStringList{"", "", ""} << QVector<int>{1, 1, 1}
        << QList<QByteArray>{{}, {}, {}};
}

void TestCaptureFile::lines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, texts);
    QFETCH(QVector<int>, tokens);
    QFETCH(QList<QByteArray>, bytes);

    CaptureReader reader(capturefile::captureText(file));
    QCOMPARE(reader.lineCount(), texts.size());
    const auto got = readAll(reader);
    QCOMPARE(got.size(), texts.size());
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].text, texts[i]);
        QCOMPARE(got[i].tokens, tokens[i]);
        QCOMPARE(got[i].bytes, bytes[i]);
    }
    // Once drained, the reader must keep answering false.
    QVERIFY(!reader.nextLine());
    compareWithReference(file);
}

void TestCaptureFile::lineEnds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("crLf");     // lines as they stand, the window's rule
    QTest::addColumn<QStringList>("lfToo");    // the same with LF alone ending a line
    QTest::addColumn<int>("lfTooFirstTokens");
    QTest::addColumn<Check>("lfTooCheck");

    QTest::newRow("cr lf") << QByteArray("AA 55 00 FF\r\nAA 55 00 FE\r\n")
                           << QStringList{"AA 55 00 FF", "AA 55 00 FE", ""}
                           << QStringList{"AA 55 00 FF", "AA 55 00 FE", ""} << 4 << Check::Ok;
    QTest::newRow("lf alone") << QByteArray("AA 55 00 FF\nAA 55 00 FE\n")
                              << QStringList{"AA 55 00 FF\nAA 55 00 FE\n"}
                              << QStringList{"AA 55 00 FF", "AA 55 00 FE", ""} << 4 << Check::Ok;
    QTest::newRow("mixed") << QByteArray("AA 55 00 FF\nAA 55\r\n00 FE")
                           << QStringList{"AA 55 00 FF\nAA 55", "00 FE"}
                           << QStringList{"AA 55 00 FF", "AA 55", "00 FE"} << 4 << Check::Ok;
    QTest::newRow("lf first") << QByteArray("\nAA 55 00 FF\r\n")
                              << QStringList{"\nAA 55 00 FF", ""}
                              << QStringList{"", "AA 55 00 FF", ""} << 1 << Check::EmptyFirstLine;
    QTest::newRow("empty lines of each kind") << QByteArray("AA 55 00 FF\n\n\r\n\r\n")
                                              << QStringList{"AA 55 00 FF\n\n", "", ""}
                                              << QStringList{"AA 55 00 FF", "", "", "", ""} << 4 << Check::Ok;
    // Only the CR just before the LF goes with the line end.
    QTest::newRow("cr cr lf") << QByteArray("AA 55 00 FF\r\r\nAA\r55 00 FE\r")
                              << QStringList{"AA 55 00 FF\r", "AA\r55 00 FE\r"}
                              << QStringList{"AA 55 00 FF\r", "AA\r55 00 FE\r"} << 4 << Check::Ok;
    // The first line is fine with its four tokens; it is the later line that decides the result,
    // so the check looks past the first line.
    QTest::newRow("long line ended by lf") << QByteArray("AA 55 00 FF\n" + QByteArray(4097, 'F') + "\n")
                                           << QStringList{"AA 55 00 FF\n" + QString(4097, 'F') + "\n"}
                                           << QStringList{"AA 55 00 FF", QString(4097, 'F'), ""} << 4
                                           << Check::LineTooLong;
}

void TestCaptureFile::lineEnds()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, crLf);
    QFETCH(QStringList, lfToo);
    QFETCH(int, lfTooFirstTokens);
    QFETCH(Check, lfTooCheck);

    const QString text = capturefile::captureText(file);
    // Copies the lines untrimmed, because trimming would hide a stray CR or LF, which is just what
    // these rows are about. Like readAll, it uses the reader up.
    const auto linesOf = [](CaptureReader &reader) {
        QStringList lines;
        while (reader.nextLine())
            lines.append(QString(reader.untrimmedLine(), reader.untrimmedLineSize()));
        return lines;
    };
    // Without a second argument only CR LF ends a line.
    CaptureReader window(text);
    QCOMPARE(window.lineCount(), crLf.size());
    QCOMPARE(linesOf(window), crLf);

    CaptureReader companion(text, capturefile::LineEnds::CrLfOrLf);
    QCOMPARE(companion.lineCount(), lfToo.size());
    QCOMPARE(companion.firstLineTokenCount(), lfTooFirstTokens);
    QCOMPARE(companion.check(), lfTooCheck);
    // The strict comparison keeps the first of equally long lines: two lines of 11 characters give
    // index 0, and the reader must settle ties the same way.
    int longest = 0;
    for (int i = 0; i < lfToo.size(); ++i)
        longest = lfToo[i].size() > lfToo[longest].size() ? i : longest;
    QCOMPARE(companion.longestLineIndex(), longest);
    QCOMPARE(companion.longestLineLength(), lfToo[longest].size());
    QCOMPARE(linesOf(companion), lfToo);

    // The empty piece after the last line end is no line of the file.
    const auto lastIsEndPiece = [&text](capturefile::LineEnds ends) {
        // A new reader each time, since those above have already been read to their end. After the
        // loop, last holds the answer for the final line alone.
        CaptureReader reader(text, ends);
        bool last = false;
        while (reader.nextLine())
            last = reader.isEndPiece();
        return last;
    };
    // Looking at the raw bytes is enough because no row here contains a zero byte, which would end
    // the text before the file does.
    QCOMPARE(lastIsEndPiece(capturefile::LineEnds::CrLf), file.endsWith("\r\n"));
    QCOMPARE(lastIsEndPiece(capturefile::LineEnds::CrLfOrLf), file.endsWith("\n"));
}

void TestCaptureFile::frameValues_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<int>>("values");

    // Values follow the count byte as pairs, high byte first: 01 2C is 0x012C, or 300, and 01 F4
    // is 500. The final 23 is the checksum and is not a value.
    QTest::newRow("two values") << hex("AA 55 02 01 2C 01 F4 23") << 2 << QVector<int>{0x012C, 0x01F4};
    QTest::newRow("high byte first") << hex("AA 55 01 FF 00 00") << 1 << QVector<int>{0xFF00};
    QTest::newRow("checksum missing") << hex("AA 55 02 01 2C 01 F4") << 2 << QVector<int>{0x012C, 0x01F4};
    // A byte past the end of the frame reads as 0, so a lone high byte 01 gives 0x0100.
    QTest::newRow("low byte missing") << hex("AA 55 02 01 2C 01") << 2 << QVector<int>{0x012C, 0x0100};
    QTest::newRow("values missing") << hex("AA 55 02") << 2 << QVector<int>{0, 0};
    QTest::newRow("count byte missing") << hex("AA 55") << 0 << QVector<int>{0};
    // The count byte is read as signed, so FF is -1. Reading a value does not depend on the count:
    // the first one is still 0x0102.
    QTest::newRow("signed count") << hex("AA 55 FF 01 02") << -1 << QVector<int>{0x0102};
}

void TestCaptureFile::frameValues()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, count);
    QFETCH(QVector<int>, values);

    // The local variable frame does not hide the namespace of that name, as C++ ignores variables
    // when it looks up a name before "::".
    QCOMPARE(frame::channelCount(frame), count);
    for (int k = 0; k < values.size(); ++k)
        QCOMPARE(int(frame::value(frame, k)), values[k]);
}

void TestCaptureFile::timeStamps_data()
{
    QTest::addColumn<QString>("line");
    // Index of the first character after the separator, or -1 without one. "AA 55 00 FF" has 11
    // characters and " | " three, hence 14.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("shown"); // what the window's tooltip shows

    QTest::newRow("stamped") << "AA 55 00 FF | 2024-03-05 14:07:09.081" << 14 << "2024-03-05 14:07:09.081";
    QTest::newRow("none") << "AA 55 00 FF" << -1 << "";
    QTest::newRow("bar at the end") << "AA 55 00 FF |" << -1 << "";
    QTest::newRow("bar without spaces") << "AA 55 00 FF|x" << -1 << "";
    // The start equals the length of the line here: a separator is present, but nothing follows
    // it.
    QTest::newRow("empty stamp") << "AA 55 00 FF | " << 14 << "";
    // The two functions differ on purpose in this row: the start is that of the first separator,
    // while the shown text is empty because the line splits into three parts.
    QTest::newRow("two separators") << "AA | x | y" << 5 << "";
    // The search goes on after the whole first separator, so its closing space cannot also open a
    // second one. The line has two parts, and the second is "| y".
    QTest::newRow("separators overlapping") << "AA | | y" << 5 << "| y";
    QTest::newRow("separator first") << " | AA" << 3 << "AA";
}

void TestCaptureFile::timeStamps()
{
    QFETCH(QString, line);
    QFETCH(int, start);
    QFETCH(QString, shown);

    QCOMPARE(timestamp::timeStampStart(line.constData(), line.size()), start);
    QCOMPARE(timestamp::lineTimeStamp(line), shown);
    // The rule the window's tooltip has always followed.
    const QStringList parts = line.split(QStringLiteral(" | "), Qt::KeepEmptyParts);
    QCOMPARE(timestamp::lineTimeStamp(line), parts.size() == 2 ? parts.at(1) : QString());
}

void TestCaptureFile::randomTextsAgreeWithReference()
{
    // Pieces that meet the edges of the model: separators, signs, prefixes,
    // Unicode white space, broken UTF-8 and zero bytes.
    const QList<QByteArray> pieces = {
        "AA", "55", " ", " ", "  ", "\r\n", "\r", "\n", "\t", "0x", "-", "+", "7FFFFFFF",
        "80000000", "F", "0", "|", "2024-03-05", "14:07:09.081", "\xc2\xa0", "\xe3\x80\x80",
        "\xe2\x88\x92", "\xff", "\xc3", "\xe2\x80", QByteArray("\0", 1), "GG", "x", "g",
    };
    // The fixed seed gives the same files on every run, so a failure can be repeated.
    QRandomGenerator rng(20240305);
    for (int round = 0; round < 3000; ++round) {
        QByteArray file;
        // From 0 to 39 pieces, so the empty file can come up too.
        const int n = int(rng.bounded(40));
        for (int i = 0; i < n; ++i)
            file += pieces[int(rng.bounded(pieces.size()))];
        compareWithReference(file);
        // The comparison only returns from its own helper, so without this the loop would run on.
        // The bytes are printed as hex because they may hold zeros and broken UTF-8.
        if (QTest::currentTestFailed()) {
            qWarning() << "file" << file.toHex(' ');
            return;
        }
    }
}

void TestCaptureFile::channelLimit_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("exceeds");

    QTest::newRow("32 alone") << hex("AA 55 20") << 0 << 32 << false;
    QTest::newRow("33 alone") << hex("AA 55 21") << 0 << 33 << true;
    // The limit applies to the sum: 28 present and 4 more make exactly 32, which passes; in the
    // next row 30 and 4 make 34, which does not.
    QTest::newRow("4 over 28") << hex("AA 55 04") << 28 << 4 << false;
    QTest::newRow("4 over 30") << hex("AA 55 04") << 30 << 4 << true;
    // Read as signed, 0x80 is -128 and not 128, so the frame does not count as going over the
    // limit.
    QTest::newRow("0x80 is negative") << hex("AA 55 80") << 30 << -128 << false;
    QTest::newRow("0xFF is -1") << hex("AA 55 FF") << 32 << -1 << false;
    QTest::newRow("short frame") << hex("AA 55") << 32 << 0 << false;
}

void TestCaptureFile::channelLimit()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, present);
    QFETCH(int, count);
    QFETCH(bool, exceeds);
    QCOMPARE(frame::channelCount(frame), count);
    QCOMPARE(capturefile::exceedsChannelLimit(count, present), exceeds);
}

void TestCaptureFile::saveBytes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("none") << QStringList() << QByteArray();
    QTest::newRow("one frame") << QStringList{"AA 55 02 01 2C 01 F4 23"}
                               << QByteArray("AA 55 02 01 2C 01 F4 23\r\n");
    QTest::newRow("mixed kinds")
        << QStringList{"AA 55 01 00 7F 7F", "AA 55 02 01 2C 01 F4 23 | 2024-03-05 14:07:09.081"}
        << QByteArray("AA 55 01 00 7F 7F\r\nAA 55 02 01 2C 01 F4 23 | 2024-03-05 14:07:09.081\r\n");
    // One empty line still writes its line end, unlike an empty list, which writes nothing.
    QTest::newRow("empty line") << QStringList{""} << QByteArray("\r\n");
    const QString wide = QStringLiteral("AA 55 00 FF | ") + QChar(0x6D4B) + QChar(0x8BD5);
    // The expected bytes are made with the encoding of the machine running the test, so the row
    // does not assume UTF-8.
    QTest::newRow("non-ascii goes through the local encoding")
        << QStringList{wide, "AA"} << (wide + "\r\nAA\r\n").toLocal8Bit();
}

void TestCaptureFile::saveBytes()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    const QByteArray out = capturefile::captureBytes(lines.toVector());
    QCOMPARE(out, bytes);

    // What is saved reads back as the same lines, plus the empty last one.
    CaptureReader reader(capturefile::captureText(out));
    // Each saved line ends in CR LF, so n lines split into n + 1 pieces. This holds for no lines
    // too, as empty text counts as one line.
    QCOMPARE(reader.lineCount(), lines.size() + 1);
}

void TestCaptureFile::saveBytesAcrossChunks()
{
    // Lines that straddle the write pieces, one longer than a piece, and a
    // non-ASCII one in between come out as one plain concatenation.
    QVector<QString> lines;
    QString expected;
    const QString wide = QStringLiteral("AA 55 | ") + QChar(0x6D4B);
    for (int i = 0; i < 200000; ++i) {
        // An ordinary line has 23 characters and 25 bytes with its line end, so the whole text
        // comes to about 5 MB. The last two digits change with i, so lines lost or swapped at a
        // piece boundary would show.
        QString line = QStringLiteral("AA 55 02 01 2C 01 F4 %1").arg(i % 256, 2, 16, QLatin1Char('0'));
        if (i == 1000)
            line = QString(capturefile::kPieceBytes + 5, QLatin1Char('F'));
        else if (i == 150000)
            line = wide;
        lines.append(line);
        expected += line + QStringLiteral("\r\n");
    }
    const QByteArray out = capturefile::captureBytes(lines);
    // Makes sure the text really spans several pieces; if kPieceBytes grew too large for this
    // input, the test would fail here instead of passing without crossing a boundary.
    QVERIFY(out.size() > 2 * capturefile::kPieceBytes);
    // The expected text is converted in one go, so the encoding must not change at a boundary
    // between pieces.
    QCOMPARE(out, expected.toLocal8Bit());
}

void TestCaptureFile::defaultName()
{
    // The 81 milliseconds must not appear in the name, and single digits such as 7 must come out
    // padded to two.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9, 81));
    QCOMPARE(capturefile::defaultSaveName(when), QStringLiteral("Palvitra_2024-03-05_14-07-09"));
}

// Creates no application object, so tests added here cannot use widgets or rely on one being
// there.
QTEST_APPLESS_MAIN(TestCaptureFile)
#include "tst_capturefile.moc"
