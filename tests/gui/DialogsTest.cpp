// The About box and the wait dialog as a user sees them, and Chinese text on screen.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>

#include "AboutDlg.h"
#include "GuiTestUtil.h"
#include "NothrowNewFault.h"
#include "WaitDialog.h"

namespace {

// Debug lines written for its life.
class DebugLines
{
public:
    // Points the static list pointer at this object's list before installing the handler, so the
    // first message is already caught. The previous handler is kept for the destructor. Since
    // ms_pLines is static, only one instance can collect at a time.
    DebugLines()
    {
        ms_pLines = &m_lstLines;
        m_fnPrevious = qInstallMessageHandler(&DebugLines::Handler);
    }
    ~DebugLines()
    {
        // Restores the previous handler first, then clears the pointer. Any message that still
        // reaches Handler is then ignored.
        qInstallMessageHandler(m_fnPrevious);
        ms_pLines = nullptr;
    }
    const QStringList& Lines() const { return m_lstLines; }

private:
    // Static because qInstallMessageHandler takes a plain function. It keeps every message,
    // whatever its type.
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& strLine)
    {
        if (ms_pLines != nullptr) {
            ms_pLines->append(strLine);
        }
    }
    static QStringList* ms_pLines;
    QStringList m_lstLines;
    QtMessageHandler m_fnPrevious = nullptr;
};
QStringList* DebugLines::ms_pLines = nullptr;

#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
// The version text the About box must show for each build variant.
const char* const kVersion = "1,0,1903,8201";
#else
const char* const kVersion = "1,0,1908,9101";
#endif

// Returns the first child label whose text begins with "Version: ", or nullptr.
QLabel* TextLabel(QWidget* pDialog)
{
    for (QLabel* pLabel : pDialog->findChildren<QLabel*>()) {
        if (pLabel->text().startsWith("Version: ")) {
            return pLabel;
        }
    }
    return nullptr;
}

// Returns the first child label that holds a non-null pixmap, or nullptr.
QLabel* PictureLabel(QWidget* pDialog)
{
    for (QLabel* pLabel : pDialog->findChildren<QLabel*>()) {
        if (!pLabel->pixmap(Qt::ReturnByValue).isNull()) {
            return pLabel;
        }
    }
    return nullptr;
}

// Dark pixels of a rendered text: how much ink it left.
int InkPixels(const QImage& objImage)
{
    int nInk = 0;
    // Converts to 8-bit gray and counts pixels darker than mid-gray (below 128).
    const QImage objGray = objImage.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < objGray.height(); ++y) {
        const uchar* pLine = objGray.constScanLine(y);
        for (int x = 0; x < objGray.width(); ++x) {
            nInk += pLine[x] < 128 ? 1 : 0;
        }
    }
    return nInk;
}

} // namespace

TEST(AboutDlg, ShowsTheVariantsVersionAndTheNotice)
{
    QWidget objMain;
    objMain.show();
    CAboutDlg objAbout(&objMain);
    QLabel* pText = TextLabel(&objAbout);
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->textFormat(), Qt::RichText);
    // Version, a blank, then one empty line before the notice with the years.
    const QString strVersionLine = QString("Version: %1 <br><br>").arg(kVersion);
    EXPECT_TRUE(pText->text().startsWith(strVersionLine)) << pText->text().toStdString();
    EXPECT_TRUE(pText->text().contains("2015-2019"));
    // No unfilled argument placeholder may remain in the text.
    EXPECT_FALSE(pText->text().contains("%1"));
    EXPECT_FALSE(pText->text().contains("%2"));
#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
    EXPECT_EQ(objAbout.windowTitle(), "About " + QCoreApplication::applicationName());
    EXPECT_TRUE(pText->text().contains("Copyright"));
#else
    EXPECT_EQ(objAbout.windowTitle(), QString::fromUtf8("关于") + QCoreApplication::applicationName());
    EXPECT_TRUE(pText->text().contains(QString::fromUtf8("版权所有")));
#endif
}

TEST(AboutDlg, PictureBesideTextAndOkAtTheRight)
{
    QWidget objMain;
    objMain.show();
    CAboutDlg objAbout(&objMain);
    // Compared as a pixmap stores them (premultiplied), so that rounding cannot differ.
    const QImage objProgramIcon =
        QImage(":CKestrel/images/Kestrel.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QLabel* pPicture = PictureLabel(&objAbout);
    ASSERT_NE(pPicture, nullptr);
    // The picture must be the program icon at 128x128. The window icon, scaled to 128x128, must
    // match it too.
    EXPECT_EQ(pPicture->pixmap(Qt::ReturnByValue).size(), QSize(128, 128));
    EXPECT_TRUE(pPicture->pixmap(Qt::ReturnByValue)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied) == objProgramIcon);
    EXPECT_TRUE(objAbout.windowIcon()
                    .pixmap(128, 128)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied) == objProgramIcon);

    // The frame offers a close button and nothing else.
    const Qt::WindowFlags nFlags = objAbout.windowFlags();
    EXPECT_TRUE(nFlags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(nFlags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(nFlags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(nFlags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(nFlags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(objAbout.windowType(), Qt::Dialog);

    ModalAnswer objAnswer;
    // The callback inspects the dialog while exec runs. Click then answers with OK, so exec
    // returns Accepted.
    objAnswer.OnOpen([&](QWidget* pOpen) {
        EXPECT_EQ(pOpen, &objAbout);
        QLabel* pText = TextLabel(pOpen);
        ASSERT_NE(pText, nullptr);
        const QList<QPushButton*> lstButtons = pOpen->findChildren<QPushButton*>();
        ASSERT_EQ(lstButtons.size(), 1);
        const QRect objPicture = pPicture->geometry();
        const QRect objText = pText->geometry();
        const QRect objButton = lstButtons[0]->geometry();
        // Layout: picture left of the text, the text above the button, and the only button in the
        // right half.
        EXPECT_LE(objPicture.right(), objText.left()) << "picture left of the text";
        EXPECT_LE(objText.bottom(), objButton.top()) << "button row below";
        EXPECT_GT(objButton.left(), pOpen->width() / 2) << "button at the right";
        EXPECT_FALSE(SaveScreenshot(pOpen, "about_box").isEmpty());
    });
    objAnswer.Click(QObject::tr("OK"));
    EXPECT_EQ(objAbout.exec(), int(QDialog::Accepted));
    ASSERT_TRUE(objAnswer.Seen().bAnswered);
    EXPECT_EQ(objAnswer.Seen().lstButtons, QStringList{QObject::tr("OK")});
    EXPECT_EQ(objAnswer.Seen().strTitle, objAbout.windowTitle());
    EXPECT_TRUE(objMain.isVisible()) << "the main window goes on unchanged";
}

TEST(AboutDlg, EscapeClosesItRejected)
{
    CAboutDlg objAbout;
    ModalAnswer objAnswer;
    objAnswer.Press(Qt::Key_Escape);
    EXPECT_EQ(objAbout.exec(), int(QDialog::Rejected));
    EXPECT_TRUE(objAnswer.Seen().bAnswered);
}

// Debug lines are for developers and stay English in both variants; the box that is left
// can still be closed.
TEST(AboutDlg, ALabelThatCannotBeMadeWritesTheEnglishDebugLine)
{
    const struct
    {
        const char* szWhat;
        int nLetThrough;
    } kCases[] = {{"the picture", 0}, {"the text", 1}};
    for (const auto& objCase : kCases) {
        SCOPED_TRACE(objCase.szWhat);
        DebugLines objLines;
        std::unique_ptr<CAboutDlg> pAbout;
        {
            // The refusal is scoped to construction alone, so the checks and exec below allocate
            // normally.
            CRefuseNothrowNew objRefuse(0, objCase.nLetThrough);
            pAbout.reset(new CAboutDlg);
        }
        QStringList lstFailures;
        for (const QString& strLine : objLines.Lines()) {
            if (strLine.contains(" warning:")) {
                // Keeps the text after " warning:", which is 9 characters long. For example,
                // "f.cpp(5)F warning:Failed" becomes "Failed".
                lstFailures << strLine.mid(strLine.indexOf(" warning:") + 9);
            }
        }
        EXPECT_EQ(lstFailures, (QStringList{"Failed to creat UI control.", "Failed to create widgets"}));
        // After a failure, no label remains, yet Escape must still close the box.
        EXPECT_TRUE(pAbout->findChildren<QLabel*>().isEmpty()) << "what was made is deleted";
        ModalAnswer objAnswer;
        objAnswer.Press(Qt::Key_Escape);
        EXPECT_EQ(pAbout->exec(), int(QDialog::Rejected));
    }
}

TEST(WaitDialog, ModalFixedSizeWithARunningAnimationAndItsText)
{
    CWaitDialog objWait;
    EXPECT_TRUE(objWait.isModal());
    // Equal minimum and maximum sizes fix the dialog at 240x100.
    EXPECT_EQ(objWait.minimumSize(), QSize(240, 100));
    EXPECT_EQ(objWait.maximumSize(), QSize(240, 100));

    QMovie* pMovie = nullptr;
    QLabel* pInfo = nullptr;
    // The label that shows a movie is the animation. Any other label, the last one found, is taken
    // as the info text.
    for (QLabel* pLabel : objWait.findChildren<QLabel*>()) {
        if (pLabel->movie() != nullptr) {
            pMovie = pLabel->movie();
        } else {
            pInfo = pLabel;
        }
    }
    ASSERT_NE(pMovie, nullptr);
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(pMovie->frameCount(), 12);
    // The animation already runs before show, and the info text starts empty.
    EXPECT_EQ(pMovie->state(), QMovie::Running);
    EXPECT_TRUE(pInfo->wordWrap());
    EXPECT_TRUE(pInfo->text().isEmpty());

    const QString strInfo =
        QCoreApplication::translate("CResetHandlerThread", "Reset/Reconnect the longest 38S");
    // SetInfomation puts the given text into the info label unchanged.
    objWait.SetInfomation(strInfo);
    EXPECT_EQ(pInfo->text(), strInfo);

    objWait.show();
    EXPECT_EQ(objWait.size(), QSize(240, 100));
    const int nFirst = pMovie->currentFrameNumber();
    // WaitUntil polls for up to 2000 ms until the frame number changes.
    EXPECT_TRUE(WaitUntil([&] { return pMovie->currentFrameNumber() != nFirst; }, 2000))
        << "the wheel turns";
    EXPECT_FALSE(SaveScreenshot(&objWait, "wait_dialog").isEmpty());
}

TEST(ChineseText, RendersWithRealGlyphs)
{
    // A missing glyph draws the same empty box for every character, so two different
    // characters that render alike mean the font has none of them.
    const QString kChars[] = {QString::fromUtf8("关"), QString::fromUtf8("于"),
                              QString::fromUtf8("确")};
    QList<QImage> lstImages;
    for (const QString& strChar : kChars) {
        QLabel objLabel(strChar);
        objLabel.setAutoFillBackground(true);
        objLabel.setStyleSheet("QLabel { background: white; color: black; }");
        objLabel.show();
        const QImage objImage = objLabel.grab().toImage();
        // Each character must leave more than 10 dark pixels. Each pair of characters must also
        // render differently.
        EXPECT_GT(InkPixels(objImage), 10) << strChar.toStdString();
        lstImages << objImage;
    }
    EXPECT_NE(lstImages[0], lstImages[1]);
    EXPECT_NE(lstImages[1], lstImages[2]);
    EXPECT_NE(lstImages[0], lstImages[2]);
}
