// The window program's error record and its debug line. Each test runs in a process of its
// own under CTest, so the start state is the state before main.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "GuiError.h"
#include "GuiLog.h"

namespace {
QStringList g_lstLines;
QtMsgType g_nLastType = QtFatalMsg;

void CaptureMessage(QtMsgType nType, const QMessageLogContext&, const QString& strMessage)
{
    g_nLastType = nType;
    g_lstLines << strMessage;
}
} // namespace

TEST(GuiError, StartsSuccessfulWithEmptyText)
{
    EXPECT_TRUE(CGuiError::IsSuccess());
    EXPECT_TRUE(CGuiError::GetLastErrorInfo().isEmpty());
}

TEST(GuiError, RecordedFailureStaysUntilReset)
{
    const QString strPanel = QObject::tr("Failed to create IP configuration window");
    CGuiError::SetSuccessStatus(false);
    CGuiError::SetLastErrorInfo(strPanel);
    EXPECT_FALSE(CGuiError::IsSuccess());
    EXPECT_EQ(CGuiError::GetLastErrorInfo(), strPanel);
#if !(defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64)
    EXPECT_EQ(CGuiError::GetLastErrorInfo(), QString::fromUtf8("创建IP配置窗口失败"));
#endif

    // A later failure overwrites the text; storing a text never clears the flag.
    const QString strTree = QObject::tr("Failed to create device list window");
    CGuiError::SetLastErrorInfo(strTree);
    EXPECT_EQ(CGuiError::GetLastErrorInfo(), strTree);
    EXPECT_FALSE(CGuiError::IsSuccess());

    CGuiError::Reset();
    EXPECT_TRUE(CGuiError::IsSuccess());
    EXPECT_TRUE(CGuiError::GetLastErrorInfo().isEmpty());
}

TEST(GuiLog, WarningIsOneDebugLineWithSourceLineAndFunction)
{
    g_lstLines.clear();
    QtMessageHandler pPrevious = qInstallMessageHandler(CaptureMessage);
    const int nLine = __LINE__ + 1;
    KESTREL_GUI_WARNING("Failed to set infomation");
    KESTREL_GUI_WARNING(QString::fromUtf8("警告 %1").arg(7));
    qInstallMessageHandler(pPrevious);

    ASSERT_EQ(g_lstLines.size(), 2);
    EXPECT_EQ(g_nLastType, QtDebugMsg);
    const QString strPrefix = QString("%1(%2)%3 warning:").arg(__FILE__).arg(nLine).arg(__FUNCTION__);
    EXPECT_EQ(g_lstLines[0], strPrefix + "Failed to set infomation");
    EXPECT_EQ(g_lstLines[1],
              QString("%1(%2)%3 warning:").arg(__FILE__).arg(nLine + 1).arg(__FUNCTION__) +
                  QString::fromUtf8("警告 7"));
}
