#pragma once
// Helpers for window tests: answering modal boxes as a user would, screenshots, and
// bounded waits.
#include <functional>
#include <ostream>

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

// What a modal box showed when it was answered.
struct ModalSeen
{
    bool bAnswered = false;   // the button was clicked or the key pressed
    bool bTimedOut = false;   // no box came, or it lacked the button (then it was closed)
    QString strClass;         // class name of the box
    QString strTitle;
    QString strText;          // a message box's text, else the texts of its labels, joined
    QStringList lstButtons;   // button texts in the order the box lays them out
    QString strDefaultButton; // text of the default button, if any
    QString strClicked;       // text of the button that was clicked
};

// Answers the next modal box: arm it, then run the code that opens the box. A timer polls
// QApplication::activeModalWidget() until a visible box appears (at most timeoutMs), records
// what it shows, and clicks the button or presses the key. One object can be armed again for
// the next box once the previous answer is done.
class ModalAnswer : public QObject
{
    Q_OBJECT
public:
    ModalAnswer();
    ~ModalAnswer() override;

    // Clicks the button whose text (without '&' markers) equals buttonText; an empty text
    // clicks the box's default button.
    void Click(const QString& buttonText, int timeoutMs = 5000);
    // Sends the key to the box as a user pressing it while the box has the focus.
    void Press(int key, int timeoutMs = 5000);
    // Called once, with the next box that opens, before it is answered (for instance for a
    // screenshot).
    void OnOpen(std::function<void(QWidget*)> fnOnOpen) { m_fnOnOpen = std::move(fnOnOpen); }

    bool Done() const { return m_bDone; }
    const ModalSeen& Seen() const { return m_objSeen; }

private slots:
    void __SlotPoll();

private:
    void __Arm(int timeoutMs);
    void __Record(QWidget* pBox);
    void __Finish();

    QTimer m_objTimer;
    QDeadlineTimer m_objDeadline;
    QString m_strButton;
    int m_nKey = 0;
    bool m_bDone = true;
    ModalSeen m_objSeen;
    std::function<void(QWidget*)> m_fnOnOpen;
};

// Writes the widget's picture (QWidget::grab) to <build dir>/screenshots/<variant>/<name>.png
// and returns the file's path (empty when it could not be written).
QString SaveScreenshot(QWidget* pWidget, const QString& name);

// Processes events until the condition holds or timeoutMs passes; returns the condition.
bool WaitUntil(const std::function<bool()>& fnCondition, int timeoutMs = 5000);

// Text as shown on a button: '&' markers removed, "&&" kept as one '&'.
QString ShownText(const QString& strText);

// Readable QString values in test failure messages.
inline void PrintTo(const QString& strValue, std::ostream* pOut)
{
    *pOut << '"' << strValue.toStdString() << '"';
}

inline void PrintTo(const QStringList& lstValue, std::ostream* pOut)
{
    *pOut << '(' << lstValue.join(", ").toStdString() << ')';
}
