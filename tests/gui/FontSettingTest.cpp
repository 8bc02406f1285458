// The application font that Kestrel's start-up sets, and the measured size of one character.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

#include "FontSetting.h"

namespace {

// Restores the application font that the test main set up.
class FontSettingTest : public ::testing::Test
{
protected:
    void TearDown() override { QApplication::setFont(m_objFont); }

    QFont m_objFont = QApplication::font();
};

} // namespace

TEST_F(FontSettingTest, InstalledFamilyIsTakenAnyOtherNameKeepsThePresentFamily)
{
    const QString strPresent = QApplication::font().family();
    QString strOther;
    for (const QString& strFamily : QFontDatabase().families()) {
        if (strFamily != strPresent && strFamily != "Default") {
            strOther = strFamily;
            break;
        }
    }
    ASSERT_FALSE(strOther.isEmpty()) << "a second font family is installed";

    struct Case
    {
        QString strAsked;
        int nSize;
        QString strExpected;
    };
    const Case aCases[] = {
        {"Default", 9, strPresent},
        {strOther, 11, strOther},
        {"No Such Family Installed", 13, strPresent},
    };
    for (const Case& objCase : aCases) {
        SCOPED_TRACE(objCase.strAsked.toStdString());
        QApplication::setFont(m_objFont);
        CFontSetting::SetApplicationFont(objCase.strAsked, objCase.nSize);
        EXPECT_EQ(QApplication::font().family(), objCase.strExpected);
        EXPECT_EQ(QApplication::font().pointSize(), objCase.nSize);
        // The cached size of "T" is measured again in the new font.
        const QRect objExpected = QFontMetrics(QApplication::font()).boundingRect("T");
        EXPECT_EQ(CFontSetting::GetFontBoundingRect(), objExpected);
        EXPECT_EQ(CFontSetting::GetFontBoundingRectHeight(), objExpected.bottom() - objExpected.top() + 1);
        EXPECT_EQ(CFontSetting::GetFontBoundingRectWidth(), objExpected.right() - objExpected.left() + 1);
    }
}
