#pragma once
#include <QRadioButton>
#include <QString>

class QKeyEvent;

// A radio button that switches itself on when keyboard navigation lands on it.
class CMyRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    CMyRadioButton(const QString& strText, QWidget* pParent = nullptr);
    ~CMyRadioButton() override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
};
