// The small widgets, driven as a user drives them: typing into the address editor, the
// warning icon beside a field, keyboard navigation over radio buttons, and the question box.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "GuiTestUtil.h"
#include "Ipv4Editor.h"
#include "MyRadioButton.h"
#include "WaringLabel.h"
#include "YesNoCancelBox.h"

namespace {

// A shown, active window holding the widgets under test, as the panel holds them.
struct TestWindow
{
    // objWindow is declared before pLayout, so it already exists when the layout is created with
    // it as parent. Widgets the tests create with new and add through pLayout are reparented to
    // objWindow, so they are deleted together with the TestWindow.
    QWidget objWindow;
    QVBoxLayout* pLayout = new QVBoxLayout(&objWindow);

    // An ASSERT inside this helper only returns from Show, not from the calling test, so a test
    // goes on after a failed exposure or activation.
    void Show()
    {
        objWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&objWindow));
        // Active for Qt (shortcuts, focus) even on a display without a window manager.
        objWindow.activateWindow();
        QApplication::setActiveWindow(&objWindow);
        // WaitUntil polls until Qt reports the window as active, because shortcuts and focus
        // changes in the tests only work once this is true.
        ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &objWindow; }));
    }
};

// Clears the field with key events rather than setText, so the mask handles the edit as it handles
// typing. Ctrl+A selects all, Delete leaves only the separators (text() is then "..."), and Home
// puts the cursor at the first group.
void ClearAsUser(QLineEdit* pEdit)
{
    pEdit->setFocus();
    QTest::keyClick(pEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pEdit, Qt::Key_Delete);
    QTest::keyClick(pEdit, Qt::Key_Home);
}

} // namespace

// The spies are attached before any SlotSetValue call, so a signal from setting a value would be
// counted by the checks at the end.
TEST(Ipv4Editor, NewEditorShowsZeroAddressAndSetValueShowsDottedHostOrder)
{
    CIpv4Editor objEditor;
    QSignalSpy objValueSpy(&objEditor, &CIpv4Editor::SigValueChanged);
    QSignalSpy objEditSpy(&objEditor, &QLineEdit::textEdited);
    EXPECT_EQ(objEditor.text(), QString("0.0.0.0"));
    // Blank positions are spaces, so the toolkit reports the mask without its blank part.
    EXPECT_EQ(objEditor.inputMask(), QString("000.000.000.000"));

    // Each byte becomes one group, most significant first: C0=192, A8=168, 01=1, 64=100.
    objEditor.SlotSetValue(0xC0A80164u); // 192 in the top byte, 100 in the bottom byte
    EXPECT_EQ(objEditor.text(), QString("192.168.1.100"));
    // With all bits set, every group must show 255, with no group cut short or wrapped.
    objEditor.SlotSetValue(0xFFFFFFFFu);
    EXPECT_EQ(objEditor.text(), QString("255.255.255.255"));
    EXPECT_EQ(objValueSpy.count(), 0);
    EXPECT_EQ(objEditSpy.count(), 0) << "setting a value is not a user edit";
}

TEST(Ipv4Editor, TypingKeepsWhatTheMaskAdmits)
{
    TestWindow objWin;
    // The editor sits in a shown, active window so it can hold focus while keys are sent to it.
    CIpv4Editor* pEditor = new CIpv4Editor;
    objWin.pLayout->addWidget(pEditor);
    objWin.Show();

    struct Case
    {
        const char* szTyped;
        const char* szText;    // text() afterwards: blanks dropped, dots kept
        const char* szShown;   // what the field displays
    };
    const Case kCases[] = {
        {"192.168.1.100", "192.168.1.100", "192.168.1  .100"},
        {"10.0.0.1", "10.0.0.1", "10 .0  .0  .1  "},
        // Three digits fill a group and the cursor moves on by itself.
        {"1921681001", "192.168.100.1", "192.168.100.1  "},
        // The mask admits any digits; judging 999 is the panel's check.
        {"999.1.2.3", "999.1.2.3", "999.1  .2  .3  "},
        // Letters and signs are refused; a dot jumps to the next group.
        {"abc", "...", "   .   .   .   "},
        {"-1.2", "1.2..", "1  .2  .   .   "},
        {"1..2", "1.2..", "1  .2  .   .   "},
        // Nothing goes beyond the fourth group.
        {"12345678901234", "123.456.789.012", "123.456.789.012"},
        {"1.2.3.4.5", "1.2.3.45", "1  .2  .3  .45 "},
    };
    // Each case starts from a cleared field and fresh spies, so the signal counts cover only that
    // case's typing.
    for (const Case& objCase : kCases) {
        SCOPED_TRACE(objCase.szTyped);
        ClearAsUser(pEditor);
        // ASSERT ends the test if clearing failed, since every later case would otherwise start
        // from leftover text.
        ASSERT_EQ(pEditor->text(), QString("..."));
        QSignalSpy objEditSpy(pEditor, &QLineEdit::textEdited);
        QSignalSpy objValueSpy(pEditor, &CIpv4Editor::SigValueChanged);
        // keyClicks sends one key press per character, so the mask judges each character in turn,
        // as it does for real typing.
        QTest::keyClicks(pEditor, objCase.szTyped);
        EXPECT_EQ(pEditor->text(), QString(objCase.szText));
        EXPECT_EQ(pEditor->displayText(), QString(objCase.szShown));
        // What the owner hears: the toolkit's edit signal with the current text; the
        // editor's own value signal never fires.
        ASSERT_GT(objEditSpy.count(), 0);
        // last() is the emission from the final key. Its argument must equal the final text, so
        // the owner ends up with what the field holds.
        EXPECT_EQ(objEditSpy.last().at(0).toString(), pEditor->text());
        EXPECT_EQ(objValueSpy.count(), 0);
    }
}

TEST(Ipv4Editor, ShortcutFocusesTheEditorAndSelectsItsText)
{
    TestWindow objWin;
    QLineEdit* pOther = new QLineEdit;
    CIpv4Editor* pEditor = new CIpv4Editor;
    objWin.pLayout->addWidget(pOther);
    objWin.pLayout->addWidget(pEditor);
    // A value is set first so the shortcut has text to select: 0x0A000001 gives 10.0.0.1.
    pEditor->SlotSetValue(0x0A000001u);
    pEditor->SetShortCut("Ctrl+I");
    objWin.Show();
    // Focus starts on another field, so only the shortcut can move focus to the editor.
    pOther->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return pOther->hasFocus(); }));

    // The key goes to the other field, so the window's shortcut handling has to resolve it.
    QTest::keyClick(pOther, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return pEditor->hasFocus(); }));
    EXPECT_EQ(pEditor->selectionStart(), 0);
    // The selection includes the mask's blanks ("10 .0  .0  .1  "), so spaces are removed before
    // comparing.
    EXPECT_EQ(pEditor->selectedText().remove(' '), QString("10.0.0.1"));

    // Typing now replaces the whole address.
    QTest::keyClicks(pEditor, "172.16.0.9");
    // Because the whole text was selected, typing replaces all of it rather than inserting into
    // it.
    EXPECT_EQ(pEditor->text(), QString("172.16.0.9"));
}

TEST(WaringLabel, HiddenUntilShownAndAlways16By16)
{
    TestWindow objWin;
    QLineEdit* pField = new QLineEdit;
    CWaringLabel* pWarning = new CWaringLabel;
    QHBoxLayout* pRow = new QHBoxLayout;
    pRow->addWidget(pField);
    pRow->addWidget(pWarning);
    objWin.pLayout->addLayout(pRow);
    // The window is made larger than the icon so its layout offers more room than 16 by 16.
    objWin.objWindow.resize(400, 300);
    objWin.Show();

    // A child of a shown window becomes visible along with it unless it was explicitly hidden, so
    // this shows that the label hides itself.
    EXPECT_FALSE(pWarning->isVisible()) << "showing its window does not show the icon";
    EXPECT_EQ(pWarning->size(), QSize(16, 16));
    // The pixmap is compared pixel by pixel with the resource image.
    EXPECT_EQ(pWarning->pixmap(Qt::ReturnByValue).toImage(),
              QImage(":CKestrel/images/warning.png"));

    pWarning->ShowWaringPixmap(true);
    EXPECT_TRUE(pWarning->isVisible());
    objWin.objWindow.resize(800, 600);
    // The resize may be applied asynchronously, so the test waits for the new size before checking
    // that the label kept its size.
    EXPECT_TRUE(WaitUntil([&] { return objWin.objWindow.size() == QSize(800, 600); }));
    EXPECT_EQ(pWarning->size(), QSize(16, 16)) << "whatever room its layout offers";

    // Hiding and then showing again checks that the switch works in both directions more than
    // once.
    pWarning->ShowWaringPixmap(false);
    EXPECT_FALSE(pWarning->isVisible());
    pWarning->ShowWaringPixmap(true);
    EXPECT_TRUE(pWarning->isVisible());
}

TEST(MyRadioButton, NavigationKeysSwitchItOnWithoutAClick)
{
    struct Case
    {
        Qt::Key nKey;
        const char* szName;
        bool bOn;      // checked after the key
        int nClicks;   // clicked() emitted by the base handling
    };
    const Case kCases[] = {
        {Qt::Key_Up, "Up", true, 0},
        {Qt::Key_Down, "Down", true, 0},
        {Qt::Key_Tab, "Tab", true, 0},
        {Qt::Key_Left, "Left", false, 0},
        {Qt::Key_Right, "Right", false, 0},
        {Qt::Key_A, "A", false, 0},
        // Space reaches the base handling, which clicks the button as it always does.
        {Qt::Key_Space, "Space", true, 1},
    };
    // Each key gets a new window and button: a radio button stays checked once on, so a shared
    // button would carry state from one key to the next.
    for (const Case& objCase : kCases) {
        SCOPED_TRACE(objCase.szName);
        // Alone in its window, so that no focus move takes Tab away from the button.
        TestWindow objWin;
        CMyRadioButton* pButton = new CMyRadioButton("Static IP");
        objWin.pLayout->addWidget(pButton);
        objWin.Show();
        pButton->setFocus();
        // Every case starts from an unchecked button, so toggled can fire at most once.
        ASSERT_FALSE(pButton->isChecked());
        QSignalSpy objClicked(pButton, &QAbstractButton::clicked);
        QSignalSpy objToggled(pButton, &QAbstractButton::toggled);
        QTest::keyClick(pButton, objCase.nKey);
        EXPECT_EQ(pButton->isChecked(), objCase.bOn);
        EXPECT_EQ(objClicked.count(), objCase.nClicks);
        // toggled fires only on a change of state, so one emission is expected exactly when the
        // key leaves the button on.
        EXPECT_EQ(objToggled.count(), objCase.bOn ? 1 : 0);
    }
}

TEST(MyRadioButton, ArrowsInAGroupStillMoveToTheNextButton)
{
    TestWindow objWin;
    // A QButtonGroup is exclusive by default, so checking one button unchecks the other two.
    QButtonGroup objGroup;
    CMyRadioButton* pStatic = new CMyRadioButton("Static IP");
    CMyRadioButton* pDhcp = new CMyRadioButton("DHCP");
    CMyRadioButton* pLla = new CMyRadioButton("LLA");
    for (CMyRadioButton* p : {pStatic, pDhcp, pLla}) {
        objWin.pLayout->addWidget(p);
        objGroup.addButton(p);
    }
    objWin.Show();
    pStatic->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return pStatic->hasFocus(); }));

    // Down switches the focused button on, then the base handling moves on and clicks the
    // next one, as for any radio button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(pDhcp->isChecked());
    EXPECT_TRUE(pDhcp->hasFocus());
    EXPECT_FALSE(pStatic->isChecked());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(pStatic->isChecked());
    EXPECT_TRUE(pStatic->hasFocus());
    // The group's own record must agree with the buttons' states after moving back.
    EXPECT_EQ(objGroup.checkedButton(), pStatic);
}

TEST(YesNoCancelBox, ShowsItsQuestionWithYesAndNoDefaultingToNo)
{
    const QString strQuestion = QObject::tr(
        "The IP Configuration may be incompatible with your Interface settings.Are you sure "
        "you want to continue?");
    CYesNoCancelBox objBox(strQuestion);
    // m_bValid must be true; otherwise the checks below would test an incompletely built box.
    ASSERT_TRUE(objBox.m_bValid);
    EXPECT_EQ(objBox.icon(), QMessageBox::Warning);

    // Roles as the toolkit sees them.
    const QList<QAbstractButton*> lstButtons = objBox.buttons();
    ASSERT_EQ(lstButtons.size(), 2);
    QAbstractButton* pYes = nullptr;
    QAbstractButton* pNo = nullptr;
    // The buttons are sorted by their text. Any button not titled Yes becomes pNo, so the checks
    // on pNo's text and role confirm both buttons.
    for (QAbstractButton* p : lstButtons) {
        (p->text() == QObject::tr("Yes") ? pYes : pNo) = p;
    }
    ASSERT_NE(pYes, nullptr);
    ASSERT_NE(pNo, nullptr);
    EXPECT_EQ(pNo->text(), QObject::tr("No"));
    EXPECT_EQ(objBox.buttonRole(pYes), QMessageBox::YesRole);
    EXPECT_EQ(objBox.buttonRole(pNo), QMessageBox::NoRole);
    // defaultButton returns a push button, so it is cast before comparing it with the
    // QAbstractButton found above.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(objBox.defaultButton()), pNo);

    // Exec blocks in the box's modal loop, so the answer is arranged before Exec, and the box is
    // acted on while it is open.
    ModalAnswer objAnswer;
    objAnswer.OnOpen([](QWidget* pOpen) {
        // The screenshot is taken while the box is open, and it must produce a non-empty result.
        EXPECT_FALSE(SaveScreenshot(pOpen, "question_box").isEmpty());
    });
    objAnswer.Click(QObject::tr("No"));
    EXPECT_EQ(objBox.Exec(), int(QMessageBox::No));
    // Seen holds what the box showed when the answer was given: title, text, buttons and default.
    ASSERT_TRUE(objAnswer.Seen().bAnswered);
    EXPECT_EQ(objAnswer.Seen().strTitle, QObject::tr("Warning"));
    EXPECT_EQ(objAnswer.Seen().strText, strQuestion);
    EXPECT_EQ(objAnswer.Seen().lstButtons.size(), 2);
    EXPECT_TRUE(objAnswer.Seen().lstButtons.contains(QObject::tr("Yes")));
    EXPECT_TRUE(objAnswer.Seen().lstButtons.contains(QObject::tr("No")));
    EXPECT_EQ(objAnswer.Seen().strDefaultButton, QObject::tr("No"));
#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
    EXPECT_EQ(objAnswer.Seen().strTitle, QString("Warning"));
    EXPECT_EQ(objAnswer.Seen().strDefaultButton, QString("No"));
#else
    EXPECT_EQ(objAnswer.Seen().strTitle, QString::fromUtf8("警告"));
    EXPECT_EQ(objAnswer.Seen().strDefaultButton, QString::fromUtf8("取消"));
    EXPECT_TRUE(objAnswer.Seen().lstButtons.contains(QString::fromUtf8("确定")));
#endif

    // The same box is reused with new text; a second Exec must show the new question and return
    // the new answer.
    objBox.SetInfo("Another question?");
    objAnswer.Click(QObject::tr("Yes"));
    EXPECT_EQ(objBox.Exec(), int(QMessageBox::Yes));
    EXPECT_EQ(objAnswer.Seen().strText, QString("Another question?"));
}

TEST(YesNoCancelBox, ExecMapsTheAnswerToItsResultCode)
{
    struct Case
    {
        const char* szName;
        // fnAnswer arranges the ending before Exec. It receives the box for the case that closes
        // it from code.
        std::function<void(ModalAnswer&, CYesNoCancelBox&)> fnAnswer;
        int nResult;
    };
    const Case kCases[] = {
        {"click Yes", [](ModalAnswer& a, CYesNoCancelBox&) { a.Click(QObject::tr("Yes")); }, 0x4000},
        {"click No", [](ModalAnswer& a, CYesNoCancelBox&) { a.Click(QObject::tr("No")); }, 0x10000},
        {"Enter as soon as it opens",
         [](ModalAnswer& a, CYesNoCancelBox&) { a.Press(Qt::Key_Return); }, 0x10000},
        {"Escape", [](ModalAnswer& a, CYesNoCancelBox&) { a.Press(Qt::Key_Escape); }, 0x10000},
        // Ended by code, not by a button: nothing was clicked.
        {"rejected without a button",
         [](ModalAnswer&, CYesNoCancelBox& b) { QTimer::singleShot(0, &b, &QDialog::reject); },
         0x400000},
    };
    for (const Case& objCase : kCases) {
        SCOPED_TRACE(objCase.szName);
        // A fresh box and answerer for each case, so no state carries over between cases.
        CYesNoCancelBox objBox("Are you sure you want to continue?");
        ModalAnswer objAnswer;
        objCase.fnAnswer(objAnswer, objBox);
        EXPECT_EQ(objBox.Exec(), objCase.nResult);
        // In none of these endings may the answerer report a timeout.
        EXPECT_FALSE(objAnswer.Seen().bTimedOut);
    }
}

TEST(YesNoCancelBox, OneAnswererHandlesQuestionsInARow)
{
    TestWindow objWin;
    // The window is shown so that it can be the parent of each box.
    objWin.Show();
    ModalAnswer objAnswer;
    // The answers alternate, so a stale answer from the previous round would give a wrong result.
    const QString kAnswers[] = {QObject::tr("Yes"), QObject::tr("No"), QObject::tr("Yes")};
    for (const QString& strAnswer : kAnswers) {
        CYesNoCancelBox objBox("Next?", &objWin.objWindow);
        objAnswer.Click(strAnswer);
        const int nResult = objBox.Exec();
        // Done must already be true when Exec returns, so the same answerer can take the next
        // Click.
        EXPECT_TRUE(objAnswer.Done());
        EXPECT_EQ(objAnswer.Seen().strClicked, strAnswer);
        EXPECT_EQ(nResult, strAnswer == QObject::tr("Yes") ? 0x4000 : 0x10000);
    }
}

TEST(ModalAnswer, ReportsABoxThatNeverCame)
{
    ModalAnswer objAnswer;
    // No box is ever opened, so Done can only become true by the answerer giving up on its own.
    objAnswer.Click("OK", 100);
    EXPECT_TRUE(WaitUntil([&] { return objAnswer.Done(); }, 2000));
    EXPECT_TRUE(objAnswer.Seen().bTimedOut);
    EXPECT_FALSE(objAnswer.Seen().bAnswered);
}

// The box has no "Maybe" button. Exec must still return, with the answerer reporting a timeout, no
// answer, and the box closed.
TEST(ModalAnswer, ClosesABoxThatLacksTheButton)
{
    CYesNoCancelBox objBox("Question?");
    ModalAnswer objAnswer;
    objAnswer.Click("Maybe");
    // The return value is ignored; what matters is that Exec returns at all.
    objBox.Exec();
    EXPECT_TRUE(objAnswer.Seen().bTimedOut);
    EXPECT_FALSE(objAnswer.Seen().bAnswered);
    EXPECT_FALSE(objBox.isVisible());
}
