/*
 * Answers modal boxes the way a user would. Click or Press stores the wanted button or key, then
 * starts a 10 ms poll with a deadline. Each tick looks for a visible active modal widget. On the
 * first one it stops polling, records what the box shows into ModalSeen, runs the one-shot OnOpen
 * callback, and then presses the key or clicks the button. Done turns true once a box was handled
 * or the deadline passed. ShownText and VisibleButtons let comparisons use the texts and order
 * that a user reads.
 */
#include "GuiTestUtil.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {
// Buttons in the order the user sees them: a message box's button box lays them out by
// role and platform, so ask the layout; other dialogs give the order of their children.
QList<QAbstractButton*> VisibleButtons(QWidget* pBox)
{
    QList<QAbstractButton*> lstButtons = pBox->findChildren<QAbstractButton*>();
    // Hidden buttons are dropped so that only what is on screen is recorded or clicked.
    lstButtons.erase(std::remove_if(lstButtons.begin(), lstButtons.end(),
                                    [](QAbstractButton* p) { return !p->isVisible(); }),
                     lstButtons.end());
    // Positions are mapped into the box's coordinates and sorted top to bottom, then left to
    // right; for example a button at x=100 comes before one at x=200 on the same row, and buttons
    // at the same point keep their findChildren order.
    std::stable_sort(lstButtons.begin(), lstButtons.end(),
                     [pBox](QAbstractButton* a, QAbstractButton* b) {
                         const QPoint pa = a->mapTo(pBox, QPoint(0, 0));
                         const QPoint pb = b->mapTo(pBox, QPoint(0, 0));
                         return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
                     });
    return lstButtons;
}
} // namespace

QString ShownText(const QString& strText)
{
    QString strShown;
    // An '&' drops itself and keeps the next character: "&Save" gives "Save", and "A&&B" gives
    // "A&B". A trailing lone '&' is kept, because there is no next character.
    for (int i = 0; i < strText.size(); ++i) {
        if (strText[i] == '&' && i + 1 < strText.size()) {
            ++i;
        }
        strShown += strText[i];
    }
    return strShown;
}

ModalAnswer::ModalAnswer()
{
    // The poll keeps firing while a box's exec() runs its own event loop, which is how the box is
    // seen at all.
    m_objTimer.setInterval(10);
    connect(&m_objTimer, &QTimer::timeout, this, &ModalAnswer::__SlotPoll);
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::Click(const QString& buttonText, int timeoutMs)
{
    m_strButton = buttonText;
    m_nKey = 0;
    __Arm(timeoutMs);
}

void ModalAnswer::Press(int key, int timeoutMs)
{
    m_strButton.clear();
    m_nKey = key;
    __Arm(timeoutMs);
}

void ModalAnswer::__Arm(int timeoutMs)
{
    // Results from the previous answer are cleared, and Done stays false until this arming ends.
    m_objSeen = ModalSeen();
    m_bDone = false;
    // The deadline counts from arming, so the code that opens the box must run after Click or
    // Press.
    m_objDeadline.setRemainingTime(timeoutMs);
    m_objTimer.start();
}

void ModalAnswer::__Finish()
{
    // Polling stops before the answer is given, so a box opened by that answer is not answered by
    // the same arming.
    m_objTimer.stop();
    m_bDone = true;
}

void ModalAnswer::__Record(QWidget* pBox)
{
    m_objSeen.strClass = pBox->metaObject()->className();
    m_objSeen.strTitle = pBox->windowTitle();
    // A message box gives its text directly and may name a default button; other dialogs are read
    // from their non-empty labels, joined with newlines.
    if (QMessageBox* pMsgBox = qobject_cast<QMessageBox*>(pBox)) {
        m_objSeen.strText = pMsgBox->text();
        if (pMsgBox->defaultButton() != nullptr) {
            m_objSeen.strDefaultButton = ShownText(pMsgBox->defaultButton()->text());
        }
    } else {
        QStringList lstTexts;
        for (QLabel* pLabel : pBox->findChildren<QLabel*>()) {
            if (!pLabel->text().isEmpty()) {
                lstTexts << pLabel->text();
            }
        }
        m_objSeen.strText = lstTexts.join('\n');
    }
    for (QAbstractButton* pButton : VisibleButtons(pBox)) {
        m_objSeen.lstButtons << ShownText(pButton->text());
        QPushButton* pPush = qobject_cast<QPushButton*>(pButton);
        // Used only when no message-box default was found: the first visible default push button
        // in layout order.
        if (m_objSeen.strDefaultButton.isEmpty() && pPush != nullptr && pPush->isDefault()) {
            m_objSeen.strDefaultButton = ShownText(pPush->text());
        }
    }
}

void ModalAnswer::__SlotPoll()
{
    QWidget* pBox = QApplication::activeModalWidget();
    // A box just answered can stay the active modal widget until its exec() returns; it
    // is hidden by then.
    const bool bOpen = pBox != nullptr && pBox->isVisible();
    if (!bOpen) {
        if (m_objDeadline.hasExpired()) {
            m_objSeen.bTimedOut = true;
            __Finish();
        }
        return;
    }
    __Finish();
    __Record(pBox);
    if (m_fnOnOpen) {
        // The callback is moved out and cleared before the call, so it runs once and may install a
        // new OnOpen without having it erased.
        const std::function<void(QWidget*)> fnOnOpen = std::move(m_fnOnOpen);
        m_fnOnOpen = nullptr;
        fnOnOpen(pBox);
    }
    // A key answer skips the button search; bAnswered only means the key was sent.
    if (m_nKey != 0) {
        // The box's focus widget receives the key, as it would from the keyboard.
        QWidget* pTarget = pBox->focusWidget() != nullptr ? pBox->focusWidget() : pBox;
        QTest::keyClick(pTarget, static_cast<Qt::Key>(m_nKey));
        m_objSeen.bAnswered = true;
        return;
    }
    QAbstractButton* pTargetButton = nullptr;
    for (QAbstractButton* pButton : VisibleButtons(pBox)) {
        const bool bDefault = qobject_cast<QPushButton*>(pButton) != nullptr &&
                              static_cast<QPushButton*>(pButton)->isDefault();
        // An empty button text picks the first visible default push button; otherwise the shown
        // text must match exactly.
        if (m_strButton.isEmpty() ? bDefault : ShownText(pButton->text()) == m_strButton) {
            pTargetButton = pButton;
            break;
        }
    }
    if (pTargetButton == nullptr) {
        // Never leave a test stuck in a box it cannot answer.
        m_objSeen.bTimedOut = true;
        // The box is closed and bTimedOut is set, while bAnswered stays false.
        pBox->close();
        return;
    }
    m_objSeen.strClicked = ShownText(pTargetButton->text());
    QTest::mouseClick(pTargetButton, Qt::LeftButton);
    m_objSeen.bAnswered = true;
}

QString SaveScreenshot(QWidget* pWidget, const QString& name)
{
    const QString strDir = QStringLiteral(KESTREL_SCREENSHOT_DIR);
    // An empty path means the widget was null, or the directory could not be made, or the image
    // could not be written.
    if (pWidget == nullptr || !QDir().mkpath(strDir)) {
        return QString();
    }
    const QString strPath = strDir + "/" + name + ".png";
    if (!pWidget->grab().save(strPath, "PNG")) {
        return QString();
    }
    return strPath;
}

bool WaitUntil(const std::function<bool()>& fnCondition, int timeoutMs)
{
    // Sleeps between tests of the condition only while no event is pending.
    return QTest::qWaitFor(fnCondition, timeoutMs);
}
