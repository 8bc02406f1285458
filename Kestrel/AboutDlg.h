#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program picture beside the version and notice, and an OK button.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
    ~CAboutDlg() override;

private:
    bool __CreateWidgets();
    void __ConnectSignalWithSlot();
    void __LayoutWidgets();

    QLabel* m_pLabelIcon = nullptr;
    QLabel* m_pLabelText = nullptr;
    QPushButton* m_pBtnOK = nullptr;
};
