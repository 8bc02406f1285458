#pragma once
#include <QDialog>
#include <QString>

class QLabel;

// Small modal dialog with a progress animation beside a line of text.
class CWaitDialog : public QDialog
{
public:
    explicit CWaitDialog(QWidget* pParent = nullptr, Qt::WindowFlags nFlags = Qt::WindowFlags());
    ~CWaitDialog() override;

    void SetInfomation(const QString& strInfo);

private:
    bool __CreateWidgets();
    bool __LayoutWidgets();

    QLabel* m_pLabelMovie = nullptr;
    QLabel* m_pLabelInfo = nullptr;
    int m_nWidth = 240;
    int m_nHeight = 100;
};
