#pragma once
#include <QMessageBox>
#include <QString>

class QPushButton;

// Modal warning question with "Yes" and "No" ("No" is the default). Without Q_OBJECT on
// purpose: its texts are looked up in context QObject.
class CYesNoCancelBox : public QMessageBox
{
public:
    CYesNoCancelBox(const QString& strText, QWidget* pParent = nullptr);
    ~CYesNoCancelBox() override;

    // QMessageBox::Yes, QMessageBox::No, or QMessageBox::Cancel when the box ended
    // without a button.
    int Exec();
    void SetInfo(const QString& strText);

    bool m_bValid = false;

private:
    QPushButton* m_pYesButton = nullptr;
    QPushButton* m_pNoButton = nullptr;
};
