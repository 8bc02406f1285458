// The compiled-in resource collection: images by format, size and channels, the two
// animations, storage, and the Chinese catalogue by context.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QResource>
#include <QTranslator>

namespace {

// Expected facts for one compiled-in image, checked against both Qt's decoders and the raw file
// bytes. nFrames is 1 for a still image, and an nFrameMs of 0 marks a still, which the animation
// test skips.
struct ImageFacts
{
    const char* szPath;
    const char* szFormat;
    int nWidth;
    int nHeight;
    // Compared with byte 25 of the PNG header, so it must agree with the file's stored colour type
    // and not only with what QImage reports after decoding.
    bool bAlpha;      // PNG colour type 6 (RGBA) against 2 (RGB)
    int nFrames;      // animations only
    int nFrameMs;     // animations only
};

// The paths also serve as the list of files the resource directory must hold, so adding or
// removing an image there means adding or removing its row here.
const ImageFacts kImages[] = {
    {":CKestrel/images/Kestrel.png", "png", 128, 128, true, 1, 0},
    {":CKestrel/images/pc.png", "png", 128, 128, true, 1, 0},
    {":CKestrel/images/NIC.png", "png", 128, 128, true, 1, 0},
    {":CKestrel/images/Device.png", "png", 32, 32, true, 1, 0},
    {":CKestrel/images/Warning_Red.png", "png", 128, 128, true, 1, 0},
    {":CKestrel/images/warning.png", "png", 16, 16, false, 1, 0},
    {":CKestrel/images/Warning_Yellow.png", "png", 128, 128, true, 1, 0},
    {":CKestrel/images/progress.gif", "gif", 32, 32, true, 12, 50},
    {":CKestrel/images/UpdateDeviceList.gif", "gif", 37, 37, true, 16, 100},
};

// An empty array stands for both a missing resource and an empty file; callers assert it is
// non-empty, so either case fails there.
QByteArray ReadAll(const QString& strPath)
{
    QFile objFile(strPath);
    if (!objFile.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return objFile.readAll();
}

// Reads four bytes at nOffset as a big-endian unsigned number, e.g. 00 00 00 80 gives 128. It does
// no bounds check: callers make sure four bytes exist, as ParseQm does before each call and the
// PNG test does with its size of at least 26.
quint32 Be32(const QByteArray& data, int nOffset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + nOffset;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// One message as read from the catalogue bytes. nTranslations counts every translation entry,
// including empty ones, so a value above 1 shows the message has more than one form.
struct QmMessage
{
    QByteArray context;
    QByteArray source;
    QByteArray comment;
    QString translation;
    int nTranslations = 0;
};

// Reads the messages of a compiled catalogue straight from its bytes, so that the count and
// the contexts are checked independently of QTranslator's look-up.
bool ParseQm(const QByteArray& data, std::vector<QmMessage>& vecMessages, bool& bHasLanguage,
             int& nHashes)
{
    static const unsigned char kMagic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                             0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    // Anything shorter than the 16-byte header, or with other leading bytes, is rejected before
    // any block is read.
    if (data.size() < 16 || memcmp(data.constData(), kMagic, 16) != 0) {
        return false;
    }
    bHasLanguage = false;
    nHashes = -1;
    QByteArray messages;
    bool bHaveMessages = false;
    int nPos = 16;
    // Each block is one tag byte, a four-byte big-endian length and that many body bytes. For
    // example, at nPos 16 a block of length 448 moves nPos to 16 + 5 + 448 = 469. Tags the code
    // does not know are skipped by their length.
    while (nPos < data.size()) {
        if (nPos + 5 > data.size()) {
            return false;
        }
        const int nTag = static_cast<unsigned char>(data[nPos]);
        const quint32 nLen = Be32(data, nPos + 1);
        nPos += 5;
        // A length that runs past the end of the data ends the parse with false, instead of
        // reading beyond the array.
        if (nLen > quint32(data.size() - nPos)) {
            return false;
        }
        const QByteArray body = data.mid(nPos, int(nLen));
        nPos += int(nLen);
        if (nTag == 0x42) {
            // Each hash entry takes 8 bytes, so a 448-byte block gives 56, the count the catalogue
            // test expects.
            nHashes = int(nLen / 8);
        } else if (nTag == 0x69) {
            messages = body;
            bHaveMessages = true;
        } else if (nTag == 0xa7) {
            bHasLanguage = true;
        }
    }
    // Without a message block there is nothing to list, so the parse fails even if every other
    // block was well formed.
    if (!bHaveMessages) {
        return false;
    }
    int i = 0;
    QmMessage objMsg;
    // Inside the message block, tag 1 closes the current message and has no length. Every other
    // tag carries a four-byte length. A message whose closing tag 1 never comes is not added to
    // the list.
    while (i < messages.size()) {
        const int nTag = static_cast<unsigned char>(messages[i++]);
        if (nTag == 1) { // end of message
            vecMessages.push_back(objMsg);
            objMsg = QmMessage();
            continue;
        }
        if (i + 4 > messages.size()) {
            return false;
        }
        const quint32 nLen = Be32(messages, i);
        i += 4;
        // A length of all ones marks a translation with no body. It counts toward nTranslations
        // but no bytes are consumed.
        if (nTag == 3 && nLen == 0xffffffffu) { // null translation
            ++objMsg.nTranslations;
            continue;
        }
        if (nLen > quint32(messages.size() - i)) {
            return false;
        }
        const QByteArray body = messages.mid(i, int(nLen));
        i += int(nLen);
        switch (nTag) {
        case 3: { // translation, UTF-16 big endian
            // Each pair of bytes becomes one character, high byte first, e.g. 00 41 gives 'A'. An
            // odd length drops the last byte because of nLen / 2.
            QString strText(int(nLen / 2), Qt::Uninitialized);
            for (int k = 0; k < strText.size(); ++k) {
                strText[k] = QChar(ushort((uchar(body[2 * k]) << 8) | uchar(body[2 * k + 1])));
            }
            objMsg.translation = strText;
            ++objMsg.nTranslations;
            break;
        }
        case 6: objMsg.source = body; break;
        case 7: objMsg.context = body; break;
        case 8: objMsg.comment = body; break;
        // An unknown tag inside a message makes the whole parse fail, because its body cannot be
        // placed in any field.
        default: return false;
        }
    }
    return true;
}

const char* const kCatalogue = ":CKestrel/Kestrel_CN.qm";

} // namespace

TEST(ResourceImages, EachHasItsFormatSizeAndChannels)
{
    for (const ImageFacts& objFacts : kImages) {
        SCOPED_TRACE(objFacts.szPath);
        const QByteArray data = ReadAll(objFacts.szPath);
        ASSERT_FALSE(data.isEmpty());

        QImageReader objReader(objFacts.szPath);
        EXPECT_EQ(objReader.format(), QByteArray(objFacts.szFormat));
        EXPECT_EQ(objReader.size(), QSize(objFacts.nWidth, objFacts.nHeight));
        const QImage objImage(objFacts.szPath);
        ASSERT_FALSE(objImage.isNull());
        EXPECT_EQ(objImage.size(), QSize(objFacts.nWidth, objFacts.nHeight));

        // In a PNG, the 8-byte signature is followed by the IHDR chunk's length and then its type
        // at offset 12. Width and height follow at 16 and 20, bit depth at 24 and colour type at
        // 25.
        if (QByteArray(objFacts.szFormat) == "png") {
            // IHDR: width, height, bit depth, colour type.
            ASSERT_GE(data.size(), 26);
            EXPECT_EQ(data.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(data.mid(12, 4), QByteArray("IHDR"));
            EXPECT_EQ(Be32(data, 16), quint32(objFacts.nWidth));
            EXPECT_EQ(Be32(data, 20), quint32(objFacts.nHeight));
            EXPECT_EQ(int(uchar(data[24])), 8);
            EXPECT_EQ(int(uchar(data[25])), objFacts.bAlpha ? 6 : 2);
            EXPECT_EQ(objImage.hasAlphaChannel(), objFacts.bAlpha);
        } else {
            // For the animations only the header version is checked here; sizes were checked
            // through Qt above.
            EXPECT_EQ(data.left(6), QByteArray("GIF89a"));
        }
    }
}

TEST(ResourceImages, AnimationsRepeatWithTheirFramesAndDelays)
{
    for (const ImageFacts& objFacts : kImages) {
        // Stills have a zero delay in the table and are skipped.
        if (objFacts.nFrameMs == 0) {
            continue;
        }
        SCOPED_TRACE(objFacts.szPath);
        QMovie objMovie(objFacts.szPath);
        ASSERT_TRUE(objMovie.isValid());
        EXPECT_EQ(objMovie.format(), QByteArray("gif"));
        EXPECT_EQ(objMovie.frameCount(), objFacts.nFrames);
        EXPECT_EQ(objMovie.loopCount(), -1) << "repeats without end";
        // Delays as stored in the file (QMovie's own delay has the decoding time taken off).
        QImageReader objReader(objFacts.szPath);
        EXPECT_EQ(objReader.imageCount(), objFacts.nFrames);
        EXPECT_EQ(objReader.loopCount(), -1);
        // The reader gives the delay stored in the file for the frame just read, so each of the
        // nFrames frames must carry the same delay.
        for (int i = 0; i < objFacts.nFrames; ++i) {
            const QImage objFrame = objReader.read();
            ASSERT_FALSE(objFrame.isNull()) << "frame " << i;
            EXPECT_EQ(objFrame.size(), QSize(objFacts.nWidth, objFacts.nHeight));
            EXPECT_EQ(objReader.nextImageDelay(), objFacts.nFrameMs) << "frame " << i;
        }
        EXPECT_TRUE(objReader.read().isNull()) << "no frame beyond the count";
        // Every frame differs from the one before: the wheel turns on each step.
        QImage objPrev;
        // The loop runs one step past the last frame so the wrap-around is compared too. With 12
        // frames, step 12 jumps back to frame 0 and compares it with frame 11.
        for (int i = 0; i <= objFacts.nFrames; ++i) {
            ASSERT_TRUE(objMovie.jumpToFrame(i % objFacts.nFrames));
            // Both frames are converted to one format, so the comparison reflects their pixels
            // rather than a difference in stored format.
            const QImage objFrame = objMovie.currentImage().convertToFormat(QImage::Format_ARGB32);
            if (!objPrev.isNull()) {
                EXPECT_NE(objFrame, objPrev) << "frame " << i % objFacts.nFrames;
            }
            objPrev = objFrame;
        }
    }
}

TEST(ResourceCollection, HoldsExactlyItsFilesUncompressed)
{
    // Names are sorted case-sensitively, so "Kestrel_CN.qm" comes before "images" because an
    // uppercase K sorts before a lowercase i.
    const QStringList lstTop = QDir(":CKestrel").entryList(QDir::AllEntries, QDir::Name);
    EXPECT_EQ(lstTop, QStringList({"Kestrel_CN.qm", "images"}));
    QStringList lstImages = QDir(":CKestrel/images").entryList(QDir::Files, QDir::Name);
    QStringList lstExpected;
    for (const ImageFacts& objFacts : kImages) {
        // Only the last path part is kept, e.g. "pc.png", and the list is sorted the same
        // case-sensitive way as QDir's listing.
        lstExpected << QString(objFacts.szPath).section('/', -1);
    }
    lstExpected.sort();
    EXPECT_EQ(lstImages, lstExpected);

    QStringList lstAll = {kCatalogue};
    for (const ImageFacts& objFacts : kImages) {
        lstAll << objFacts.szPath;
    }
    for (const QString& strPath : lstAll) {
        SCOPED_TRACE(strPath.toStdString());
        QResource objResource(strPath);
        ASSERT_TRUE(objResource.isValid());
        // Each resource must be stored uncompressed; a compressed entry fails here even when it
        // decodes correctly.
        EXPECT_EQ(objResource.compressionAlgorithm(), QResource::NoCompression);
    }
}

TEST(Catalogue, Holds56MessagesInFourContextsWithoutLanguageTag)
{
    std::vector<QmMessage> vecMessages;
    // Both outputs start at values other than the expected ones, so the checks pass only if
    // ParseQm overwrites them: it clears the flag and sets nHashes from the hash block, or to -1
    // when that block is absent.
    bool bHasLanguage = true;
    int nHashes = 0;
    ASSERT_TRUE(ParseQm(ReadAll(kCatalogue), vecMessages, bHasLanguage, nHashes));
    EXPECT_EQ(vecMessages.size(), 56u);
    EXPECT_EQ(nHashes, 56);
    EXPECT_FALSE(bHasLanguage);

    std::map<QByteArray, int> mapPerContext;
    std::set<std::pair<QByteArray, QByteArray>> setKeys;
    QTranslator objTranslator;
    ASSERT_TRUE(objTranslator.load(kCatalogue));
    for (const QmMessage& objMsg : vecMessages) {
        SCOPED_TRACE(objMsg.context.toStdString() + " / " + objMsg.source.toStdString());
        ++mapPerContext[objMsg.context];
        // The set's insert reports false for a context and source pair seen before, which flags a
        // duplicate message.
        EXPECT_TRUE(setKeys.insert({objMsg.context, objMsg.source}).second) << "listed twice";
        EXPECT_TRUE(objMsg.comment.isEmpty());
        EXPECT_EQ(objMsg.nTranslations, 1) << "no plural forms";
        EXPECT_FALSE(objMsg.translation.isEmpty());
        // The look-up finds each message by its context and exact source text.
        EXPECT_EQ(objTranslator.translate(objMsg.context, objMsg.source), objMsg.translation);
    }
    // 4 + 14 + 1 + 37 = 56, matching the message count checked above.
    const std::map<QByteArray, int> mapExpected = {
        {"CKestrel", 4}, {"CIPConfigWnd", 14}, {"CResetHandlerThread", 1}, {"QObject", 37}};
    EXPECT_EQ(mapPerContext, mapExpected);
}

TEST(Catalogue, TranslatesOnlyInTheContextsItHolds)
{
    QTranslator objTranslator;
    ASSERT_TRUE(objTranslator.load(kCatalogue));
    struct Case
    {
        const char* szContext;
        const char* szSource;
        // A null expectation means the look-up must return a null string, so the caller's own
        // English text would be used.
        const char* szExpected; // nullptr: no message, the text stays English
    };
    const Case kCases[] = {
        {"CKestrel", "Kestrel", "IP配置工具"},
        {"CKestrel", "&Help", "帮助(&H)"},
        {"CKestrel", "&About", "关于(&A)"},
        {"CKestrel", "Error", "Error"},
        {"CIPConfigWnd", "Error", "Error"},
        {"CIPConfigWnd", "DHCP", "DHCP"},
        {"CIPConfigWnd", "LLA", "LLA"},
        {"QObject", "DHCP", "DHCP"},
        {"QObject", "LLA", "LLA"},
        {"QObject", "Yes", "确定"},
        {"QObject", "No", "取消"},
        {"QObject", "OK", "确认"},
        {"QObject", "Warning", "警告"},
        {"QObject", "About ", "关于"},
        {"QObject", "Unknown", "未知"},
        {"QObject", "UnKnown", "未知"},
        {"QObject", "GateWay", "默认网关"},
        {"QObject", "Gateway", "默认网关"},
        {"CIPConfigWnd", "Gateway", "默认网关"},
        {"CResetHandlerThread", "Reset/Reconnect the longest 38S", "复位/重连最长时间38S"},
        // A text is translated only for the context that holds it.
        {"CIPConfigWnd", "Refresh Devices", "刷新设备"},
        {"QObject", "Refresh Devices", nullptr},
        // The trailing blank makes two messages.
        {"CIPConfigWnd", "IP Address ", "IP地址"},
        {"QObject", "IP Address", "IP地址"},
        {"CIPConfigWnd", "IP Address", nullptr},
        {"QObject", "IP Address ", nullptr},
        {"QObject", "About", nullptr},
        // Looked up by the code but not in the catalogue.
        {"CKestrel", "Thread is running, please try later", nullptr},
        {"CDeviceTreeWnd", "System", nullptr},
        {"CIPConfigWnd", "CIPConfigWnd::__CreateWidgets error!", nullptr},
        {"CIPConfigWnd",
         "Configure some devices failed,please see those marked red or check if the device is "
         "offline",
         nullptr},
    };
    for (const Case& objCase : kCases) {
        SCOPED_TRACE(std::string(objCase.szContext) + " / " + objCase.szSource);
        const QString strGot = objTranslator.translate(objCase.szContext, objCase.szSource);
        if (objCase.szExpected == nullptr) {
            // isNull is stricter than isEmpty: it separates a missing message from one whose
            // translation is empty.
            EXPECT_TRUE(strGot.isNull()) << strGot.toStdString();
        } else {
            EXPECT_EQ(strGot, QString::fromUtf8(objCase.szExpected));
        }
    }
}

TEST(Catalogue, AboutTemplateKeepsTheVersionLine)
{
    QTranslator objTranslator;
    ASSERT_TRUE(objTranslator.load(kCatalogue));
    const char* szTemplate = "Version: %1 <br><br>Copyright (C) %2 Kestrel contributors";
    const QString strChinese = objTranslator.translate("QObject", szTemplate);
    // The translated template must keep its opening unchanged so the version still fills %1, and
    // it must still contain %2.
    EXPECT_TRUE(strChinese.startsWith("Version: %1 <br><br>")) << strChinese.toStdString();
    EXPECT_TRUE(strChinese.contains("%2"));
    // This guards against a template that matched nothing and came back unchanged.
    EXPECT_NE(strChinese, QString(szTemplate));
}

TEST(Catalogue, InstalledOnlyInTheX86Variant)
{
#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
    // In the ARM64 variant the look-ups must give back the English source text; otherwise they
    // must give the Chinese texts of the catalogue.
    EXPECT_EQ(QCoreApplication::translate("CKestrel", "Kestrel"), QString("Kestrel"));
    EXPECT_EQ(QObject::tr("Yes"), QString("Yes"));
    EXPECT_EQ(QCoreApplication::translate("CIPConfigWnd", "Refresh Devices"),
              QString("Refresh Devices"));
#else
    EXPECT_EQ(QCoreApplication::translate("CKestrel", "Kestrel"), QString::fromUtf8("IP配置工具"));
    EXPECT_EQ(QObject::tr("Yes"), QString::fromUtf8("确定"));
    EXPECT_EQ(QCoreApplication::translate("CIPConfigWnd", "Refresh Devices"),
              QString::fromUtf8("刷新设备"));
#endif
    // Whatever the variant, a text outside its context stays English.
    EXPECT_EQ(QObject::tr("Refresh Devices"), QString("Refresh Devices"));
}
